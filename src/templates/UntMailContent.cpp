/*
 * Edits one stored letter template, chosen by FXH, in a TFrameDocWriter with a status bar below
 * it. EditMailContent builds the dialog and then calls ReadContent to load the stored native
 * bytes, then FillFontBox to offer the font families, then clears FChanged before showing the
 * window. FXH must be set before ReadContent. Saving runs from the frame's save button or Ctrl+S:
 * it checks placeholders and size, then stores the native bytes with the plain text. reject asks
 * about unsaved edits. PreviewMailTemplate uses the dialog, never shown, only as a loader to merge
 * and preview.
 */
#include "templates/UntMailContent.h"

#include "data/DatabaseError.h"
#include "data/ImportBounds.h"
#include "data/SheetColumns.h"
#include "data/TemplateStore.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "data/UntPUBFunc.h"
#include "fonts/FontLibrary.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/editor/SRInsertTextButton.h"
#include "platform/ui/Clock.h"
#include "printing/LetterMerge.h"
#include "templates/UntDocWriter.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

TFrmHISBaseRefDrugContent::TFrmHISBaseRefDrugContent(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmHISBaseRefDrugContent"));
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    QFont windowFont(QStringLiteral("宋体"));
    windowFont.setPixelSize(12);
    setFont(windowFont);
    resize(871, 461);

    FrameDocWriter1 = new TFrameDocWriter(this);
    FrameDocWriter1->setObjectName(QStringLiteral("FrameDocWriter1"));
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FrameDocWriter1);
    layout->addWidget(StatusBar);
    // Ctrl+S and the frame's save button run the same save. Its bool result is ignored on these
    // paths.
    auto *saveKey = new QShortcut(QKeySequence::Save, this);
    connect(saveKey, &QShortcut::activated, this, &TFrmHISBaseRefDrugContent::FrameDocWriter1BtnSaveClick);

    connect(FrameDocWriter1->btnSave, &QToolButton::clicked, this,
            &TFrmHISBaseRefDrugContent::FrameDocWriter1BtnSaveClick);
    // Marks the edit here too, so reject sees unsaved changes.
    connect(FrameDocWriter1, &TFrameDocWriter::Changed, this,
            &TFrmHISBaseRefDrugContent::FrameDocWriter1SRDocEditChange);
    // The header asks for InitDocProperty right after the frame is created, before anything is
    // loaded into it.
    FormCreate();
    // Any column of the order sheets the shops exported lately can fill a letter.
    if (frmDbConnect) {
        // Each header becomes a placeholder written as #header#, the same form as #姓名#. With no
        // connection the menu keeps only its own items.
        for (const QString &header : SheetColumns::recentHeaders(frmDbConnect->con))
            FrameDocWriter1->btnPlaceholder->addText(header, u'#' + header + u'#',
                                                     QStringLiteral("表格中的列"));
    }
}

void TFrmHISBaseRefDrugContent::FormCreate()
{
    FrameDocWriter1->InitDocProperty();
    setWindowState(windowState() | Qt::WindowMaximized);
}

QString TFrmHISBaseRefDrugContent::CaptionHint()
{
    // The date is taken once, when the caption is built, so a window left open past midnight shows
    // the day it opened.
    return QStringLiteral(
               "温馨提示：#姓名# 会自动替换为收信人 姓名；  #姓#会替换为收信人 姓；#今天# 会自动替换为：") +
           Clock::today().toString(QStringLiteral("yyyy-MM-dd"));
}

void TFrmHISBaseRefDrugContent::ReadContent()
{
    // Restores the cursor on every way out, including the early return and the throw below.
    struct BusyCursor
    {
        BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
        ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    } busy;
    // Clearing first means a template with no stored bytes opens as an empty letter and is not
    // treated as an error.
    FrameDocWriter1->Clear();
    const QByteArray native = TemplateStore::LoadNative(frmDbConnect->con, FXH);
    if (native.isEmpty())
        return;
    // The message depends on whether the document refused the bytes as too large or could not read
    // them at all.
    if (!FrameDocWriter1->LoadStream(native))
        throw EDatabaseError(FrameDocWriter1->Document()->LoadRefusedAsTooLarge()
                                 ? ImportBounds::TooLargeMessage()
                                 : QStringLiteral("信件模板的内容已损坏，无法读取"));
    FrameDocWriter1->Document()->SetBackgroundPlacement(bpCentered);
}

