#pragma once

#include <QByteArray>
#include <QSizeF>

#include <optional>

class QImage;

// The resolution a picture file records for itself. A letter paper is drawn at it, so that a
// scan made for the page fills the page; at 96 dots per inch when the file records none,
// whatever the screen's resolution.
namespace PictureResolution {

constexpr double DefaultDpi = 96.0;

// In dots per inch: a JPEG's JFIF density (else its EXIF resolution), a PNG's pHYs, a BMP's
// header. None when the file records none, or only an aspect ratio.
std::optional<QSizeF> Stored(const QByteArray &bytes);
// Gives a picture decoded from `bytes` that resolution, or the default.
void Apply(QImage &image, const QByteArray &bytes);
// The first bytes of a file, enough to find its resolution.
QByteArray FileHead(const QString &fileName);

} // namespace PictureResolution
