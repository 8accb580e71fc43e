/*
 * Finds and replaces letter placeholders: text between two marks (# or full-width ＃) that is
 * either one of the fixed names in Keys or the normalized key of a sheet column. placeholderAt
 * recognizes one placeholder at a position; FindPlaceholders, MergeItemText and MergeLetter walk
 * text left to right with it and take values from TReplacements, which reads a TLetterValues built
 * by Named, ValuesOf or RecipientValues. MergeLetter edits each paragraph of a TRichDocument
 * inside one edit block, either rewriting the whole paragraph or replacing hits from its end.
 * UnknownPlaceholders runs a looser scan to report mark pairs that look like placeholders but
 * match nothing.
 */
#include "printing/LetterMerge.h"

#include "customers/OrderColumns.h"
#include "customers/OrderHeaders.h"
#include "customers/RecipientTable.h"
#include "data/DatabaseError.h"
#include "data/SheetColumns.h"
#include "data/SqlFormat.h"
#include "data/TemplateStore.h"
#include "data/UntADOData.h"
#include "platform/richtext/HandEffect.h"
#include "platform/richtext/LongText.h"
#include "platform/richtext/RichDocument.h"
#include "platform/ui/Clock.h"

#include <QSet>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <optional>
#include <vector>

namespace LetterMerge {

namespace {

bool isMark(QChar c)
{
    // Half-width and full-width marks are interchangeable, so a placeholder may open with one and
    // close with the other.
    return c == u'#' || c == u'＃';
}

struct TKey
{
    QStringView text;
    TPlaceholder kind;
};
// Fixed names, matched exactly between the marks and tried before any column; a sheet header that
// normalizes to one of them never becomes a column key (HeaderKeys drops it).
constexpr TKey Keys[] = {
    {u"姓名", TPlaceholder::Name},           {u"姓", TPlaceholder::Surname},
    {u"今天", TPlaceholder::Today},          {u"订单编号", TPlaceholder::DealCode},
    {u"收货地址", TPlaceholder::Address},    {u"邮编", TPlaceholder::Postcode},
    {u"手机", TPlaceholder::Mobile},         {u"买家账号", TPlaceholder::BuyerUin},
    {u"下单时间", TPlaceholder::CreateTime}, {u"付款时间", TPlaceholder::PayTime},
};
// The longest header looked for between two marks.
constexpr qsizetype MaxColumnName = 64;

bool endsSearch(QChar c)
{
    // A placeholder never spans a picture or a line or paragraph break: the search for the closing
    // mark stops at any of these.
    return c == QChar::ObjectReplacementCharacter || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator || c == u'\n';
}

// The length of the placeholder starting at `at`, or 0: the text up to the next mark is a fixed
// name as typed, or the name of one of `columns`.
qsizetype placeholderAt(QStringView text, qsizetype at, const QSet<QString> &columns, TPlaceholderHit *hit)
{
    if (!isMark(text[at]))
        return 0;
    qsizetype close = at + 1;
    // The search is bounded by MaxColumnName, so a lone mark in a long paragraph does not scan to
    // its end.
    while (close < text.size() && close - at - 1 <= MaxColumnName && !isMark(text[close]) &&
           !endsSearch(text[close]))
        ++close;
    // No placeholder when the text ran out, a break or the length bound stopped the search, or the
    // marks are adjacent ("##" holds nothing).
    if (close >= text.size() || !isMark(text[close]) || close == at + 1)
        return 0;
    const QStringView inside = text.sliced(at + 1, close - at - 1);
    // Fixed names must match character for character; only column names go through HeaderKey
    // normalization.
    for (const TKey &key : Keys) {
        if (inside == key.text) {
            if (hit)
                *hit = {at, close - at + 1, key.kind, {}};
            // The length counts both marks: "#姓名#" starting at 0 closes at 3 and is 4 long.
            return close - at + 1;
        }
    }
    // Without columns the normalization is skipped: no column placeholder could match anyway.
    if (columns.isEmpty())
        return 0;
    QString column = HeaderKey(inside.toString());
    if (!columns.contains(column))
        return 0;
    if (hit)
        *hit = {at, close - at + 1, TPlaceholder::Column, std::move(column)};
    return close - at + 1;
}

// Two-character surnames, in simplified and traditional writing.
const QSet<QString> &compoundSurnames()
{
    // Built once, on the first call, and shared by every later one.
    static const QSet<QString> names = [] {
        QSet<QString> set;
        const QStringList simplified =
            QStringLiteral(
                "欧阳 司马 上官 诸葛 东方 皇甫 尉迟 公孙 慕容 长孙 宇文 司徒 令狐 夏侯 轩辕 端木 独孤 南宫 "
                "西门 "
                "百里 呼延 钟离 太史 申屠 闻人 赫连 澹台 公冶 宗政 濮阳 淳于 单于 太叔 仲孙 万俟 司空 第五 "
                "拓跋 "
                "左丘 东郭 南门 羊舌 微生 梁丘 谷梁 乐正 壤驷 公良 漆雕 巫马 公羊 子车 颛孙 亓官 司寇 段干 "
                "东门 公西 公伯 夹谷 宰父 鲜于 闾丘")
                .split(u' ', Qt::SkipEmptyParts);
        const QStringList traditional =
            QStringLiteral("歐陽 司馬 諸葛 東方 尉遲 公孫 長孫 軒轅 獨孤 南宮 西門 鍾離 聞人 赫連 澹臺 濮陽 "
                           "單于 仲孫 萬俟 "
                           "東郭 南門 穀梁 樂正 壤駟 巫馬 顓孫 東門 夾谷 鮮于 閭丘")
                .split(u' ', Qt::SkipEmptyParts);
        for (const QString &s : simplified + traditional)
            set.insert(s);
        return set;
    }();
    return names;
}

// "John Smith", "Mary-Jane O'Neil": Latin letters with at least one blank between words.
bool isLatinFullName(const QString &name)
{
    bool blank = false;
    bool letter = false;
    // Letters must be Latin; blanks, dots, hyphens and apostrophes may appear anywhere, and any
    // other character (a digit, a Chinese character) rules the name out.
    for (const QChar c : name) {
        if (c.isSpace())
            blank = true;
        else if (c.isLetter() && c.script() == QChar::Script_Latin)
            letter = true;
        else if (c != u'.' && c != u'-' && c != u'\'' && c != u'’')
            return false;
    }
    // "Smith" alone has no blank and is not a full name; Surname then gives its first character,
    // "S".
    return blank && letter;
}

QString firstCharacter(const QString &text)
{
    // A whole user-perceived character: surrogate pairs, combining marks and emoji sequences.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    // When no boundary is found (a result of -1 or 0) a single code unit is taken.
    return text.left(end > 0 ? end : 1);
}

// A replacement stays on the placeholder's line: breaks and object characters become blanks.
QString inlineText(QString text)
{
    // Replaced one character for one, so the text's length and positions do not change.
    for (QChar &ch : text) {
        if (ch == u'\n' || ch == u'\r' || ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator ||
            ch == QChar::ObjectReplacementCharacter)
            ch = u' ';
    }
    return text;
}

// What the letter's placeholders become; the date is read the first time it is needed.
class TReplacements
{
public:
    // Holds a reference to values, so it must not outlive them; the name is cleaned once here
    // rather than at each hit. A null today is read from the clock at the first "#今天#".
    TReplacements(const TLetterValues &values, bool withSurname, QString today = {})
        : m_values(values), m_name(inlineText(values.name).trimmed()), m_withSurname(withSurname),
          m_today(std::move(today))
    {
    }
    // False when the placeholder stays as typed.
    bool text(const TPlaceholderHit &hit, QString &out)
    {
        switch (hit.kind) {
        case TPlaceholder::Name:
            out = m_name;
            return true;
        case TPlaceholder::Surname:
            // Returning false leaves the hit as typed: the callers skip it and copy its text
            // unchanged.
            if (!m_withSurname)
                return false;
            out = Surname(m_name);
            return true;
        case TPlaceholder::Today:
            // Only a null date is read from the clock; an empty but non-null one is put in as
            // empty.
            if (m_today.isNull())
                m_today = DateText(Clock::now().date());
            out = m_today;
            return true;
        case TPlaceholder::Column:
            // Hits are found with columns(), the keys of these same values, so the column is
            // present; its text may still be empty.
            out = inlineText(m_values.columns.value(hit.column)).trimmed();
            return true;
        default:
            // fields is indexed by OrderFields; fieldOf maps each fixed order placeholder to its
            // field.
            out = inlineText(m_values.fields.at(size_t(fieldOf(hit.kind)))).trimmed();
            return true;
        }
    }
    QSet<QString> columns() const
    {
        // The keys a merge may match as "#列名#": only the columns this recipient's values hold.
        QSet<QString> keys;
        keys.reserve(m_values.columns.size());
        for (auto it = m_values.columns.cbegin(); it != m_values.columns.cend(); ++it)
            keys.insert(it.key());
        return keys;
    }

private:
    static int fieldOf(TPlaceholder kind)
    {
        switch (kind) {
        case TPlaceholder::DealCode:
            return OrderFields::DealCode;
        case TPlaceholder::Address:
            return OrderFields::ReceiverAddress;
        case TPlaceholder::Postcode:
            return OrderFields::Postcode;
        case TPlaceholder::Mobile:
            return OrderFields::Mobile;
        case TPlaceholder::BuyerUin:
            return OrderFields::BuyerUin;
        case TPlaceholder::CreateTime:
            return OrderFields::CreateTime;
        case TPlaceholder::PayTime:
            return OrderFields::PayTime;
        default:
            return OrderFields::ReceiverName;
        }
    }

