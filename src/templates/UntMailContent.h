#pragma once

#include <QDialog>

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

    // Loads template FXH into the editor; throws when the stored letter cannot be read.
    void ReadContent();
    // The enabled fonts of the library, the default one selected.
    void FillFontBox();
    // The caption: the placeholder hint and today's date.
    static QString CaptionHint();

public Q_SLOTS:
    // False when the seller chose to go back and mend an unknown placeholder: nothing saved.
    bool FrameDocWriter1BtnSaveClick();
    void FrameDocWriter1SRDocEditChange();

protected:
    // Escape belongs to the editor, not to the window: a slip of the key must not close the letter.
    void keyPressEvent(QKeyEvent *event) override;

public:
    // Closing asks about unsaved changes ("是" saves first); the window closes either way,
    // unless the seller goes back to mend an unknown placeholder.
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
