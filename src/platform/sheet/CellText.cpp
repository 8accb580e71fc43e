/*
 * Turns spreadsheet values into the grid's text the same way in every locale: numbers in a general
 * format of at most 15 significant digits, day numbers as ISO date-time text, and ISO dates and
 * durations back into day numbers. The char16_t writers fill a caller's buffer and return the
 * count written, and the QString overloads wrap them around a 32-character stack buffer. number
 * and dateTime both write digits two at a time from the pairs table. Date serials go through
 * serialToDays before dateTime, which splits day from time and turns the day into a calendar date
 * with civilFromDays.
 */
#include "platform/sheet/CellText.h"

#include <QDate>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace CellText {

namespace {

// Copies a NUL-terminated string one byte per char16_t and returns the position after it, so
// callers get the length by subtraction.
char16_t *copyLatin1(const char *text, char16_t *out)
{
    while (*text)
        *out++ = char16_t(uchar(*text++));
    return out;
}

// "00" to "99": two digits per division, as long codes, phone numbers and dates fill whole columns.
constexpr auto pairs = [] {
    std::array<char16_t, 200> table{};
    for (int i = 0; i < 100; ++i) {
        table[size_t(2 * i)] = char16_t(u'0' + i / 10);
        table[size_t(2 * i + 1)] = char16_t(u'0' + i % 10);
    }
    return table;
}();

char16_t *writeDigits(quint64 value, char16_t *out)
{
    // 20 slots hold the largest quint64. Digits are filled from the end, two per division: 1234
    // writes "34", then "12".
    char16_t digits[20];
    char16_t *p = std::end(digits);
    while (value >= 100) {
        const size_t r = size_t(value % 100) * 2;
        value /= 100;
        *--p = pairs[r + 1];
        *--p = pairs[r];
    }
    if (value >= 10) {
        *--p = pairs[size_t(value) * 2 + 1];
        *--p = pairs[size_t(value) * 2];
    } else {
        *--p = char16_t(u'0' + value);
    }
    // Copies the digits forward and returns the end, so the count written is the result minus out.
    return std::copy(p, std::end(digits), out);
}

// Days since 1970-01-01 to the proleptic Gregorian calendar (with a year 0, which callers refuse).
void civilFromDays(qint64 z, qint64 *year, int *month, int *day)
{
    // Years are counted from March, which puts the leap day last. era is a 400-year cycle of
    // 146097 days, floored for negative input. As a trace, day 0 gives day 306 of a year starting
    // in March, month index 10, which maps to January of the next year: 1970-01-01.
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    *day = int(doy - (153 * mp + 2) / 5 + 1);
    *month = int(mp < 10 ? mp + 3 : mp - 9);
    *year = yoe + era * 400 + (*month <= 2 ? 1 : 0);
}

} // namespace

qsizetype number(double value, char16_t *out)
{
    char16_t *const begin = out;
    // NaN and infinities become NAN, INF or -INF; -0 compares equal to 0 and also gives "0".
    if (std::isnan(value))
        return copyLatin1("NAN", out) - begin;
    if (std::isinf(value))
        return copyLatin1(value > 0 ? "INF" : "-INF", out) - begin;
    if (value == 0)
        return copyLatin1("0", out) - begin;
    if (value < 0)
        *out++ = u'-';
    const double magnitude = std::fabs(value);
    // Whole numbers of up to 15 digits (codes, phone numbers, post codes) need no rounding.
    if (magnitude < 1e15 && value == std::trunc(value))
        return writeDigits(quint64(magnitude), out) - begin;
    // Whole numbers of 16 digits (order numbers) lose their last digit, rounded half to even as
    // the general case below rounds: found without it, as large sheets are full of them.
    if (magnitude < 1e16 && value == std::trunc(value)) {
        const quint64 whole = quint64(magnitude);
        quint64 kept = whole / 10;
        const quint64 last = whole % 10;
        // Half to even on the dropped digit: 1234567890123455 keeps 123456789012345, which is odd
        // and rounds up, giving 1.23456789012346E15.
        if (last > 5 || (last == 5 && kept % 2 == 1))
            ++kept;
        int exponent = 15;
        // Rounding 9999999999999995 up gives 10^15, one digit too many, so it becomes 1E16.
        if (kept == 1000000000000000ULL) {
            kept = 100000000000000ULL;
            exponent = 16;
        }
        // Trailing zeros are dropped, so 1200000000000000 gives 1.2E15.
        while (kept % 10 == 0)
            kept /= 10;
        char16_t digits[16];
        char16_t *end = writeDigits(kept, digits);
        *out++ = digits[0];
        if (end - digits > 1) {
            *out++ = u'.';
            out = std::copy(digits + 1, end, out);
        }
        *out++ = u'E';
        return writeDigits(quint64(exponent), out) - begin;
    }

    // 15 significant digits, correctly rounded: d.dddddddddddddde±x
    char buf[40];
    // 14 digits after the point give 15 significant digits. The exponent is parsed past an
    // optional '+', and only the mantissa's digits are kept, without the point.
    const auto result = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 14);
    const char *e = std::find(buf, result.ptr, 'e');
    int exponent = 0;
    std::from_chars(e + 1 + (e[1] == '+'), result.ptr, exponent);
    char digits[16] = {};
    int count = 0;
    for (const char *p = buf; p < e; ++p)
        if (*p >= '0' && *p <= '9')
            digits[count++] = *p;
    // Trailing zeros are trimmed but one digit always stays, so 1e-5 becomes "1E-5".
    while (count > 1 && digits[count - 1] == '0')
        --count;

    // Fixed notation while the integer part has at most 15 digits and the value is 0.0001 or more.
    if (exponent >= 15 || exponent < -4) {
        *out++ = char16_t(digits[0]);
        if (count > 1) {
            *out++ = u'.';
            for (int k = 1; k < count; ++k)
                *out++ = char16_t(digits[k]);
        }
        *out++ = u'E';
        if (exponent < 0)
            *out++ = u'-';
        return writeDigits(quint64(std::abs(exponent)), out) - begin;
    }
    // 0.00125 has digits 125 and exponent -3: "0.", then -exponent - 1 = 2 zeros, then 125.
    if (exponent < 0) {
        *out++ = u'0';
        *out++ = u'.';
        for (int k = 0; k < -exponent - 1; ++k)
            *out++ = u'0';
        for (int k = 0; k < count; ++k)
            *out++ = char16_t(digits[k]);
        return out - begin;
    }
    // intDigits counts the digits before the point, and missing ones are zeros: digits 15 with
    // exponent 3 give 1500 with no point, while digits 125 with exponent 1 give 12.5.
    const int intDigits = exponent + 1;
    for (int k = 0; k < std::max(count, intDigits); ++k) {
        if (k == intDigits)
            *out++ = u'.';
        *out++ = k < count ? char16_t(digits[k]) : u'0';
    }
    return out - begin;
}

