#include "platform/richtext/PageSetup.h"

#include "platform/richtext/RichLayout.h"

#include <QtMath>
#include <utility>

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
