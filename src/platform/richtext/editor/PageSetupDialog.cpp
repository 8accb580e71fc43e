/*
 * A dialog that edits a copy of a page set-up: a listed paper or a custom size, orientation, the
 * margins in millimetres, and header and footer. The constructor fills the widgets from the set-up
 * before it connects the paper and orientation handlers, so the loaded size is not replaced.
 * paperChosen fills the size from a listed paper and orientationChosen swaps width and height to
 * match the buttons. accept closes only when problem finds nothing, and pageSetup then turns the
 * widgets back into centimetres over the original copy.
 */
#include "platform/richtext/editor/PageSetupDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
QDoubleSpinBox *millimetres(QWidget *parent, const QString &name, double max)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setDecimals(1);
    // Wider than what is allowed, so that a wrong size is told, not silently clamped.
    box->setRange(0, max);
    box->setSuffix(QStringLiteral(" 毫米"));
    return box;
}
} // namespace

TPageSetupDialog::TPageSetupDialog(const TPageSetup &page, QWidget *parent) : QDialog(parent), m_page(page)
{
    setObjectName(QStringLiteral("TPageSetupDialog"));
    setWindowTitle(QStringLiteral("页面设置"));

    auto *paperBox = new QGroupBox(QStringLiteral("纸张"), this);
    cbxPaper = new QComboBox(paperBox);
    cbxPaper->setObjectName(QStringLiteral("cbxPaper"));
    // Items follow PaperChoices() in order, so any combo index below its size is also an index
    // into PaperChoices(); the item after them is the custom size.
    for (const TPaperChoice &c : PaperChoices())
        cbxPaper->addItem(QStringLiteral("%1（%2 × %3 毫米）").arg(c.name).arg(c.mm.width()).arg(c.mm.height()));
    cbxPaper->addItem(QStringLiteral("自定义"));
    cbxPaper->setMaxVisibleItems(30);
    edtWidth = millimetres(paperBox, QStringLiteral("edtWidth"), 5000);
    edtHeight = millimetres(paperBox, QStringLiteral("edtHeight"), 5000);
    rbPortrait = new QRadioButton(QStringLiteral("纵向"), paperBox);
    rbPortrait->setObjectName(QStringLiteral("rbPortrait"));
    rbLandscape = new QRadioButton(QStringLiteral("横向"), paperBox);
    rbLandscape->setObjectName(QStringLiteral("rbLandscape"));
    auto *orientation = new QHBoxLayout;
    orientation->addWidget(rbPortrait);
    orientation->addWidget(rbLandscape);
    orientation->addStretch();
    auto *paperForm = new QFormLayout(paperBox);
    paperForm->addRow(QStringLiteral("纸张大小："), cbxPaper);
    paperForm->addRow(QStringLiteral("宽度："), edtWidth);
    paperForm->addRow(QStringLiteral("高度："), edtHeight);
    paperForm->addRow(QStringLiteral("方向："), orientation);

    auto *marginBox = new QGroupBox(QStringLiteral("页边距"), this);
    edtLeft = millimetres(marginBox, QStringLiteral("edtLeft"), 1000);
    edtTop = millimetres(marginBox, QStringLiteral("edtTop"), 1000);
    edtRight = millimetres(marginBox, QStringLiteral("edtRight"), 1000);
    edtBottom = millimetres(marginBox, QStringLiteral("edtBottom"), 1000);
    auto *margins = new QGridLayout(marginBox);
    margins->addWidget(new QLabel(QStringLiteral("左："), marginBox), 0, 0);
    margins->addWidget(edtLeft, 0, 1);
    margins->addWidget(new QLabel(QStringLiteral("右："), marginBox), 0, 2);
    margins->addWidget(edtRight, 0, 3);
    margins->addWidget(new QLabel(QStringLiteral("上："), marginBox), 1, 0);
    margins->addWidget(edtTop, 1, 1);
    margins->addWidget(new QLabel(QStringLiteral("下："), marginBox), 1, 2);
    margins->addWidget(edtBottom, 1, 3);

    chkHeader = new QCheckBox(QStringLiteral("显示页眉"), this);
    chkHeader->setObjectName(QStringLiteral("chkHeader"));
    chkFooter = new QCheckBox(QStringLiteral("显示页脚"), this);
    chkFooter->setObjectName(QStringLiteral("chkFooter"));
    auto *parts = new QHBoxLayout;
    parts->addWidget(chkHeader);
    parts->addWidget(chkFooter);
    parts->addStretch();

    lblProblem = new QLabel(this);
    lblProblem->setObjectName(QStringLiteral("lblProblem"));
    lblProblem->setStyleSheet(QStringLiteral("color: #c00000;"));
    lblProblem->setWordWrap(true);
    // Stays hidden until accept finds a problem.
    lblProblem->hide();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TPageSetupDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TPageSetupDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(paperBox);
    layout->addWidget(marginBox);
    layout->addLayout(parts);
    layout->addWidget(lblProblem);
    layout->addWidget(buttons);

    // The orientation is how the sheet lies, whatever a loaded document's flag says.
    const int choice = PaperChoiceOf(page);
    // PaperChoiceOf gives a negative value for a set-up that matches no listed paper, which
    // selects the custom item.
    cbxPaper->setCurrentIndex(choice < 0 ? cbxPaper->count() - 1 : choice);
    // The set-up holds centimetres and the boxes millimetres: 21 cm shows as 210.
    edtWidth->setValue(page.widthCm * 10);
    edtHeight->setValue(page.heightCm * 10);
    (page.widthCm > page.heightCm ? rbLandscape : rbPortrait)->setChecked(true);
    // Width and height are typed only for a custom paper; a listed paper fixes them.
    edtWidth->setEnabled(custom());
    edtHeight->setEnabled(custom());
    edtLeft->setValue(page.leftCm * 10);
    edtTop->setValue(page.topCm * 10);
    edtRight->setValue(page.rightCm * 10);
    edtBottom->setValue(page.bottomCm * 10);
    chkHeader->setChecked(page.headerVisible);
    chkFooter->setChecked(page.footerVisible);

    // Connected only after the widgets hold the set-up, so filling them above runs neither
    // paperChosen nor orientationChosen, which would overwrite the loaded size.
    connect(cbxPaper, &QComboBox::currentIndexChanged, this, &TPageSetupDialog::paperChosen);
    connect(rbLandscape, &QRadioButton::toggled, this, &TPageSetupDialog::orientationChosen);
}

