#include "platform/richtext/RichLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTextDocument>
#include <QTextObjectInterface>

namespace {

// Pictures sized and drawn from the stored image itself. Qt's own handler turns the whole image
// into a pixmap every time a line holding it is laid out, which makes a large picture cost
// seconds on every load and every keystroke.
class TPictureHandler : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument *doc, int, const QTextFormat &format) override
    {
        const QTextImageFormat f = format.toImageFormat();
        const bool hasWidth = f.hasProperty(QTextFormat::ImageWidth);
        const bool hasHeight = f.hasProperty(QTextFormat::ImageHeight);
        QSizeF size(qRound(f.width()), qRound(f.height()));
        const QSizeF natural = naturalSize(doc, f);
        if (natural.isEmpty())
            return hasWidth && hasHeight ? size * scale(doc) : QSizeF();
        if (!hasWidth)
            size.setWidth(hasHeight ? qRound(size.height() * natural.width() / natural.height())
                                    : natural.width());
        if (!hasHeight)
            size.setHeight(hasWidth ? qRound(size.width() * natural.height() / natural.width())
                                    : natural.height());
        return size * scale(doc);
    }

    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int,
                    const QTextFormat &format) override
    {
        const QVariant res = resource(doc, format.toImageFormat());
        if (res.metaType().id() == QMetaType::QImage)
            painter->drawImage(rect, res.value<QImage>());
        else if (res.metaType().id() == QMetaType::QPixmap)
            painter->drawPixmap(rect, res.value<QPixmap>(), QRectF());
    }

private:
    static QVariant resource(QTextDocument *doc, const QTextImageFormat &f)
    {
        return doc->resource(QTextDocument::ImageResource, QUrl(f.name()));
    }
    static QSizeF naturalSize(QTextDocument *doc, const QTextImageFormat &f)
    {
        const QVariant res = resource(doc, f);
        if (res.metaType().id() == QMetaType::QImage)
            return res.value<QImage>().deviceIndependentSize();
        if (res.metaType().id() == QMetaType::QPixmap)
            return res.value<QPixmap>().deviceIndependentSize();
        return {};
    }
    // Format lengths are 96 dpi pixels; the layout device may be finer.
    static qreal scale(QTextDocument *doc)
    {
        const QPaintDevice *dev = doc->documentLayout()->paintDevice();
        return dev ? qreal(dev->logicalDpiY()) / RichLayout::FormatDpi : 1.0;
    }
};

} // namespace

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
    // A new document starts in the application's font, which is sized in pixels. Looked up for
    // this device, Qt's font cache keeps the face under that pixel size and later hands it to
    // every widget asking for the same size: fresh menus drew their labels 2 px tall. Text on
    // the device is sized in points only.
    QFont font = doc->defaultFont();
    if (font.pointSizeF() <= 0) {
        font.setPointSizeF(font.pixelSize() > 0 ? font.pixelSize() * 72.0 / FormatDpi : 12.0);
        doc->setDefaultFont(font);
    }
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    layout->setPaintDevice(device());
    layout->registerHandler(QTextFormat::ImageObject, new TPictureHandler(layout));
}

} // namespace RichLayout

#include "RichLayout.moc"
