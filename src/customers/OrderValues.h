#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// The cell texts of shop exports as the letters need them. Exports protect long numbers from
// spreadsheet programs with marks that are no part of the value, and write "-" or "null" for none.
namespace OrderValues {

// The value without a leading apostrophe, leading and trailing tabs or an ="…" wrapper; empty for
// "-", "--", "null", "N/A" (any case).
QString clean(QStringView text);
// A time of an export in the program's form ("yyyy-MM-dd hh:mm:ss", the date alone at midnight):
// ISO 8601 with "T", fractions and an offset (the wall-clock time written is kept),
// "2024年3月5日 14:22", "2024.3.5 14:22", and with `monthFirst` (English exports) "3/5/24" and
// "3/5/2024". Empty text stays empty; none when the text is no time.
std::optional<QString> time(QStringView text, bool monthFirst);
// Whether a header is written in English, so that its dates are month first.
bool isEnglish(QStringView header);
// A row below the data that sums it up rather than being an order: "合计", "总计：", "共 12 条".
bool isSummary(QStringView text);

} // namespace OrderValues
