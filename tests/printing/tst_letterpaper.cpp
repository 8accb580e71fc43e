// Letters on letter paper: the picture is decoded once per run, a PDF holds it once, and it
// covers the sheet at its own resolution. A real database, real pictures, PDFs read back with
// poppler.
#include "PdfTools.h"

#include "customers/RecipientTable.h"
#include "data/Compression.h"
#include "data/UntDbConnect.h"
#include "platform/richtext/RichDocument.h"
#include "printing/CupsJobs.h"
#include "printing/PrintRun.h"
#include "printing/RunPdfFiles.h"
#include "printing/TaskStore.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QThread>
#include <QtEndian>

namespace {
// Must name the same family as the fixtures' HandFont; initTestCase stops the test when it is not
// installed.
const QString HandFont = QStringLiteral("AR PL UKai CN");

// A scan-like picture: a frame and a seal in the corner, so that its edges show where it lands.
QImage scanPicture(QSize size, int dpi)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor(250, 244, 230));
    // A 12-pixel frame runs round every edge, with a sparse diagonal dot pattern on a cream
    // background, so both the borders and the inside of the picture show on a rendered page.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (x < 12 || y < 12 || x >= size.width() - 12 || y >= size.height() - 12 ||
                (x * 7 + y * 3) % 97 == 0)
                img.setPixel(x, y, qRgb(160, 40, 30));
    // Qt stores resolution per metre: 75 dpi gives round(75 / 0.0254) = 2953 dots per metre.
    const int dpm = qRound(dpi / 0.0254);
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    return img;
}

QByteArray encoded(const QImage &img, const char *format)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // Quality 85 sets the JPEG loss; PNG output stays lossless.
    img.save(&buf, format, 85);
    return bytes;
}

// The same picture with its resolution recorded otherwise, or not at all.
QByteArray withoutSegment(QByteArray jpeg, quint8 marker)
{
    // Only the segment right after the SOI marker is examined. Its two length bytes count
    // themselves but not the marker, so the marker's two bytes are removed as well. If another
    // segment comes first, the bytes are returned unchanged.
    if (jpeg.size() > 6 && quint8(jpeg.at(2)) == 0xFF && quint8(jpeg.at(3)) == marker)
        jpeg.remove(2, 2 + (quint8(jpeg.at(4)) << 8 | quint8(jpeg.at(5))));
    return jpeg;
}

QByteArray exifOnly(const QByteArray &jpeg, quint32 dpi)
{
    // A TIFF block of three entries: XResolution, YResolution (rationals after the directory)
    // and ResolutionUnit inches.
    QByteArray tiff;
    QDataStream s(&tiff, QIODevice::WriteOnly);
    // Big-endian TIFF header (MM, 42, first directory at offset 8), then a count of three 12-byte
    // entries.
    s << quint8('M') << quint8('M') << quint16(42) << quint32(8) << quint16(3);
    // The offsets follow from the layout: 8 header bytes, 2 for the count, 36 for the entries and
    // 4 for the next-directory link put the X rational at 50, and the Y rational, 8 bytes later,
    // at 58.
    s << quint16(0x011A) << quint16(5) << quint32(1) << quint32(50);
    s << quint16(0x011B) << quint16(5) << quint32(1) << quint32(58);
    s << quint16(0x0128) << quint16(3) << quint32(1) << quint16(2) << quint16(0);
    // A zero next-directory link ends the chain; each rational after it is dpi over 1.
    s << quint32(0) << dpi << quint32(1) << dpi << quint32(1);
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1");
    // The length field counts itself, hence body size plus 2, written high byte first.
    segment.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xFF)).append(body);
    // The JFIF APP0 segment is dropped first, so the EXIF block is the only record of the
    // resolution.
    return withoutSegment(jpeg, 0xE0).insert(2, segment);
}

QByteArray jfifWithoutDensity(QByteArray jpeg)
{
    const qsizetype at = jpeg.indexOf(QByteArray("JFIF\0", 5));
    // Seven bytes after the identifier's start come the units byte and the two 16-bit densities;
    // units 0 with densities 1:1 records only an aspect ratio. Without a JFIF identifier the bytes
    // are returned as they were.
    if (at > 0)
        jpeg.replace(at + 7, 5, QByteArray("\0\0\1\0\1", 5));
    return jpeg;
}

