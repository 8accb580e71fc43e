#pragma once

#include "platform/richtext/PageSetup.h"

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;

// "信纸横线": whether the letter paper is ruled, the distance of its lines and where the first
// one lies below the sheet's top edge, as measured on the paper.
class TPaperRulesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TPaperRulesDialog(const TPaperRules &rules, QWidget *parent = nullptr);

    TPaperRules rules() const;

    QCheckBox *chkRuled = nullptr;
    QDoubleSpinBox *edtPitch = nullptr;
    QDoubleSpinBox *edtFirst = nullptr;
};
