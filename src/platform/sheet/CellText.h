#pragma once

#include <QString>

// How a spreadsheet value becomes the text the order grid holds. The rules are those of the
// automation value-to-text conversion the shops' sheets were made for, independent of the locale.
namespace CellText {

// General format with at most 15 significant digits: whole numbers without decimals,
// exponent form (1.23456789012346E18, 1E-5) above 15 integer digits or below 0.0001.
QString number(double value);
// The same text into `out`, which has room for 32 characters; the count written.
qsizetype number(double value, char16_t *out);

// A day number (days since 1899-12-30, time of day as the fraction) as "yyyy-MM-dd hh:mm:ss",
// rounded to whole seconds; only the date at midnight, only the time on day 0.
QString dateTime(double days);
qsizetype dateTime(double days, char16_t *out);

// The day number of a spreadsheet date serial. Serials below 61 step over the 1900-02-29 that the
// 1900 date system counts; the 1904 system starts 1462 days later. Pure times (below 1) stay times.
double serialToDays(double serial, bool date1904);

// "True"/"False".
QString boolean(bool value);

// Whether a number format shows a date or a time: the built-in ids 14-22, 27-36, 45-47, 50-58, or a
// format code with d, m, y, h or s outside quoted text, brackets and escaped characters.
bool isDateFormatId(int id);
bool isDateFormatCode(const QString &code);

// "2024-05-01", "2024-05-01T10:20:30.5" (ISO date-time as the ODS and OOXML "d" values write it)
// to a day number; false when the text is not such a date.
bool isoToDays(const QString &text, double *days);
// "PT12H30M05S" (ODS time values) to a day number (a fraction, or more than 1 for long durations).
bool isoDurationToDays(const QString &text, double *days);

} // namespace CellText