QByteArray pngWithout(const QByteArray &png, const QByteArray &chunk)
{
    QByteArray out = png.left(8);
    // After the 8-byte signature, each chunk is length, type, data and CRC, that is 12 bytes plus
    // its length; every chunk except the named type is copied.
    for (qsizetype i = 8; i + 12 <= png.size();) {
        const qsizetype length = qFromBigEndian<quint32>(png.constData() + i);
        if (png.mid(i + 4, 4) != chunk)
            out += png.mid(i, 12 + length);
        i += 12 + length;
    }
    return out;
}

struct TImageRow
{
    int page, object;
    QSize size;
    QString encoding;
    double ppi;
};

// pdfimages -list: one row per picture drawn on a page, with the object that holds it.
QList<TImageRow> imageRows(const QString &pdf)
{
    QList<TImageRow> rows;
    const QStringList lines = PdfTools::RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The first two lines are the column header and its rule.
    for (const QString &line : lines.mid(2)) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        // Columns used: 0 page, 3 and 4 width and height, 8 encoding, 10 object number, 12
        // horizontal ppi.
        if (f.size() > 10)
            rows.push_back(
                {f[0].toInt(), f[10].toInt(), QSize(f[3].toInt(), f[4].toInt()), f[8], f[12].toDouble()});
    }
    return rows;
}

// A picture drawn on several pages but stored in the PDF once gives one object number for all its
// rows.
QSet<int> objects(const QList<TImageRow> &rows)
{
    QSet<int> out;
    for (const TImageRow &r : rows)
        out.insert(r.object);
    return out;
}

class TPaperFixture
{
public:
    // A task of `names` whose template is one line on letter paper (and a small picture in the text).
    TPaperFixture(const QStringList &names, const QByteArray &paper, bool withPicture = false) : m_con(path())
    {
        QString why;
        // A failed QVERIFY leaves the constructor early, and taskXH then stays -1.
        QVERIFY2(Database::createDatabase(path(), &why), qPrintable(why));
        QVERIFY(m_con.ensureOpen(&why));
        QFile file(m_dir.filePath(QStringLiteral("paper.pic")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(paper) == paper.size());
        file.close();
        TRichDocument doc;
        // The paper goes in from a file and is set to print with the letter, so it becomes part of
        // the stored template.
        QVERIFY(doc.LoadBackgroundFile(file.fileName()));
        doc.SetPrintBackground(true);
        QTextCharFormat format;
        format.setFontFamilies({HandFont});
        format.setFontPointSize(16);
        QTextCursor cursor(doc.body());
        // #姓名# is replaced for each recipient, so every page's text starts with 亲爱的 followed by
        // the name.
        cursor.insertText(QStringLiteral("亲爱的#姓名#，谢谢您！"), format);
        if (withPicture) {
            QImage logo(40, 30, QImage::Format_RGB32);
            logo.fill(Qt::darkGreen);
            // The optional 40×30 picture sits in the text after the greeting, which gives each
            // letter a second image.
            QVERIFY(doc.InsertPicture(cursor, logo));
        }
        QByteArray stream = doc.SaveNative();
        CompressStream(stream, 2);
        QSqlQuery mail(m_con.database());
        mail.prepare(QStringLiteral("INSERT INTO Tab_Mail (XH, Title, Status, c_Default, ContentStream) "
                                    "VALUES (1, '感谢信', 1, 0, ?)"));
        mail.addBindValue(stream);
        QVERIFY2(mail.exec(), qPrintable(mail.lastError().text()));
        TColumnTable rows = RecipientTable::make();
        // Deal codes D1, D2… follow the order of the names.
        rows.setRowCount(int(names.size()));
        for (int i = 0; i < rows.rowCount(); ++i) {
            rows.setText(i, RecipientTable::indexIn(rows, RecipientTable::DealCode),
                         QStringLiteral("D%1").arg(i + 1));
            rows.setText(i, RecipientTable::indexIn(rows, RecipientTable::ReceiverName), names.at(i));
        }
        TaskStore::TTaskDraft draft;
        draft.mailID = 1;
        draft.mail = QStringLiteral("感谢信");
        TNewTask task;
        QVERIFY2(TaskStore::CreateTask(m_con, draft, rows, task, &why), qPrintable(why));
        taskXH = task.xh;
    }

    int taskXH = -1;
    QString path() const { return m_dir.filePath(QStringLiteral("Quillpost.mdb")); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    QString scalar(const QString &sql)
    {
        QSqlQuery query(m_con.database());
        // Returns an empty string when the query fails or finds no row.
        return query.exec(sql) && query.next() ? query.value(0).toString() : QString();
    }

    // Prints the task to `pdf` on a thread of its own, as a window does.
    void printTo(TPrintRun &run, const QString &pdf)
    {
        run.setTaskXH(taskXH);
        run.setMailXH(1);
        run.setTargetSetup([pdf](TPrintTarget &target) {
            target.pdfFile = pdf;
            return true;
        });
        // The lambda holds run by reference; waiting for the thread to finish keeps that reference
        // valid.
        QThread *thread = QThread::create([&run] { run.Execute(); });
        thread->start();
        QVERIFY(QTest::qWaitFor([thread] { return thread->isFinished(); }, 120000));
        delete thread;
        // Delivers anything the run posted to this thread before the test reads the results.
        QCoreApplication::processEvents();
    }

private:
    QTemporaryDir m_dir;
    TADOConnection m_con;
};
// Eight letters on a small paper, printed with room in a file for the paper and a few letters.
QStringList splitRecipients()
{
    QStringList names;
    for (int i = 1; i <= 8; ++i)
        names << QStringLiteral("收信人%1").arg(i);
    return names;
}

QByteArray splitPaper()
{
    return encoded(scanPicture(QSize(300, 420), 75), "JPEG");
}

void printSplit(TPaperFixture &db, TPrintRun &run, const QString &pdf)
{
    // The limit is the paper's encoded size plus 6 KiB. A file then has room for the paper and
    // only a few letters, so eight letters must spread over several files.
    run.setPdfFileLimit(splitPaper().size() + 6 * 1024);
    db.printTo(run, pdf);
}
} // namespace

class TestLetterPaper : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void aPdfHoldsEachPictureOnce();
    void paperGoesInOnce_data();
    void paperGoesInOnce();
    void printJobsCarryThePaperAsItIs();
    void paperFillsItsPage_data();
    void paperFillsItsPage();
    void largeRunSplitsIntoWholeFiles();
    void failedSplitFileMarksNothingOfIt();
};

