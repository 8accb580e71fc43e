#pragma once

#include "data/UntPUBFunc.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

// The small dialog that names a new template.
class TfrmMailEdt : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmMailEdt(QWidget *parent = nullptr);

    QLineEdit *edtName = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCancel = nullptr;

    TOption FOption = TOption::OptionAdd;
    int FXH = 0;

    // Stores the template with the typed name: a new one under the next free number, which goes
    // into FXH (the number it had is only a forecast); a renamed one under FXH. Throws
    // EDatabaseError on failure.
    void SaveMailTitle();

public Q_SLOTS:
    void btnSaveClick();

protected:
    void showEvent(QShowEvent *event) override;
};

// Opens the dialog; on OK stores the template and hands back the typed name and its number.
void EditMailTitle(TOption option, int &XH, QString &title, QWidget *parent = nullptr);
