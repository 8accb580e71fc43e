#pragma once

#include <QDialog>

class QStatusBar;
class TFrameDocWriter;

// The template's letter editor. Created and never shown, it is also the loader that turns a
// template number into a loaded document (template preview).
class TFrmHISBaseRefDrugContent : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmHISBaseRefDrugContent(QWidget *parent = nullptr);

    int FXH = 0;
    TFrameDocWriter *FrameDocWriter1 = nullptr;
    QStatusBar *StatusBar = nullptr; // says when the letter was saved

    // Loads template FXH into the editor; throws when the stored letter cannot be read.
    void ReadContent();
    // The enabled fonts of the library, the default one selected.
    void FillFontBox();
    // The caption: the placeholder hint and today's date.
    static QString CaptionHint();

public Q_SLOTS:
    // True when the letter was saved (Ctrl+S too); false when the save failed or the seller
    // chose to go back and mend an unknown placeholder.
    bool FrameDocWriter1BtnSaveClick();
    void FrameDocWriter1SRDocEditChange();

protected:
    // Escape belongs to the editor, not to the window: a slip of the key must not close the letter.
    void keyPressEvent(QKeyEvent *event) override;

public:
    // Closing asks about unsaved changes: "是" saves first, "否" closes without saving, "取消"
    // (also Enter, Escape and the question's close box) goes back to the letter. A save that
    // did not happen keeps the window open.
    void reject() override;

private:
    void FormCreate();
};

// Opens the editor for template XH and returns the letter's plain text as it stands when the
// window closes, saved or not.
QString EditMailContent(int XH, QWidget *parent = nullptr);

// The template preview: template XH filled in for the sample buyer "李小明" exactly as a printed
// letter would be, in the preview window.
void PreviewMailTemplate(int XH, QWidget *parent = nullptr);
