#pragma once

#include <QDateTime>

// "Now" for the whole program; tests pin it to a known moment.
namespace Clock {

QDateTime now();
QDate today();
void setFixed(const QDateTime &moment);
void reset();

} // namespace Clock
