#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDataGrid;

// The add-font dialog: copies a font file into the program folder, loads it, records it and
// appends it to the library's grid.
class TfrmFontsAdd : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmFontsAdd(QWidget *parent = nullptr);

    TDataGrid *FGrid = nullptr;
    int FXH = 0;
    QString FFontName;

    QLineEdit *edtName = nullptr;
    QLabel *lbl2 = nullptr;
    QComboBox *cbxProperty = nullptr;
    QLineEdit *edtDir = nullptr;
    QToolButton *edtDirButton = nullptr;
    QLineEdit *edtComment = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    // Whether the name is free among the rows the library lists (case matters); sets lbl2.
    bool CheckFontName();

public Q_SLOTS:
    void edtNameChange();
    void edtDirChange();
    void edtDirButtonClick();
    void btnOKClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    // Enter moves the focus to the next control, wherever it is pressed.
    bool FormKeyDown(QKeyEvent *event);
    void updateOK();
    void appendGridRow();
};

// Opens the dialog for the library's grid; the new font's number is MAX(XH)+1 over the table,
// forecast when the dialog opens and taken when the font is recorded.
void ShowFontsAdd(TDataGrid *AGrid, QWidget *parent = nullptr);
