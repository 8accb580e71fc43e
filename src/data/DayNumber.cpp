#include "data/DayNumber.h"

#include <QRegularExpression>
#include <cmath>

namespace {
const QDate epoch(1899, 12, 30);
constexpr double msPerDay = 86400000.0;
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
    return fromDate(moment.date()) + moment.time().msecsSinceStartOfDay() / msPerDay;
}

QDateTime toDateTime(double days)
{
    const double whole = std::floor(days);
    // Round to the millisecond so 42156.5 is exactly noon.
    qint64 ms = std::llround((days - whole) * msPerDay);
    qint64 dayCount = qint64(whole);
    if (ms >= qint64(msPerDay)) {
        ms -= qint64(msPerDay);
        ++dayCount;
    }
    return QDateTime(epoch.addDays(dayCount), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

} // namespace DayNumber

QString DateTimeToText(const QDateTime &moment)
{
    if (!moment.isValid())
        return {};
    if (moment.time() == QTime(0, 0))
        return moment.toString(QStringLiteral("yyyy-MM-dd"));
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime TextToDateTime(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*(\d{4})[-/](\d{1,2})[-/](\d{1,2})(?:[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    QTime time(0, 0);
    if (match.hasCaptured(4))
        time = QTime(match.captured(4).toInt(), match.captured(5).toInt(),
                     match.hasCaptured(6) ? match.captured(6).toInt() : 0);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}
