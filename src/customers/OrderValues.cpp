/*
 * Cleans up cell texts from shop exports so the letters can use them. clean strips the marks that
 * exports add to protect values and turns placeholder texts into empty strings. time recognises
 * several written date forms and rewrites them in the program's form through DateTimeToText.
 * isEnglish decides whether month-first dates may be tried, and isSummary spots rows that total
 * the others. The functions share no state apart from their static regular expressions, which are
 * built on first use.
 */
#include "customers/OrderValues.h"

#include "data/DayNumber.h"

#include <QDateTime>
#include <QRegularExpression>

namespace OrderValues {

namespace {
// Strips only tab characters, so spaces inside or around a value survive; the result is a view
// into the caller's text.
QStringView withoutTabs(QStringView text)
{
    while (text.startsWith(u'\t'))
        text = text.mid(1);
    while (text.endsWith(u'\t'))
        text.chop(1);
    return text;
}
} // namespace

QString clean(QStringView text)
{
    QStringView value = withoutTabs(text);
    // The wrapper is taken off first, so `="0123"` gives 0123; a size of at least 3 guarantees
    // that mid(2, size - 3) is never negative.
    if (value.size() >= 3 && value.startsWith(u"=\"") && value.endsWith(u'"'))
        value = withoutTabs(value.mid(2, value.size() - 3));
    if (value.startsWith(u'\''))
        value = withoutTabs(value.mid(1));
    // The placeholder test ignores surrounding spaces, but the returned value keeps them.
    const QStringView bare = value.trimmed();
    if (bare == u"-" || bare == u"--" || bare.compare(u"null", Qt::CaseInsensitive) == 0 ||
        bare.compare(u"n/a", Qt::CaseInsensitive) == 0)
        return {};
    // Equal sizes mean nothing was stripped, because value is a sub-view of text, so the input is
    // returned whole.
    return value.size() == text.size() ? text.toString() : value.toString();
}

std::optional<QString> time(QStringView text, bool monthFirst)
{
    const QStringView value = text.trimmed();
    // Empty input yields an empty string rather than nullopt, so an empty cell is never counted as
    // an unreadable time.
    if (value.isEmpty())
        return QString();
    // Most cells are in the program's form already (every spreadsheet date is): kept as they are.
    const bool programForm = (value.size() == 10 || (value.size() == 19 && value[10] == u' ' &&
                                                     value[13] == u':' && value[16] == u':')) &&
                             value[4] == u'-' && value[7] == u'-';
    double days = 0;
    // Example: "2024-03-05" has length 10 with dashes at positions 4 and 7, so it is returned
    // unchanged once DayNumber accepts it.
    if (programForm && DayNumber::fromText(value, &days))
        return value.toString();
    // Year first: 2024-03-05T06:22:11.000+00:00, 2024-03-05 14:22:11 +0800, 2024.3.5 14:22,
    // 2024年3月5日 14:22.
    static const QRegularExpression yearFirst(QStringLiteral(
        R"(^(\d{4})\s*(?:[-/.]|年)\s*(\d{1,2})\s*(?:[-/.]|月)\s*(\d{1,2})\s*日?)"
        R"((?:(?:\s+|T|(?<=日))(\d{1,2})(?::|时)(\d{1,2})(?:(?::|分)(\d{1,2})秒?)?(?:[.,]\d+)?)?)"
        R"(\s*(?:Z|[+-]\d{2}:?\d{2})?$)"));
    // Month first, as English exports write dates: 3/5/24, 03/05/2024 2:22 PM.
    static const QRegularExpression usDate(QStringLiteral(
        R"(^(\d{1,2})/(\d{1,2})/(\d{2}|\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?\s*([AaPp][Mm])?)?$)"));

    // Captures that did not match give toInt() == 0, so a date without a clock part becomes
    // midnight.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (const QRegularExpressionMatch m = yearFirst.match(value); m.hasMatch()) {
        year = m.capturedView(1).toInt();
        month = m.capturedView(2).toInt();
        day = m.capturedView(3).toInt();
        hour = m.capturedView(4).toInt();
        minute = m.capturedView(5).toInt();
        second = m.capturedView(6).toInt();
    } else if (const QRegularExpressionMatch us = usDate.match(value); monthFirst && us.hasMatch()) {
        // Reached only when yearFirst failed and monthFirst is set; otherwise "3/5/24" falls
        // through to DayNumber::fromText.
        month = us.capturedView(1).toInt();
        day = us.capturedView(2).toInt();
        year = us.capturedView(3).toInt();
        // Two-digit years are taken as 20xx: "3/5/24" becomes 2024-03-05.
        if (us.capturedView(3).size() == 2)
            year += 2000;
        hour = us.capturedView(4).toInt();
        minute = us.capturedView(5).toInt();
        second = us.capturedView(6).toInt();
        const QStringView half = us.capturedView(7);
        if (!half.isEmpty()) {
            // With AM or PM, only hours 1 to 12 are accepted; "13:00 PM" is no time.
            if (hour < 1 || hour > 12)
                return std::nullopt;
            const bool pm = half.compare(u"pm", Qt::CaseInsensitive) == 0;
            // 12 AM becomes 0, 12 PM stays 12, and 2 PM becomes 14.
            hour = hour % 12 + (pm ? 12 : 0);
        }
    } else {
        // Any other form the program reads everywhere.
        return DayNumber::fromText(value, &days) ? std::optional<QString>(value.toString()) : std::nullopt;
    }
    const QDate date(year, month, day);
    const QTime clock(hour, minute, second);
    // QDate and QTime reject impossible values such as 2024-02-30 or 25:00, so these give nullopt.
    if (!date.isValid() || !clock.isValid())
        return std::nullopt;
    // Any offset or fraction matched by the pattern is dropped, so the wall-clock time as written
    // is kept.
    return DateTimeToText(QDateTime(date, clock));
}

bool isEnglish(QStringView header)
{
    bool latin = false;
    for (const QChar c : header) {
        // Any character from U+2E80 upward (the CJK blocks start there) makes the header
        // non-English at once.
        if (c.unicode() >= 0x2E80)
            return false;
        latin = latin || (c.isLetter() && c.unicode() < 0x80);
    }
    // At least one ASCII letter is needed, so a header of digits or punctuation alone counts as
    // non-English.
    return latin;
}

bool isSummary(QStringView text)
{
    // Matches a total keyword followed by a space, a colon or the end; "共 12 条"-style counts; or
    // "total", "totals" and "grand total" with an optional colon.
    static const QRegularExpression summary(
        QStringLiteral(
            R"(^\s*(?:(?:合计|总计|共计|小计|汇总)(?:\s|[:：]|$).*|共\s*\d+\s*(?:条|笔|单|个|行|项|件)\S*|)"
            R"((?:grand\s*)?totals?\s*:?\s*)$)"),
        QRegularExpression::CaseInsensitiveOption);
    // Blank cells are never summaries, whatever the pattern would say.
    return !text.trimmed().isEmpty() && summary.match(text).hasMatch();
}

} // namespace OrderValues
