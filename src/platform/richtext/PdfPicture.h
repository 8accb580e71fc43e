#pragma once

#include <QByteArray>
#include <QImage>

class QIODevice;

// A picture that the PDFs made by Qt's writer hold as bytes of our choosing. Qt's writer decodes
// and re-encodes every picture it draws, once per file. Drawn instead as a tiny stand-in, the
// picture keeps the place and size Qt gives it; the finished file then gets an update that turns
// the stand-in's object into the picture: a JPEG as its own bytes, any other picture encoded once,
// here, as Qt's writer would (JPEG of quality 94, on white paper).
class TPdfPicture
{
public:
    TPdfPicture() = default;
    // From the picture as stored (empty when only the decoded image is known) and as decoded.
    TPdfPicture(const QByteArray &stored, const QImage &decoded);

    bool isNull() const { return m_data.isEmpty(); }
    // True when the stored bytes go into PDFs as they are.
    bool PassesThrough() const { return m_passThrough; }
    // Drawn where the picture goes: every draw of it in one PDF shares one object.
    const QImage &StandIn() const { return m_standIn; }
    // What the picture adds to a PDF, in bytes.
    qint64 Size() const { return m_data.size() + 512; }

    // Appends to a whole PDF from Qt's writer the update that makes the stand-in the picture.
    // True when the PDF is whole afterwards, also when it never drew the stand-in (nothing is
    // added then); false when it is not a PDF Qt wrote or cannot be written.
    bool Patch(QByteArray &pdf) const;
    // The same for a file open for reading and writing.
    bool Patch(QIODevice &file) const;

    // The JPEG frame of `bytes`: size and colour components. False for what is not a JPEG a PDF
    // reader draws as it is (8 bits, one or three components, Huffman coded).
    static bool JpegFrame(const QByteArray &bytes, QSize *size, int *components);

private:
    QImage m_standIn;
    QByteArray m_data; // JPEG bytes
    QSize m_size;
    int m_components = 3;
    bool m_passThrough = false;
};
