#include "platform/richtext/PdfPicture.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>

namespace {
// The stand-in's size: one no letter paper has, so its object is told apart from the pictures
// of the text. White, should a viewer ever show it.
constexpr int StandInWidth = 5;
constexpr int StandInHeight = 3;

constexpr qint64 ScanChunk = 1 << 20;
constexpr qint64 ScanOverlap = 512;

quint8 byteAt(const QByteArray &b, qsizetype i)
{
    return quint8(b.at(i));
}

// The number of the image object at `at` ("/Subtype /Image" inside it) when it is the stand-in;
// 0 otherwise.
int standInObjectAt(const QByteArray &buf, qsizetype at)
{
    const qsizetype end = buf.indexOf(">>", at);
    const qsizetype head = buf.lastIndexOf(" obj", at);
    if (end < 0 || head < 0)
        return 0;
    static const QRegularExpression width(QStringLiteral("/Width\\s+(\\d+)"));
    static const QRegularExpression height(QStringLiteral("/Height\\s+(\\d+)"));
    const QString dict = QString::fromLatin1(buf.mid(at, end - at));
    const auto w = width.match(dict);
    const auto h = height.match(dict);
    if (!w.hasMatch() || !h.hasMatch() || w.captured(1).toInt() != StandInWidth ||
        h.captured(1).toInt() != StandInHeight)
        return 0;
    // "N 0 obj": the object's number stands before its generation.
    static const QRegularExpression number(QStringLiteral("(\\d+)\\s+\\d+$"));
    const QString before =
        QString::fromLatin1(buf.mid(qMax<qsizetype>(0, head - 24), head - qMax<qsizetype>(0, head - 24)));
    const auto n = number.match(before);
    return n.hasMatch() ? n.captured(1).toInt() : 0;
}

// The stand-in's object in a PDF: Qt writes a picture's object when the picture is first drawn,
// so it comes with the first letter, near the start. 0 when the PDF never drew it.
int findStandIn(QIODevice &file)
{
    const qint64 size = file.size();
    for (qint64 from = 0; from < size; from += ScanChunk) {
        if (!file.seek(from))
            return 0;
        const QByteArray buf = file.read(ScanChunk + ScanOverlap);
        for (qsizetype at = buf.indexOf("/Subtype /Image"); at >= 0 && at < ScanChunk;
             at = buf.indexOf("/Subtype /Image", at + 1)) {
            if (const int object = standInObjectAt(buf, at))
                return object;
        }
    }
    return 0;
}

struct TTrailer
{
    QByteArray size, root, info;
    qint64 startXref = -1;
};

bool readTrailer(QIODevice &file, TTrailer *t)
{
    const qint64 size = file.size();
    const qint64 tailSize = qMin<qint64>(size, 4096);
    if (!file.seek(size - tailSize))
        return false;
    const QByteArray tail = file.read(tailSize);
    const qsizetype at = tail.lastIndexOf("trailer");
    const qsizetype xref = tail.lastIndexOf("startxref");
    if (at < 0 || xref < at || !tail.trimmed().endsWith("%%EOF"))
        return false;
    const QString dict = QString::fromLatin1(tail.mid(at, xref - at));
    static const QRegularExpression sizeRe(QStringLiteral("/Size\\s+(\\d+)"));
    static const QRegularExpression rootRe(QStringLiteral("/Root\\s+(\\d+\\s+\\d+\\s+R)"));
    static const QRegularExpression infoRe(QStringLiteral("/Info\\s+(\\d+\\s+\\d+\\s+R)"));
    const auto s = sizeRe.match(dict);
    const auto r = rootRe.match(dict);
    if (!s.hasMatch() || !r.hasMatch())
        return false;
    t->size = s.captured(1).toLatin1();
    t->root = r.captured(1).toLatin1();
    t->info = infoRe.match(dict).captured(1).toLatin1();
    bool ok = false;
    t->startXref = tail.mid(xref + 9).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    return ok && t->startXref > 0;
}
} // namespace

