// Letters on letter paper: the picture is decoded once per run, a PDF holds it once, and it
// covers the sheet at its own resolution. A real database, real pictures, PDFs read back with
// poppler.
#include "PdfTools.h"

#include "customers/RecipientTable.h"
#include "data/Compression.h"
#include "data/UntDbConnect.h"
#include "platform/richtext/RichDocument.h"
#include "printing/PrintRun.h"
#include "printing/TaskStore.h"

#include <QBuffer>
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

namespace {
const QString HandFont = QStringLiteral("AR PL UKai CN");

// A scan-like picture: a frame and a seal in the corner, so that its edges show where it lands.
QImage scanPicture(QSize size, int dpi)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor(250, 244, 230));
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (x < 12 || y < 12 || x >= size.width() - 12 || y >= size.height() - 12 ||
                (x * 7 + y * 3) % 97 == 0)
                img.setPixel(x, y, qRgb(160, 40, 30));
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
    img.save(&buf, format, 85);
    return bytes;
}

struct TImageRow
{
    int page, object;
    QSize size;
    QString encoding;
};

// pdfimages -list: one row per picture drawn on a page, with the object that holds it.
QList<TImageRow> imageRows(const QString &pdf)
{
    QList<TImageRow> rows;
    const QStringList lines = PdfTools::RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines.mid(2)) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        if (f.size() > 10)
            rows.push_back({f[0].toInt(), f[10].toInt(), QSize(f[3].toInt(), f[4].toInt()), f[8]});
    }
    return rows;
}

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
        QVERIFY2(Database::createDatabase(path(), &why), qPrintable(why));
        QVERIFY(m_con.ensureOpen(&why));
        QFile file(m_dir.filePath(QStringLiteral("paper.pic")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(paper) == paper.size());
        file.close();
        TRichDocument doc;
        QVERIFY(doc.LoadBackgroundFile(file.fileName()));
        doc.SetPrintBackground(true);
        QTextCharFormat format;
        format.setFontFamilies({HandFont});
        format.setFontPointSize(16);
        QTextCursor cursor(doc.body());
        cursor.insertText(QStringLiteral("亲爱的#姓名#，谢谢您！"), format);
        if (withPicture) {
            QImage logo(40, 30, QImage::Format_RGB32);
            logo.fill(Qt::darkGreen);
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
        QThread *thread = QThread::create([&run] { run.Execute(); });
        thread->start();
        QVERIFY(QTest::qWaitFor([thread] { return thread->isFinished(); }, 120000));
        delete thread;
        QCoreApplication::processEvents();
    }

private:
    QTemporaryDir m_dir;
    TADOConnection m_con;
};
} // namespace

class TestLetterPaper : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void aPdfHoldsEachPictureOnce();
};

void TestLetterPaper::initTestCase()
{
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
    QCOMPARE(rows.size(), 4); // the paper and the picture in the text, on both letters
    QCOMPARE(objects(rows).size(), 2);
    const QStringList pages = PdfTools::Pages(pdf);
    QCOMPARE(pages.size(), 2);
    QVERIFY(PdfTools::Compact(pages.at(1)).contains(QStringLiteral("李四")));
}

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    TestLetterPaper test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_letterpaper.moc"
