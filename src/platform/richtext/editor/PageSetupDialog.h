#pragma once

#include "platform/richtext/PageSetup.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QRadioButton;

// "页面设置": paper (the formats, the stationery sizes or 自定义 width × height), orientation,
// the four margins in millimetres, header and footer. It only edits a copy of the set-up;
// the editor applies the result through its own setters.
class TPageSetupDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TPageSetupDialog(const TPageSetup &page, QWidget *parent = nullptr);

    // The set-up as the dialog shows it now.
    TPageSetup pageSetup() const;
    // Why the current choices cannot be applied; empty when they can.
    QString problem() const;

    void accept() override;

    QComboBox *cbxPaper = nullptr; // PaperChoices() in order, then "自定义"
    QDoubleSpinBox *edtWidth = nullptr;
    QDoubleSpinBox *edtHeight = nullptr;
    QRadioButton *rbPortrait = nullptr;
    QRadioButton *rbLandscape = nullptr;
    QDoubleSpinBox *edtLeft = nullptr;
    QDoubleSpinBox *edtTop = nullptr;
    QDoubleSpinBox *edtRight = nullptr;
    QDoubleSpinBox *edtBottom = nullptr;
    QCheckBox *chkHeader = nullptr;
    QCheckBox *chkFooter = nullptr;
    QLabel *lblProblem = nullptr;

private:
    void paperChosen();
    void orientationChosen();
    bool custom() const;

    TPageSetup m_page;
};
