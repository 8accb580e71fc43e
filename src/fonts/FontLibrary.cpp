#include "fonts/FontLibrary.h"

#include "data/DatabaseError.h"
#include "data/FileSafety.h"
#include "data/NumberedInsert.h"
#include "data/UntADOData.h"
#include "fonts/FontRegistry.h"
#include "platform/ui/AppPaths.h"

#include <QFile>
#include <stdexcept>

namespace FontLibrary {

QStringList KindCaptions()
{
    return {QStringLiteral("系统字体"), QStringLiteral("手写字体")};
}

QString KindCaption(int property)
{
    return KindCaptions().value(property);
}

QStringList Families(const QString &fontname)
{
    QStringList families;
    for (const QString &line : fontname.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString family = line.trimmed();
        if (!family.isEmpty())
            families << family;
    }
    return families;
}

bool IsUsableFileName(const QString &name)
{
    const QString base = name.trimmed();
    if (base.isEmpty() || base.contains(QLatin1String("..")))
        return false;
    for (const QChar c : base) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    // Most file systems take at most 255 bytes per name.
    return (base + QLatin1String(".ttf")).toUtf8().size() <= 255;
}

QString FontFilePath(const QString &name)
{
    return AppPaths::file(name.trimmed() + QLatin1String(".ttf"));
}

int NextFontXH(TADOConnection &con)
{
    TADOData data;
    data.setSQLText(QStringLiteral("SELECT MAX(XH) AS MaxXH FROM Tab_Fonts"));
    if (data.GetData(con) <= 0)
        return 1;
    return data.ValuesInt(QStringLiteral("MaxXH")) + 1;
}

int LoadHandwritingFonts(TADOConnection &con)
{
    TADOData data;
    data.setSQLText(QStringLiteral("select * from Tab_Fonts where property = 1"));
    if (data.GetData(con) <= 0)
        return 0;
    int loaded = 0;
    for (data.First(); !data.Eof(); data.Next())
        loaded += FontRegistry::AddFontFile(FontFilePath(data.ValuesStr(QStringLiteral("name")))) ? 1 : 0;
    return loaded;
}

namespace {
QByteArray readSource(const QString &path)
{
    // Font files are a few MB; the limit only keeps a pipe or a huge file from holding the program.
    constexpr qint64 Limit = 256 * 1024 * 1024;
    QByteArray bytes;
    QString reason;
    if (!FileSafety::readRegular(path, Limit, &bytes, &reason))
        throw std::runtime_error(QStringLiteral("无法读取字体文件“%1”：%2").arg(path, reason).toStdString());
    return bytes;
}

void writeCopy(const QString &path, const QByteArray &bytes)
{
    // Written aside and renamed, so a failed copy never leaves half a font file behind, and a
    // link of that name in the data folder is replaced rather than written through.
    QString reason;
    if (!FileSafety::writeReplacing(path, bytes, &reason))
        throw std::runtime_error(QStringLiteral("无法写入字体文件“%1”：%2").arg(path, reason).toStdString());
}
} // namespace

AddOutcome AddFont(TADOConnection &con, const NewFont &font)
{
    AddOutcome outcome;
    const QString name = font.name.trimmed();
    if (!IsUsableFileName(name)) {
        outcome.result = AddResult::BadName;
        return outcome;
    }
    const QByteArray bytes = readSource(font.sourcePath.trimmed());
    if (!FontRegistry::IsFontData(bytes)) {
        outcome.result = AddResult::NotAFont;
        return outcome;
    }

    // A file of the same name may be loaded still (a hidden system-kind row): its fonts go
    // before the file is replaced, and before the snapshot, so they count as new again.
    const QString target = FontFilePath(name);
    FontRegistry::RemoveFontFile(target);
    const QStringList before = FontRegistry::InstalledFamilies();
    writeCopy(target, bytes);
    FontRegistry::AddFontFile(target);
    outcome.fontName = FontRegistry::NewFamiliesSince(before);
    // The families were there already (the same font under another name, or a desktop font):
    // the file still knows its own families, and a record without one is of no use to templates.
    if (outcome.fontName.isEmpty())
        outcome.fontName = FontRegistry::FamiliesOf(target).join(QLatin1Char('\n'));

    QString error;
    outcome.xh = InsertNumbered(con,
                                {QStringLiteral("Tab_Fonts"),
                                 QStringLiteral("XH"),
                                 1,
                                 {{QStringLiteral("name"), name},
                                  {QStringLiteral("comment"), font.comment.trimmed()},
                                  {QStringLiteral("fontname"), outcome.fontName},
                                  {QStringLiteral("property"), font.property},
                                  {QStringLiteral("c_Default"), 0},
                                  {QStringLiteral("status"), 1}}},
                                &error);
    if (outcome.xh < 0)
        throw EDatabaseError(error);
    return outcome;
}

} // namespace FontLibrary
