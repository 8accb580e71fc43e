/*
 * Keeps a page set-up's format, orientation and size consistent and maps papers to and from names.
 * setFormat fills the size from a millimetre table, setLandscape exchanges the sides, and
 * normalize brings loaded or host-given values into range. PaperChoices builds the offered list
 * once. PaperChoiceOf maps a set-up back to an index in that list, while ApplyPaperChoice and
 * ApplyPaperName go the other way, from an index or from a typed name or size.
 */
#include "platform/richtext/PageSetup.h"

#include "platform/richtext/RichLayout.h"

#include <QRegularExpression>
#include <QtMath>
#include <utility>

// The table has one portrait row per table format in enum order and none for pfCustom; pfCustom
// and values outside the enum return a default, invalid QSizeF.
QSizeF PageFormatSizeMm(TPageFormat format)
{
    static const int sizes[PageFormatCount - 1][2] = {
        {841, 1189}, {594, 841}, {420, 594},   {297, 420},  {210, 297}, {148, 210}, {105, 148},
        {74, 105},   {52, 74},   {1000, 1414}, {707, 1000}, {500, 707}, {353, 500}, {250, 353},
        {176, 250},  {125, 176}, {88, 125},    {62, 88},    {216, 279}, {216, 356}, {279, 432}};
    if (format < pfA0 || format >= pfCustom)
        return {};
    return QSizeF(sizes[format][0], sizes[format][1]);
}

// Values outside the enum leave the set-up unchanged, and pfCustom changes only the format. pfA5
// gives 14.8 x 21.0 cm, or 21.0 x 14.8 when landscape is already set.
void TPageSetup::setFormat(TPageFormat f)
{
    if (f < pfA0 || f > pfCustom)
        return;
    format = f;
    if (f == pfCustom)
        return;
    const QSizeF mm = PageFormatSizeMm(f);
    widthCm = mm.width() / 10.0;
    heightCm = mm.height() / 10.0;
    if (landscape)
        std::swap(widthCm, heightCm);
}

// Swaps only on a real change, so setting the same orientation twice leaves the sides alone.
void TPageSetup::setLandscape(bool on)
{
    if (on != landscape)
        std::swap(widthCm, heightCm);
    landscape = on;
}

void TPageSetup::setCustomSize(double wCm, double hCm)
{
    format = pfCustom;
    widthCm = wCm;
    heightCm = hCm;
}

namespace {
// NaN and infinity take the fallback, since no comparison with NaN holds and qBound could not
// place it.
double bounded(double v, double lo, double hi, double fallback)
{
    if (!qIsFinite(v))
        return fallback;
    return qBound(lo, v, hi);
}
} // namespace

void TPageSetup::normalize()
{
    if (format < pfA0 || format > pfCustom)
        format = pfCustom;
    // 1 cm to 2 m of paper: below that nothing fits, above it the page rasters get absurd.
    widthCm = bounded(widthCm, 2.0, 200.0, 21.0);
    heightCm = bounded(heightCm, 2.0, 200.0, 29.7);
    leftCm = bounded(leftCm, 0.0, 100.0, 1.5);
    rightCm = bounded(rightCm, 0.0, 100.0, 1.5);
    topCm = bounded(topCm, 0.0, 100.0, 2.5);
    bottomCm = bounded(bottomCm, 0.0, 100.0, 1.5);
    // Leave at least 1 cm of the sheet for the text.
    if (leftCm + rightCm > widthCm - 1) {
        // Both margins shrink by one factor, so their ratio is kept: width 21 with margins 15 and
        // 10 gives f = 20 / 25 = 0.8, so the margins become 12 and 8 cm.
        const double f = (widthCm - 1) / (leftCm + rightCm);
        leftCm *= f;
        rightCm *= f;
    }
    if (topCm + bottomCm > heightCm - 1) {
        const double f = (heightCm - 1) / (topCm + bottomCm);
        topCm *= f;
        bottomCm *= f;
    }
}

QSizeF TPageSetup::sheetSizeDev() const
{
    return QSizeF(RichLayout::cmToDev(widthCm), RichLayout::cmToDev(heightCm));
}