QString number(double value)
{
    char16_t text[32];
    return QString(reinterpret_cast<const QChar *>(text), number(value, text));
}

qsizetype dateTime(double days, char16_t *out)
{
    // Non-finite values and day numbers beyond ±3000000 fall back to number text.
    if (!std::isfinite(days) || std::fabs(days) > 3000000)
        return number(days, out);
    // Day and time are taken apart towards zero, as day numbers before 1899-12-30 count.
    double whole = std::trunc(days);
    // Truncation towards zero keeps the time positive: -1.5 is 1899-12-29 12:00:00.
    qint64 seconds = std::llround(std::fabs(days - whole) * 86400.0);
    // Rounding can reach 86400 seconds; the carry moves the day one further from zero, so
    // 1.9999999 becomes day 2 at midnight and shows only the date.
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += days < 0 ? -1 : 1;
    }
    const int h = int(seconds / 3600), m = int(seconds / 60 % 60), sec = int(seconds % 60);
    char16_t *p = out;
    auto two = [&p](int v) {
        *p++ = pairs[size_t(v) * 2];
        *p++ = pairs[size_t(v) * 2 + 1];
    };
    if (whole != 0) {
        qint64 year = 0;
        int month = 0, day = 0;
        // 1899-12-30 is 25569 days before 1970-01-01.
        civilFromDays(qint64(whole) - 25569, &year, &month, &day);
        // Years outside 1 to 9999 do not fit four digits, which also excludes year 0, and fall
        // back to number text.
        if (year < 1 || year > 9999)
            return number(days, out);
        two(int(year / 100));
        two(int(year % 100));
        *p++ = u'-';
        two(month);
        *p++ = u'-';
        two(day);
        if (seconds == 0)
            return p - out;
        *p++ = u' ';
    }
    two(h);
    *p++ = u':';
    two(m);
    *p++ = u':';
    two(sec);
    return p - out;
}

QString dateTime(double days)
{
    char16_t text[32];
    return QString(reinterpret_cast<const QChar *>(text), dateTime(days, text));
}

double serialToDays(double serial, bool date1904)
{
    // Serial 1 becomes day 2, 1900-01-01; from 61 on, 1900 serials already equal day numbers, and
    // negative serials pass unchanged.
    if (serial < 1 && serial >= 0)
        return serial;
    if (date1904)
        return serial + 1462;
    if (serial >= 1 && serial < 61)
        return serial + 1;
    return serial;
}