bool TPageSetupDialog::custom() const
{
    // The custom item is the one past the listed papers.
    return cbxPaper->currentIndex() >= PaperChoices().size();
}

void TPageSetupDialog::paperChosen()
{
    edtWidth->setEnabled(custom());
    edtHeight->setEnabled(custom());
    // Choosing custom keeps whatever size the boxes already hold.
    if (custom())
        return;
    QSizeF mm = PaperChoices().at(cbxPaper->currentIndex()).mm;
    // A listed paper is given portrait; landscape swaps it, so 210 × 297 becomes 297 × 210.
    if (rbLandscape->isChecked())
        mm.transpose();
    edtWidth->setValue(mm.width());
    edtHeight->setValue(mm.height());
}

void TPageSetupDialog::orientationChosen()
{
    // Runs on each toggle of the landscape button, either way, and swaps the boxes only when their
    // shape disagrees with it. 210 × 297 with landscape checked is not wide, so it becomes 297 ×
    // 210; a square sheet swaps equal values and stays as it is.
    const bool wide = edtWidth->value() > edtHeight->value();
    if (wide == rbLandscape->isChecked())
        return;
    const double w = edtWidth->value();
    edtWidth->setValue(edtHeight->value());
    edtHeight->setValue(w);
}

TPageSetup TPageSetupDialog::pageSetup() const
{
    // Starting from the copy keeps every field this dialog does not show.
    TPageSetup page = m_page;
    const bool landscape = rbLandscape->isChecked();
    if (custom()) {
        // Millimetres back to centimetres: 297 becomes 29.7.
        page.setCustomSize(edtWidth->value() / 10, edtHeight->value() / 10);
        page.landscape = landscape;
    } else {
        page.landscape = landscape;
        page.widthCm = edtWidth->value() / 10;
        page.heightCm = edtHeight->value() / 10;
        const TPaperChoice &c = PaperChoices().at(cbxPaper->currentIndex());
        // A listed paper also brings its format from the choice.
        page.format = c.format;
    }
    page.leftCm = edtLeft->value() / 10;
    page.topCm = edtTop->value() / 10;
    page.rightCm = edtRight->value() / 10;
    page.bottomCm = edtBottom->value() / 10;
    page.headerVisible = chkHeader->isChecked();
    page.footerVisible = chkFooter->isChecked();
    return page;
}

QString TPageSetupDialog::problem() const
{
    const double w = edtWidth->value(), h = edtHeight->value();
    // The size limits apply only to a custom paper; the margin check below applies to every paper.
    // A width of 210 with left and right margins of 105 and 100 leaves 5 mm, under the 10
    // required, and is refused.
    if (custom() && (w < MinCustomPaperMm || w > MaxCustomPaperMm || h < MinCustomPaperMm || h > MaxCustomPaperMm))
        return QStringLiteral("自定义纸张的宽和高应在 %1 到 %2 毫米之间。").arg(MinCustomPaperMm).arg(MaxCustomPaperMm);
    // At least a centimetre of the sheet each way is left for the text.
    if (edtLeft->value() + edtRight->value() > w - 10 || edtTop->value() + edtBottom->value() > h - 10)
        return QStringLiteral("页边距太大，纸上没有留下写字的地方。");
    return {};
}

void TPageSetupDialog::accept()
{
    // A refused choice keeps the dialog open with the reason shown; a later accepted one hides the
    // label again before closing.
    const QString why = problem();
    lblProblem->setText(why);
    lblProblem->setVisible(!why.isEmpty());
    if (why.isEmpty())
        QDialog::accept();
}
