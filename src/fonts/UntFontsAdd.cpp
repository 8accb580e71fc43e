/*
 * A modal dialog that records one new font. The user types a name, picks a kind and a font file,
 * and OK hands these to FontLibrary::AddFont over the shared connection. Each edit of the name or
 * file checks the name against the rows of the grid in FGrid, and OK is enabled only when that
 * name is free and both fields are filled. On success, the number and font name that AddFont
 * returns go with the typed fields into a new, selected grid row. A file AddFont does not
 * recognise keeps the dialog open. ShowFontsAdd sets FGrid and a forecast FXH before exec, so both
 * are in place before any check runs.
 */
#include "fonts/UntFontsAdd.h"

#include "data/UntADOData.h"
#include "data/UntPUBFunc.h"
#include "fonts/FontLibrary.h"
#include "fonts/UntFonts.h"
#include "platform/grid/TDataGrid.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/UntRes.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

TfrmFontsAdd::TfrmFontsAdd(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFontsAdd"));
    setWindowTitle(QStringLiteral("添加字体"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    QFont dialogFont(QStringLiteral("宋体"));
    dialogFont.setPixelSize(12);
    setFont(dialogFont);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("img1"));
    icon->setPixmap(TFrmHISInhosRes::icon(QStringLiteral("font")).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setFixedWidth(132);
    lbl2 = new QLabel(this);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    QPalette blue = lbl2->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    lbl2->setPalette(blue);
    cbxProperty = new QComboBox(this);
    cbxProperty->setObjectName(QStringLiteral("cbxProperty"));
    cbxProperty->addItems(FontLibrary::KindCaptions());
    // The index of the chosen kind is what AddFont receives as the property and what the grid
    // stores as the property number, so the caption list and these indexes must stay in the same
    // order.
    cbxProperty->setCurrentIndex(FontLibrary::HandwritingFont);
    cbxProperty->setFixedWidth(132);
    edtDir = new QLineEdit(this);
    edtDir->setObjectName(QStringLiteral("edtDir"));
    // Shown in capitals, kept as typed: file names on this system tell case apart.
    QFont upper = edtDir->font();
    upper.setCapitalization(QFont::AllUppercase);
    edtDir->setFont(upper);
    edtDirButton = new QToolButton(this);
    edtDirButton->setObjectName(QStringLiteral("edtDirButton"));
    edtDirButton->setText(QStringLiteral("…"));
    edtDirButton->setToolTip(QStringLiteral("选择字体文件"));
    edtDirButton->setFocusPolicy(Qt::NoFocus);
    edtComment = new QLineEdit(this);
    edtComment->setObjectName(QStringLiteral("edtComment"));

    btnOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // Enabled only through updateOK.
    btnOK->setEnabled(false);
    btnOK->setAutoDefault(false);
    btnCancel = new QPushButton(QStringLiteral("取消(&X)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(6);
    fields->setVerticalSpacing(8);
    auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    fields->addWidget(label(QStringLiteral("字体名称："), edtName), 0, 0);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(edtName);
    nameRow->addWidget(lbl2, 1);
    fields->addLayout(nameRow, 0, 1);
    fields->addWidget(label(QStringLiteral("字体属性："), cbxProperty), 1, 0);
    fields->addWidget(cbxProperty, 1, 1, Qt::AlignLeft);
    fields->addWidget(label(QStringLiteral("字体文件："), edtDir), 2, 0);
    auto *dirRow = new QHBoxLayout;
    dirRow->setSpacing(2);
    dirRow->addWidget(edtDir, 1);
    dirRow->addWidget(edtDirButton);
    fields->addLayout(dirRow, 2, 1);
    fields->addWidget(label(QStringLiteral("说明："), edtComment), 3, 0);
    fields->addWidget(edtComment, 3, 1);

    auto *body = new QHBoxLayout;
    body->addWidget(icon, 0, Qt::AlignTop);
    body->addLayout(fields, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 14, 12, 10);
    layout->addLayout(body);
    layout->addStretch(1);
    layout->addLayout(buttons);

    setTabOrder(edtName, cbxProperty);
    setTabOrder(cbxProperty, edtDir);
    setTabOrder(edtDir, edtComment);
    setTabOrder(edtComment, btnOK);
    setTabOrder(btnOK, btnCancel);

    connect(edtName, &QLineEdit::textChanged, this, &TfrmFontsAdd::edtNameChange);
    connect(edtDir, &QLineEdit::textChanged, this, &TfrmFontsAdd::edtDirChange);
    connect(edtDirButton, &QToolButton::clicked, this, &TfrmFontsAdd::edtDirButtonClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmFontsAdd::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The filter goes on every child that exists at this point; a widget created later is not
    // watched and handles Enter itself.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
    setFixedSize(326, 183);
}

void TfrmFontsAdd::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmFontsAdd::FormShow()
{
    edtName->setFocus();
}

bool TfrmFontsAdd::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true consumes the key, so the focused control never receives Enter.
    if (event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool TfrmFontsAdd::FormKeyDown(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // An open list of the kind box takes Enter as its choice.
    if (cbxProperty->view() && cbxProperty->view()->isVisible())
        return false;
    // Focus follows the tab order set above; the file button takes no focus and is skipped. With
    // OK focused, Enter moves on to Cancel, so OK is pressed only by mouse, Space or Alt+O.
    focusNextChild();
    return true;
}

bool TfrmFontsAdd::CheckFontName()
{
    // Cleared on every call, so the warning goes as soon as the name no longer matches a row.
    lbl2->clear();
    // Without a grid there is nothing to compare against, and every name counts as free.
    if (!FGrid)
        return true;
    const QString name = edtName->text().trimmed();
    for (int row = 0; row < FGrid->rowCount(); ++row) {
        // The name is compared exactly after trimming. Typing "  Kai " matches a row "Kai", but
        // "kai" does not.
        if (FGrid->CellText(row, FontGrid::Name) == name) {
            lbl2->setText(QStringLiteral("该字体已存在"));
            return false;
        }
    }
    return true;
}

void TfrmFontsAdd::updateOK()
{
    // The check runs before the emptiness tests, so the warning label is refreshed on every edit
    // even while a field is empty.
    const bool nameFree = CheckFontName();
    btnOK->setEnabled(nameFree && !edtName->text().trimmed().isEmpty() &&
                      !edtDir->text().trimmed().isEmpty());
}

void TfrmFontsAdd::edtNameChange()
{
    updateOK();
}

void TfrmFontsAdd::edtDirChange()
{
    updateOK();
}

void TfrmFontsAdd::edtDirButtonClick()
{
    // Each extension is listed in both spellings because the file filter tells case apart.
    const QString file =
        Prompts().openFileName(this, QStringLiteral("选择字体文件"),
                               QStringLiteral("字体文件 (*.ttf *.fon *.ttc *.TTF *.FON *.TTC)"));
    // A cancelled choice returns an empty string and leaves the field unchanged.
    if (!file.isEmpty())
        edtDir->setText(file);
}

void TfrmFontsAdd::btnOKClick()
{
    const QString name = edtName->text().trimmed();
    // The name is refused before anything is copied, and focus goes back to it for correction.
    if (!FontLibrary::IsUsableFileName(name)) {
        PubFunc->ShowMsg(QStringLiteral("字体名称不能用作文件名！"));
        edtName->setFocus();
        return;
    }
    bool notAFont = false;
    // One override pushed here and popped after HandleErrors, so the stack stays balanced on the
    // paths that return normally.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // notAFont carries the result out of the lambda, so its message is shown only after the cursor
    // has been restored.
    HandleErrors([&] {
        FontLibrary::NewFont font;
        font.name = name;
        font.comment = edtComment->text();
        font.sourcePath = edtDir->text();
        font.property = cbxProperty->currentIndex();
        const FontLibrary::AddOutcome outcome = FontLibrary::AddFont(frmDbConnect->con, font);
        if (outcome.result == FontLibrary::AddResult::NotAFont) {
            notAFont = true;
            return;
        }
        // The number is taken when the font is recorded, not when the dialog opened: another
        // program may have added a font meanwhile.
        FXH = outcome.xh;
        FFontName = outcome.fontName;
        appendGridRow();
    });
    QApplication::restoreOverrideCursor();
    if (notAFont) {
        // Nothing was copied or recorded: let the user pick another file.
        PubFunc->ShowMsg(QStringLiteral("无法识别的字体文件！"));
        edtDir->setFocus();
        return;
    }
    accept();
}

void TfrmFontsAdd::appendGridRow()
{
    if (!FGrid)
        return;
    // Besides the typed fields, the row takes the kind's caption and index, and the number and
    // font name that AddFont returned.
    const int row = FGrid->AddRow();
    FGrid->SetCellPicture(row, FontGrid::Icon, 3);
    FGrid->SetCellInt(row, FontGrid::XH, FXH);
    FGrid->SetCellText(row, FontGrid::Name, edtName->text().trimmed());
    FGrid->SetCellText(row, FontGrid::Comment, edtComment->text().trimmed());
    FGrid->SetCellText(row, FontGrid::Property, cbxProperty->currentText());
    FGrid->SetCellInt(row, FontGrid::Status, 1);
    FGrid->SetCellInt(row, FontGrid::Default, 0);
    FGrid->SetCellInt(row, FontGrid::PropertyNumber, cbxProperty->currentIndex());
    FGrid->SetCellText(row, FontGrid::FontName, FFontName);
    // Selected, so the new font becomes the grid's current row once the dialog closes.
    FGrid->SelectRow(row);
}

void ShowFontsAdd(TDataGrid *AGrid, QWidget *parent)
{
    // The dialog lives on the stack; exec blocks until OK succeeds or the dialog is cancelled.
    TfrmFontsAdd dialog(parent);
    dialog.FGrid = AGrid;
    // Only a forecast: btnOKClick replaces it with the number AddFont actually assigns.
    dialog.FXH = FontLibrary::NextFontXH(frmDbConnect->con);
    dialog.exec();
}