void TestLetterPaper::initTestCase()
{
    // Text layout and the texts read back from the PDFs depend on this font.
    QVERIFY2(QFontDatabase::families().contains(HandFont), "fonts-arphic-ukai is not installed");
}

void TestLetterPaper::aPdfHoldsEachPictureOnce()
{
    const QByteArray jpeg = encoded(scanPicture(QSize(620, 877), 75), "JPEG");
    TPaperFixture db({QStringLiteral("张三"), QStringLiteral("李四")}, jpeg, true);
    const QString pdf = db.file(QStringLiteral("letters.pdf"));
    TPrintRun run(db.path());
    db.printTo(run, pdf);
    QVERIFY2(run.LastError().isEmpty(), qPrintable(run.LastError()));
    QCOMPARE(run.LettersPrinted(), 2);

    const QList<TImageRow> rows = imageRows(pdf);
    // Two letters with two pictures each give four drawn rows but only two stored objects.
    QCOMPARE(rows.size(), 4); // the paper and the picture in the text, on both letters
    QCOMPARE(objects(rows).size(), 2);
    const QStringList pages = PdfTools::Pages(pdf);
    QCOMPARE(pages.size(), 2);
    // Page index 1 is the second letter, merged with the second name.
    QVERIFY(PdfTools::Compact(pages.at(1)).contains(QStringLiteral("李四")));
}

void TestLetterPaper::paperGoesInOnce_data()
{
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<bool>("asItIs");
    const QImage scan = scanPicture(QSize(300, 420), 75);
    // JPEG input should reach the PDF byte for byte; PNG input is re-encoded, so its bytes never
    // appear.
    QTest::newRow("JPEG, as its own bytes") << encoded(scan, "JPEG") << true;
    QTest::newRow("grey JPEG") << encoded(scan.convertToFormat(QImage::Format_Grayscale8), "JPEG") << true;
    QTest::newRow("PNG, encoded once") << encoded(scan, "PNG") << false;
    QImage clear = scan.convertToFormat(QImage::Format_ARGB32);
    // fill replaces every pixel, the frame included, with a translucent blue.
    clear.fill(QColor(0, 0, 200, 60));
    QTest::newRow("PNG with transparency") << encoded(clear, "PNG") << false;
}

