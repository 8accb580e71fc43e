/*
 * A fixed-size sample dialog: a plain-text editor holding a short greeting, a toolbar with an
 * editable size box and a checkable bold button, and an exit button that accepts. Each change
 * copies the editor's current QFont, alters one property and sets it back, so family, size and
 * weight set by different paths are kept together. ShowFontSample builds the dialog on the stack,
 * applies the family with SetFontName and runs it modally.
 */
#include "fonts/UntFontShow.h"

#include "data/UntPUBFunc.h"
#include "fonts/FontLibrary.h"
#include "platform/ui/UntRes.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfrmFontShow::TfrmFontShow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFontShow"));
    setWindowTitle(QStringLiteral("字体示例"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);

    ToolBar1 = new QToolBar(QStringLiteral("字体"), this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->addWidget(new QLabel(QStringLiteral("大小:"), ToolBar1));
    CBoxFontSize = new QComboBox(ToolBar1);
    CBoxFontSize->setObjectName(QStringLiteral("CBoxFontSize"));
    CBoxFontSize->setEditable(true);
    // NoInsert keeps typed sizes out of the list; CBoxFontSizeChange reads the typed text instead.
    CBoxFontSize->setInsertPolicy(QComboBox::NoInsert);
    CBoxFontSize->addItems(
        {QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("11"),
         QStringLiteral("12"), QStringLiteral("14"), QStringLiteral("16"), QStringLiteral("18"),
         QStringLiteral("20"), QStringLiteral("22"), QStringLiteral("24"), QStringLiteral("26"),
         QStringLiteral("28"), QStringLiteral("36"), QStringLiteral("48"), QStringLiteral("72")});
    // The slots are connected further down, so choosing 18 here triggers no size change; it
    // matches the editor's 18-point sample font set below.
    CBoxFontSize->setCurrentIndex(CBoxFontSize->findText(QStringLiteral("18")));
    CBoxFontSize->setFixedWidth(70);
    ToolBar1->addWidget(CBoxFontSize);
    btnBtnBold = new QToolButton(ToolBar1);
    btnBtnBold->setObjectName(QStringLiteral("btnBtnBold"));
    btnBtnBold->setText(QStringLiteral("粗体"));
    btnBtnBold->setToolTip(QStringLiteral("粗体"));
    btnBtnBold->setIcon(TFrmHISInhosRes::icon(QStringLiteral("bold")));
    btnBtnBold->setCheckable(true);
    btnBtnBold->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1->addWidget(btnBtnBold);

    mmo1 = new QPlainTextEdit(this);
    mmo1->setObjectName(QStringLiteral("mmo1"));
    mmo1->setFixedSize(534, 260);
    mmo1->setPlainText(QStringLiteral("尊敬的客户：您好！\n"
                                      "    这里是字体预览， 欢迎您使用我们的软件，\n"
                                      "谢谢！"));
    QFont sample(QStringLiteral("宋体"));
    sample.setPointSize(18);
    mmo1->setFont(sample);

    btnExit = new QPushButton(QStringLiteral("退出(&O)"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    // Turned off so that Enter pressed in the size box's editor is not taken as pressing Exit.
    btnExit->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnExit);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 6);
    layout->setSpacing(4);
    layout->addWidget(ToolBar1);
    layout->addWidget(mmo1);
    layout->addLayout(buttons);

    connect(btnBtnBold, &QToolButton::clicked, this, &TfrmFontShow::btnBtnBoldClick);
    connect(CBoxFontSize, &QComboBox::currentIndexChanged, this, &TfrmFontShow::CBoxFontSizeChange);
    // A typed size counts once it is confirmed with Enter or the box is left.
    connect(CBoxFontSize->lineEdit(), &QLineEdit::editingFinished, this, &TfrmFontShow::CBoxFontSizeChange);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::accept);
    setFixedSize(542, 323);
}

TfrmFontShow::~TfrmFontShow()
{
    // The size box reports its text once more when it loses the focus on the way out.
    CBoxFontSize->disconnect(this);
    CBoxFontSize->lineEdit()->disconnect(this);
}

void TfrmFontShow::SetFontName(const QString &AFontName)
{
    QFont font = mmo1->font();
    const QStringList families = FontLibrary::Families(AFontName);
    // An empty or blank AFontName yields no families, leaving the 宋体 family from the constructor
    // in place.
    if (!families.isEmpty())
        font.setFamilies(families);
    mmo1->setFont(font);
}

void TfrmFontShow::btnBtnBoldClick()
{
    QFont font = mmo1->font();
    font.setBold(!font.bold());
    mmo1->setFont(font);
    // The check state follows the font's weight rather than the button's own toggle, so the two
    // stay in step.
    btnBtnBold->setChecked(font.bold());
}

void TfrmFontShow::CBoxFontSizeChange()
{
    const QString text = CBoxFontSize->currentText().trimmed();
    bool ok = false;
    const int size = text.toInt(&ok);
    // Text that is not a whole number from 1 to 1000, such as "abc", "0" or "1200", is reported
    // and the box shows the editor's current size again.
    if (!ok || size <= 0 || size > 1000) {
        PubFunc->ShowError(QStringLiteral("“%1”不是有效的字号。").arg(text));
        CBoxFontSize->setCurrentText(QString::number(mmo1->font().pointSize()));
        return;
    }
    // Both currentIndexChanged and editingFinished may report one choice; the second call finds
    // the size already applied and returns.
    if (size == mmo1->font().pointSize())
        return;
    QFont font = mmo1->font();
    font.setPointSize(size);
    mmo1->setFont(font);
}

void ShowFontSample(const QString &AFontName, QWidget *parent)
{
    // exec runs modally, so the stack object lives through the dialog's whole use and is destroyed
    // once it closes.
    TfrmFontShow window(parent);
    window.SetFontName(AFontName);
    window.exec();
}
