/*
 * Builds the fixed-size dialog for one customer group and writes the group to Tab_Dir. The Save
 * button follows the name field: edtNameChange enables it only while the trimmed name is
 * non-empty, and btnSaveClick accepts only under the same rule. SaveDir checks nothing itself. It
 * chooses insert or update by FOption, keys an update by FXH, and replaces FXH with the stored
 * number after an insert.
 */
#include "customers/UntDirEdt.h"

#include "customers/GroupStore.h"
#include "data/DatabaseError.h"
#include "data/UntDbConnect.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmDirEdt::TfrmDirEdt(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmDirEdt"));
    setWindowTitle(QStringLiteral("客户分组"));
    setFixedSize(300, 117);

    lblName = new QLabel(QStringLiteral("分组名称："), this);
    lblName->setGeometry(8, 16, 70, 21);
    lblName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setGeometry(79, 16, 212, 21);
    lblName->setBuddy(edtName);

    lblRemark = new QLabel(QStringLiteral("备注："), this);
    lblRemark->setGeometry(8, 51, 70, 21);
    lblRemark->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edtRemark = new QLineEdit(this);
    edtRemark->setObjectName(QStringLiteral("edtRemark"));
    edtRemark->setGeometry(79, 51, 212, 21);
    lblRemark->setBuddy(edtRemark);

    btnSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setGeometry(131, 82, 67, 25);
    // Starts disabled. setText from code also emits textChanged, so a name filled in before the
    // dialog shows enables Save just as typing does.
    btnSave->setEnabled(false);
    btnSave->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消(&X)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(212, 82, 67, 25);

    connect(edtName, &QLineEdit::textChanged, this, &TfrmDirEdt::edtNameChange);
    connect(btnSave, &QPushButton::clicked, this, &TfrmDirEdt::btnSaveClick);
    // Cancel rejects at once; SaveDir is not involved, and FXH keeps its value.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmDirEdt::edtNameChange()
{
    // Trimming means a name of only blanks, such as "   ", keeps Save disabled.
    btnSave->setEnabled(!edtName->text().trimmed().isEmpty());
}

void TfrmDirEdt::btnSaveClick()
{
    // Repeats the enable rule, so a click can never accept a blank name, whatever state the button
    // is in.
    if (!edtName->text().trimmed().isEmpty())
        accept();
}

void TfrmDirEdt::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Focus is set after the base handler on each show, so typing always starts in the name field.
    edtName->setFocus();
}

void TfrmDirEdt::SaveDir()
{
    QString error;
    if (FOption == TOption::OptionAdd) {
        // The number is taken now, not when the dialog opened: another program may have added a
        // group meanwhile, and a new group never takes the place of another.
        const int id = GroupStore::Insert(frmDbConnect->con, edtName->text(), edtRemark->text(), &error);
        // A negative number from Insert means failure, with the reason in error.
        if (id < 0)
            throw EDatabaseError(error);
        FXH = id;
    } else if (!GroupStore::Update(frmDbConnect->con, {FXH, edtName->text(), edtRemark->text()}, &error)) {
        throw EDatabaseError(error);
    }
}
