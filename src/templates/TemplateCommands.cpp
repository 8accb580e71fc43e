/*
 * Implements two command-line commands over the letter template table. new-template parses its
 * arguments and imports the source file into a rich document. It then applies the page options in
 * a fixed order (paper, orientation, margins, background printing, hand effect), loads an optional
 * letter-paper picture, inserts the document, and prints its new number and title. list-templates
 * reads every template row in number order and writes it as tab-separated text or JSON. Both
 * return 0 on success, 2 for bad arguments or options, and 1 when a file or the database fails.
 */
#include "templates/TemplateCommands.h"

#include "data/FileSafety.h"
#include "data/ImportBounds.h"
#include "data/TemplateStore.h"
#include "data/UntADOData.h"
#include "platform/cli/ListWriter.h"
#include "platform/richtext/RichDocument.h"

#include <utility>

namespace TemplateCommands {

namespace {
// The page options of new-template, applied to the imported document: the same set-ups the
// page set-up dialog makes.
struct TPageOptions
{
    // An empty string means the option was not given, and that setting is left as imported.
    QString page;
    bool landscape = false;
    QString margins;
    QString background;
    bool printBackground = false;
    QString hand;
};

// The letter paper's picture. Only a regular file is opened: a pipe would hold the command.
bool loadBackground(const QString &file, TRichDocument &doc, QString *error)
{
    QString reason;
    if (!FileSafety::isRegularFile(file, &reason)) {
        *error = QStringLiteral("不能读取信签图片：") + reason;
        return false;
    }
    bool tooLarge = false;
    // tooLarge separates a size refusal from an unreadable picture, so the two get different
    // messages.
    if (!doc.LoadBackgroundFile(file, &tooLarge)) {
        *error = tooLarge ? QString(ImportBounds::TooLargeMessage() + QLatin1Char(' ') + file)
                          : QString(QStringLiteral("不能读取信签图片（PNG、JPEG 或 BMP）：") + file);
        return false;
    }
    return true;
}

bool applyPageOptions(const TPageOptions &o, TRichDocument &doc, QString *error)
{
    TPageSetup page = doc.PageSetup();
    // The paper comes first, so the landscape swap and the margin check below work on the chosen
    // paper's size.
    if (!o.page.isEmpty() && !ApplyPaperName(page, o.page, error))
        return false;
    // The sides are swapped only while the page is taller than wide, so a paper that is already
    // wider is not turned back.
    if (o.landscape) {
        if (page.widthCm < page.heightCm)
            std::swap(page.widthCm, page.heightCm);
        page.landscape = true;
    }
    if (!o.margins.isEmpty()) {
        const QStringList parts = o.margins.split(QLatin1Char(','));
        double mm[4] = {};
        // Needs exactly four comma-separated numbers, each from 0 to 500 mm. One bad part ends the
        // loop with ok false.
        bool ok = parts.size() == 4;
        for (int i = 0; ok && i < 4; ++i) {
            mm[i] = parts[i].trimmed().toDouble(&ok);
            ok = ok && mm[i] >= 0 && mm[i] <= 500;
        }
        if (!ok) {
            *error = QStringLiteral("页边距应是 左,上,右,下 四个毫米数：") + o.margins;
            return false;
        }
        // Millimetres to centimetres: "20,25,20,25" gives 2, 2.5, 2 and 2.5 cm.
        page.leftCm = mm[0] / 10;
        page.topCm = mm[1] / 10;
        page.rightCm = mm[2] / 10;
        page.bottomCm = mm[3] / 10;
        // At least 1 cm must be left each way. On a 21 cm wide page, left plus right may reach 20
        // cm, so 100 and 100 mm pass while 105 and 105 mm fail.
        if (page.leftCm + page.rightCm > page.widthCm - 1 || page.topCm + page.bottomCm > page.heightCm - 1) {
            *error = QStringLiteral("页边距太大，纸上没有留下写字的地方：") + o.margins;
            return false;
        }
    }
    doc.SetPageSetup(page);
    // Set whether or not the option was given, so a template made without --print-background does
    // not print its paper.
    doc.SetPrintBackground(o.printBackground);
    if (!o.hand.isEmpty()) {
        THandLevel level = THandLevel::None;
        if (!HandEffect::FromName(o.hand, &level)) {
            *error = QStringLiteral("手写效果应是 none、light、medium 或 strong：") + o.hand;
            return false;
        }
        doc.SetHandLevel(level);
    }
    return true;
}
} // namespace

int NewTemplate(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    CommandArgs args;
    if (!args.parse(NewTemplateSyntax(), arguments, err))
        return 2;
    const QString title = args.value(QStringLiteral("title"));
    const QString file = args.value(QStringLiteral("from"));
    // The syntax marks both as required, but a title made only of spaces also counts as missing.
    if (title.trimmed().isEmpty() || file.isEmpty()) {
        err << QStringLiteral(
                   "用法：scrivora new-template --title 名称 --from 文件（本程序的文档、HTML 或 UTF-8 文本）")
            << Qt::endl;
        return 2;
    }
    TRichDocument doc;
    QString error;
    // A file that cannot be imported ends the command with exit code 1, before any option is
    // applied.
    if (!TemplateStore::ImportFile(file, doc, &error)) {
        err << QStringLiteral("无法读取文件：") << error << Qt::endl;
        return 1;
    }
    TPageOptions page;
    page.page = args.value(QStringLiteral("page"));
    page.landscape = args.isSet(QStringLiteral("landscape"));
    page.margins = args.value(QStringLiteral("margins"));
    page.background = args.value(QStringLiteral("background"));
    page.printBackground = args.isSet(QStringLiteral("print-background"));
    page.hand = args.value(QStringLiteral("hand"));
    if (!applyPageOptions(page, doc, &error)) {
        err << error << Qt::endl;
        return 2;
    }
    // The picture is read after the page options, so a bad option fails before the file is opened.
    if (!page.background.isEmpty() && !loadBackground(page.background, doc, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    // Insert answers a negative number when it fails, with its reason in error.
    const int xh =
        TemplateStore::Insert(frmDbConnect->con, {title, doc.SaveNative(), doc.ContentText()}, &error);
    if (xh < 0) {
        err << QStringLiteral("保存失败！") << Qt::endl << error << Qt::endl;
        return 1;
    }
    // One line: the new number, a tab, and the trimmed title escaped for the list format.
    out << xh << '\t' << ListWriter::escaped(title.trimmed()) << Qt::endl;
    return 0;
}

int ListTemplates(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    CommandArgs args;
    if (!args.parse(ListTemplatesSyntax(), arguments, err))
        return 2;
    TADOData data;
    data.setSQLText(QStringLiteral("select XH,c_Default,Status, Title,ContentStr from Tab_Mail order by XH"));
    // A zero result with no error message is an empty table. It lists nothing and still succeeds.
    if (data.GetData(frmDbConnect->con) == 0 && !data.ErrMsg().isEmpty()) {
        err << data.ErrMsg() << Qt::endl;
        return 1;
    }
    ListWriter list(out, args.isSet(QStringLiteral("json")),
                    {"xh", "title", "default", "status", "status_text", "content"});
    // Each row writes six fields in the order of the header list above. The status is given both
    // as its number and as text, and any non-zero status reads as enabled.
    for (data.First(); !data.Eof(); data.Next()) {
        const int status = data.ValuesInt(QStringLiteral("Status"));
        list.field(data.ValuesInt(QStringLiteral("XH")));
        list.field(data.ValuesStr(QStringLiteral("Title")));
        list.flag(data.ValuesInt(QStringLiteral("c_Default")) != 0);
        list.field(status);
        list.field(status != 0 ? QStringLiteral("启用") : QStringLiteral("停用"));
        list.field(data.ValuesStr(QStringLiteral("ContentStr")));
        list.endRow();
    }
    list.finish();
    return 0;
}

} // namespace TemplateCommands
