#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>

class TADOConnection;
class TADOData;
class TRichDocument;

// The placeholders a template may hold, in the form the editor inserts them. Either mark may
// also be typed full width ("＃姓名＃", as a Chinese input method gives it), and a placeholder is
// found whatever formats its characters carry. Besides these fixed names, "#列名#" stands for any
// column of the task's order sheet, its header matched as header recognition matches it (case,
// blanks, full-width forms).
namespace LetterPlaceholders {
inline const QString Name = QStringLiteral("#姓名#");
inline const QString Surname = QStringLiteral("#姓#");
inline const QString Today = QStringLiteral("#今天#");
// The order fields, whatever the sheet called their columns.
inline const QString DealCode = QStringLiteral("#订单编号#");
inline const QString Address = QStringLiteral("#收货地址#");
inline const QString Postcode = QStringLiteral("#邮编#");
inline const QString Mobile = QStringLiteral("#手机#");
inline const QString BuyerUin = QStringLiteral("#买家账号#");
inline const QString CreateTime = QStringLiteral("#下单时间#");
inline const QString PayTime = QStringLiteral("#付款时间#");
// Every fixed name, in the order the editor offers them.
QStringList Fixed();
} // namespace LetterPlaceholders

namespace LetterMerge {
struct TLetterValues;
}

// Turns a loaded template into one recipient's letter, in place, in one pass over each
// paragraph: "#姓名#" becomes the name, "#姓#" the surname (only when withSurname is set), "#今天#"
// today's date, the other fixed names the order's fields and "#列名#" the recipient's text of that
// sheet column. A replacement takes the format of its placeholder's first character; text put in
// is never searched again, so a name that itself reads "#今天#" prints as typed. A placeholder
// without a value prints as nothing; the result lists those, each once, as typed. Interface
// thread only (the document's layout belongs to it).
QStringList MergeLetter(TRichDocument &doc, const LetterMerge::TLetterValues &values, bool withSurname);
void MergeLetter(TRichDocument &doc, const QString &name, bool withSurname);

namespace LetterMerge {

enum class TPlaceholder {
    Name,
    Surname,
    Today,
    DealCode,
    Address,
    Postcode,
    Mobile,
    BuyerUin,
    CreateTime,
    PayTime,
    Column
};

struct TPlaceholderHit
{
    qsizetype start = 0;
    qsizetype length = 0;
    TPlaceholder kind = TPlaceholder::Name;
    QString column; // the header's key (HeaderKey) of a Column
};

// A header as a placeholder names it: "Lineitem name", "lineitem_name" and "ＬＩＮＥＩＴＥＭ ＮＡＭＥ"
// are one key.
QString HeaderKey(const QString &header);
// The keys of a sheet's headers that are placeholders of their own: not empty and not a fixed name.
QSet<QString> HeaderKeys(const QStringList &header);

// What one recipient's letter puts in for its placeholders.
struct TLetterValues
{
    QString name;
    // The order fields by OrderFields::Field (the name is `name`).
    std::array<QString, 8> fields{};
    // The texts of the sheet's columns by HeaderKey; a header named twice keeps its first column.
    QHash<QString, QString> columns;

    static TLetterValues Named(const QString &name);
    // Pairs the headers of a task's sheet with one recipient's texts.
    void setColumns(const QStringList &header, const QStringList &texts);
};

// One recipient's values as stored: the Tab_Client row and its sheet's columns. The header is
// the task's (SheetColumns::header), read once per task by whoever reads many recipients.
TLetterValues ValuesOf(TADOData &row, const QStringList &header, TADOConnection &con);
// The same for recipient `clientID`, reading its row and its task's header.
TLetterValues RecipientValues(TADOConnection &con, int clientID);

// The placeholders of a text, left to right, never overlapping; "#列名#" only for the keys of
// `columns`.
QList<TPlaceholderHit> FindPlaceholders(const QString &text, const QSet<QString> &columns = {});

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

// The merge of one text (the same rules as MergeLetter); `today` is put in for "#今天#". The
// placeholders left empty are added to `empty`, when given.
QString MergeItemText(const QString &text, const TLetterValues &values, bool withSurname,
                      const QString &today, QStringList *empty = nullptr);
QString MergeItemText(const QString &text, const QString &name, bool withSurname, const QString &today);

// Text that looks like a placeholder but is none: one to six characters between two marks, not
// starting or ending with a blank, for instance "#名字#" or "#姓 名#", and not the name of one of
// `columns` (HeaderKeys). Each distinct one once, in order of appearance.
QStringList UnknownPlaceholders(const QString &text, const QSet<QString> &columns = {});
// The same over the main text of a document, paragraph by paragraph.
QStringList UnknownPlaceholders(const TRichDocument &doc, const QSet<QString> &columns = {});
// The same over a stored template, known columns those of task `taskXH`'s sheet; empty when it has
// none or cannot be read (the run that follows reports that).
QStringList UnknownPlaceholders(TADOConnection &con, int mailXH, int taskXH = -1);
// "模板中有无法识别的占位符：#名字#、#地址#".
QString UnknownPlaceholderMessage(const QStringList &unknown);
// "2 封信中有空的占位符（印为空白）：#买家留言#、#邮编#"; empty when no letter had one.
QString EmptyPlaceholderMessage(int letters, const QStringList &placeholders);

} // namespace LetterMerge