    // A reference: each TReplacements lives only inside one merge call, within which the values
    // outlive it.
    const TLetterValues &m_values;
    QString m_name;
    bool m_withSurname;
    QString m_today;
};

// A placeholder as the seller reads it in a message: as typed, with plain marks.
QString asTyped(QStringView text, const TPlaceholderHit &hit)
{
    // Rebuilt with half-width marks, so "＃邮编＃" and "#邮编#" are listed once; start + 1 and length -
    // 2 skip both marks.
    return u'#' + text.sliced(hit.start + 1, hit.length - 2).toString() + u'#';
}

void noteEmpty(QStringList *empty, const QString &placeholder)
{
    // Duplicates are skipped, so a placeholder empty in many places is listed once; a null list
    // collects nothing.
    if (empty && !empty->contains(placeholder))
        *empty << placeholder;
}

} // namespace

QList<TPlaceholderHit> FindPlaceholders(const QString &text, const QSet<QString> &columns)
{
    QList<TPlaceholderHit> hits;
    for (qsizetype i = 0; i < text.size(); ++i) {
        TPlaceholderHit hit;
        if (const qsizetype length = placeholderAt(text, i, columns, &hit)) {
            hits.append(std::move(hit));
            // The scan resumes past the closing mark, so hits never overlap: in "#姓#今天#" the hit
            // is "#姓#", and "今天#" starts no placeholder.
            i += length - 1;
        }
    }
    return hits;
}

QString HeaderKey(const QString &header)
{
    return OrderHeaders::normalized(header);
}

QSet<QString> HeaderKeys(const QStringList &header)
{
    QSet<QString> keys;
    for (const QString &name : header) {
        const QString key = HeaderKey(name);
        // A header that normalizes to a fixed name is left out, so "#姓名#" always means the
        // recipient's name, never a sheet column of that title.
        const bool fixed =
            std::any_of(std::cbegin(Keys), std::cend(Keys), [&key](const TKey &k) { return k.text == key; });
        if (!key.isEmpty() && !fixed)
            keys.insert(key);
    }
    return keys;
}

TLetterValues TLetterValues::Named(const QString &name)
{
    TLetterValues values;
    values.name = name;
    values.fields[OrderFields::ReceiverName] = name;
    return values;
}

void TLetterValues::setColumns(const QStringList &header, const QStringList &texts)
{
    columns.clear();
    const QSet<QString> keys = HeaderKeys(header);
    // Headers and texts are paired by position; a missing text gives an empty value.
    for (qsizetype c = 0; c < header.size(); ++c) {
        const QString key = HeaderKey(header.at(c));
        // A key is taken only the first time, so of two headers with the same key the first column
        // wins.
        if (keys.contains(key) && !columns.contains(key))
            columns.insert(key, texts.value(c));
    }
}

TLetterValues ValuesOf(TADOData &row, const QStringList &header, TADOConnection &con)
{
    TLetterValues values;
    for (int f = 0; f < OrderFields::Count; ++f)
        values.fields[size_t(f)] = row.ValuesStr(RecipientTable::name(RecipientTable::ofField(f)));
    values.name = values.fields[OrderFields::ReceiverName];
    // Without a header no sheet texts are read, so no column placeholder can match.
    if (!header.isEmpty())
        values.setColumns(header, SheetColumns::texts(con, row.ValuesInt(QStringLiteral("ID"))));
    return values;
}

TLetterValues RecipientValues(TADOConnection &con, int clientID)
{
    TADOData row;
    row.setSQLText(FormatSQL(QStringLiteral("select * from Tab_Client where ID = %d"), {clientID}));
    // When the query gives no row, empty values come back: fixed placeholders then merge as empty
    // and column ones match nothing.
    if (row.GetData(con) <= 0)
        return {};
    return ValuesOf(row, SheetColumns::header(con, row.ValuesInt(QStringLiteral("TaskID"))), con);
}

QString Surname(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (isLatinFullName(trimmed))
        return trimmed.simplified().section(u' ', -1);
    const QString first = firstCharacter(trimmed);
    // A two-character name is a one-character surname and a given name (钟离 is 钟 + 离).
    if (trimmed.size() > 2 && first.size() == 1) {
        // first.size() == 1 keeps a name that begins with a surrogate pair or combined character
        // from being cut at two code units; "欧阳修" is longer than two and 欧阳 is listed, so it gives
        // 欧阳.
        const QString two = trimmed.left(2);
        if (compoundSurnames().contains(two))
            return two;
    }
    return first;
}

quint64 HandSeed(int taskXH, const QString &dealCode, int clientID)
{
    // Task 7 with deal code "A1" gives "7/A1"; with no code, client 12 gives "7/#12".
    const QString key = dealCode.isEmpty() ? QStringLiteral("%1/#%2").arg(taskXH).arg(clientID)
                                           : QStringLiteral("%1/%2").arg(taskXH).arg(dealCode);
    return HandEffect::Seed(key);
}

QString DateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy.MM.dd"));
}

