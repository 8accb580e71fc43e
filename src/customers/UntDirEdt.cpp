#include "customers/UntDirEdt.h"

#include "data/SqlFormat.h"
#include "data/UntADOData.h"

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
    btnSave->setEnabled(false);
    btnSave->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消(&X)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(212, 82, 67, 25);

    connect(edtName, &QLineEdit::textChanged, this, &TfrmDirEdt::edtNameChange);
    connect(btnSave, &QPushButton::clicked, this, &TfrmDirEdt::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmDirEdt::edtNameChange()
{
    btnSave->setEnabled(!edtName->text().trimmed().isEmpty());
}

void TfrmDirEdt::btnSaveClick()
{
    if (!edtName->text().trimmed().isEmpty())
        accept();
}

void TfrmDirEdt::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    edtName->setFocus();
}

void TfrmDirEdt::SaveDir()
{
    TADOQuery &qry = ADOData->ADOQry;
    qry.setConnection(&frmDbConnect->con);
    qry.setSQL(FormatSQL(QStringLiteral("select ID, DIRNAME, REMARK from Tab_Dir where ID = %d"), {FXH}));
    try {
        qry.Open();
        if (qry.RecordCount() > 0)
            qry.Edit();
        else
            qry.Append();
        qry.SetInt(QStringLiteral("ID"), FXH);
        qry.SetStr(QStringLiteral("DIRNAME"), edtName->text().trimmed());
        qry.SetStr(QStringLiteral("REMARK"), edtRemark->text().trimmed());
        qry.Post();
    } catch (...) {
        qry.Close();
        throw;
    }
    qry.Close();
}