QString boolean(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

bool isDateFormatId(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

bool isDateFormatCode(const QString &code)
{
    // Quoted text and bracketed sections, nested brackets counted, are skipped, so "0.00 [Red]" is
    // not a date while "[h]:mm" still is through its mm.
    bool quoted = false;
    int bracket = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (quoted) {
            if (c == QLatin1Char('"'))
                quoted = false;
            continue;
        }
        if (bracket > 0) {
            if (c == QLatin1Char(']'))
                --bracket;
            continue;
        }
        switch (c.unicode()) {
        case '"':
            quoted = true;
            break;
        case '[':
            ++bracket;
            break;
        case '\\': // escaped character
        case '_':  // padding as wide as the next character
        case '*':  // fill with the next character
            // Skips the character after an escape, padding or fill mark, so \d or _m does not
            // count.
            ++i;
            break;
        case 'd':
        case 'D':
        case 'm':
        case 'M':
        case 'y':
        case 'Y':
        case 'h':
        case 'H':
        case 's':
        case 'S':
            return true;
        default:
            break;
        }
    }
    return false;
}

// Read by hand rather than by a pattern: sheets hold a date-time in every order row.
bool isoToDays(const QString &text, double *days)
{
    const QStringView s(text);
    qsizetype i = 0;
    const qsizetype n = s.size();
    const auto isSpace = [&](qsizetype at) {
        const char16_t c = s[at].unicode();
        // Space, tab and the other control characters from \t to \r are all taken as white space.
        return c == ' ' || (c >= '\t' && c <= '\r');
    };
    const auto isDigit = [&](qsizetype at) { return at < n && s[at] >= u'0' && s[at] <= u'9'; };
    // Exactly `count` digits at `at`, or -1.
    const auto digits = [&](qsizetype at, int count) {
        int value = 0;
        for (int k = 0; k < count; ++k) {
            if (!isDigit(at + k))
                return -1;
            value = value * 10 + (s[at + k].unicode() - '0');
        }
        return value;
    };
    while (i < n && isSpace(i))
        ++i;
    // The year: at least four digits, perhaps negative.
    const qsizetype yearStart = i;
    if (i < n && s[i] == u'-')
        ++i;
    const qsizetype yearDigits = i;
    while (isDigit(i))
        ++i;
    // At least four year digits are needed, so "24-05-01" is refused; a leading minus is kept for
    // toInt.
    if (i - yearDigits < 4)
        return false;
    bool yearOk = false;
    const int year = s.mid(yearStart, i - yearStart).toInt(&yearOk);
    // The six characters after the year must be -MM-DD, with dashes at 0 and 3.
    if (i + 6 > n || s[i] != u'-' || s[i + 3] != u'-')
        return false;
    const int month = digits(i + 1, 2), day = digits(i + 4, 2);
    if (month < 0 || day < 0)
        return false;
    i += 6;
    double seconds = 0;
    // The time is optional, needs both HH and :MM, and follows a T or a space.
    if (i < n && (s[i] == u'T' || s[i] == u' ') && digits(i + 1, 2) >= 0 && i + 3 < n && s[i + 3] == u':' &&
        digits(i + 4, 2) >= 0) {
        const int h = digits(i + 1, 2), mi = digits(i + 4, 2);
        i += 6;
        double sec = 0;
        if (i < n && s[i] == u':' && digits(i + 1, 2) >= 0) {
            sec = digits(i + 1, 2);
            i += 3;
            if (i < n && s[i] == u'.' && isDigit(i + 1)) {
                const qsizetype fraction = i;
                ++i;
                while (isDigit(i))
                    ++i;
                // The fraction is parsed with its dot, so ".5" adds half a second.
                sec += s.mid(fraction, i - fraction).toDouble();
            }
        }
        // Hour 24 and seconds up to just below 61 pass; more hours or minutes over 59 refuse the
        // text.
        if (h > 24 || mi > 59 || sec >= 61)
            return false;
        seconds = h * 3600.0 + mi * 60.0 + sec;
    }
    // A zone, which the day number leaves aside: Z, +08:00 or -0500.
    if (i < n && s[i] == u'Z') {
        ++i;
    } else if (i < n && (s[i] == u'+' || s[i] == u'-') && digits(i + 1, 2) >= 0) {
        // colon is 1 for an offset written +08:00 and 0 for -0500; both minute digits are
        // required.
        const qsizetype colon = i + 3 < n && s[i + 3] == u':' ? 1 : 0;
        if (digits(i + 3 + colon, 2) < 0)
            return false;
        i += 5 + colon;
    }
    while (i < n && isSpace(i))
        ++i;
    if (i != n)
        return false;
    // A year that toInt could not hold becomes 0, which QDate rejects, as it does impossible dates
    // such as 2023-02-29.
    const QDate date(yearOk ? year : 0, month, day);
    if (!date.isValid())
        return false;
    *days = double(QDate(1899, 12, 30).daysTo(date)) + seconds / 86400.0;
    return true;
}

bool isoDurationToDays(const QString &text, double *days)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(-)?P(?:(\d+)D)?(?:T(?:(\d+)H)?(?:(\d+)M)?(?:(\d+(?:\.\d+)?)S)?)?\s*$)"));
    const auto m = pattern.match(text);
    // The length check refuses "P", "PT" and "-P", which the pattern accepts with no parts.
    if (!m.hasMatch() || text.trimmed().size() <= 2)
        return false;
    // Missing parts capture empty strings, which read as 0: PT12H30M05S gives 45005 seconds, about
    // 0.5209 days.
    double seconds = m.captured(2).toDouble() * 86400.0 + m.captured(3).toDouble() * 3600.0 +
                     m.captured(4).toDouble() * 60.0 + m.captured(5).toDouble();
    if (m.hasCaptured(1))
        seconds = -seconds;
    *days = seconds / 86400.0;
    return true;
}

} // namespace CellText
