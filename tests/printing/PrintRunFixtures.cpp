/*
 * Seeds the print-run tests' database with templates, tasks and recipients, and drives the
 * print-task page and the command line the way a user would. A template is a rich document, saved
 * natively and compressed at level 2, that goes into Tab_Mail's ContentStream blob; it comes
 * either from plain paragraphs or from a designed document through compressed(). addTask writes
 * one Tab_Task row and one Tab_Client row per recipient, then returns the matching TNewTask for
 * the task list. printRow and waitForRun both block until the run's thread object has been
 * destroyed, for at most two minutes.
 */
#include "PrintRunFixtures.h"

#include "PdfTools.h"
#include "TestEnv.h"

#include "app/CommandLine.h"
#include "data/Compression.h"
#include "data/SqlFormat.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "platform/grid/TDataGrid.h"
#include "platform/richtext/RichDocument.h"
#include "platform/ui/Clock.h"
#include "printing/UntPrintTask.h"
#include "printing/UntPrintThread.h"

#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextStream>
#include <QToolButton>

namespace PrintRunFixtures {

namespace {
// A template body: one paragraph per text, all in the handwriting font.
QByteArray templateStream(const QStringList &paragraphs)
{
    TRichDocument doc;
    QTextCursor cursor(doc.body());
    QTextCharFormat format;
    format.setFontFamilies({HandFont});
    format.setFontPointSize(16);
    // The first text goes into the body's existing block, and a new block is opened only before
    // each later text, so {"a", "b"} gives exactly two paragraphs and no empty one at the end.
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        if (i > 0)
            cursor.insertBlock();
        cursor.insertText(paragraphs.at(i), format);
    }
    QByteArray bytes = doc.SaveNative();
    CompressStream(bytes, 2);
    return bytes;
}
} // namespace

QStringList pdfPages(const QString &pdf)
{
    return PdfTools::Pages(pdf);
}

int pdfPageCount(const QString &pdf)
{
    return PdfTools::PageCount(pdf);
}

void addTemplate(int xh, const QStringList &paragraphs)
{
    addTemplateBytes(xh, templateStream(paragraphs));
}

void addTemplateBytes(int xh, const QByteArray &compressed)
{
    // Uses the shared query object on the shared connection, so both globals must be set up before
    // a template is added; the query is closed again at the end.
    TADOQuery &q = ADOData->ADOQry;
    q.setConnection(&frmDbConnect->con);
    // XH = -1 selects no rows; the open result set only serves as something to append the new
    // record to.
    q.setSQL(QStringLiteral("SELECT * FROM Tab_Mail WHERE XH = -1"));
    q.Open();
    q.Append();
    q.SetInt(QStringLiteral("XH"), xh);
    q.SetStr(QStringLiteral("Title"), QStringLiteral("模板%1").arg(xh));
    q.SetInt(QStringLiteral("Status"), 1);
    q.SetInt(QStringLiteral("c_Default"), 0);
    q.SetBlob(QStringLiteral("ContentStream"), compressed);
    q.Post();
    q.Close();
}

TNewTask addTask(TTestEnv &env, int xh, int mailID, const QList<TRecipient> &recipients, int finish,
                 int status)
{
    env.exec(
        FormatSQL(QStringLiteral("INSERT INTO Tab_Task (XH, TaskName, CreateTime, Total, Finish, Status, "
                                 "Mail, MailID) VALUES (%d, '%s', %f, %d, %d, %d, '%s', %d)"),
                  {xh, QStringLiteral("20260101-%1").arg(xh), Clock::now(), int(recipients.size()), finish,
                   status, QStringLiteral("模板"), mailID}));
    // Each recipient starts unprinted and is tied to the task through TaskID = xh.
    for (const TRecipient &r : recipients)
        env.exec(FormatSQL(QStringLiteral("INSERT INTO Tab_Client (dealCode, receiverName, printed, TaskID) "
                                          "VALUES ('%s', '%s', 0, %d)"),
                           {r.dealCode, r.name, xh}));
    // Only key, name, creation time, total, mail and mailID are filled in; the returned struct
    // does not carry finish or status.
    TNewTask task;
    task.xh = xh;
    task.name = QStringLiteral("20260101-%1").arg(xh);
    task.createTime = Clock::now();
    task.total = int(recipients.size());
    task.mail = QStringLiteral("模板");
    task.mailID = mailID;
    return task;
}

QList<TRecipient> people(const QStringList &names, const QString &prefix)
{
    QList<TRecipient> list;
    // Deal codes are numbered from one after the prefix: names {"甲", "乙"} with "D" give D1 甲 and
    // D2 乙.
    for (qsizetype i = 0; i < names.size(); ++i)
        list.append({prefix + QString::number(i + 1), names.at(i)});
    return list;
}

TRowCells rowCells(TFrmPrintTask &page, int row)
{
    TDataGrid *g = page.gridTask;
    return {g->CellInt(row, QStringLiteral("Finished")), g->CellInt(row, QStringLiteral("UnFinished")),
            g->CellProgress(row, QStringLiteral("progress")), g->CellText(row, QStringLiteral("Status"))};
}

QStringList printRow(TFrmPrintTask &page, int row, const std::function<void(int, const QString &)> &onLetter)
{
    page.gridTask->SelectRow(row);
    page.UpdateToolBarState();
    page.btnStart->click();
    // The QPointer turns null once the thread object is deleted, which is how the end of the run
    // is detected; if the click started no run, an empty list comes back.
    QPointer<TPrintThread> run = page.FPrintThread;
    QStringList names;
    if (!run)
        return names;
    QObject::connect(run, &TPrintThread::LetterPrinted, &page,
                     [&names, onLetter](int number, const QString &name) {
                         names << name;
                         if (onLetter)
                             onLetter(number, name);
                     });
    // After two minutes only a warning is written, and the names gathered so far are returned.
    if (!QTest::qWaitFor([&] { return run.isNull(); }, 120000))
        qWarning("run did not end");
    return names;
}

void waitForRun(QPointer<TPrintThread> &run)
{
    QVERIFY(QTest::qWaitFor([&] { return run.isNull(); }, 120000));
}

void designA5Letter(TRichDocument &doc)
{
    TPageSetup page;
    page.setLandscape(true);
    page.setFormat(pfA5);
    page.leftCm = page.topCm = page.rightCm = page.bottomCm = 3.0;
    page.headerVisible = true;
    doc.SetPageSetup(page);
    QTextCharFormat format;
    format.setFontFamilies({HandFont});
    format.setFontPointSize(16);
    QTextCursor(doc.header()).insertText(QStringLiteral("小店抬头"), format);
    QTextCursor cursor(doc.body());
    // #姓名# is the merge field that each letter replaces with its recipient's name.
    cursor.insertText(QStringLiteral("亲爱的#姓名#："), format);
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("感谢您在小店购物，这封信是我们一笔一画写给您的，希望您喜欢收到的宝贝，"
                                     "如果有任何问题请随时联系我们，祝您生活愉快，万事如意，天天开心。"),
                      format);
}

QByteArray compressed(const TRichDocument &doc)
{
    QByteArray bytes = doc.SaveNative();
    CompressStream(bytes, 2);
    return bytes;
}

int runCommand(const QStringList &args, QString *errText, QString *outText)
{
    QString o, e;
    QTextStream out(&o), err(&e);
    // Output and errors are collected in local strings; either pointer may be null when the caller
    // does not need that text.
    const int rc = CommandLine::run(args, out, err);
    if (errText)
        *errText = e;
    if (outText)
        *outText = o;
    return rc;
}

} // namespace PrintRunFixtures