void TFrmHISBaseRefDrugContent::FillFontBox()
{
    TADOData data;
    data.setSQLText(QStringLiteral("SELECT * FROM Tab_Fonts where status = 1 order by XH"));
    QStringList names;
    int selected = -1;
    if (data.GetData(frmDbConnect->con) > 0) {
        for (data.First(); !data.Eof(); data.Next()) {
            // A font file can hold several families; each is a choice of its own.
            const QStringList families = FontLibrary::Families(data.ValuesStr(QStringLiteral("fontname")));
            if (families.isEmpty())
                continue;
            // Records the index that the default row's first family will have. For example, with 3
            // names already listed it is 3. A default row with no families is skipped above, and a
            // later default row overrides an earlier one.
            if (data.ValuesInt(QStringLiteral("c_default")) == 1)
                selected = int(names.size());
            names << families;
        }
    }
    FrameDocWriter1->FillFontBox(names, selected);
}

bool TFrmHISBaseRefDrugContent::FrameDocWriter1BtnSaveClick()
{
    // Placeholders are checked against the known keys plus the recent sheet headers. Without a
    // connection only the known keys count.
    const QStringList unknown = LetterMerge::UnknownPlaceholders(
        *FrameDocWriter1->Document(),
        frmDbConnect ? LetterMerge::HeaderKeys(SheetColumns::recentHeaders(frmDbConnect->con))
                     : QSet<QString>());
    if (!unknown.isEmpty() &&
        !PubFunc->QMsg(LetterMerge::UnknownPlaceholderMessage(unknown) + QStringLiteral("|是否仍然保存？")))
        return false;
    const QByteArray native = FrameDocWriter1->SaveNative();
    const QString text = FrameDocWriter1->ContentText();
    // Nothing is stored and FChanged stays set, so closing still offers to save.
    if (native.isEmpty() || !FrameDocWriter1->Document()->WithinBounds(native.size())) {
        PubFunc->ShowMsg(ImportBounds::TooLargeToSaveMessage());
        return false;
    }
    QString error;
    try {
        // Save reports failure either by returning false with the error text or by throwing. Both
        // paths end in the same message below.
        if (TemplateStore::Save(frmDbConnect->con, FXH, native, text, &error)) {
            // No box to click away after every save: the status bar says it.
            StatusBar->showMessage(
                QStringLiteral("已保存 %1").arg(Clock::now().toString(QStringLiteral("hh:mm:ss"))));
            FrameDocWriter1->FChanged = false;
            return true;
        }
    } catch (const EDatabaseError &e) {
        error = e.message();
    }
    PubFunc->ShowMsg(QStringLiteral("保存失败！|原因如下：") + error);
    return false;
}

void TFrmHISBaseRefDrugContent::FrameDocWriter1SRDocEditChange()
{
    FrameDocWriter1->FChanged = true;
}

void TFrmHISBaseRefDrugContent::keyPressEvent(QKeyEvent *event)
{
    // Escape is swallowed so it cannot close the window without the unsaved-changes question. The
    // close box still reaches reject.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFrmHISBaseRefDrugContent::reject()
{
    // The close box ends here.
    if (FrameDocWriter1->FChanged) {
        switch (AskSaveChanges()) {
        case TSaveAnswer::Cancel:
            return;
        case TSaveAnswer::Save:
            // A save that failed, or that the seller stopped to mend a placeholder, keeps the
            // window and the edits.
            if (!FrameDocWriter1BtnSaveClick())
                return;
            break;
        case TSaveAnswer::Discard:
            break;
        }
        // Cleared once the question is settled, so a second reject does not ask again.
        FrameDocWriter1->FChanged = false;
    }
    QDialog::reject();
}

QString EditMailContent(int XH, QWidget *parent)
{
    TFrmHISBaseRefDrugContent window(parent);
    window.setWindowTitle(TFrmHISBaseRefDrugContent::CaptionHint());
    window.FXH = XH;
    window.ReadContent();
    window.FillFontBox();
    // Clear and LoadStream count as changes, so the flag is reset after loading.
    window.FrameDocWriter1->FChanged = false;
    if (const QString missing = window.FrameDocWriter1->MissingFontsMessage(); !missing.isEmpty())
        PubFunc->ShowMsg(missing);
    window.exec();
    // Returns the text as it stands when the window closes, including edits that were discarded
    // rather than saved.
    return window.FrameDocWriter1->ContentText();
}

void PreviewMailTemplate(int XH, QWidget *parent)
{
    // This dialog is never shown. The sample name is merged into the in-memory copy only, and
    // nothing is saved.
    TFrmHISBaseRefDrugContent loader(parent);
    loader.FXH = XH;
    loader.ReadContent();
    // Every placeholder filled in, as a printed letter would be, so the preview hides nothing.
    MergeLetter(*loader.FrameDocWriter1->Document(), QStringLiteral("李小明"), true);
    loader.FrameDocWriter1->MNPreviewClick();
}
