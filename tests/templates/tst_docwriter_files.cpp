// The document editor's letters in and out with real widgets under the offscreen platform:
// pictures, opening and saving, printing and the preview, and the edit-document command.
#include "DocWriterFixture.h"
#include "PdfTools.h"

#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichPrint.h"
#include "platform/richtext/editor/SRContextMenu.h"
#include "platform/richtext/editor/SRPictureHandles.h"
#include "platform/richtext/editor/SRPictureSizeDialog.h"
#include "printing/PreviewFrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextStream>
#include <QTimer>
#include <functional>
#include <sys/stat.h>

namespace {

QString pdfText(const QString &file)
{
    return PdfTools::Text(file);
}

// Returns the name only when the file opened and every byte was written, and an empty string
// otherwise, so a caller can turn a failed write into a failed check on an empty name.
QString writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return name;
}

// Selects the first picture of the main text.
void selectFirstPicture(TSRDocEdit *e)
{
    // A picture sits in the plain text as one U+FFFC object replacement character, so selecting
    // that single character selects the picture.
    const QString text = e->document()->toPlainText();
    const int at = int(text.indexOf(QChar::ObjectReplacementCharacter));
    QTextCursor c(e->document());
    c.setPosition(at);
    c.setPosition(at + 1, QTextCursor::KeepAnchor);
    e->setMainCursor(c);
}

// Answers the next modal dialog of the given class when it shows up.
template <typename Dialog, typename Fn> void answerDialog(QObject *context, Fn fn)
{
    // A zero-delay timer fires only once an event loop runs, which here is the modal dialog's own
    // loop. QTRY_VERIFY then waits until that dialog is the active modal widget before the
    // callback gets it.
    QTimer::singleShot(0, context, [fn] {
        QTRY_VERIFY(qobject_cast<Dialog *>(QApplication::activeModalWidget()));
        fn(qobject_cast<Dialog *>(QApplication::activeModalWidget()));
    });
}

// Once the event loop of `edit-document` runs: acts on its window's frame, then ends that loop
// (the test's own frame is still open, so closing the window alone would not). Without a
// window the loop just ends.
void InDocumentWindow(QObject *context, const std::function<void(QWidget *, TFrameDocWriter *)> &act)
{
    // The timer has to be armed before RunEditDocument is called, because it fires inside the
    // event loop that call starts. If more than one visible top-level widget is named
    // DocumentWindow, the last one found is used.
    QTimer::singleShot(0, context, [act] {
        QWidget *window = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("DocumentWindow") && w->isVisible())
                window = w;
        if (window)
            act(window, window->findChild<TFrameDocWriter *>());
        QApplication::quit();
    });
}

} // namespace

class TestDocWriterFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Each test function gets a fresh environment and a newly shown frame, and waits until the
        // frame is exposed so that layout and geometry queries give real values.
        m_env = std::make_unique<TTestEnv>();
        m_frame = NewShownDocWriter();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
    }
    void cleanup()
    {
        // Frees the frame before the environment, the reverse of the order they were made in.
        m_frame.reset();
        m_env.reset();
    }

    void pictureInsertAndUnreadableFile();
    void pictureResizeIsOneUndoStepAndStored();
    void pictureHandlesResize();
    void loadStreamRoundTripAndResync();
    void openRefusesWhatIsNoDocument();
    void jpegPaperStaysItself();
    void directPrintWritesPages();
    void previewShowsThePages();
    void editDocumentCommand();
    void editDocumentNeverOverwritesAFileItCouldNotRead();
    void editDocumentAsksBeforeClosing();
    void demoLetter();

private:
    std::unique_ptr<TTestEnv> m_env;
    std::unique_ptr<TFrameDocWriter> m_frame;
};