QString MergeItemText(const QString &text, const TLetterValues &values, bool withSurname,
                      const QString &today, QStringList *empty)
{
    TReplacements replacements(values, withSurname, today);
    QString merged;
    qsizetype from = 0;
    // The result is built from slices between hits plus replacement texts, so text put in is never
    // searched again; a withheld hit is skipped before from moves, so it is copied as typed with
    // the slice that follows.
    for (const TPlaceholderHit &hit : FindPlaceholders(text, replacements.columns())) {
        QString put;
        if (!replacements.text(hit, put))
            continue;
        // Noted under its typed form, whatever marks the text used.
        if (put.isEmpty())
            noteEmpty(empty, asTyped(text, hit));
        merged += QStringView(text).sliced(from, hit.start - from);
        merged += put;
        from = hit.start + hit.length;
    }
    // The tail after the last hit, or the whole text when nothing matched.
    merged += QStringView(text).sliced(from);
    return merged;
}

QString MergeItemText(const QString &text, const QString &name, bool withSurname, const QString &today)
{
    return MergeItemText(text, TLetterValues::Named(name), withSurname, today);
}

QStringList UnknownPlaceholders(const QString &text, const QSet<QString> &columns)
{
    // A looser scan than placeholderAt: up to six characters inside, and only a picture or a line
    // separator ends the search here.
    constexpr qsizetype MaxInside = 6;
    QStringList found;
    qsizetype i = 0;
    while (i < text.size()) {
        // Known placeholders are skipped whole, so their marks never pair with a neighbouring
        // mark.
        if (const qsizetype known = placeholderAt(text, i, columns, nullptr)) {
            i += known;
            continue;
        }
        if (!isMark(text[i])) {
            ++i;
            continue;
        }
        qsizetype close = i + 1;
        while (close < text.size() && close - i - 1 <= MaxInside && !isMark(text[close]) &&
               text[close] != QChar::ObjectReplacementCharacter && text[close] != QChar::LineSeparator)
            ++close;
        // Seven characters or more are not reported: in "#一二三四五六七#" the loop stops with inside at
        // 7, which fails the check below.
        const qsizetype inside = close - i - 1;
        // Blanks inside are a typo ("#姓 名#"); a blank next to a mark is ordinary text ("#1 和 #2").
        // A known placeholder opening at the closing mark takes that mark: the merge reads it so.
        if (close < text.size() && isMark(text[close]) && inside >= 1 && inside <= MaxInside &&
            !text[i + 1].isSpace() && !text[close - 1].isSpace() &&
            !placeholderAt(text, close, columns, nullptr)) {
            // Kept exactly as typed, full-width marks included.
            const QString candidate = text.mid(i, inside + 2);
            if (!found.contains(candidate))
                found << candidate;
            // Resumes after the closing mark, so that mark does not open another candidate.
            i = close + 1;
        } else {
            ++i;
        }
    }
    return found;
}

