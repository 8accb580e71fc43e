/*
 * Reads the dots per inch that a JPEG, PNG or BMP records in its own headers, without decoding the
 * picture, and stamps a decoded QImage with that resolution. Stored chooses the parser by the
 * file's signature. Each parser walks header bytes only and passes its numbers to sane, which
 * drops anything outside 20 to 2400 dpi. Apply falls back to DefaultDpi when Stored finds nothing,
 * and FileHead supplies the bytes when the picture comes from a file.
 */
#include "platform/richtext/PictureResolution.h"

#include <QFile>
#include <QImage>
#include <QtEndian>

namespace PictureResolution {

namespace {
constexpr double CmPerInch = 2.54;

quint8 u8(const QByteArray &b, qsizetype i)
{
    return quint8(b.at(i));
}

quint16 be16(const QByteArray &b, qsizetype i)
{
    return quint16(u8(b, i) << 8 | u8(b, i + 1));
}

quint32 be32(const QByteArray &b, qsizetype i)
{
    return quint32(be16(b, i)) << 16 | be16(b, i + 2);
}

// A sane resolution, or none: values outside it are damaged or mean nothing.
std::optional<QSizeF> sane(double x, double y)
{
    // Both axes must pass: 300 x 300 passes, while 10 x 300 gives none.
    if (x < 20 || y < 20 || x > 2400 || y > 2400)
        return std::nullopt;
    return QSizeF(x, y);
}

// The resolution in an EXIF block (a TIFF header and its first directory).
std::optional<QSizeF> exifResolution(const QByteArray &tiff)
{
    if (tiff.size() < 8)
        return std::nullopt;
    const bool little = tiff.startsWith("II");
    if (!little && !tiff.startsWith("MM"))
        return std::nullopt;
    // Reads outside the block give 0, so a damaged offset ends in an empty directory or in zero
    // values, and sane then rejects those.
    const auto u16 = [&](qsizetype i) -> quint32 {
        if (i < 0 || i + 2 > tiff.size())
            return 0;
        return little ? qFromLittleEndian<quint16>(tiff.constData() + i)
                      : qFromBigEndian<quint16>(tiff.constData() + i);
    };
    const auto u32 = [&](qsizetype i) -> quint32 {
        if (i < 0 || i + 4 > tiff.size())
            return 0;
        return little ? qFromLittleEndian<quint32>(tiff.constData() + i)
                      : qFromBigEndian<quint32>(tiff.constData() + i);
    };
    // A rational is two 32-bit values at the offset the entry holds; a zero denominator gives 0.
    const auto rational = [&](quint32 at) -> double {
        const quint32 den = u32(at + 4);
        return den == 0 ? 0.0 : double(u32(at)) / den;
    };
    const qsizetype dir = u32(4);
    const quint32 entries = u16(dir);
    double x = 0, y = 0;
    quint32 unit = 2; // inches unless told
    // Entries are 12 bytes each after the 2-byte count, with the tag first and the value or value
    // offset 8 bytes in. At most 512 entries are read, whatever the count says.
    for (quint32 e = 0; e < entries && e < 512; ++e) {
        const qsizetype at = dir + 2 + qsizetype(e) * 12;
        switch (u16(at)) {
        case 0x011A:
            x = rational(u32(at + 8));
            break;
        case 0x011B:
            y = rational(u32(at + 8));
            break;
        case 0x0128:
            unit = u16(at + 8);
            break;
        default:
            break;
        }
    }
    // Unit 3 counts per centimetre: 118.11 per cm times 2.54 is about 300 dpi. Units other than 2
    // and 3 give none.
    if (unit == 3)
        return sane(x * CmPerInch, y * CmPerInch);
    if (unit == 2)
        return sane(x, y);
    return std::nullopt;
}

std::optional<QSizeF> jpegResolution(const QByteArray &b)
{
    std::optional<QSizeF> exif;
    // Starts after the two start bytes. A segment's length counts its own two length bytes, so its
    // data begins 4 bytes after the marker and the next marker lies 2 + length bytes on.
    qsizetype i = 2;
    while (i + 4 <= b.size() && u8(b, i) == 0xFF) {
        const quint8 marker = u8(b, i + 1);
        if (marker == 0xDA || marker == 0xD9)
            break; // the image data: no more headers
        const qsizetype length = be16(b, i + 2);
        const QByteArray segment = b.mid(i + 4, length - 2);
        // A JFIF density with a unit decides at once, even when sane rejects it; units 0 fall
        // through and the scan goes on.
        if (marker == 0xE0 && segment.startsWith(QByteArray("JFIF\0", 5)) && segment.size() >= 12) {
            const int units = u8(segment, 7);
            const double x = be16(segment, 8), y = be16(segment, 10);
            if (units == 1)
                return sane(x, y);
            if (units == 2)
                return sane(x * CmPerInch, y * CmPerInch);
        } else if (marker == 0xE1 && segment.startsWith(QByteArray("Exif\0\0", 6)) && !exif) {
            exif = exifResolution(segment.mid(6));
        }
        i += 2 + length;
    }
    return exif;
}

std::optional<QSizeF> pngResolution(const QByteArray &b)
{
    // Chunks follow the 8-byte signature: 4 bytes of length, 4 of type, the data, then 4 of CRC,
    // hence a step of 12 + length.
    qsizetype i = 8;
    while (i + 12 <= b.size()) {
        const quint32 length = be32(b, i);
        const QByteArray type = b.mid(i + 4, 4);
        if (type == "pHYs" && length >= 9 && i + 17 <= b.size()) {
            if (u8(b, i + 16) != 1) // per metre; otherwise an aspect ratio only
                return std::nullopt;
            // Pixels per metre times 0.0254 gives dots per inch: 11811 gives about 300.
            return sane(be32(b, i + 8) * 0.0254, be32(b, i + 12) * 0.0254);
        }
        // The scan ends at the image data, or when a length exceeds the whole buffer.
        if (type == "IDAT" || length > quint32(b.size()))
            break;
        i += 12 + length;
    }
    return std::nullopt;
}

std::optional<QSizeF> bmpResolution(const QByteArray &b)
{
    // Needs an info header of at least 40 bytes. Its pixels-per-metre fields at 38 and 42 are
    // signed, and negative values fail sane.
    if (b.size() < 46 || qFromLittleEndian<quint32>(b.constData() + 14) < 40)
        return std::nullopt;
    const qint32 x = qFromLittleEndian<qint32>(b.constData() + 38);
    const qint32 y = qFromLittleEndian<qint32>(b.constData() + 42);
    return sane(x * 0.0254, y * 0.0254);
}
} // namespace

std::optional<QSizeF> Stored(const QByteArray &bytes)
{
    if (bytes.size() > 4 && u8(bytes, 0) == 0xFF && u8(bytes, 1) == 0xD8)
        return jpegResolution(bytes);
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return pngResolution(bytes);
    if (bytes.startsWith("BM"))
        return bmpResolution(bytes);
    return std::nullopt;
}

void Apply(QImage &image, const QByteArray &bytes)
{
    if (image.isNull())
        return;
    // 96 dpi becomes qRound(96 / 0.0254) = 3780 dots per metre.
    const QSizeF dpi = Stored(bytes).value_or(QSizeF(DefaultDpi, DefaultDpi));
    image.setDotsPerMeterX(qRound(dpi.width() / 0.0254));
    image.setDotsPerMeterY(qRound(dpi.height() / 0.0254));
}

QByteArray FileHead(const QString &fileName)
{
    // EXIF blocks stand before the image data and hold at most 64 KB.
    QFile file(fileName);
    // A file that cannot be opened gives empty bytes, so Apply then uses the default.
    return file.open(QIODevice::ReadOnly) ? file.read(128 * 1024) : QByteArray();
}

} // namespace PictureResolution
