/*
 * Asks for a template's name and stores it. EditMailTitle builds the dialog, seeds it with the
 * option, the number and the current title, and runs it modally. Only after OK does it call
 * SaveMailTitle, which inserts or renames through TemplateStore on the shared frmDbConnect
 * connection. It then copies the typed name and the number actually stored back to the caller. A
 * failed store throws EDatabaseError out of EditMailTitle before XH and title are written.
 */
#include "templates/UntMailEdt.h"

#include "data/DatabaseError.h"
#include "data/TemplateStore.h"
#include "data/UntDbConnect.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmMailEdt::TfrmMailEdt(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMailEdt"));
    setWindowTitle(QStringLiteral("信件模板"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);

    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setFixedWidth(225);
    btnSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消(&X)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("模板名称："), this));
    row->addWidget(edtName);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    // SetFixedSize pins the window to its layout's size hint, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnSave, &QPushButton::clicked, this, &TfrmMailEdt::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmMailEdt::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Focus is set after the base show so typing goes straight into the name field.
    edtName->setFocus();
}

void TfrmMailEdt::btnSaveClick()
{
    // A blank or all-space name leaves the dialog open. A name that passes is stored untrimmed.
    if (!edtName->text().trimmed().isEmpty())
        accept();
}

void TfrmMailEdt::SaveMailTitle()
{
    QString error;
    if (FOption == TOption::OptionAdd) {
        // The number is taken now, not when the dialog opened: another program may have added a
        // template meanwhile, and a new template never takes the place of another.
        const int xh = TemplateStore::Insert(frmDbConnect->con, {edtName->text(), {}, {}}, &error);
        if (xh < 0)
            throw EDatabaseError(error);
        FXH = xh;
    } else if (!TemplateStore::SaveTitle(frmDbConnect->con, FXH, edtName->text(), &error)) {
        throw EDatabaseError(error);
    }
}

void EditMailTitle(TOption option, int &XH, QString &title, QWidget *parent)
{
    TfrmMailEdt dialog(parent);
    dialog.FOption = option;
    dialog.FXH = XH;
    dialog.edtName->setText(title);
    // Cancel, Escape and the close box return with XH and title untouched, so a caller that passed
    // an empty title still sees it empty.
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Storing happens after the dialog has closed. If it throws, the two assignments below are
    // skipped.
    dialog.SaveMailTitle();
    title = dialog.edtName->text();
    XH = dialog.FXH;
}
