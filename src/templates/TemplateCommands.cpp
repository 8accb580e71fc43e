#include "templates/TemplateCommands.h"

#include "data/DatabaseError.h"
#include "data/UntADOData.h"
#include "platform/cli/ListWriter.h"
#include "platform/richtext/RichDocument.h"
#include "templates/TemplateStore.h"
#include "templates/UntMailEdt.h"

#include <QLineEdit>

namespace TemplateCommands {

namespace {
QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\t'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
}
} // namespace

const CommandSpec &NewTemplateSpec()
{
    static const CommandSpec spec{"new-template", "用文档、HTML 或文本文件新建信件模板", {},
                                  {
                                      {"title", "名称", "模板的名称", true},
                                      {"from", "文件", "本程序的信件文档、HTML 文件或 UTF-8 文本文件", true},
                                  }};
    return spec;
}

const CommandSpec &ListTemplatesSpec()
{
    static const CommandSpec spec{"list-templates", "列出信件模板（编号、名称、默认、状态、内容）", {},
                                  {
                                      {"json", {}, "以 JSON 数组输出"},
                                  }};
    return spec;
}

int NewTemplate(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    CommandArgs args;
    if (!args.parse(NewTemplateSpec(), arguments, err))
        return 2;
    const QString title = args.value(QStringLiteral("title"));
    const QString file = args.value(QStringLiteral("from"));
    if (title.trimmed().isEmpty() || file.isEmpty()) {
        err << QStringLiteral("用法：scrivora new-template --title 名称 --from 文件（本程序的文档、HTML 或 UTF-8 文本）")
            << Qt::endl;
        return 2;
    }
    TRichDocument doc;
    QString error;
    if (!TemplateStore::ImportFile(file, doc, &error)) {
        err << QStringLiteral("无法读取文件：") << error << Qt::endl;
        return 1;
    }
    // Numbered and stored as the template page does, then its letter saved as the editor does.
    TADOData data;
    data.setSQLText(QStringLiteral("SELECT MAX(XH)+1 AS XH FROM Tab_Mail"));
    const int xh = data.GetData(frmDbConnect->con) <= 0 ? 1 : data.ValuesInt(QStringLiteral("XH"));
    TfrmMailEdt dialog;
    dialog.FOption = TOption::OptionAdd;
    dialog.FXH = xh;
    dialog.edtName->setText(title);
    try {
        dialog.SaveMailTitle();
        if (!TemplateStore::Save(frmDbConnect->con, xh, doc.SaveNative(), doc.ContentText(), &error))
            throw EDatabaseError(error);
    } catch (const EDatabaseError &e) {
        err << QStringLiteral("保存失败！") << Qt::endl << e.message() << Qt::endl;
        return 1;
    }
    out << xh << '\t' << title.trimmed() << Qt::endl;
    return 0;
}

int ListTemplates(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    CommandArgs args;
    if (!args.parse(ListTemplatesSpec(), arguments, err))
        return 2;
    TADOData data;
    data.setSQLText(QStringLiteral("select XH,c_Default,Status, Title,ContentStr from Tab_Mail order by XH"));
    data.GetData(frmDbConnect->con);
    if (!data.ErrMsg().isEmpty()) {
        err << data.ErrMsg() << Qt::endl;
        return 1;
    }
    const bool json = args.isSet(QStringLiteral("json"));
    // Tabs and line breaks would break the lines apart; JSON keeps the text as it is.
    const auto text = [json](const QString &field) { return json ? field : oneLine(field); };
    ListWriter list(out, json, {"xh", "title", "default", "status", "content"});
    for (data.First(); !data.Eof(); data.Next())
        list.row({data.ValuesInt(QStringLiteral("XH")), text(data.ValuesStr(QStringLiteral("Title"))),
                  data.ValuesInt(QStringLiteral("c_Default")), data.ValuesInt(QStringLiteral("Status")),
                  text(data.ValuesStr(QStringLiteral("ContentStr")))});
    list.finish();
    return 0;
}

} // namespace TemplateCommands
