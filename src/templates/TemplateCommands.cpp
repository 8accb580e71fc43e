#include "templates/TemplateCommands.h"

#include "data/DatabaseError.h"
#include "data/UntADOData.h"
#include "platform/richtext/RichDocument.h"
#include "templates/TemplateStore.h"
#include "templates/UntMailEdt.h"

#include <QLineEdit>
#include <utility>

namespace TemplateCommands {

namespace {
QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\t'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
}
} // namespace

namespace {
// The page options of new-template, applied to the imported document: the same set-ups the
// page set-up dialog makes.
struct TPageOptions
{
    QString page;
    bool landscape = false;
    QString margins;
    QString background;
    bool printBackground = false;
};

bool applyPageOptions(const TPageOptions &o, TRichDocument &doc, QString *error)
{
    TPageSetup page = doc.PageSetup();
    if (!o.page.isEmpty() && !ApplyPaperName(page, o.page, error))
        return false;
    if (o.landscape) {
        if (page.widthCm < page.heightCm)
            std::swap(page.widthCm, page.heightCm);
        page.landscape = true;
    }
    if (!o.margins.isEmpty()) {
        const QStringList parts = o.margins.split(QLatin1Char(','));
        double mm[4] = {};
        bool ok = parts.size() == 4;
        for (int i = 0; ok && i < 4; ++i) {
            mm[i] = parts[i].trimmed().toDouble(&ok);
            ok = ok && mm[i] >= 0 && mm[i] <= 500;
        }
        if (!ok) {
            *error = QStringLiteral("页边距应是 左,上,右,下 四个毫米数：") + o.margins;
            return false;
        }
        page.leftCm = mm[0] / 10;
        page.topCm = mm[1] / 10;
        page.rightCm = mm[2] / 10;
        page.bottomCm = mm[3] / 10;
        if (page.leftCm + page.rightCm > page.widthCm - 1 || page.topCm + page.bottomCm > page.heightCm - 1) {
            *error = QStringLiteral("页边距太大，纸上没有留下写字的地方：") + o.margins;
            return false;
        }
    }
    doc.SetPageSetup(page);
    if (!o.background.isEmpty() && !doc.LoadBackgroundFile(o.background)) {
        *error = QStringLiteral("不能读取信签图片（PNG、JPEG 或 BMP）：") + o.background;
        return false;
    }
    doc.SetPrintBackground(o.printBackground);
    return true;
}
} // namespace

int NewTemplate(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QString title, file;
    TPageOptions page;
    bool ok = true;
    for (qsizetype i = 0; ok && i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--landscape")) {
            page.landscape = true;
            continue;
        }
        if (arg == QLatin1String("--print-background")) {
            page.printBackground = true;
            continue;
        }
        QString *value = arg == QLatin1String("--title")        ? &title
                         : arg == QLatin1String("--from")       ? &file
                         : arg == QLatin1String("--page")       ? &page.page
                         : arg == QLatin1String("--margins")    ? &page.margins
                         : arg == QLatin1String("--background") ? &page.background
                                                                : nullptr;
        ok = value && i + 1 < args.size();
        if (ok)
            *value = args.at(++i);
    }
    if (!ok || title.trimmed().isEmpty() || file.isEmpty()) {
        err << QStringLiteral("用法：scrivora new-template --title 名称 --from 文件（本程序的文档、HTML 或 UTF-8 文本）"
                              " [--page 纸张] [--landscape] [--margins 左,上,右,下] [--background 图片]"
                              " [--print-background]")
            << Qt::endl;
        return 2;
    }
    TRichDocument doc;
    QString error;
    if (!TemplateStore::ImportFile(file, doc, &error)) {
        err << QStringLiteral("无法读取文件：") << error << Qt::endl;
        return 1;
    }
    if (!applyPageOptions(page, doc, &error)) {
        err << error << Qt::endl;
        return 2;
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