void TestDocWriterFiles::pictureInsertAndUnreadableFile()
{
    TFrameDocWriter &f = *m_frame;
    writeParagraphs(f, {QStringLiteral("图前图后")});
    QTextCursor c(f.SRDocEdit->document());
    // Position 2 puts the caret between 图前 and 图后, which is where the picture must end up.
    c.setPosition(2);
    f.SRDocEdit->setMainCursor(c);

    const QString wmf = m_env->dir() + QStringLiteral("/logo.wmf");
    QFile file(wmf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The bytes are enough to be taken as a picture file but cannot be read. The expected result
    // is the 不能读取文件 message and unchanged text.
    file.write(QByteArray("\xd7\xcd\xc6\x9a\x00\x00", 6) + QByteArray(100, '\0'));
    file.close();
    m_env->prompts().fileNames.enqueue(wmf);
    f.btnBtnPicture->click();
    // messages.value(0) gives an empty string when nothing was reported, so a missing message
    // fails the comparison instead of reading out of range.
    QCOMPARE(m_env->pub().messages.value(0), QStringLiteral("不能读取文件，从文件 ") + wmf);
    QCOMPARE(f.SRDocEdit->document()->toPlainText(), QStringLiteral("图前图后"));
    const QString pipe = m_env->dir() + QStringLiteral("/pipe.png");
    // A named pipe is not a regular file and is refused with the 不是普通文件 message. Opening it for
    // reading would block until a writer appears.
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    m_env->prompts().fileNames.enqueue(pipe);
    f.btnBtnPicture->click();
    QCOMPARE(m_env->pub().messages.value(1), QStringLiteral("不能读取文件：不是普通文件：") + pipe);
    QCOMPARE(f.SRDocEdit->document()->toPlainText(), QStringLiteral("图前图后"));

    const QString png = m_env->dir() + QStringLiteral("/flower.png");
    QVERIFY(flowerPicture().save(png));
    m_env->prompts().fileNames.enqueue(png);
    f.btnBtnPicture->click();
    TRichDocument *doc = f.Document();
    int pictures = 0;
    for (int i = 0; i < doc->ItemCount(); ++i)
        if (doc->Item(i).kind == TItemKind::Picture)
            ++pictures;
    QCOMPARE(pictures, 1);
    // ContentText leaves the picture out, while the editor's plain text holds it as U+FFFC at
    // index 2, between the two halves.
    QCOMPARE(doc->ContentText(), QStringLiteral("图前图后"));
    QCOMPARE(f.SRDocEdit->document()->toPlainText().at(2), QChar::ObjectReplacementCharacter);

    // A picture comes in at the size its resolution gives it: 300 pixels at 150 dpi are two
    // inches (192 screen pixels, 51 mm); one that states no resolution is taken at 96 dpi.
    const struct
    {
        int dpi;
        double width;
    } scans[] = {{150, 192}, {96, 300}, {0, 300}};
    for (const auto &scan : scans) {
        QImage picture(300, 150, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        // Resolution is stored in dots per metre. For 150 dpi that is 150 / 0.0254 ≈ 5905.5, which
        // rounds to 5906. For the dpi 0 row it is 0, meaning no resolution is stated.
        picture.setDotsPerMeterX(qRound(scan.dpi / 0.0254));
        picture.setDotsPerMeterY(qRound(scan.dpi / 0.0254));
        const QString file = m_env->dir() + QStringLiteral("/scan%1.png").arg(scan.dpi);
        QVERIFY(picture.save(file));
        m_env->prompts().fileNames.enqueue(file);
        // Moving the caret to the end makes each new picture the document's last character, where
        // the cursor below reads it.
        c = f.SRDocEdit->mainCursor();
        c.movePosition(QTextCursor::End);
        f.SRDocEdit->setMainCursor(c);
        f.btnBtnPicture->click();
        QTextCursor last(f.SRDocEdit->document());
        last.movePosition(QTextCursor::End);
        // A cursor at the end reports the format of the character before it, which is the picture
        // just inserted.
        const QTextImageFormat inserted = last.charFormat().toImageFormat();
        QVERIFY(inserted.isValid());
        QCOMPARE(inserted.width(), scan.width);
        // Every scan is 300 × 150, so the height is always half the width. For example, 192 wide
        // gives 96 high at 150 dpi.
        QCOMPARE(inserted.height(), scan.width / 2);
    }
}

void TestDocWriterFiles::pictureResizeIsOneUndoStepAndStored()
{
    TFrameDocWriter &f = *m_frame;
    TSRDocEdit *e = f.SRDocEdit;
    writeParagraphs(f, {QStringLiteral("图在这里")});
    QTextCursor at(e->document());
    at.setPosition(2);
    e->setMainCursor(at);
    const QString png = m_env->dir() + QStringLiteral("/flower.png");
    QVERIFY(flowerPicture().save(png));
    m_env->prompts().fileNames.enqueue(png);
    f.btnBtnPicture->click();

    // Right after insertion the caret is behind the picture with no selection, so nothing counts
    // as selected until the picture character itself is selected.
    QVERIFY(e->selectedPicture().isNull()); // the caret is after it, nothing selected
    selectFirstPicture(e);
    QVERIFY(!e->selectedPicture().isNull());
    // 160 × 110 is flowerPicture's size. Displayed and natural size agree until the picture is
    // resized.
    QCOMPARE(e->pictureSize(), QSizeF(160, 110));
    QCOMPARE(e->pictureNaturalSize(), QSizeF(160, 110));

    e->setPictureSize(QSizeF(80, 55));
    QCOMPARE(e->pictureSize(), QSizeF(80, 55));
    // After undo or redo the selection is not relied on, so the picture is selected again before
    // its size is read.
    e->undo();
    selectFirstPicture(e);
    QCOMPARE(e->pictureSize(), QSizeF(160, 110));
    e->redo();
    selectFirstPicture(e);
    QCOMPARE(e->pictureSize(), QSizeF(80, 55));
    // Four characters plus the picture's U+FFFC make 5.
    QCOMPARE(e->document()->toPlainText().size(), 5); // the text around it untouched

    // Stored with the document.
    TRichDocument copy;
    QVERIFY(copy.LoadNative(f.SaveNative()));
    // The picture is in the first body block. Its size is taken from whichever fragment carries an
    // image format.
    QTextBlock block = copy.body()->begin();
    QTextImageFormat stored;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isImageFormat())
            stored = it.fragment().charFormat().toImageFormat();
    QCOMPARE(QSizeF(stored.width(), stored.height()), QSizeF(80, 55));

    // The size dialog: millimetres, the ratio kept while one side is typed.
    answerDialog<TSRPictureSizeDialog>(this, [](TSRPictureSizeDialog *d) {
        auto *width = d->findChild<QDoubleSpinBox *>(QStringLiteral("edtWidth"));
        auto *height = d->findChild<QDoubleSpinBox *>(QStringLiteral("edtHeight"));
        // Multiplying by 10 before rounding compares the width to one decimal of a millimetre: 80
        // pixels converted to mm.
        QCOMPARE(qRound(width->value() * 10), qRound(TSRPictureSizeDialog::pxToMm(80) * 10));
        width->setValue(40);
        // With the ratio kept, a 40 mm width gives 40 × 55 / 80 = 27.5 mm height, the value
        // checked below.
        QVERIFY(qAbs(height->value() - 40 * 55.0 / 80.0) < 0.1);
        d->accept();
    });
    // refresh brings the context menu's actions up to date with the current selection, so the size
    // action is visible for a selected picture.
    f.PMEditor->refresh();
    QVERIFY(f.PMEditor->pictureSizeAction()->isVisible());
    f.PMEditor->pictureSizeAction()->trigger();
    QVERIFY(qAbs(e->pictureSize().width() - TSRPictureSizeDialog::mmToPx(40)) < 0.5);
    QVERIFY(qAbs(e->pictureSize().height() - TSRPictureSizeDialog::mmToPx(27.5)) < 0.5);

    // Without the ratio box, and "原始大小".
    answerDialog<TSRPictureSizeDialog>(this, [](TSRPictureSizeDialog *d) {
        // With the ratio box unchecked, typing the height leaves the 40 mm width as it was.
        d->findChild<QCheckBox *>(QStringLiteral("chkKeepRatio"))->setChecked(false);
        d->findChild<QDoubleSpinBox *>(QStringLiteral("edtHeight"))->setValue(10);
        d->accept();
    });
    TSRPictureSizeDialog::askFor(e);
    QVERIFY(qAbs(e->pictureSize().width() - TSRPictureSizeDialog::mmToPx(40)) < 0.5);
    QVERIFY(qAbs(e->pictureSize().height() - TSRPictureSizeDialog::mmToPx(10)) < 0.5);
    answerDialog<TSRPictureSizeDialog>(this, [](TSRPictureSizeDialog *d) {
        // 原始大小 restores the natural 160 × 110 pixels, whatever size was set before.
        d->findChild<QPushButton *>(QStringLiteral("btnOriginalSize"))->click();
        d->accept();
    });
    TSRPictureSizeDialog::askFor(e);
    QVERIFY(qAbs(e->pictureSize().width() - 160) < 0.5);
    QVERIFY(qAbs(e->pictureSize().height() - 110) < 0.5);
}

void TestDocWriterFiles::pictureHandlesResize()
{
    TFrameDocWriter &f = *m_frame;
    TSRDocEdit *e = f.SRDocEdit;
    // At 100 % zoom the picture's scene width is exactly its pixel width times 7.5, the 720 dpi to
    // 96 dpi ratio.
    f.setZoomPercent(100);
    writeParagraphs(f, {QStringLiteral("图")});
    QTextCursor end(e->document());
    end.movePosition(QTextCursor::End);
    e->setMainCursor(end);
    // The picture goes after 图, so it is the character from position 1 to 2.
    QVERIFY(f.Document()->InsertPicture(end, flowerPicture()));
    TSRPictureHandles *handles = e->pictureHandles();
    QVERIFY(!handles->isVisible());

    // A click on the picture selects it and shows the handles around it.
    e->focusPart(TSRDocEdit::ptMain);
    const QRectF text = e->textRect(0);
    QVERIFY(!text.isEmpty());
    QTextCursor picture(e->document());
    picture.setPosition(1);
    picture.setPosition(2, QTextCursor::KeepAnchor);
    // The caret is moved off the picture so the check can show it is not selected. The picture is
    // then selected only to read its scene rectangle, and deselected again so that the mouse click
    // is what selects it.
    e->setMainCursor(QTextCursor(e->document()));
    QVERIFY(e->selectedPicture().isNull());
    e->setMainCursor(picture);
    const QRectF rect = e->pictureSceneRect();
    QVERIFY(!rect.isEmpty());
    // 160 pixels × 7.5 = 1200 scene units wide.
    QCOMPARE(qRound(rect.width()), qRound(160 * 7.5));
    e->setMainCursor(QTextCursor(e->document()));
    const QPoint centre = e->mapFromScene(rect.center());
    QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, centre);
    QVERIFY(!e->selectedPicture().isNull());
    QVERIFY(handles->isVisible());
    // Handle index 2 is the bottom-right corner.
    QCOMPARE(handles->cornerPos(2), rect.bottomRight());

    // Sizes a drag gives: the ratio kept, or free with Shift.
    const QPointF further = rect.bottomRight() + QPointF(160 * 7.5, 20 * 7.5);
    QCOMPARE(handles->dragSize(2, further, false), QSizeF(320, 220));
    QCOMPARE(handles->dragSize(2, further, true), QSizeF(320, 130));

    // Dragging the bottom-right corner to half the width halves the picture; one undo step.
    const QPoint from = e->mapFromScene(rect.bottomRight());
    // The release point is the picture's centre, so the dragged corner ends at half the width and
    // half the height: 80 × 55, within 2 pixels.
    const QPoint to = e->mapFromScene(rect.topLeft() + QPointF(rect.width() / 2, rect.height() / 2));
    QTest::mousePress(e->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(e->viewport(), to);
    QTest::mouseRelease(e->viewport(), Qt::LeftButton, {}, to);
    QVERIFY2(qAbs(e->pictureSize().width() - 80) < 2, qPrintable(QString::number(e->pictureSize().width())));
    QVERIFY(qAbs(e->pictureSize().height() - 55) < 2);
    e->undo();
    // Undo drops the selection, so the picture is selected again before its size is read.
    e->setMainCursor(picture);
    QCOMPARE(e->pictureSize(), QSizeF(160, 110));

    // Read-only: no handles.
    f.setDocReadOnly(true);
    e->setMainCursor(picture);
    QVERIFY(!handles->isVisible());
}

void TestDocWriterFiles::loadStreamRoundTripAndResync()
{
    TFrameDocWriter &f = *m_frame;
    writeParagraphs(f, {QStringLiteral("粗体开头"), QStringLiteral("第二段")});
    // Bold and right alignment below act on the first paragraph, where the caret is put.
    caretTo(f, 0, true);
    f.BtnBold->click();
    f.BtnRight->click();
    f.setPageFormat(pfA5);
    QTextCursor header(f.SRDocEdit->headerDocument());
    header.insertText(QStringLiteral("页眉文字"));
    const QByteArray bytes = f.SaveNative();
    QVERIFY(!bytes.isEmpty());

    // The second frame starts from its default properties, so a checked bold button after loading
    // can only come from the loaded text.
    TFrameDocWriter other;
    other.InitDocProperty();
    QVERIFY(!other.BtnBold->isChecked());
    QVERIFY(other.LoadStream(bytes));
    QCOMPARE(other.ContentText(), QStringLiteral("粗体开头第二段"));
    QCOMPARE(other.SRDocEdit->headerDocument()->toPlainText(), QStringLiteral("页眉文字"));
    // A5 is 14.8 cm wide. The page format travels with the stored bytes.
    QCOMPARE(other.SRDocEdit->pageWidthCm(), 14.8);
    // The tool bar shows the text at the caret, which is at the start.
    QVERIFY(other.BtnBold->isChecked());
    QVERIFY(other.BtnRight->isChecked() && !other.BtnLeft->isChecked());
    QVERIFY(!other.SRDocEdit->modified());

    // Not a document of ours: false, and an empty editor.
    QVERIFY(!other.LoadStream(QByteArray("not a letter")));
    QCOMPARE(other.ContentText(), QString());

    other.Clear();
    QCOMPARE(other.ContentText(), QString());
    // Clear brings back the default line spacing of 1.5, shown by the checked menu item.
    QVERIFY(other.MNLineOneHalf->isChecked());
}

void TestDocWriterFiles::openRefusesWhatIsNoDocument()
{
    TFrameDocWriter &f = *m_frame;
    TSRDocEdit *e = f.SRDocEdit;
    writeParagraphs(f, {QStringLiteral("原来的信")});
    const QString paper = m_env->dir() + QStringLiteral("/paper.png");
    QVERIFY(paperPicture().save(paper));
    m_env->prompts().fileNames.enqueue(paper);
    // Paper is set first so every refused open below can be checked to leave it in place.
    f.MNSetBackground->trigger();

    // Garbage, an empty file and a picture are refused; the letter and its paper stay.
    const QString dir = m_env->dir();
    const QStringList refused{
        writeFile(dir + QStringLiteral("/garbage.rvf"), QByteArray::fromHex("000102ff62696e617279fffe")),
        writeFile(dir + QStringLiteral("/empty.rvf"), QByteArray()),
        writeFile(dir + QStringLiteral("/latin1.txt"), QByteArray("caf\xe9 cr\xe8me")), paper};
    for (const QString &file : refused) {
        QVERIFY(!file.isEmpty());
        // The messages are cleared on each pass, so each refused file must give exactly one
        // message.
        m_env->pub().messages.clear();
        m_env->prompts().fileNames.enqueue(file);
        f.btnOPen->click();
        QCOMPARE(m_env->pub().messages, QStringList{QStringLiteral("无法识别的文档文件！")});
        QCOMPARE(e->document()->toPlainText(), QStringLiteral("原来的信"));
        QVERIFY(!f.Document()->Background().isNull());
    }

    // Plain text and HTML become the letter's text as one undo step; the paper stays.
    m_env->pub().messages.clear();
    m_env->prompts().fileNames.enqueue(
        writeFile(dir + QStringLiteral("/letter.txt"), QStringLiteral("亲爱的买家：\r\n谢谢！").toUtf8()));
    f.btnOPen->click();
    QVERIFY(m_env->pub().messages.isEmpty());
    // The CRLF in the file becomes a single paragraph break in the editor.
    QCOMPARE(e->document()->toPlainText(), QStringLiteral("亲爱的买家：\n谢谢！"));
    QVERIFY(!f.Document()->Background().isNull());
    e->undo();
    QCOMPARE(e->document()->toPlainText(), QStringLiteral("原来的信"));
    m_env->prompts().fileNames.enqueue(
        writeFile(dir + QStringLiteral("/letter.html"),
                  QByteArray("<html><body><p><b>\xe4\xbd\xa0\xe5\xa5\xbd</b></p></body></html>")));
    f.btnOPen->click();
    QCOMPARE(e->document()->toPlainText(), QStringLiteral("你好"));
    // The HTML's bold survives: the first fragment of the first block has at least bold weight.
    QVERIFY(e->document()->begin().begin().fragment().charFormat().fontWeight() >= QFont::Bold);

    // A letter document replaces everything, paper and page included.
    TRichDocument stored;
    QTextCursor(stored.body()).insertText(QStringLiteral("存好的信"));
    TPageSetup a5 = stored.PageSetup();
    a5.setFormat(pfA5);
    stored.SetPageSetup(a5);
    m_env->prompts().fileNames.enqueue(writeFile(dir + QStringLiteral("/stored.rvf"), stored.SaveNative()));
    f.btnOPen->click();
    QCOMPARE(e->document()->toPlainText(), QStringLiteral("存好的信"));
    QCOMPARE(e->pageWidthCm(), 14.8);
    QVERIFY(f.Document()->Background().isNull());
}

void TestDocWriterFiles::jpegPaperStaysItself()
{
    // A JPEG letter paper is kept as its file, at the file's resolution, through clear and undo.
    TFrameDocWriter &f = *m_frame;
    QImage scan = paperPicture();
    // 2953 dots per metre × 0.0254 ≈ 75.0 dpi, which the background must report back after
    // loading.
    scan.setDotsPerMeterX(2953); // 75 dpi
    scan.setDotsPerMeterY(2953);
    const QString paper = m_env->dir() + QStringLiteral("/paper.jpg");
    QVERIFY(scan.save(paper, "JPEG"));
    QFile file(paper);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    m_env->prompts().fileNames.enqueue(paper);
    f.MNSetBackground->trigger();
    // The stored background bytes equal the file's bytes, so the JPEG is kept as it was read and
    // not encoded again.
    QCOMPARE(f.Document()->BackgroundBytes(), bytes);
    QCOMPARE(qRound(f.Document()->Background().dotsPerMeterX() * 0.0254), 75);
    f.MNClearBackground->trigger();
    QVERIFY(f.Document()->Background().isNull());
    f.SRDocEdit->undo();
    // Undoing the clear brings back the same bytes, and saving and loading natively keeps them as
    // well.
    QCOMPARE(f.Document()->BackgroundBytes(), bytes);
    TRichDocument stored;
    QVERIFY(stored.LoadNative(f.Document()->SaveNative()));
    QCOMPARE(stored.BackgroundBytes(), bytes);
}

void TestDocWriterFiles::directPrintWritesPages()
{
    TFrameDocWriter &f = *m_frame;
    const QString pdf = m_env->dir() + QStringLiteral("/out.pdf");

    // An empty document still has its one page; a cancelled dialog prints nothing.
    f.MNPrint->trigger();
    QCOMPARE(m_env->prompts().printerDialogs, 1);
    QVERIFY(!QFile::exists(pdf));

    QStringList paras;
    for (int i = 0; i < 70; ++i)
        paras << QStringLiteral("感谢您的惠顾%1").arg(i);
    writeParagraphs(f, paras);
    // From here the printer prompt is answered with a PDF file name, so the second print writes
    // out.pdf.
    m_env->prompts().printToPdf = pdf;
    f.MNPrint->trigger();
    QVERIFY(QFile::exists(pdf));
    const QString text = pdfText(pdf);
    // Both the first and the last of the 70 paragraphs have to be in the extracted PDF text.
    QVERIFY2(text.contains(QStringLiteral("感谢您的惠顾0")), qPrintable(text.left(200)));
    QVERIFY(text.contains(QStringLiteral("感谢您的惠顾69")));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    info.waitForFinished(30000);
    QVERIFY(QString::fromUtf8(info.readAllStandardOutput()).contains(QStringLiteral("预览")));
    // Printing leaves the editor's own pages (with their gaps) as they were.
    QVERIFY(f.SRDocEdit->document()->pageSize().height() > 29.7 / 2.54 * 720);
    QCOMPARE(f.SRVPrint1()->PageCount(), f.SRDocEdit->pageCount());

    // The engine laying the editor's own document out edge to edge (as its page print object
    // does) is undone once that work is over, so the editor's sheets stay right.
    const double withGap = f.SRDocEdit->document()->pageSize().height();
    QCOMPARE(f.Document()->PageCount(), f.SRDocEdit->pageCount());
    // QTRY_COMPARE keeps processing events until the page height is back to the value that
    // includes the gap.
    QTRY_COMPARE(f.SRDocEdit->document()->pageSize().height(), withGap);
}

void TestDocWriterFiles::previewShowsThePages()
{
    TFrameDocWriter &f = *m_frame;
    f.setPrintTitle(QStringLiteral("模板预览"));
    QStringList paras;
    for (int i = 0; i < 90; ++i)
        paras << QStringLiteral("预览第%1行").arg(i);
    writeParagraphs(f, paras);
    const int pages = f.SRDocEdit->pageCount();
    QVERIFY(pages >= 2);
    QString label;
    QString title;
    // The timer fires inside the preview's modal loop. If no preview is active, it returns without
    // touching label or title, and the comparisons below fail.
    QTimer::singleShot(0, this, [&] {
        auto *preview = qobject_cast<TfrmPreview *>(QApplication::activeModalWidget());
        if (!preview)
            return;
        label = preview->Label1->text();
        title = preview->FPrintTitle;
        preview->close();
    });
    f.MNPreview->trigger();
    // The label shows page 1 of the editor's page count.
    QCOMPARE(label, QStringLiteral("第1页/共%1页").arg(pages));
    QCOMPARE(title, QStringLiteral("模板预览"));
}

void TestDocWriterFiles::editDocumentCommand()
{
    const QString png = m_env->dir() + QStringLiteral("/window.png");
    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    // A file that does not exist yet is a new letter.
    QCOMPARE(RunEditDocument({m_env->dir() + QStringLiteral("/new.rvf"), QStringLiteral("--zoom"),
                              QStringLiteral("75"), QStringLiteral("--screenshot"), png},
                             out, err),
             0);
    // Exit code 0 and a screenshot wider than 600 pixels show that the window opened for a file
    // that did not exist yet.
    QVERIFY(QImage(png).width() > 600);
    QVERIFY(errText.isEmpty());

    // A file that is not a letter opens empty, with a complaint.
    const QString junk = m_env->dir() + QStringLiteral("/junk.rvf");
    QFile file(junk);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("junk");
    file.close();
    // A file that is not a letter still opens, with exit code 0, and the complaint on the error
    // stream names the file.
    QCOMPARE(RunEditDocument({junk, QStringLiteral("--screenshot"), png}, out, err), 0);
    QVERIFY(errText.contains(junk));
    // With no arguments the command returns 2 without opening a window.
    QCOMPARE(RunEditDocument({}, out, err), 2);

    // In the window: type, save with the save button, close; the file holds the letter.
    const QString saved = m_env->dir() + QStringLiteral("/saved.rvf");
    QString titleWhileChanged;
    // Starts as true so the check fails if the callback never runs.
    bool changedAfterSave = true;
    InDocumentWindow(this, [&](QWidget *window, TFrameDocWriter *frame) {
        QTest::keyClicks(frame->SRDocEdit, QStringLiteral("hello"));
        titleWhileChanged = window->windowTitle();
        frame->btnSave->click();
        changedAfterSave = frame->FChanged;
        window->close();
    });
    QCOMPARE(RunEditDocument({saved}, out, err), 0);
    // While there are unsaved changes the window title starts with "* ".
    QVERIFY2(titleWhileChanged.startsWith(QLatin1String("* ")), qPrintable(titleWhileChanged));
    QVERIFY(!changedAfterSave);
    QFile file2(saved);
    QVERIFY(file2.open(QIODevice::ReadOnly));
    TRichDocument doc;
    QVERIFY(doc.LoadNative(file2.readAll()));
    QCOMPARE(doc.ContentText(), QStringLiteral("hello"));
}

void TestDocWriterFiles::editDocumentNeverOverwritesAFileItCouldNotRead()
{
    const QString notes = m_env->dir() + QStringLiteral("/notes.txt");
    QFile file(notes);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("my own notes\n");
    file.close();
    const QString other = m_env->dir() + QStringLiteral("/letter.rvf");
    // The first save is answered with the same name (refused), the second with a new one.
    m_env->prompts().fileNames.enqueue(notes);
    m_env->prompts().fileNames.enqueue(other);
    InDocumentWindow(this, [](QWidget *window, TFrameDocWriter *frame) {
        QTest::keyClicks(frame->SRDocEdit, QStringLiteral("hello"));
        frame->btnSave->click();
        frame->btnSave->click();
        window->close();
    });
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    QCOMPARE(RunEditDocument({notes}, out, err), 0);
    QVERIFY(errText.contains(notes));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The notes file still holds exactly its original bytes after both saves.
    QCOMPARE(file.readAll(), QByteArray("my own notes\n"));
    file.close();
    QFile saved(other);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    TRichDocument doc;
    QVERIFY(doc.LoadNative(saved.readAll()));
    QCOMPARE(doc.ContentText(), QStringLiteral("hello"));
}

void TestDocWriterFiles::editDocumentAsksBeforeClosing()
{
    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    const QString file = m_env->dir() + QStringLiteral("/asked.rvf");
    // Types, then closes; answers is what the question gets.
    auto typeAndClose = [&](const QString &typed) {
        bool closed = false;
        InDocumentWindow(this, [&closed, typed](QWidget *window, TFrameDocWriter *frame) {
            QTest::keyClicks(frame->SRDocEdit, typed);
            // closed holds close()'s result, which is true only when the window actually closed.
            closed = window->close();
        });
        const int rc = RunEditDocument({file}, out, err);
        // Success needs both a clean exit and a window that accepted the close.
        return rc == 0 && closed;
    };

    // "否": closes without writing.
    m_env->pub().choices.enqueue(1);
    QVERIFY(typeAndClose(QStringLiteral("draft")));
    QCOMPARE(m_env->pub().questions, QStringList{QStringLiteral("内容已修改，是否保存？")});
    QVERIFY(!QFile::exists(file));

    // "是": saves, then closes.
    m_env->pub().choices.enqueue(0);
    QVERIFY(typeAndClose(QStringLiteral("kept")));
    TRichDocument doc;
    QVERIFY(doc.LoadFromFile(file));
    QCOMPARE(doc.ContentText(), QStringLiteral("kept"));
    // Both closes asked the question once each.
    QCOMPARE(m_env->pub().questions.size(), 2);
}

void TestDocWriterFiles::demoLetter()
{
    // The letter of the README picture: A5 letter paper, a handwriting font, a numbered list and
    // a picture. With SCRIVORA_SHOTS set, the letter and screenshots at 75 % and page width are
    // written there.
    TFrameDocWriter &f = *m_frame;
    f.resize(1100, 820);
    f.FillFontBox({QStringLiteral("AR PL UKai CN"), QStringLiteral("Noto Serif CJK SC")}, 0);
    f.setPageFormat(pfA5);
    // The margins are in centimetres, in the order left, top, right, bottom.
    f.SetPageMargin(1.8, 3.2, 1.6, 1.8);
    f.Document()->SetBackground(paperPicture());

    QTextCursor c = f.SRDocEdit->mainCursor();
    QTextCharFormat hand;
    hand.setFontFamilies(QStringList{QStringLiteral("AR PL UKai CN")});
    hand.setFontPointSize(16);
    hand.setForeground(QColor(0x1d, 0x2b, 0x53));
    c.setCharFormat(hand);
    c.insertText(QStringLiteral("亲爱的#姓名#："));
    c.insertBlock();
    c.insertText(QStringLiteral("　　感谢您在小店购买手工信纸，包裹已经寄出。随信附上我们的一点心意，"
                                "愿这封手写的信带给您一天的好心情。"));
    // insertBlock adds one character, so the first list item starts one position after the caret's
    // current place.
    const int listStart = c.position() + 1;
    for (const QString &item :
         {QStringLiteral("收到后请检查包装是否完好；"), QStringLiteral("信纸请避光保存，以免褪色；"),
          QStringLiteral("如有任何问题，随时联系我们。")}) {
        c.insertBlock();
        c.insertText(item);
    }
    f.SRDocEdit->setMainCursor(c);
    QTextCursor list(f.SRDocEdit->document());
    list.setPosition(listStart);
    list.setPosition(c.position(), QTextCursor::KeepAnchor);
    f.SRDocEdit->setMainCursor(list);
    // The selected list items are set to 16 points through the combo box, and then numbered.
    f.CBoxFontSize->setCurrentText(QStringLiteral("16"));
    f.BtnNumber->click();

    c.movePosition(QTextCursor::End);
    c.insertBlock();
    f.Document()->RemoveLists(c); // Enter in a list continues it; the letter goes on without
    f.SRDocEdit->setMainCursor(c);
    f.BtnCenterClick();
    c = f.SRDocEdit->mainCursor();
    f.Document()->InsertPicture(c, flowerPicture());
    c.insertBlock();
    f.SRDocEdit->setMainCursor(c);
    f.BtnRightClick();
    c = f.SRDocEdit->mainCursor();
    c.insertText(QStringLiteral("小店店主　敬上"), hand);
    c.insertBlock();
    c.insertText(QStringLiteral("#今天#"), hand);
    QTextCursor header(f.SRDocEdit->headerDocument());
    QTextCharFormat small;
    small.setFontPointSize(9);
    small.setForeground(QColor(0x9a, 0x6a, 0x5a));
    header.insertText(QStringLiteral("手作信纸小店 · 感谢信"), small);
    caretTo(f, 0);

    // Block 2 is the first list item and block 4 the third, so the list labels block 4 as "3.".
    QCOMPARE(f.SRDocEdit->document()->findBlockByNumber(2).textList()->itemText(
                 f.SRDocEdit->document()->findBlockByNumber(4)),
             QStringLiteral("3."));
    f.setZoomPercent(75);
    // Events are processed so the new zoom is painted before the frame is grabbed.
    QApplication::processEvents();
    const QImage shot = f.grab().toImage();
    // The sheet shows the paper's cream colour, not plain white.
    const QRectF sheet = f.SRDocEdit->caretSheetRectInViewport();
    // A point 140 pixels below the sheet's centre lies on the paper and not on the text margin.
    const QPoint inPaper = f.SRDocEdit->viewport()->mapTo(&f, sheet.center().toPoint() + QPoint(0, 140));
    QVERIFY(shot.pixelColor(inPaper) != QColor(Qt::white));

    const QString shots = qEnvironmentVariable("SCRIVORA_SHOTS");
    if (!shots.isEmpty()) {
        // The letter and the screenshots are written only when SCRIVORA_SHOTS names a directory.
        QFile out(shots + QStringLiteral("/letter.rvf"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(f.SaveNative());
        out.close();
        shot.save(shots + QStringLiteral("/editor-75.png"));
        f.setZoomMode(zmPageWidth);
        QApplication::processEvents();
        f.grab().save(shots + QStringLiteral("/editor-width.png"));
        // A second sheet, the caret on it, at 50 %; then the draft view.
        QTextCursor more(f.SRDocEdit->document());
        more.movePosition(QTextCursor::End);
        // Twelve more handwritten lines push the text onto a second sheet, and the caret is put
        // there.
        for (int i = 0; i < 12; ++i) {
            more.insertBlock();
            more.insertText(QStringLiteral("第二页的第%1行字。").arg(i + 1), hand);
        }
        f.SRDocEdit->setMainCursor(more);
        f.setZoomPercent(50);
        QApplication::processEvents();
        f.grab().save(shots + QStringLiteral("/editor-pages.png"));
        f.SRDocEdit->draftButton()->click();
        QApplication::processEvents();
        f.grab().save(shots + QStringLiteral("/editor-draft.png"));
    }
}

QTEST_MAIN(TestDocWriterFiles)
#include "tst_docwriter_files.moc"
