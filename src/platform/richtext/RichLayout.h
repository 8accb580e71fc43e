#pragma once

#include <QtGlobal>

class QPaintDevice;
class QTextDocument;

// Every document is laid out against one high-resolution reference device and only drawn,
// scaled, on the screen, the preview and the printer. Line and page breaks then depend on
// nothing but the document, never on the resolution of the device that shows it.
//
// Units: lengths inside Qt text formats (indents, margins, image sizes) are 96 dpi pixels as
// usual; page sizes and page positions are pixels of the reference device (RichLayout::Dpi).
namespace RichLayout {

constexpr int Dpi = 720;
// Qt's logical resolution of format lengths.
constexpr int FormatDpi = 96;

// The shared 720 dpi device (a small QImage with that resolution). GUI thread only.
QPaintDevice *device();
// Binds a document's layout to the reference device (creates the layout if needed).
void attach(QTextDocument *doc);

inline double mmToDev(double mm)
{
    return mm * Dpi / 25.4;
}
inline double cmToDev(double cm)
{
    return cm * Dpi / 2.54;
}
inline double devToMm(double dev)
{
    return dev * 25.4 / Dpi;
}
// 96 dpi format pixels to reference-device pixels and back.
inline double fmtToDev(double px)
{
    return px * Dpi / FormatDpi;
}
inline double devToFmt(double dev)
{
    return dev * FormatDpi / Dpi;
}

} // namespace RichLayout