void TestLetterPaper::paperGoesInOnce()
{
    QFETCH(QByteArray, picture);
    QFETCH(bool, asItIs);
    TPaperFixture db({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")}, picture);
    const QString pdf = db.file(QStringLiteral("letters.pdf"));
    TPrintRun run(db.path());
    db.printTo(run, pdf);
    QVERIFY2(run.LastError().isEmpty(), qPrintable(run.LastError()));

    const QList<TImageRow> rows = imageRows(pdf);
    // Three letters give three drawings of one object, stored as JPEG at the picture's own 300×420
    // pixels whatever the input format.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(objects(rows).size(), 1);
    QCOMPARE(rows.first().size, QSize(300, 420));
    QCOMPARE(rows.first().encoding, QStringLiteral("jpeg"));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes.contains(picture), asItIs);
    // The text after it, the picture once: a few kilobytes per letter.
    QVERIFY2(bytes.size() < picture.size() + 3 * 5 * 1024 + 64 * 1024,
             qPrintable(QString::number(bytes.size())));
    // The paper is drawn where it was: rendered back, the sheet's centre shows it.
    const QString png = db.file(QStringLiteral("page"));
    // Renders only the second page at 20 dpi; -singlefile writes page.png without a page number.
    PdfTools::RunTool(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-f"), QStringLiteral("2"),
                       QStringLiteral("-l"), QStringLiteral("2"), QStringLiteral("-png"),
                       QStringLiteral("-singlefile"), pdf, png});
    const QImage page(png + QStringLiteral(".png"));
    QVERIFY(!page.isNull());
    // Sampled 20 pixels below the centre; white there would mean the paper was not drawn.
    const QColor centre = page.pixelColor(page.width() / 2, page.height() / 2 + 20);
    QVERIFY2(centre != QColor(Qt::white), qPrintable(centre.name()));
}

void TestLetterPaper::printJobsCarryThePaperAsItIs()
{
    // Each job of a run is a PDF of its own: each holds the paper's bytes, encoded by nobody.
    const QByteArray jpeg = encoded(scanPicture(QSize(300, 420), 75), "JPEG");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("paper.jpg"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(jpeg) == jpeg.size());
    out.close();
    TRichDocument doc;
    QVERIFY(doc.LoadBackgroundFile(file));
    doc.SetPrintBackground(true);
    QTextCursor(doc.body()).insertText(QStringLiteral("谢谢您！"));
    TPageLayoutPrint print(&doc);
    // Each job is rendered on its own, so each job's PDF must embed the JPEG bytes itself.
    print.SetPdfPaper(true);
    const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    for (const QString &name : {QStringLiteral("张三"), QStringLiteral("李四")}) {
        const QByteArray pdf = CupsJobs::RenderPdf(print, a4, name);
        QVERIFY(pdf.contains(jpeg));
        const QString path = dir.filePath(name + QStringLiteral(".pdf"));
        QFile job(path);
        QVERIFY(job.open(QIODevice::WriteOnly) && job.write(pdf) == pdf.size());
        job.close();
        const QList<TImageRow> rows = imageRows(path);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().size, QSize(300, 420));
        QCOMPARE(PdfTools::Compact(PdfTools::Text(path)), QStringLiteral("谢谢您!"));
    }
}

void TestLetterPaper::paperFillsItsPage_data()
{
    // An A4 scan at 75 dpi: as wide as the page when drawn at its resolution, 164 mm at 96 dpi.
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<double>("ppi");
    // 620 pixels at 75 dpi is 8.27 in, which is 210 mm, the A4 width.
    const QImage scan = scanPicture(QSize(620, 877), 75);
    const QByteArray jpeg = encoded(scan, "JPEG");
    QTest::newRow("JPEG, JFIF density") << jpeg << 75.0;
    QTest::newRow("JPEG, EXIF resolution only") << exifOnly(jpeg, 75) << 75.0;
    QTest::newRow("PNG, pHYs") << encoded(scan, "PNG") << 75.0;
    // With no recorded resolution the paper is drawn at 96 dpi, so pdfimages reports 96.
    QTest::newRow("JPEG without a resolution") << jfifWithoutDensity(jpeg) << 96.0;
    QTest::newRow("PNG without a resolution") << pngWithout(encoded(scan, "PNG"), "pHYs") << 96.0;
}

