#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TADOConnection;
class TRichDocument;

// The placeholders a template may hold, in the form the editor inserts them. Either mark may
// also be typed full width ("＃姓名＃", as a Chinese input method gives it), and a placeholder is
// found whatever formats its characters carry.
namespace LetterPlaceholders {
inline const QString Name = QStringLiteral("#姓名#");
inline const QString Surname = QStringLiteral("#姓#");
inline const QString Today = QStringLiteral("#今天#");
} // namespace LetterPlaceholders

// Turns a loaded template into one recipient's letter, in place, in one pass over each
// paragraph: "#姓名#" becomes the name, "#姓#" the surname (only when withSurname is set) and
// "#今天#" today's date. A replacement takes the format of its placeholder's first character;
// text put in is never searched again, so a name that itself reads "#今天#" prints as typed.
// Interface thread only (the document's layout belongs to it).
void MergeLetter(TRichDocument &doc, const QString &name, bool withSurname);

namespace LetterMerge {

enum class TPlaceholder { Name, Surname, Today };

struct TPlaceholderHit
{
    qsizetype start = 0;
    qsizetype length = 0;
    TPlaceholder kind = TPlaceholder::Name;
};

// The placeholders of a text, left to right, never overlapping.
QList<TPlaceholderHit> FindPlaceholders(const QString &text);

// The surname as a reader would say it: a known two-character surname (欧阳修 → 欧阳), a Latin
// name's last word (John Smith → Smith), otherwise the first whole character (never half a
// surrogate pair). Blanks around the name are ignored; an empty name gives an empty text.
QString Surname(const QString &name);

// The hand that writes one recipient's letter when its template asks for the handwriting
// effect: the task's and the order's (the recipient's row when the order has no code), so that
// the letter's preview, print and reprint are one page and every other letter differs.
quint64 HandSeed(int taskXH, const QString &dealCode, int clientID);

// "YYYY.MM.DD".
QString DateText(const QDate &date);

// The merge of one text (the same rules as MergeLetter); `today` is put in for "#今天#".
QString MergeItemText(const QString &text, const QString &name, bool withSurname, const QString &today);

// Text that looks like a placeholder but is none: one to six characters between two marks, not
// starting or ending with a blank, for instance "#名字#" or "#姓 名#". Each distinct one once,
// in order of appearance.
QStringList UnknownPlaceholders(const QString &text);
// The same over the main text of a document, paragraph by paragraph.
QStringList UnknownPlaceholders(const TRichDocument &doc);
// The same over a stored template; empty when it has none or cannot be read (the run that
// follows reports that).
QStringList UnknownPlaceholders(TADOConnection &con, int mailXH);
// "模板中有无法识别的占位符：#名字#、#地址#".
QString UnknownPlaceholderMessage(const QStringList &unknown);

} // namespace LetterMerge
