#include "printing/TaskCommands.h"

#include "data/UntDbConnect.h"
#include "data/UntPUBFunc.h"

#include <QFileInfo>
#include <QLineEdit>

namespace TaskCommands {

namespace {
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
    bool QMsg(const QString &AText, TMsgDefault) override
    {
        m_err << MessageText(AText) << QStringLiteral("（否）") << Qt::endl;
        return false;
    }
    int QChoose(const QString &AText, const QStringList &, int ADefault) override
    {
        m_err << MessageText(AText) << Qt::endl;
        return ADefault;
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

const CommandSyntax &NewTaskSyntax()
{
    static const CommandSyntax syntax{"new-task", "从订单表格新建打印任务", {},
                                  {
                                      {"sheet", "文件", "订单表格（.xlsx、.xlsm、.xls、.ods 或 .csv）", true},
                                      {"template", "模板编号", "信件模板（默认：默认模板）"},
                                      {"group", "分组编号", "网店分组（默认：第一个分组）"},
                                      {"merge-repeats", {}, "一个订单的多行商品合为一位收信人"},
                                  }};
    return syntax;
}

int NewTask(const QStringList &arguments, QTextStream &out, QTextStream &err,
            const TfrmAddTask::TSheetReader &reader)
{
    CommandArgs options;
    if (!options.parse(NewTaskSyntax(), arguments, err))
        return 2;
    const QString sheet = options.value(QStringLiteral("sheet"));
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
    dialog.mergeRepeats = options.isSet(QStringLiteral("merge-repeats"));
    dialog.keepAllColumns = false;
    dialog.FormShow();
    int number = 0;
    if (options.isSet(QStringLiteral("template"))) {
        if (!readInt(options.value(QStringLiteral("template")), number) || !dialog.SelectMail(number)) {
            err << QStringLiteral("没有编号为 %1 的已启用信件模板")
                       .arg(options.value(QStringLiteral("template")))
                << Qt::endl;
            return 1;
        }
    }
    if (options.isSet(QStringLiteral("group"))) {
        if (!readInt(options.value(QStringLiteral("group")), number) || !dialog.SelectDir(number)) {
            err << QStringLiteral("没有编号为 %1 的分组").arg(options.value(QStringLiteral("group")))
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
    if (!dialog.ReadSheet(dialog.edtFile->text())) {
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

} // namespace TaskCommands
