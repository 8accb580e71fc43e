#include "platform/sheet/CellText.h"

#include <QDate>
#include <QRegularExpression>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace CellText {

QString number(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0)
        return QStringLiteral("0");
    // Whole numbers of up to 15 digits (codes, phone numbers, post codes) need no rounding.
    if (std::fabs(value) < 1e15 && value == std::trunc(value))
        return QString::number(qint64(value));

    // 15 significant digits, correctly rounded: d.dddddddddddddde±x
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    const char *e = std::strchr(buf, 'e');
    if (!e)
        return QString::fromLatin1(buf);
    const int exponent = std::atoi(e + 1);
    QByteArray digits;
    digits.reserve(15);
    for (const char *p = buf; p < e; ++p)
        if (*p >= '0' && *p <= '9')
            digits.append(*p);
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);

    QByteArray text;
    if (value < 0)
        text.append('-');
    // Fixed notation while the integer part has at most 15 digits and the value is 0.0001 or more.
    if (exponent >= 15 || exponent < -4) {
        text.append(digits.at(0));
        if (digits.size() > 1) {
            text.append('.');
            text.append(digits.mid(1));
        }
        text.append('E');
        if (exponent < 0)
            text.append('-');
        text.append(QByteArray::number(std::abs(exponent)));
    } else if (exponent < 0) {
        text.append("0.");
        text.append(QByteArray(-exponent - 1, '0'));
        text.append(digits);
    } else {
        const int intDigits = exponent + 1;
        if (digits.size() <= intDigits) {
            text.append(digits);
            text.append(QByteArray(intDigits - digits.size(), '0'));
        } else {
            text.append(digits.left(intDigits));
            text.append('.');
            text.append(digits.mid(intDigits));
        }
    }
    return QString::fromLatin1(text);
}

QString dateTime(double days)
{
    if (!std::isfinite(days) || std::fabs(days) > 3000000)
        return number(days);
    // Day and time are taken apart towards zero, as day numbers before 1899-12-30 count.
    double whole = std::trunc(days);
    qint64 seconds = std::llround(std::fabs(days - whole) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += days < 0 ? -1 : 1;
    }
    // Written by hand: this runs for every date cell of large sheets.
    const int h = int(seconds / 3600), m = int(seconds / 60 % 60), sec = int(seconds % 60);
    char buffer[20];
    char *p = buffer;
    auto two = [&p](int v) {
        *p++ = char('0' + v / 10);
        *p++ = char('0' + v % 10);
    };
    if (whole != 0) {
        int year = 0, month = 0, day = 0;
        QDate(1899, 12, 30).addDays(qint64(whole)).getDate(&year, &month, &day);
        if (year < 1 || year > 9999)
            return number(days);
        two(year / 100);
        two(year % 100);
        *p++ = '-';
        two(month);
        *p++ = '-';
        two(day);
        if (seconds == 0)
            return QString::fromLatin1(buffer, p - buffer);
        *p++ = ' ';
    }
    two(h);
    *p++ = ':';
    two(m);
    *p++ = ':';
    two(sec);
    return QString::fromLatin1(buffer, p - buffer);
}

double serialToDays(double serial, bool date1904)
{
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

bool isoToDays(const QString &text, double *days)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*(-?\d{4,})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(\.\d+)?)?)?(?:Z|[+-]\d{2}:?\d{2})?\s*$)"));
    const auto m = pattern.match(text);
    if (!m.hasMatch())
        return false;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return false;
    double seconds = 0;
    if (m.hasCaptured(4)) {
        const int h = m.captured(4).toInt(), mi = m.captured(5).toInt();
        const double s = m.hasCaptured(6)
                             ? m.captured(6).toInt() + (m.hasCaptured(7) ? m.captured(7).toDouble() : 0.0)
                             : 0.0;
        if (h > 24 || mi > 59 || s >= 61)
            return false;
        seconds = h * 3600.0 + mi * 60.0 + s;
    }
    *days = double(QDate(1899, 12, 30).daysTo(date)) + seconds / 86400.0;
    return true;
}

bool isoDurationToDays(const QString &text, double *days)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(-)?P(?:(\d+)D)?(?:T(?:(\d+)H)?(?:(\d+)M)?(?:(\d+(?:\.\d+)?)S)?)?\s*$)"));
    const auto m = pattern.match(text);
    if (!m.hasMatch() || text.trimmed().size() <= 2)
        return false;
    double seconds = m.captured(2).toDouble() * 86400.0 + m.captured(3).toDouble() * 3600.0 +
                     m.captured(4).toDouble() * 60.0 + m.captured(5).toDouble();
    if (m.hasCaptured(1))
        seconds = -seconds;
    *days = seconds / 86400.0;
    return true;
}

} // namespace CellText
