#pragma once

#include "platform/richtext/RichLayout.h"

// Lengths of the page-view editor. Documents are laid out against one 720 dpi reference
// device, so line and page breaks do not depend on the screen; screen pixels are 96 dpi
// pixels at 100 per cent zoom.
namespace SRUnits {

constexpr double kLayoutDpi = RichLayout::Dpi;
constexpr double kScreenDpi = RichLayout::FormatDpi;
constexpr double kLayoutPerPx = kLayoutDpi / kScreenDpi;

inline double cmToLayout(double cm)
{
    return cm / 2.54 * kLayoutDpi;
}
inline double layoutToCm(double units)
{
    return units / kLayoutDpi * 2.54;
}
inline double cmToPx(double cm)
{
    return cm / 2.54 * kScreenDpi;
}
inline double pxToLayout(double px)
{
    return px * kLayoutPerPx;
}
inline double layoutToPx(double units)
{
    return units / kLayoutPerPx;
}

inline QPaintDevice *layoutDevice()
{
    return RichLayout::device();
}

} // namespace SRUnits
