/*
 * Implements the command-line commands for the font table. ListFonts reads Tab_Fonts through a
 * TADOData on the interface thread's connection frmDbConnect->con and writes one row per font
 * through ListWriter. AddFont refuses a name already recorded, then hands the font to
 * FontLibrary::AddFont on the same connection. Both return 2 for arguments that do not parse, 1
 * for a failure reported on err, and 0 on success. Both need frmDbConnect set.
 */
#include "fonts/FontCommands.h"

#include "data/UntADOData.h"
#include "fonts/FontLibrary.h"
#include "platform/cli/ListWriter.h"

#include <stdexcept>

namespace FontCommands {

int ListFonts(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    CommandArgs args;
    // parse writes its own message to err before the command returns 2.
    if (!args.parse(ListFontsSyntax(), arguments, err))
        return 2;
    const bool all = args.isSet(QStringLiteral("all"));
    TADOData data;
    data.setSQLText(all ? QStringLiteral("select * from Tab_Fonts order by XH")
                        : QStringLiteral("select * from Tab_Fonts where property = 1 order by XH"));
    // GetData returns 0 both for no rows and for a failure. Only a non-empty ErrMsg marks a
    // failure, so an empty table still writes the list and returns 0.
    const int count = data.GetData(frmDbConnect->con);
    if (count <= 0 && !data.ErrMsg().isEmpty()) {
        err << data.ErrMsg() << Qt::endl;
        return 1;
    }
    ListWriter list(out, args.isSet(QStringLiteral("json")),
                    {"xh", "name", "kind", "status", "status_text", "default", "families"});
    // The count > 0 test keeps the loop from reading columns when there are no rows.
    for (data.First(); count > 0 && !data.Eof(); data.Next()) {
        const int status = data.ValuesInt(QStringLiteral("status"));
        list.field(data.ValuesInt(QStringLiteral("XH")));
        list.field(data.ValuesStr(QStringLiteral("name")));
        list.field(FontLibrary::KindCaption(data.ValuesInt(QStringLiteral("property"))));
        list.field(status);
        // Any non-zero status reads as 启用; only 0 reads as 停用.
        list.field(status != 0 ? QStringLiteral("启用") : QStringLiteral("停用"));
        list.flag(data.ValuesInt(QStringLiteral("c_default")) != 0);
        list.list(FontLibrary::Families(data.ValuesStr(QStringLiteral("fontname"))));
        list.endRow();
    }
    list.finish();
    return 0;
}

int AddFont(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    CommandArgs args;
    if (!args.parse(AddFontSyntax(), arguments, err))
        return 2;
    FontLibrary::NewFont font;
    if (args.isSet(QStringLiteral("system")))
        font.property = FontLibrary::SystemFont;
    font.comment = args.value(QStringLiteral("comment"));
    const QStringList positional = args.positional();
    // The name is trimmed before it is compared and stored; the source path is used as given.
    font.name = positional.at(0).trimmed();
    font.sourcePath = positional.at(1);

    // Without a list on screen every recorded name counts: a second font of one name would
    // overwrite the first one's file.
    TADOData data;
    data.setSQLText(QStringLiteral("select name from Tab_Fonts"));
    if (data.GetData(frmDbConnect->con) > 0) {
        for (data.First(); !data.Eof(); data.Next()) {
            // The comparison is exact and case-sensitive, against the trimmed name.
            if (data.ValuesStr(QStringLiteral("name")) == font.name) {
                err << QStringLiteral("该字体已存在") << Qt::endl;
                return 1;
            }
        }
    }
    try {
        const FontLibrary::AddOutcome outcome = FontLibrary::AddFont(frmDbConnect->con, font);
        if (outcome.result == FontLibrary::AddResult::BadName) {
            err << QStringLiteral("字体名称不能用作文件名！") << Qt::endl;
            return 1;
        }
        if (outcome.result == FontLibrary::AddResult::NotAFont) {
            err << QStringLiteral("无法识别的字体文件！") << Qt::endl;
            return 1;
        }
        // The output is one tab-separated line: the new XH, the name, and the font's family names
        // with line breaks turned into ", ".
        out << outcome.xh << '\t' << ListWriter::escaped(font.name) << '\t'
            << ListWriter::escaped(QString(outcome.fontName).replace(QLatin1Char('\n'), QStringLiteral(", ")))
            << Qt::endl;
    } catch (const std::exception &e) {
        // Any std::exception from AddFont ends the command with its message and exit code 1.
        err << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
    return 0;
}

} // namespace FontCommands
