/*
 * Declares the task clean-up dialog, whose public widgets the caller reads after exec returns.
 * m_shown records whether the first show has already applied the selected preset.
 */
#pragma once

#include <QDialog>

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;

// The task clean-up dialog: a period chosen with the shared presets.
class TfrmTaskClear : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmTaskClear(QWidget *parent = nullptr);

    QLabel *img1 = nullptr;
    QComboBox *CBoxDate = nullptr;
    QDateTimeEdit *dtpStart = nullptr;
    QDateTimeEdit *dtpEnd = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

public Q_SLOTS:
    void CBoxDateChange();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_shown = false;
};