// Built on the first call: the 21 table formats in enum order, so each one's index equals its enum
// value, then four stationery sizes marked pfCustom that carry their own portrait millimetres.
const QVector<TPaperChoice> &PaperChoices()
{
    static const QVector<TPaperChoice> list = [] {
        static const char *const names[pfCustom] = {"A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7",
                                                    "A8", "B0", "B1", "B2", "B3", "B4", "B5", "B6",
                                                    "B7", "B8", "Letter", "Legal", "Ledger"};
        QVector<TPaperChoice> out;
        for (int f = pfA0; f < pfCustom; ++f)
            out.push_back({QString::fromLatin1(names[f]), TPageFormat(f), PageFormatSizeMm(TPageFormat(f))});
        out.push_back({QStringLiteral("16开"), pfCustom, QSizeF(184, 260)});
        out.push_back({QStringLiteral("大16开"), pfCustom, QSizeF(210, 285)});
        out.push_back({QStringLiteral("32开"), pfCustom, QSizeF(130, 184)});
        out.push_back({QStringLiteral("大32开"), pfCustom, QSizeF(140, 203)});
        return out;
    }();
    return list;
}

int PaperChoiceOf(const TPageSetup &page)
{
    const QVector<TPaperChoice> &list = PaperChoices();
    if (page.format != pfCustom) {
        for (int i = 0; i < list.size(); ++i)
            if (list[i].format == page.format)
                return i;
        return -1;
    }
    // A custom size is matched in millimetres, with a 0.05 mm tolerance, either way round and only
    // against stationery entries: 26.0 x 18.4 cm matches the 184 x 260 entry.
    const double w = page.widthCm * 10, h = page.heightCm * 10;
    const auto same = [](double a, double b) { return qAbs(a - b) < 0.05; };
    for (int i = 0; i < list.size(); ++i) {
        const QSizeF mm = list[i].mm;
        if (list[i].format == pfCustom && ((same(w, mm.width()) && same(h, mm.height())) ||
                                           (same(w, mm.height()) && same(h, mm.width()))))
            return i;
    }
    return -1;
}

void ApplyPaperChoice(TPageSetup &page, int choice)
{
    const QVector<TPaperChoice> &list = PaperChoices();
    if (choice < 0 || choice >= list.size())
        return;
    if (list[choice].format != pfCustom) {
        page.setFormat(list[choice].format);
        return;
    }
    // landscape is cleared so that setLandscape sees a change and swaps the sides for a landscape
    // set-up: 184 x 260 mm then ends as 26.0 x 18.4 cm with landscape true.
    const QSizeF mm = list[choice].mm;
    const bool landscape = page.landscape;
    page.setCustomSize(mm.width() / 10, mm.height() / 10);
    page.landscape = false;
    page.setLandscape(landscape);
}

bool ApplyPaperName(TPageSetup &page, const QString &name, QString *error)
{
    const QString wanted = name.trimmed();
    const QVector<TPaperChoice> &list = PaperChoices();
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].name.compare(wanted, Qt::CaseInsensitive) == 0) {
            ApplyPaperChoice(page, i);
            return true;
        }
    }
    // Otherwise two decimal millimetre numbers joined by x, X, ×, or *, e.g. "148.5 * 210".
    static const QRegularExpression size(QStringLiteral("^(\\d+(?:\\.\\d+)?)\\s*[xX×*]\\s*(\\d+(?:\\.\\d+)?)$"));
    const QRegularExpressionMatch m = size.match(wanted);
    if (!m.hasMatch()) {
        if (error)
            *error = QStringLiteral("不认识的纸张：%1（可用 A4、A5、16开 等名称，或 宽x高 毫米）").arg(wanted);
        return false;
    }
    const double w = m.captured(1).toDouble(), h = m.captured(2).toDouble();
    if (w < MinCustomPaperMm || w > MaxCustomPaperMm || h < MinCustomPaperMm || h > MaxCustomPaperMm) {
        if (error)
            *error = QStringLiteral("自定义纸张的宽和高应在 %1 到 %2 毫米之间")
                         .arg(MinCustomPaperMm)
                         .arg(MaxCustomPaperMm);
        return false;
    }
    // A size is taken as it lies: "297x210" gives 29.7 x 21.0 cm with landscape true, without a
    // swap.
    page.setCustomSize(w / 10, h / 10);
    page.landscape = w > h;
    return true;
}