QStringList UnknownPlaceholders(const TRichDocument &doc, const QSet<QString> &columns)
{
    QStringList found;
    // Paragraph by paragraph, so no candidate spans two of them; repeats across paragraphs keep
    // the order of first appearance.
    for (QTextBlock b = doc.body()->begin(); b.isValid(); b = b.next()) {
        for (const QString &candidate : UnknownPlaceholders(b.text(), columns)) {
            if (!found.contains(candidate))
                found << candidate;
        }
    }
    return found;
}

QStringList UnknownPlaceholders(TADOConnection &con, int mailXH, int taskXH)
{
    try {
        TRichDocument doc;
        const QByteArray native = TemplateStore::LoadNative(con, mailXH);
        // A template without a body, or one that will not load, reports nothing here; a database
        // error below does the same.
        if (native.isEmpty() || !doc.LoadNative(native))
            return {};
        // A negative taskXH means no sheet: only the fixed names count as known.
        return UnknownPlaceholders(doc, taskXH >= 0 ? HeaderKeys(SheetColumns::header(con, taskXH))
                                                    : QSet<QString>());
    } catch (const EDatabaseError &) {
        return {};
    }
}

QString UnknownPlaceholderMessage(const QStringList &unknown)
{
    return QStringLiteral("模板中有无法识别的占位符：") + unknown.join(u'、');
}

