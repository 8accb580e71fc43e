#include "maintenance/MaintenanceCli.h"

#include "data/DayNumber.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "maintenance/DataMaintenance.h"

namespace MaintenanceCli {

namespace {
bool oneFile(const QStringList &args, const char *usage, QTextStream &err)
{
    if (args.size() == 1 && !args.first().startsWith(QLatin1Char('-')))
        return true;
    err << QStringLiteral("用法：scrivora ") << QLatin1String(usage) << Qt::endl;
    return false;
}
} // namespace

int backup(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (!oneFile(args, "backup 文件", err))
        return 2;
    QString error;
    if (!DataMaintenance::Backup(frmDbConnect->con, args.first(), &error)) {
        err << QStringLiteral("备份失败，请重新备份！") << Qt::endl << error << Qt::endl;
        return 1;
    }
    out << QStringLiteral("备份成功！") << Qt::endl;
    return 0;
}

int restore(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (!oneFile(args, "restore 文件", err))
        return 2;
    QString error;
    if (!DataMaintenance::Restore(frmDbConnect->con, args.first(), &error)) {
        err << QStringLiteral("数据恢复失败，请重新恢复！") << Qt::endl << error << Qt::endl;
        return 1;
    }
    out << QStringLiteral("数据恢复成功！") << Qt::endl;
    return 0;
}

int compact(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (!args.isEmpty()) {
        err << QStringLiteral("用法：scrivora compact") << Qt::endl;
        return 2;
    }
    QString error;
    switch (DataMaintenance::Compact(frmDbConnect->con, &error)) {
    case DataMaintenance::CompactResult::Compacted:
        out << QStringLiteral("压缩成功！") << Qt::endl;
        return 0;
    case DataMaintenance::CompactResult::ReadOnly:
    case DataMaintenance::CompactResult::EngineFailed:
        break;
    }
    err << QStringLiteral("压缩失败！") << Qt::endl << error << Qt::endl;
    return 1;
}

int clearTasks(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QDateTime from, to;
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--from"))
            from = TextToDateTime(args.at(i + 1));
        else if (args.at(i) == QLatin1String("--to"))
            to = TextToDateTime(args.at(i + 1));
        else
            from = {};
    }
    if (args.size() != 4 || !from.isValid() || !to.isValid()) {
        err << QStringLiteral("用法：scrivora clear-tasks --from 日期 --to 日期（日期如 2024-03-01 或 \"2024-03-01 15:00:00\"）")
            << Qt::endl;
        return 2;
    }
    QString error;
    if (!DataMaintenance::ClearTasks(frmDbConnect->con, from, to, &error)) {
        err << QStringLiteral("操作失败！") << Qt::endl << error << Qt::endl;
        return 1;
    }
    out << QStringLiteral("任务清理完毕！") << Qt::endl;
    return 0;
}

int check(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (!args.isEmpty()) {
        err << QStringLiteral("用法：scrivora check") << Qt::endl;
        return 2;
    }
    QString error;
    if (!DataMaintenance::IsProgramDatabase(frmDbConnect->databasePath(), &error)) {
        err << QStringLiteral("数据库已损坏：") << error << Qt::endl;
        return 1;
    }
    TADOData data;
    data.setSQLText(QStringLiteral("select t.XH, t.Total, (select count(*) from Tab_Client c where c.TaskID = t.XH) "
                                   "as n from Tab_Task t where t.Total <> (select count(*) from Tab_Client c "
                                   "where c.TaskID = t.XH)"));
    const int broken = data.GetData(frmDbConnect->con);
    if (!data.ErrMsg().isEmpty()) {
        err << data.ErrMsg() << Qt::endl;
        return 1;
    }
    for (data.First(); !data.Eof(); data.Next())
        err << QStringLiteral("任务 %1 应有 %2 个收件人，实有 %3 个")
                   .arg(data.ValuesInt(QStringLiteral("XH")))
                   .arg(data.ValuesInt(QStringLiteral("Total")))
                   .arg(data.ValuesInt(QStringLiteral("n")))
            << Qt::endl;
    if (broken > 0)
        return 1;
    out << QStringLiteral("数据库完好") << Qt::endl;
    return 0;
}

} // namespace MaintenanceCli