TPdfPicture::TPdfPicture(const QByteArray &stored, const QImage &decoded)
{
    if (decoded.isNull())
        return;
    m_standIn = QImage(StandInWidth, StandInHeight, QImage::Format_RGB32);
    m_standIn.fill(Qt::white);

    QSize size;
    int components = 0;
    if (JpegFrame(stored, &size, &components) && size == decoded.size()) {
        // A JPEG whose header turns it (EXIF orientation) would be drawn otherwise than decoded.
        QBuffer buf;
        buf.setData(stored);
        buf.open(QIODevice::ReadOnly);
        QImageReader reader(&buf);
        if (!reader.autoTransform() || reader.transformation() == QImageIOHandler::TransformationNone) {
            m_data = stored;
            m_size = size;
            m_components = components;
            m_passThrough = true;
            return;
        }
    }
    // Anything else is encoded as Qt's writer encodes pictures, on the white of the sheet.
    QImage flat(decoded.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter p(&flat);
        p.drawImage(0, 0, decoded);
    }
    QBuffer out(&m_data);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(94);
    if (!writer.write(flat) || !JpegFrame(m_data, &m_size, &m_components)) {
        m_data.clear();
        m_standIn = QImage();
    }
}

bool TPdfPicture::JpegFrame(const QByteArray &bytes, QSize *size, int *components)
{
    const qsizetype n = bytes.size();
    if (n < 4 || byteAt(bytes, 0) != 0xFF || byteAt(bytes, 1) != 0xD8)
        return false;
    qsizetype i = 2;
    while (i + 4 <= n) {
        if (byteAt(bytes, i) != 0xFF)
            return false;
        const quint8 marker = byteAt(bytes, i + 1);
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        i += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue; // markers without a length
        if (marker == 0xD9 || marker == 0xDA)
            return false; // the image data began before its frame
        const int length = (byteAt(bytes, i) << 8) | byteAt(bytes, i + 1);
        if (length < 2 || i + length > n)
            return false;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            if (length < 8)
                return false;
            const int precision = byteAt(bytes, i + 2);
            const int height = (byteAt(bytes, i + 3) << 8) | byteAt(bytes, i + 4);
            const int width = (byteAt(bytes, i + 5) << 8) | byteAt(bytes, i + 6);
            const int count = byteAt(bytes, i + 7);
            *size = QSize(width, height);
            *components = count;
            return precision == 8 && (count == 1 || count == 3) && width > 0 && height > 0;
        }
        // Lossless, hierarchical and arithmetic-coded frames.
        if (marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return false;
        i += length;
    }
    return false;
}

bool TPdfPicture::Patch(QByteArray &pdf) const
{
    QBuffer buf(&pdf);
    return buf.open(QIODevice::ReadWrite) && Patch(buf);
}

bool TPdfPicture::Patch(QIODevice &file) const
{
    if (isNull())
        return true;
    TTrailer trailer;
    if (!readTrailer(file, &trailer))
        return false;
    const int object = findStandIn(file);
    if (object <= 0)
        return true;
    // An update of the file: the object again, now the picture, and a cross-reference section
    // that points at it and back at the one before.
    const qint64 end = file.size();
    QByteArray head = "\n" + QByteArray::number(object) +
                      " 0 obj\n<<\n/Type /XObject\n/Subtype /Image\n/Width " +
                      QByteArray::number(m_size.width()) + "\n/Height " +
                      QByteArray::number(m_size.height()) + "\n/BitsPerComponent 8\n/ColorSpace " +
                      (m_components == 1 ? QByteArray("/DeviceGray") : QByteArray("/DeviceRGB")) +
                      "\n/Filter /DCTDecode\n/Length " + QByteArray::number(m_data.size()) + "\n>>\nstream\n";
    const qint64 objectAt = end + 1;
    const QByteArray tail = "\nendstream\nendobj\n";
    const qint64 xrefAt = end + head.size() + m_data.size() + tail.size();
    QByteArray xref = "xref\n0 1\n0000000000 65535 f \n" + QByteArray::number(object) + " 1\n" +
                      QByteArray::number(objectAt).rightJustified(10, '0') +
                      " 00000 n \ntrailer\n<<\n/Size " + trailer.size + "\n/Root " + trailer.root + "\n";
    if (!trailer.info.isEmpty())
        xref += "/Info " + trailer.info + "\n";
    xref += "/Prev " + QByteArray::number(trailer.startXref) + "\n>>\nstartxref\n" +
            QByteArray::number(xrefAt) + "\n%%EOF\n";
    if (!file.seek(end))
        return false;
    return file.write(head) == head.size() && file.write(m_data) == m_data.size() &&
           file.write(tail) == tail.size() && file.write(xref) == xref.size();
}
