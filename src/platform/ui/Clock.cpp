/*
 * Serves the current time to the whole program unless a fixed moment is set; an invalid moment, as
 * reset stores, means the real clock.
 */
#include "platform/ui/Clock.h"

#include <atomic>
#include <mutex>

namespace {
std::mutex clockMutex;
QDateTime fixedMoment;
} // namespace

namespace Clock {

QDateTime now()
{
    std::lock_guard lock(clockMutex);
    return fixedMoment.isValid() ? fixedMoment : QDateTime::currentDateTime();
}

QDate today()
{
    return now().date();
}

void setFixed(const QDateTime &moment)
{
    std::lock_guard lock(clockMutex);
    fixedMoment = moment;
}

void reset()
{
    setFixed(QDateTime());
}

} // namespace Clock
