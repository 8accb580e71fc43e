#include "fonts/FontCommands.h"

#include "data/UntADOData.h"
#include "fonts/FontLibrary.h"

#include <stdexcept>

namespace FontCommands {

int ListFonts(const QStringList &args, QTextStream &out, QTextStream &err)
{
    bool all = false;
    for (const QString &arg : args) {
        if (arg == QLatin1String("--all")) {
            all = true;
        } else {
            err << QStringLiteral("用法：scrivora list-fonts [--all]") << Qt::endl;
            return 2;
        }
    }
    TADOData data;
    data.setSQLText(all ? QStringLiteral("select * from Tab_Fonts order by XH")
                        : QStringLiteral("select * from Tab_Fonts where property = 1 order by XH"));
    const int count = data.GetData(frmDbConnect->con);
    if (count <= 0 && !data.ErrMsg().isEmpty()) {
        err << data.ErrMsg() << Qt::endl;
        return 1;
    }
    out << QStringLiteral("编号\t字体名称\t字体属性\t状态\t默认\t字体族") << Qt::endl;
    for (data.First(); count > 0 && !data.Eof(); data.Next()) {
        const QStringList families = FontLibrary::Families(data.ValuesStr(QStringLiteral("fontname")));
        out << data.ValuesInt(QStringLiteral("XH")) << '\t' << data.ValuesStr(QStringLiteral("name")) << '\t'
            << FontLibrary::KindCaption(data.ValuesInt(QStringLiteral("property"))) << '\t'
            << (data.ValuesInt(QStringLiteral("status")) ? QStringLiteral("启用") : QStringLiteral("停用"))
            << '\t' << (data.ValuesInt(QStringLiteral("c_default")) ? QStringLiteral("是") : QString())
            << '\t' << families.join(QStringLiteral(", ")) << Qt::endl;
    }
    return 0;
}

int AddFont(const QStringList &args, QTextStream &out, QTextStream &err)
{
    FontLibrary::NewFont font;
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--system")) {
            font.property = FontLibrary::SystemFont;
        } else if (args.at(i) == QLatin1String("--comment") && i + 1 < args.size()) {
            font.comment = args.at(++i);
        } else {
            positional << args.at(i);
        }
    }
    if (positional.size() != 2) {
        err << QStringLiteral("用法：scrivora add-font 字体名称 字体文件 [--system] [--comment 说明]")
            << Qt::endl;
        return 2;
    }
    font.name = positional.at(0).trimmed();
    font.sourcePath = positional.at(1);

    // Without a list on screen every recorded name counts: a second font of one name would
    // overwrite the first one's file.
    TADOData data;
    data.setSQLText(QStringLiteral("select name from Tab_Fonts"));
    if (data.GetData(frmDbConnect->con) > 0) {
        for (data.First(); !data.Eof(); data.Next()) {
            if (data.ValuesStr(QStringLiteral("name")) == font.name) {
                err << QStringLiteral("该字体已存在") << Qt::endl;
                return 1;
            }
        }
    }
    font.xh = FontLibrary::NextFontXH(frmDbConnect->con);
    try {
        const FontLibrary::AddOutcome outcome = FontLibrary::AddFont(frmDbConnect->con, data, font);
        if (outcome.result == FontLibrary::AddResult::BadName) {
            err << QStringLiteral("字体名称不能用作文件名！") << Qt::endl;
            return 1;
        }
        if (outcome.result == FontLibrary::AddResult::NotAFont) {
            err << QStringLiteral("无法识别的字体文件！") << Qt::endl;
            return 1;
        }
        out << font.xh << '\t' << font.name << '\t'
            << QString(outcome.fontName).replace(QLatin1Char('\n'), QStringLiteral(", ")) << Qt::endl;
    } catch (const std::exception &e) {
        err << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
    return 0;
}

} // namespace FontCommands
