/*
 * Builds the task clean-up dialog in code: a preset combo box above two disabled date-time
 * pickers, with OK and Cancel buttons that accept or reject. CBoxDateChange hands the combo and
 * both pickers to DatePresets whenever the selection changes. showEvent runs it once on the first
 * show, so the pickers reflect the initial preset before the user sees them.
 */
#include "maintenance/UntTaskClear.h"

#include "data/UntPUBFunc.h"
#include "platform/ui/UntRes.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmTaskClear::TfrmTaskClear(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTaskClear"));
    setWindowTitle(QStringLiteral("任务清理"));
    // A fixed-size dialog with only a close button in its title bar.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);

    img1 = new QLabel(this);
    img1->setObjectName(QStringLiteral("img1"));
    img1->setPixmap(TFrmHISInhosRes::icon(QStringLiteral("clear")).pixmap(32, 32));
    img1->setFixedSize(32, 32);

    CBoxDate = new QComboBox(this);
    CBoxDate->setObjectName(QStringLiteral("CBoxDate"));
    CBoxDate->setFixedWidth(109);
    // The combo is filled before its signal is connected below, so filling it does not call
    // CBoxDateChange.
    DatePresets::fillBox(CBoxDate);
    auto picker = [this](const QString &name) {
        auto *edit = new QDateTimeEdit(this);
        edit->setObjectName(name);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        edit->setCalendarPopup(true);
        edit->setFixedWidth(177);
        edit->setEnabled(false);
        return edit;
    };
    dtpStart = picker(QStringLiteral("dtpStart"));
    dtpEnd = picker(QStringLiteral("dtpEnd"));

    auto *form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("时间段："), this), 0, 0, Qt::AlignRight);
    form->addWidget(CBoxDate, 0, 1, Qt::AlignLeft);
    form->addWidget(new QLabel(QStringLiteral("开始时间："), this), 1, 0, Qt::AlignRight);
    form->addWidget(dtpStart, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("结束时间："), this), 2, 0, Qt::AlignRight);
    form->addWidget(dtpEnd, 2, 1);

    auto *top = new QHBoxLayout;
    top->addWidget(img1, 0, Qt::AlignTop);
    top->addLayout(form);

    auto *bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);

    btnOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消(&X)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(bevel);
    layout->addLayout(buttons);
    // SetFixedSize makes the dialog take its layout's size hint and keeps the user from resizing
    // it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(CBoxDate, &QComboBox::currentIndexChanged, this, &TfrmTaskClear::CBoxDateChange);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmTaskClear::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_shown limits this call to the first show, so later shows leave the pickers as they are.
    if (!m_shown) {
        m_shown = true;
        CBoxDateChange();
    }
}

void TfrmTaskClear::CBoxDateChange()
{
    DatePresets::CBoxDateChange(CBoxDate, dtpStart, dtpEnd);
}
