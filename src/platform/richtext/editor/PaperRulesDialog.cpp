/*
 * A dialog for the ruled lines of the letter paper: whether the paper is ruled, the spacing of its
 * lines and the distance of the first line from the top of the sheet, in millimetres. The two spin
 * boxes are enabled only while the check box is ticked, and rules() reads the choices back.
 */
#include "platform/richtext/editor/PaperRulesDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TPaperRulesDialog::TPaperRulesDialog(const TPaperRules &rules, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PaperRulesDialog"));
    setWindowTitle(QStringLiteral("信纸横线"));
    chkRuled = new QCheckBox(QStringLiteral("信纸上印有横线"));
    chkRuled->setObjectName(QStringLiteral("chkRuled"));
    chkRuled->setChecked(rules.ruled());
    auto spin = [this](const QString &name, double min, double max, double value) {
        auto *box = new QDoubleSpinBox(this);
        box->setObjectName(name);
        box->setDecimals(1);
        box->setSingleStep(0.5);
        box->setRange(min, max);
        box->setSuffix(QStringLiteral(" 毫米"));
        box->setValue(value);
        return box;
    };
    // A set-up without rules shows 9 mm spacing and 40 mm for the first line, so ticking the box
    // starts from those values.
    edtPitch =
        spin(QStringLiteral("edtPitch"), MinRulePitchMm, MaxRulePitchMm, rules.ruled() ? rules.pitchMm : 9.0);
    edtFirst = spin(QStringLiteral("edtFirst"), 0, 500, rules.ruled() ? rules.firstMm : 40.0);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("横线间距："), edtPitch);
    form->addRow(QStringLiteral("第一条横线距纸张上边："), edtFirst);
    auto *hint =
        new QLabel(QStringLiteral("量好信纸后填写；行距菜单中的“对齐信纸横线”按此把每行文字放在横线上。"));
    hint->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto enable = [this] {
        edtPitch->setEnabled(chkRuled->isChecked());
        edtFirst->setEnabled(chkRuled->isChecked());
    };
    connect(chkRuled, &QCheckBox::toggled, this, enable);
    // Run once here so the boxes start enabled or disabled to match the loaded rules.
    enable();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(chkRuled);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addWidget(buttons);
}

TPaperRules TPaperRulesDialog::rules() const
{
    // Unticked gives a default-built TPaperRules, whatever the boxes hold.
    if (!chkRuled->isChecked())
        return {};
    return {edtPitch->value(), edtFirst->value()};
}
