#include "printing/TaskCommands.h"

#include "data/DayNumber.h"
#include "data/UntADOData.h"
#include "data/UntPUBFunc.h"
#include "platform/grid/TDataGrid.h"
#include "platform/ui/Clock.h"

#include <QFileInfo>
#include <QHash>
#include <QLineEdit>

namespace TaskCommands {

namespace {
// Reads "--name value" pairs; false with a complaint for anything else.
bool readOptions(const QStringList &args, const QStringList &known, QHash<QString, QString> &values,
                 QTextStream &err)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString name = args.at(i);
        QString value;
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        if (name.startsWith(QLatin1String("--")) && eq > 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
        } else if (i + 1 < args.size()) {
            value = args.at(++i);
        } else if (known.contains(name)) {
            err << name << QStringLiteral(" 缺少参数值") << Qt::endl;
            return false;
        }
        if (!known.contains(name)) {
            err << QStringLiteral("未知参数：") << name << Qt::endl;
            return false;
        }
        values.insert(name, value);
    }
    return true;
}

// While a command runs, the program's message boxes write to the error stream: there is no
// window to show them, and a box nobody can close would hang the command.
class TConsoleMessages : public TPubFunc
{
public:
    explicit TConsoleMessages(QTextStream &err) : m_err(err), m_saved(PubFunc) { PubFunc = this; }
    ~TConsoleMessages() override { PubFunc = m_saved; }
    TConsoleMessages(const TConsoleMessages &) = delete;
    TConsoleMessages &operator=(const TConsoleMessages &) = delete;

    void ShowMsg(const QString &AText) override { m_err << MessageText(AText) << Qt::endl; }
    void ShowError(const QString &AText) override { m_err << AText << Qt::endl; }
    bool QMsg(const QString &AText) override
    {
        m_err << MessageText(AText) << QStringLiteral("（否）") << Qt::endl;
        return false;
    }

private:
    QTextStream &m_err;
    TPubFunc *m_saved;
};

bool readInt(const QString &text, int &value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}
} // namespace

int NewTask(const QStringList &args, QTextStream &out, QTextStream &err,
            const TfrmAddTask::TSheetReader &reader)
{
    QHash<QString, QString> options;
    if (!readOptions(args,
                     {QStringLiteral("--sheet"), QStringLiteral("--template"), QStringLiteral("--group")},
                     options, err))
        return 2;
    const QString sheet = options.value(QStringLiteral("--sheet"));
    if (sheet.isEmpty()) {
        err << QStringLiteral("请用 --sheet 指定订单表格文件") << Qt::endl;
        return 2;
    }
    if (!QFileInfo(sheet).isFile()) {
        err << QStringLiteral("找不到订单表格文件：") << sheet << Qt::endl;
        return 1;
    }

    QString dbError;
    if (!Database::checkUsable(frmDbConnect->con, &dbError)) {
        err << dbError << Qt::endl;
        return 1;
    }
    TConsoleMessages messages(err);
    // The dialog, never shown, holds the lists and the recipient grid as on the task page.
    TfrmAddTask dialog;
    if (reader)
        dialog.sheetReader = reader;
    dialog.FormShow();
    int number = 0;
    if (options.contains(QStringLiteral("--template"))) {
        if (!readInt(options.value(QStringLiteral("--template")), number) || !dialog.SelectMail(number)) {
            err << QStringLiteral("没有编号为 %1 的已启用信件模板")
                       .arg(options.value(QStringLiteral("--template")))
                << Qt::endl;
            return 1;
        }
    }
    if (options.contains(QStringLiteral("--group"))) {
        if (!readInt(options.value(QStringLiteral("--group")), number) || !dialog.SelectDir(number)) {
            err << QStringLiteral("没有编号为 %1 的分组").arg(options.value(QStringLiteral("--group")))
                << Qt::endl;
            return 1;
        }
    }
    if (dialog.MailIndex() < 0) {
        err << QStringLiteral("没有选定信件模板：没有已启用的默认模板，请用 --template 指定") << Qt::endl;
        return 1;
    }
    if (dialog.DirIndex() < 0) {
        err << QStringLiteral("没有分组：请先新增一个网店分组") << Qt::endl;
        return 1;
    }
    dialog.edtFile->setText(QFileInfo(sheet).absoluteFilePath());
    if (!dialog.sheetReader ||
        !dialog.sheetReader(dialog.edtFile->text(), dialog.gridClient, dialog.lbl1, dialog.Progress)) {
        err << QStringLiteral("无法读取订单表格：") << sheet << Qt::endl;
        return 1;
    }
    TNewTask task;
    QString error;
    if (!dialog.StoreTask(task, &error)) {
        err << QStringLiteral("保存失败！原因如下：") << error << Qt::endl;
        return 1;
    }
    out << task.xh << '\t' << task.name << Qt::endl;
    return 0;
}

int ListTasks(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QHash<QString, QString> options;
    if (!readOptions(args, {QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--status")},
                     options, err))
        return 2;
    // Without dates: the last day, as the task page starts.
    const QDateTime now = Clock::now();
    QDateTime from = now.addDays(-1);
    QDateTime to = now;
    if (options.contains(QStringLiteral("--from"))) {
        from = TextToDateTime(options.value(QStringLiteral("--from")));
        if (!from.isValid()) {
            err << QStringLiteral("不是有效的日期：") << options.value(QStringLiteral("--from")) << Qt::endl;
            return 2;
        }
    }
    if (options.contains(QStringLiteral("--to"))) {
        to = TextToDateTime(options.value(QStringLiteral("--to")));
        if (!to.isValid()) {
            err << QStringLiteral("不是有效的日期：") << options.value(QStringLiteral("--to")) << Qt::endl;
            return 2;
        }
    }
    // The end day is taken whole, as on the task page.
    to.setTime(QTime(23, 59, 59));
    int status = 2;
    if (options.contains(QStringLiteral("--status")) &&
        (!readInt(options.value(QStringLiteral("--status")), status) || status < 0 || status > 2)) {
        err << QStringLiteral("--status 只能是 0（未完成）、1（完成）或 2（所有）") << Qt::endl;
        return 2;
    }

    TADOData data;
    data.setSQLText(TaskStore::ListStatement(from, to, status));
    const int n = data.GetData(frmDbConnect->con);
    if (n <= 0 && !data.ErrMsg().isEmpty()) {
        err << QStringLiteral("读取任务失败：") << data.ErrMsg() << Qt::endl;
        return 1;
    }
    if (n <= 0)
        return 0;
    for (data.First(); !data.Eof(); data.Next()) {
        const int total = data.ValuesInt(QStringLiteral("Total"));
        const int finish = data.ValuesInt(QStringLiteral("Finish"));
        const QStringList fields{data.ValuesStr(QStringLiteral("XH")),
                                 data.ValuesStr(QStringLiteral("TaskName")),
                                 data.ValuesStr(QStringLiteral("CreateTime")),
                                 data.ValuesStr(QStringLiteral("DirName")),
                                 data.ValuesStr(QStringLiteral("Mail")),
                                 QString::number(total),
                                 QString::number(finish),
                                 QString::number(total - finish),
                                 QString::number(TaskStore::Progress(finish, total)),
                                 TaskStore::StatusText(data.ValuesInt(QStringLiteral("Status")))};
        QStringList clean;
        // Tabs and line breaks inside a name would break the lines apart.
        for (const QString &field : fields) {
            QString text = field;
            text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            clean << text.remove(QLatin1Char('\r'));
        }
        out << clean.join(QLatin1Char('\t')) << '\n';
    }
    out.flush();
    return 0;
}

} // namespace TaskCommands
