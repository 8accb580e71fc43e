/*
 * Supplies one lazily built 1×1 image whose dots per meter equal kLayoutDpi divided by 0.0254
 * metres per inch and rounded, as the paint device that layouts measure against.
 */
#include "platform/richtext/editor/SRUnits.h"

#include <QImage>

namespace SRUnits {

QPaintDevice *layoutDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        const int dotsPerMeter = qRound(kLayoutDpi / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return &device;
}

} // namespace SRUnits