QString EmptyPlaceholderMessage(int letters, const QStringList &placeholders)
{
    // No letter with an empty placeholder means no message at all.
    if (letters <= 0)
        return {};
    return QStringLiteral("%1 封信中有空的占位符（印为空白）：").arg(letters) + placeholders.join(u'、');
}

} // namespace LetterMerge

namespace LetterPlaceholders {
QStringList Fixed()
{
    return {Name, Surname, Today, DealCode, Address, Postcode, Mobile, BuyerUin, CreateTime, PayTime};
}
} // namespace LetterPlaceholders

namespace {
// The one text format of a paragraph without pictures; none when it has several.
std::optional<QTextCharFormat> singleFormat(const QTextBlock &block)
{
    std::optional<QTextCharFormat> format;
    int index = -1;
    // Fragments are compared by format index: the first fixes it and any other index ends the
    // search. An empty paragraph gives none.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (index >= 0 && fragment.charFormatIndex() != index)
            return std::nullopt;
        if (index < 0) {
            index = fragment.charFormatIndex();
            format = fragment.charFormat();
            // A picture carries an image format, so a paragraph holding one never gets the
            // whole-paragraph rewrite, which would give every character the same text format.
            if (format->isImageFormat())
                return std::nullopt;
        }
    }
    return format;
}
} // namespace

