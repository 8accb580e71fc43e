#include "printing/LetterMerge.h"

#include "data/DatabaseError.h"
#include "data/TemplateStore.h"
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

namespace LetterMerge {

namespace {

bool isMark(QChar c)
{
    return c == u'#' || c == u'＃';
}

struct TKey
{
    QStringView text;
    TPlaceholder kind;
};
// "姓名" before "姓": the longer key is tried first at every mark.
constexpr TKey Keys[] = {
    {u"姓名", TPlaceholder::Name},
    {u"姓", TPlaceholder::Surname},
    {u"今天", TPlaceholder::Today},
};

// The length of the placeholder starting at `at`, or 0.
qsizetype placeholderAt(QStringView text, qsizetype at, TPlaceholder *kind)
{
    if (!isMark(text[at]))
        return 0;
    for (const TKey &key : Keys) {
        const qsizetype close = at + 1 + key.text.size();
        if (close < text.size() && isMark(text[close]) && text.sliced(at + 1, key.text.size()) == key.text) {
            if (kind)
                *kind = key.kind;
            return key.text.size() + 2;
        }
    }
    return 0;
}

// Two-character surnames, in simplified and traditional writing.
const QSet<QString> &compoundSurnames()
{
    static const QSet<QString> names = [] {
        QSet<QString> set;
        const QStringList simplified = QStringLiteral(
            "欧阳 司马 上官 诸葛 东方 皇甫 尉迟 公孙 慕容 长孙 宇文 司徒 令狐 夏侯 轩辕 端木 独孤 南宫 西门 "
            "百里 呼延 钟离 太史 申屠 闻人 赫连 澹台 公冶 宗政 濮阳 淳于 单于 太叔 仲孙 万俟 司空 第五 拓跋 "
            "左丘 东郭 南门 羊舌 微生 梁丘 谷梁 乐正 壤驷 公良 漆雕 巫马 公羊 子车 颛孙 亓官 司寇 段干 "
            "东门 公西 公伯 夹谷 宰父 鲜于 闾丘").split(u' ', Qt::SkipEmptyParts);
        const QStringList traditional = QStringLiteral(
            "歐陽 司馬 諸葛 東方 尉遲 公孫 長孫 軒轅 獨孤 南宮 西門 鍾離 聞人 赫連 澹臺 濮陽 單于 仲孫 萬俟 "
            "東郭 南門 穀梁 樂正 壤駟 巫馬 顓孫 東門 夾谷 鮮于 閭丘").split(u' ', Qt::SkipEmptyParts);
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
    for (const QChar c : name) {
        if (c.isSpace())
            blank = true;
        else if (c.isLetter() && c.script() == QChar::Script_Latin)
            letter = true;
        else if (c != u'.' && c != u'-' && c != u'\'' && c != u'’')
            return false;
    }
    return blank && letter;
}

QString firstCharacter(const QString &text)
{
    // A whole user-perceived character: surrogate pairs, combining marks and emoji sequences.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return text.left(end > 0 ? end : 1);
}

// A replacement stays on the placeholder's line: breaks and object characters become blanks.
QString inlineText(QString text)
{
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
    TReplacements(const QString &name, bool withSurname, QString today = {})
        : m_name(inlineText(name)), m_withSurname(withSurname), m_today(std::move(today))
    {
    }
    // False when the placeholder stays as typed.
    bool text(TPlaceholder kind, QString &out)
    {
        switch (kind) {
        case TPlaceholder::Name:
            out = m_name;
            return true;
        case TPlaceholder::Surname:
            if (!m_withSurname)
                return false;
            out = Surname(m_name);
            return true;
        case TPlaceholder::Today:
            if (m_today.isNull())
                m_today = DateText(Clock::now().date());
            out = m_today;
            return true;
        }
        return false;
    }

private:
    QString m_name;
    bool m_withSurname;
    QString m_today;
};

} // namespace

QList<TPlaceholderHit> FindPlaceholders(const QString &text)
{
    QList<TPlaceholderHit> hits;
    for (qsizetype i = 0; i < text.size(); ++i) {
        TPlaceholder kind;
        if (const qsizetype length = placeholderAt(text, i, &kind)) {
            hits.append({i, length, kind});
            i += length - 1;
        }
    }
    return hits;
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
        const QString two = trimmed.left(2);
        if (compoundSurnames().contains(two))
            return two;
    }
    return first;
}

quint64 HandSeed(int taskXH, const QString &dealCode, int clientID)
{
    const QString key = dealCode.isEmpty() ? QStringLiteral("%1/#%2").arg(taskXH).arg(clientID)
                                           : QStringLiteral("%1/%2").arg(taskXH).arg(dealCode);
    return HandEffect::Seed(key);
}

QString DateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy.MM.dd"));
}