void TestLetterPaper::paperFillsItsPage()
{
    QFETCH(QByteArray, picture);
    QFETCH(double, ppi);
    TPaperFixture db({QStringLiteral("张三")}, picture);
    const QString pdf = db.file(QStringLiteral("letter.pdf"));
    TPrintRun run(db.path());
    db.printTo(run, pdf);
    QVERIFY2(run.LastError().isEmpty(), qPrintable(run.LastError()));
    // pdfimages relates the pixel width to the drawn width. A value within one of the expected ppi
    // means the paper was drawn at the size its resolution gives.
    const QList<TImageRow> rows = imageRows(pdf);
    QCOMPARE(rows.size(), 1);
    // Read back from the stored template, as every run reads it.
    QVERIFY2(qAbs(rows.first().ppi - ppi) < 1, qPrintable(QString::number(rows.first().ppi)));
}

void TestLetterPaper::largeRunSplitsIntoWholeFiles()
{
    const QStringList names = splitRecipients();
    TPaperFixture db(names, splitPaper());
    const QString pdf = db.file(QStringLiteral("letters.pdf"));
    TPrintRun run(db.path());
    printSplit(db, run, pdf);
    QVERIFY2(run.LastError().isEmpty(), qPrintable(run.LastError()));
    QCOMPARE(run.LettersPrinted(), 8);

    // Letters in order across letters.pdf, letters-2.pdf…, each file whole with the paper once.
    QStringList files{pdf};
    // The numbering stops at the first missing suffix.
    for (int n = 2; QFile::exists(db.file(QStringLiteral("letters-%1.pdf").arg(n))); ++n)
        files << db.file(QStringLiteral("letters-%1.pdf").arg(n));
    QVERIFY2(files.size() >= 2, qPrintable(files.join(QLatin1Char(' '))));
    QStringList printed;
    for (const QString &file : files) {
        // NameOf must give each file's name from its 1-based position after the first file.
        QVERIFY(TRunPdfFiles::NameOf(pdf, int(files.indexOf(file)) + 1) == file);
        QCOMPARE(objects(imageRows(file)).size(), 1);
        // Each page's text starts with the three-character 亲爱的, so mid(3, 4) takes the
        // four-character name, e.g. 收信人1.
        for (const QString &page : PdfTools::Pages(file))
            printed << PdfTools::Compact(page).mid(3, 4);
    }
    QCOMPARE(printed, names);
    // The note must give the number of files and name the second one.
    QVERIFY2(run.PrintNote().contains(QStringLiteral("%1 个 PDF 文件").arg(files.size())),
             qPrintable(run.PrintNote()));
    QVERIFY(run.PrintNote().contains(QStringLiteral("letters-2.pdf")));
    // After the whole run the task reads Finish 8 and Status 1.
    QCOMPARE(db.scalar(QStringLiteral("SELECT Finish || '/' || Status FROM Tab_Task")),
             QStringLiteral("8/1"));
    // Counting every name matching *.pdf* catches any partial file left beside the finished PDFs.
    QCOMPARE(QDir(db.file({})).entryList({QStringLiteral("*.pdf*")}, QDir::Files).size(), files.size());
}

void TestLetterPaper::failedSplitFileMarksNothingOfIt()
{
    // The second file cannot take its name: the first stays in place with its letters marked,
    // the letters of the second are not marked and nothing of it is left.
    TPaperFixture db(splitRecipients(), splitPaper());
    const QString pdf = db.file(QStringLiteral("letters.pdf"));
    // A non-empty directory that holds the second file's name keeps that file from being written
    // there.
    QVERIFY(QDir().mkpath(db.file(QStringLiteral("letters-2.pdf/taken"))));
    TPrintRun run(db.path());
    printSplit(db, run, pdf);
    QVERIFY(!run.LastError().isEmpty());

    const int first = PdfTools::PageCount(pdf);
    // The first file holds some of the eight letters but not all of them.
    QVERIFY(first >= 1 && first < 8);
    // Only the letters of the first file are marked printed, and the task's Finish agrees with
    // them.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")),
             QString::number(first));
    QCOMPARE(db.scalar(QStringLiteral("SELECT Finish FROM Tab_Task")), QString::number(first));
    // QDir::Files leaves out the blocking directory; any other file with .pdf in its name would
    // show up here.
    QCOMPARE(QDir(db.file({})).entryList(QDir::Files).filter(QStringLiteral(".pdf")),
             QStringList{QStringLiteral("letters.pdf")});
}

int main(int argc, char *argv[])
{
    // A gui application is needed for the font database and for rendering pages.
    QGuiApplication app(argc, argv);
    TestLetterPaper test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_letterpaper.moc"
