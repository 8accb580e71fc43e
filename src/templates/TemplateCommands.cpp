#include "templates/TemplateCommands.h"

#include "data/DatabaseError.h"
#include "data/UntADOData.h"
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

int NewTemplate(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QString title, file;
    bool ok = args.size() == 4;
    for (qsizetype i = 0; ok && i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--title"))
            title = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--from"))
            file = args.at(i + 1);
        else
            ok = false;
    }
    if (!ok || title.trimmed().isEmpty() || file.isEmpty()) {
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

int ListTemplates(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (!args.isEmpty()) {
        err << QStringLiteral("用法：scrivora list-templates") << Qt::endl;
        return 2;
    }
    TADOData data;
    data.setSQLText(QStringLiteral("select XH,c_Default,Status, Title,ContentStr from Tab_Mail order by XH"));
    data.GetData(frmDbConnect->con);
    if (!data.ErrMsg().isEmpty()) {
        err << data.ErrMsg() << Qt::endl;
        return 1;
    }
    for (data.First(); !data.Eof(); data.Next())
        out << data.ValuesInt(QStringLiteral("XH")) << '\t' << oneLine(data.ValuesStr(QStringLiteral("Title"))) << '\t'
            << data.ValuesInt(QStringLiteral("c_Default")) << '\t' << data.ValuesInt(QStringLiteral("Status")) << '\t'
            << oneLine(data.ValuesStr(QStringLiteral("ContentStr"))) << Qt::endl;
    return 0;
}

} // namespace TemplateCommands