QString MergeItemText(const QString &text, const QString &name, bool withSurname, const QString &today)
{
    TReplacements replacements(name, withSurname, today);
    QString merged;
    qsizetype from = 0;
    for (const TPlaceholderHit &hit : FindPlaceholders(text)) {
        QString put;
        if (!replacements.text(hit.kind, put))
            continue;
        merged += QStringView(text).sliced(from, hit.start - from);
        merged += put;
        from = hit.start + hit.length;
    }
    merged += QStringView(text).sliced(from);
    return merged;
}

QStringList UnknownPlaceholders(const QString &text)
{
    constexpr qsizetype MaxInside = 6;
    QStringList found;
    qsizetype i = 0;
    while (i < text.size()) {
        if (const qsizetype known = placeholderAt(text, i, nullptr)) {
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
        const qsizetype inside = close - i - 1;
        // Blanks inside are a typo ("#姓 名#"); a blank next to a mark is ordinary text ("#1 和 #2").
        // A known placeholder opening at the closing mark takes that mark: the merge reads it so.
        if (close < text.size() && isMark(text[close]) && inside >= 1 && inside <= MaxInside &&
            !text[i + 1].isSpace() && !text[close - 1].isSpace() && !placeholderAt(text, close, nullptr)) {
            const QString candidate = text.mid(i, inside + 2);
            if (!found.contains(candidate))
                found << candidate;
            i = close + 1;
        } else {
            ++i;
        }
    }
    return found;
}

QStringList UnknownPlaceholders(const TRichDocument &doc)
{
    QStringList found;
    for (QTextBlock b = doc.body()->begin(); b.isValid(); b = b.next()) {
        for (const QString &candidate : UnknownPlaceholders(b.text())) {
            if (!found.contains(candidate))
                found << candidate;
        }
    }
    return found;
}

QStringList UnknownPlaceholders(TADOConnection &con, int mailXH)
{
    try {
        TRichDocument doc;
        const QByteArray native = TemplateStore::LoadNative(con, mailXH);
        if (native.isEmpty() || !doc.LoadNative(native))
            return {};
        return UnknownPlaceholders(doc);
    } catch (const EDatabaseError &) {
        return {};
    }
}

QString UnknownPlaceholderMessage(const QStringList &unknown)
{
    return QStringLiteral("模板中有无法识别的占位符：") + unknown.join(u'、');
}

} // namespace LetterMerge

void MergeLetter(TRichDocument &doc, const QString &name, bool withSurname)
{
    using namespace LetterMerge;
    TReplacements replacements(name, withSurname);
    QTextDocument *body = doc.body();
    QTextCursor cursor(body);
    cursor.beginEditBlock();
    for (QTextBlock b = body->begin(); b.isValid(); b = b.next()) {
        const QList<TPlaceholderHit> hits = FindPlaceholders(b.text());
        if (hits.isEmpty())
            continue;
        // Every edit of a laid-out paragraph costs a pass over its lines: drop them once, the
        // paragraph is laid out again after the merge anyway.
        b.layout()->clearLayout();
        // From the paragraph's end, so the positions of the hits before stay true and no text
        // put in is looked at again.
        for (auto hit = hits.crbegin(); hit != hits.crend(); ++hit) {
            QString put;
            if (!replacements.text(hit->kind, put))
                continue;
            const int at = b.position() + int(hit->start);
            cursor.setPosition(at + 1);
            const QTextCharFormat format = cursor.charFormat(); // of the placeholder's first mark
            cursor.setPosition(at);
            cursor.setPosition(at + int(hit->length), QTextCursor::KeepAnchor);
            cursor.insertText(put, format);
        }
        // Names put side by side may make one long word, or a long paragraph.
        LongText::BreakLongWords(b);
        LongText::KeepShapes(b);
    }
    cursor.endEditBlock();
}
