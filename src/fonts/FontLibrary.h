#pragma once

#include <QString>
#include <QStringList>

class TADOConnection;

// The font library without its windows: font files in the program folder, their records in
// Tab_Fonts and their place in the program's font table. The frame, the add dialog and the
// command line share it.
namespace FontLibrary {

// Kinds of Tab_Fonts.property.
constexpr int SystemFont = 0;
constexpr int HandwritingFont = 1;
// Caption of a kind; empty for a value outside the table.
QString KindCaption(int property);
QStringList KindCaptions();

// The families a record's fontname holds (a font file may bring several, one per line).
QStringList Families(const QString &fontname);

// Whether a display name can become the base name of a file in the program folder: no path
// separators, no "..", no control characters, not too long.
bool IsUsableFileName(const QString &name);
// The font file of a display name: trimmed name + ".ttf" in the program folder.
QString FontFilePath(const QString &name);

// The number the next record would get now: MAX(XH)+1 over the whole table, 1 for an empty
// table. Only a forecast: AddFont takes the number when it records the font.
int NextFontXH(TADOConnection &con);

// Adds the files of every handwriting font recorded to the program's font table; the number of
// files that loaded.
int LoadHandwritingFonts(TADOConnection &con);

struct NewFont
{
    QString name; // display name, trimmed by the caller or not
    QString comment;
    QString sourcePath; // the chosen font file
    int property = HandwritingFont;
};

enum class AddResult {
    Added,
    BadName,  // the name cannot be a file name; nothing was done
    NotAFont, // the file holds no font data; nothing was done
};

struct AddOutcome
{
    AddResult result = AddResult::Added;
    int xh = 0;       // the number the record took
    QString fontName; // the family name(s) recorded, one per line
};

// Copies the file into the program folder as name + ".ttf", loads it, finds the families it
// brought and records the font (status 1, not default) under the next free number, taken when
// the record is written. Errors reading or writing the file or writing the record throw; what
// was done before stays done.
AddOutcome AddFont(TADOConnection &con, const NewFont &font);

} // namespace FontLibrary
