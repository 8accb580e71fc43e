/*
 * Converts between QDate/QDateTime, text and day numbers counted from 1899-12-30. One private
 * parser and one formatter work on plain fields, so the public text functions and the DayNumber
 * fast paths share one grammar and one layout. split turns a day number into whole days and
 * milliseconds of the day, and toDateTime and toText both build on it.
 */
#include "data/DayNumber.h"

#include <cmath>

namespace {
const QDate epoch(1899, 12, 30);
constexpr double msPerDay = 86400000.0;
constexpr qint64 msPerDayInt = 86400000;

// Whole days and milliseconds of the day, rounded to the millisecond so 42156.5 is exactly noon.
void split(double days, qint64 *dayCount, qint64 *ms)
{
    // Floor, not truncation, so negatives split as well: -0.25 gives day -1 and 64800000 ms, 18:00
    // on 1899-12-29.
    const double whole = std::floor(days);
    *ms = std::llround((days - whole) * msPerDay);
    *dayCount = qint64(whole);
    // Rounding can reach a full day: 0.9999999999 rounds to 86400000 ms, which becomes day 1 at 0
    // ms.
    if (*ms >= msPerDayInt) {
        *ms -= msPerDayInt;
        ++*dayCount;
    }
}

bool isSpace(QChar c)
{
    return c.isSpace();
}

// A run of 1..maxDigits ASCII digits at `at`; -1 when there is none or it is longer.
int digits(QStringView text, qsizetype &at, int maxDigits)
{
    int value = 0;
    int count = 0;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
        // The count is checked before each digit is added, so an overlong run fails before value
        // can overflow: "12345" with a maximum of 4 gives -1.
        if (++count > maxDigits)
            return -1;
        value = value * 10 + (text[at].unicode() - u'0');
        ++at;
    }
    return count ? value : -1;
}

struct Fields
{
    QDate date;
    QTime time;
};

// The grammar of TextToDateTime: date with "-" or "/", then optionally blanks or "T" and h:mm[:ss].
bool parse(QStringView text, Fields *out)
{
    qsizetype at = 0;
    while (at < text.size() && isSpace(text[at]))
        ++at;
    const qsizetype yearStart = at;
    const int year = digits(text, at, 4);
    // The year must be exactly four digits, while month and day take one or two, so "2015/6/1" is
    // accepted.
    if (year < 0 || at - yearStart != 4 || at >= text.size() || (text[at] != u'-' && text[at] != u'/'))
        return false;
    ++at;
    const int month = digits(text, at, 2);
    if (month < 0 || at >= text.size() || (text[at] != u'-' && text[at] != u'/'))
        return false;
    ++at;
    const int day = digits(text, at, 2);
    if (day < 0)
        return false;
    int hour = 0, minute = 0, second = 0;
    qsizetype gap = at;
    while (gap < text.size() && (text[gap] == u' ' || text[gap] == u'T'))
        ++gap;
    // A time is read only when at least one blank or "T" is followed by a digit. A trailing "T" is
    // left in place and fails the end check below.
    if (gap > at && gap < text.size() && text[gap] >= u'0' && text[gap] <= u'9') {
        at = gap;
        hour = digits(text, at, 2);
        if (hour < 0 || at >= text.size() || text[at] != u':')
            return false;
        ++at;
        minute = digits(text, at, 2);
        if (minute < 0)
            return false;
        if (at < text.size() && text[at] == u':') {
            ++at;
            second = digits(text, at, 2);
            if (second < 0)
                return false;
        }
    }
    while (at < text.size() && isSpace(text[at]))
        ++at;
    if (at != text.size())
        return false;
    out->date = QDate(year, month, day);
    out->time = QTime(hour, minute, second);
    // QDate and QTime come out invalid for 2015-02-30 or 25:00, so such text is refused.
    return out->date.isValid() && out->time.isValid();
}

void appendNumber(QChar *&out, int value, int width)
{
    // Writes exactly width digits, right to left, and drops higher digits: 12345 at width 4 gives
    // "2345". format passes only years 1..9999 here.
    for (int i = width - 1; i >= 0; --i) {
        out[i] = QChar(u'0' + value % 10);
        value /= 10;
    }
    out += width;
}

// "yyyy-MM-dd HH:mm:ss", only the date at midnight.
QString format(const QDate &date, int msOfDay)
{
    // Invalid dates and years outside 1..9999, which four digits cannot hold, fall back to
    // QDateTime::toString.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return QDateTime(date, QTime::fromMSecsSinceStartOfDay(msOfDay))
            .toString(msOfDay ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("yyyy-MM-dd"));
    // Milliseconds under a second are dropped: 45296789 ms prints as 12:34:56.
    const int seconds = msOfDay / 1000;
    // 19 or 10 characters, exactly as many as the writes below fill.
    QString text(msOfDay ? 19 : 10, Qt::Uninitialized);
    QChar *out = text.data();
    appendNumber(out, date.year(), 4);
    *out++ = u'-';
    appendNumber(out, date.month(), 2);
    *out++ = u'-';
    appendNumber(out, date.day(), 2);
    if (msOfDay) {
        *out++ = u' ';
        appendNumber(out, seconds / 3600, 2);
        *out++ = u':';
        appendNumber(out, seconds / 60 % 60, 2);
        *out++ = u':';
        appendNumber(out, seconds % 60, 2);
    }
    return text;
}

} // namespace

namespace DayNumber {

double fromDate(const QDate &date)
{
    return double(epoch.daysTo(date));
}

double fromDateTime(const QDateTime &moment)
{
    if (!moment.isValid())
        return 0;
    // The fraction is the milliseconds over a day: 12:00 gives 43200000 / 86400000 = 0.5. An
    // invalid moment gives 0, midnight of the epoch.
    return fromDate(moment.date()) + moment.time().msecsSinceStartOfDay() / msPerDay;
}

QDateTime toDateTime(double days)
{
    qint64 dayCount = 0, ms = 0;
    split(days, &dayCount, &ms);
    return QDateTime(epoch.addDays(dayCount), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QString toText(double days)
{
    // Non-finite numbers and those beyond 1e8 days, about 273,000 years, go through QDateTime
    // instead of split's integer arithmetic.
    if (!std::isfinite(days) || std::fabs(days) > 1e8)
        return DateTimeToText(toDateTime(days));
    qint64 dayCount = 0, ms = 0;
    split(days, &dayCount, &ms);
    // Midnight gives 0 ms, so format writes the date alone.
    return format(epoch.addDays(dayCount), int(ms));
}

bool fromText(QStringView text, double *days)
{
    Fields fields;
    if (!parse(text, &fields))
        return false;
    *days = fromDate(fields.date) + fields.time.msecsSinceStartOfDay() / msPerDay;
    return true;
}

} // namespace DayNumber

QString DateTimeToText(const QDateTime &moment)
{
    if (!moment.isValid())
        return {};
    // 0 ms of the day, that is midnight, selects the date-only form.
    return format(moment.date(), moment.time().msecsSinceStartOfDay());
}

QDateTime TextToDateTime(const QString &text)
{
    Fields fields;
    if (!parse(text, &fields))
        return {};
    return QDateTime(fields.date, fields.time);
}
