// Pictures of imported letters: the limit is what the image reader really decodes, a picture it
// would refuse is refused at import with its cause, and no letter is taken in without the
// pictures it shows.
#include "data/ImportBounds.h"
#include "data/TemplateStore.h"
#include "platform/richtext/RichDocument.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QtEndian>
#include <sys/stat.h>
#include <zlib.h>

namespace {
bool writeFile(const QString &fileName, const QByteArray &bytes)
{
    QFile f(fileName);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    const QByteArray body = QByteArray(type) + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(
        quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))), crc.data());
    return chunk + body + crc;
}

// A grey 8-bit PNG of the size, its pixels all mid grey (written without a QImage of that size).
QByteArray greyPng(int width, int height)
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(width), header.data());
    qToBigEndian<quint32>(quint32(height), header.data() + 4);
    header[8] = 8; // bits a channel; colour type 0 (grey), default compression, filter, no interlace
    const QByteArray row = QByteArray(1, '\0') + QByteArray(width, '\x80');
    z_stream z{};
    deflateInit(&z, 1);
    QByteArray idat;
    QByteArray out(1 << 16, '\0');
    for (int y = 0; y < height; ++y) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        z.avail_in = uInt(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef *>(out.data());
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            idat.append(out.constData(), out.size() - qsizetype(z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", idat) +
           pngChunk("IEND", {});
}

QByteArray smallPng()
{
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::darkRed);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Side of the largest square grey picture the reader decodes: four bytes a pixel.
int largestSide()
{
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    int side = 1;
    while (qint64(side + 1) * (side + 1) * 4 <= limit)
        ++side;
    return side;
}
} // namespace

class TestTemplateImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readerLimit_data();
    void readerLimit();
    void pagePictures_data();
    void pagePictures();
    void brokenPictureOfDocument();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void TestTemplateImport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QImageReader::allocationLimit() > 0);
}

void TestTemplateImport::readerLimit_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<bool>("decodes");
    QTest::newRow("largest the reader decodes") << largestSide() << true;
    QTest::newRow("one more") << largestSide() + 1 << false;
    QTest::newRow("8000 x 8000") << 8000 << false;
}

// What the letter paper takes is what the reader decodes: nothing passes that the reader would
// refuse later, when the letters are printed.
void TestTemplateImport::readerLimit()
{
    QFETCH(int, side);
    QFETCH(bool, decodes);
    const QString file = path(QStringLiteral("grey%1.png").arg(side));
    QVERIFY(writeFile(file, greyPng(side, side)));
    TRichDocument doc;
    bool tooLarge = false;
    QCOMPARE(doc.LoadBackgroundFile(file, &tooLarge), decodes);
    QCOMPARE(tooLarge, !decodes);
    if (decodes) {
        QCOMPARE(doc.Background().size(), QSize(side, side));
        // Stored and loaded as the print run loads it.
        TRichDocument stored;
        QVERIFY(stored.LoadNative(doc.SaveNative()));
        QCOMPARE(stored.Background().size(), QSize(side, side));
    } else {
        QImageReader reader(file);
        QVERIFY(reader.read().isNull());
    }
}

void TestTemplateImport::pagePictures_data()
{
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("refusal"); // empty: taken in with the picture
    const QString data =
        QStringLiteral("data:image/png;base64,") + QString::fromLatin1(smallPng().toBase64());
    QTest::newRow("beside the page") << QStringLiteral("pictures/small.png") << QString();
    QTest::newRow("written into the page") << data << QString();
    QTest::newRow("too large") << QStringLiteral("pictures/grey8000.png") << ImportBounds::TooLargeMessage();
    QTest::newRow("missing") << QStringLiteral("pictures/none.png") << QStringLiteral("不存在");
    QTest::newRow("not a picture") << QStringLiteral("pictures/text.png")
                                   << QStringLiteral("不是能读取的图片");
    QTest::newRow("pipe") << QStringLiteral("pictures/pipe.png") << QStringLiteral("不是普通文件");
    QTest::newRow("on the web") << QStringLiteral("https://example.com/a.png") << QStringLiteral("不在本机");
}

void TestTemplateImport::pagePictures()
{
    QFETCH(QString, src);
    QFETCH(QString, refusal);
    QDir(m_dir.path()).mkpath(QStringLiteral("pictures"));
    QVERIFY(writeFile(path(QStringLiteral("pictures/small.png")), smallPng()));
    QVERIFY(writeFile(path(QStringLiteral("pictures/text.png")), "no picture"));
    if (!QFile::exists(path(QStringLiteral("pictures/grey8000.png"))))
        QVERIFY(writeFile(path(QStringLiteral("pictures/grey8000.png")), greyPng(8000, 8000)));
    if (!QFile::exists(path(QStringLiteral("pictures/pipe.png"))))
        QCOMPARE(::mkfifo(QFile::encodeName(path(QStringLiteral("pictures/pipe.png"))).constData(), 0600), 0);
    // The page's only content is its picture: without it, the letter would be stored blank.
    const QString page = path(QStringLiteral("page.html"));
    QVERIFY(writeFile(page, "<html><body><img src=\"" + src.toUtf8() + "\"></body></html>"));
    TRichDocument doc;
    QString error;
    const bool ok = TemplateStore::ImportFile(page, doc, &error);
    if (refusal.isEmpty()) {
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(doc.PicturePixels(), 40 * 20);
        TRichDocument stored;
        QVERIFY(stored.LoadNative(doc.SaveNative()));
        QCOMPARE(stored.PicturePixels(), 40 * 20);
    } else {
        QVERIFY(!ok);
        QVERIFY2(error.contains(refusal), qPrintable(error));
    }
}

void TestTemplateImport::brokenPictureOfDocument()
{
    // A letter document whose only picture is damaged is refused, not taken in blank.
    TRichDocument doc;
    QTextCursor cursor(doc.body());
    QImage picture(30, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QVERIFY(doc.InsertPicture(cursor, picture));
    QByteArray native = doc.SaveNative();
    const qsizetype at = native.indexOf("IDAT");
    QVERIFY(at > 0);
    native.replace(at + 4, 8, QByteArray(8, 'x'));
    const QString file = path(QStringLiteral("damaged.scrd"));
    QVERIFY(writeFile(file, native));
    TRichDocument imported;
    QString error;
    QVERIFY(!TemplateStore::ImportFile(file, imported, &error));
    QVERIFY2(error.contains(QStringLiteral("图片已损坏")), qPrintable(error));
}

QTEST_MAIN(TestTemplateImport)
#include "tst_templateimport.moc"