void MergeLetter(TRichDocument &doc, const QString &name, bool withSurname)
{
    MergeLetter(doc, LetterMerge::TLetterValues::Named(name), withSurname);
}

QStringList MergeLetter(TRichDocument &doc, const LetterMerge::TLetterValues &values, bool withSurname)
{
    using namespace LetterMerge;
    // One TReplacements for the whole document, so the clock is read once and every paragraph gets
    // the same date.
    TReplacements replacements(values, withSurname);
    const QSet<QString> columns = replacements.columns();
    QStringList empty;
    QTextDocument *body = doc.body();
    QTextCursor cursor(body);
    // One edit block, so the whole merge is a single undo step.
    cursor.beginEditBlock();
    for (QTextBlock b = body->begin(); b.isValid(); b = b.next()) {
        const QString text = b.text();
        struct TPut
        {
            // Refers into hits, which lives to the end of this paragraph's pass.
            const TPlaceholderHit &hit;
            QString text;
        };
        // The text is taken before any edit; every hit position refers to this copy.
        const QList<TPlaceholderHit> hits = FindPlaceholders(text, columns);
        if (hits.isEmpty())
            continue;
        std::vector<TPut> puts;
        for (const TPlaceholderHit &hit : hits) {
            QString put;
            // A withheld hit gets no put and stays in the paragraph as typed.
            if (!replacements.text(hit, put))
                continue;
            if (put.isEmpty())
                noteEmpty(&empty, asTyped(text, hit));
            puts.push_back({hit, std::move(put)});
        }
        // Every edit of a laid-out paragraph costs a pass over its lines: drop them once, the
        // paragraph is laid out again after the merge anyway.
        b.layout()->clearLayout();
        if (const std::optional<QTextCharFormat> format = singleFormat(b)) {
            // A paragraph of one format is put in at once: names put in one by one leave a run
            // each, and every page drawn by hand walks them all.
            QString merged;
            qsizetype from = 0;
            for (const TPut &put : puts) {
                merged += QStringView(text).sliced(from, put.hit.start - from);
                merged += put.text;
                from = put.hit.start + put.hit.length;
            }
            merged += QStringView(text).sliced(from);
            cursor.setPosition(b.position());
            // length() - 1 leaves out the paragraph separator, so the paragraph is kept and only
            // its text replaced.
            cursor.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
            // "亲爱的#姓名#：" with the name 张三 becomes one insertion of "亲爱的张三：" in the paragraph's one
            // format.
            cursor.insertText(merged, *format);
        } else {
            // From the paragraph's end, so the positions of the hits before stay true and no
            // text put in is looked at again.
            for (auto put = puts.crbegin(); put != puts.crend(); ++put) {
                const int at = b.position() + int(put->hit.start);
                // A cursor's format is that of the character before it, so at + 1 reads the
                // opening mark's.
                cursor.setPosition(at + 1);
                const QTextCharFormat format = cursor.charFormat(); // of the placeholder's first mark
                cursor.setPosition(at);
                cursor.setPosition(at + int(put->hit.length), QTextCursor::KeepAnchor);
                cursor.insertText(put->text, format);
            }
        }
        // Names put side by side may make one long word, or a long paragraph.
        LongText::BreakLongWords(b);
        LongText::KeepShapes(b);
    }
    cursor.endEditBlock();
    // Each empty placeholder once over all paragraphs, in its typed form with half-width marks.
    return empty;
}
