/*
 * A dialog for a picture's width and height, shown in millimetres while the editor works in 96 dpi
 * pixels; pxToMm and mmToPx convert between them. The ratio to keep comes from the current size.
 * When the keep-ratio box is checked, widthEdited and heightEdited make each spin box update the
 * other, and m_updating stops the echo. The reset button loads the natural size and its ratio.
 * askFor builds the dialog from the editor's selected picture and applies sizePx only when the
 * dialog is accepted.
 */
#include "platform/richtext/editor/SRPictureSizeDialog.h"

#include "platform/richtext/editor/SRDocEdit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr double kMinMm = 2.0;
constexpr double kMaxMm = 2000.0;
} // namespace

// Example: 96 px is one inch, 25.4 mm; 378 px comes to about 100 mm.
double TSRPictureSizeDialog::pxToMm(double px)
{
    return px / 96.0 * 25.4;
}

double TSRPictureSizeDialog::mmToPx(double mm)
{
    return mm / 25.4 * 96.0;
}

TSRPictureSizeDialog::TSRPictureSizeDialog(const QSizeF &currentPx, const QSizeF &naturalPx, QWidget *parent)
    : QDialog(parent), m_natural(naturalPx)
{
    setObjectName(QStringLiteral("PictureSizeDialog"));
    setWindowTitle(QStringLiteral("图片大小"));
    // A zero height leaves the ratio at 1 instead of dividing by zero.
    m_ratio = currentPx.height() > 0 ? currentPx.width() / currentPx.height() : 1.0;
    auto spin = [this](const QString &name, double px) {
        auto *box = new QDoubleSpinBox(this);
        box->setObjectName(name);
        box->setDecimals(1);
        // Both boxes allow 2 to 2000 mm; a value set outside that is clamped by the spin box.
        box->setRange(kMinMm, kMaxMm);
        box->setSuffix(QStringLiteral(" 毫米"));
        box->setValue(pxToMm(px));
        return box;
    };
    m_width = spin(QStringLiteral("edtWidth"), currentPx.width());
    m_height = spin(QStringLiteral("edtHeight"), currentPx.height());
    m_keepRatio = new QCheckBox(QStringLiteral("保持宽高比"), this);
    m_keepRatio->setObjectName(QStringLiteral("chkKeepRatio"));
    m_keepRatio->setChecked(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("宽度:"), m_width);
    form->addRow(QStringLiteral("高度:"), m_height);
    form->addRow(QString(), m_keepRatio);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QPushButton *original = buttons->addButton(QStringLiteral("原始大小"), QDialogButtonBox::ResetRole);
    original->setObjectName(QStringLiteral("btnOriginalSize"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(m_width, &QDoubleSpinBox::valueChanged, this, &TSRPictureSizeDialog::widthEdited);
    connect(m_height, &QDoubleSpinBox::valueChanged, this, &TSRPictureSizeDialog::heightEdited);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(original, &QPushButton::clicked, this, [this] {
        if (m_natural.isEmpty())
            return;
        // m_updating is raised so the two setValue calls do not drive each other through the ratio
        // handlers. The ratio is switched to the natural one first, so later edits keep the
        // restored shape.
        m_updating = true;
        m_ratio = m_natural.width() / m_natural.height();
        m_width->setValue(pxToMm(m_natural.width()));
        m_height->setValue(pxToMm(m_natural.height()));
        m_updating = false;
    });
}

void TSRPictureSizeDialog::widthEdited()
{
    if (m_updating || !m_keepRatio->isChecked() || m_ratio <= 0)
        return;
    m_updating = true;
    // Example: with ratio 1.5, setting the width to 60 mm sets the height to 40 mm. The height
    // box's own valueChanged then returns at once, because m_updating is set.
    m_height->setValue(m_width->value() / m_ratio);
    m_updating = false;
}

void TSRPictureSizeDialog::heightEdited()
{
    if (m_updating || !m_keepRatio->isChecked())
        return;
    m_updating = true;
    m_width->setValue(m_height->value() * m_ratio);
    m_updating = false;
}

QSizeF TSRPictureSizeDialog::sizePx() const
{
    // The boxes hold millimetres; the result goes back to 96 dpi pixels for setPictureSize.
    return QSizeF(mmToPx(m_width->value()), mmToPx(m_height->value()));
}

void TSRPictureSizeDialog::askFor(TSRDocEdit *edit)
{
    // Nothing happens without an editor or a selected picture.
    if (!edit || edit->selectedPicture().isNull())
        return;
    TSRPictureSizeDialog dialog(edit->pictureSize(), edit->pictureNaturalSize(), edit->window());
    if (dialog.exec() == QDialog::Accepted)
        edit->setPictureSize(dialog.sizePx());
}
