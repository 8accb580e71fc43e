#include "platform/richtext/RichLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextDocument>

namespace RichLayout {

QPaintDevice *device()
{
    // Only the resolution matters: the layout asks the device for metrics, never paints on it.
    static QImage *dev = [] {
        auto *img = new QImage(8, 8, QImage::Format_ARGB32_Premultiplied);
        const int dpm = qRound(Dpi / 0.0254);
        img->setDotsPerMeterX(dpm);
        img->setDotsPerMeterY(dpm);
        return img;
    }();
    return dev;
}

void attach(QTextDocument *doc)
{
    doc->documentLayout()->setPaintDevice(device());
}

} // namespace RichLayout
