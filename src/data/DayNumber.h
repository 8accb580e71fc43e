#pragma once

#include <QDateTime>
#include <QString>

// Date-times are stored and compared as day numbers: whole days since 1899-12-30,
// the time of day as the fraction (2015-06-01 12:00 is 42156.5).
namespace DayNumber {

double fromDateTime(const QDateTime &moment);
double fromDate(const QDate &date);
QDateTime toDateTime(double days);

// The same conversions as DateTimeToText(toDateTime(days)) and fromDateTime(TextToDateTime(text)),
// computed from the fields alone: a local QDateTime consults the time zone each time it is made,
// which dominates when a whole table of times is converted.
QString toText(double days);
// False (days untouched) when the text is not a date-time TextToDateTime accepts.
bool fromText(QStringView text, double *days);

} // namespace DayNumber

// The program's one way of turning a date-time into text: "yyyy-MM-dd hh:mm:ss",
// or only the date when the time is midnight.
QString DateTimeToText(const QDateTime &moment);
// Reads "yyyy-MM-dd", "yyyy-MM-dd hh:mm" or "yyyy-MM-dd hh:mm:ss" (one-digit parts and "/" allowed).
// Returns an invalid date-time when the text is none of those.
QDateTime TextToDateTime(const QString &text);
