#pragma once

#include "data/UntPUBFunc.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The dialog in which one customer group is typed in.
class TfrmDirEdt : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDirEdt(QWidget *parent = nullptr);

    // Writes the dialog's group into Tab_Dir: a new group under the next free number, which goes
    // into FXH (the number it had is only a forecast); an edited one under FXH. A failure throws
    // EDatabaseError.
    void SaveDir();

    TOption FOption = TOption::OptionAdd;
    int FXH = 0;

    QLabel *lblName = nullptr;
    QLineEdit *edtName = nullptr;
    QLabel *lblRemark = nullptr;
    QLineEdit *edtRemark = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCancel = nullptr;

public Q_SLOTS:
    void edtNameChange();
    void btnSaveClick();

protected:
    void showEvent(QShowEvent *event) override;
};
