/*
 * Builds the letter editor frame: a TSRDocEdit with two rulers and a find bar inside an embedded
 * main window that holds the tool bars. Each formatting command stores its input in a button's
 * state or a member, then calls applyTextConversion or applyParaConversion with a numeric id; the
 * two StyleConversion methods turn that id into a new format. syncText, syncPara and syncLists
 * copy the caret's style back into the controls while m_ignoreChanges is set, so setting the
 * controls applies nothing. Printing paginates a copy of the document. RunEditDocument hosts one
 * frame in a window for the edit-document command.
 */
#include "templates/UntDocWriter.h"

#include "data/FileSafety.h"
#include "data/HtmlPictures.h"
#include "data/ImportBounds.h"
#include "data/UntPUBFunc.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichLayout.h"
#include "platform/richtext/RichPrint.h"
#include "platform/richtext/editor/PageSetupDialog.h"
#include "platform/richtext/editor/PaperRulesDialog.h"
#include "platform/richtext/editor/SRContextMenu.h"
#include "platform/richtext/editor/SRDocEdit.h"
#include "platform/richtext/editor/SRDocImport.h"
#include "platform/richtext/editor/SRFindBar.h"
#include "platform/richtext/editor/SRInsertTextButton.h"
#include "platform/richtext/editor/SRRuler.h"
#include "platform/richtext/editor/SRToolIcons.h"
#include "platform/richtext/editor/SRUndoSteps.h"
#include "platform/ui/Prompts.h"
#include "printing/LetterMerge.h"
#include "printing/PreviewFrm.h"
#include "templates/TemplateCommands.h"

#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPrinter>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTextList>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

namespace {
// Sets a flag for the lifetime of a scope, whatever happens inside it.
class TFlagGuard
{
public:
    // Saves the flag's old value and restores it on exit, rather than setting it to false. With
    // nested guards the flag stays true until the outermost guard ends.
    explicit TFlagGuard(bool &flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~TFlagGuard() { m_flag = m_old; }
    TFlagGuard(const TFlagGuard &) = delete;
    TFlagGuard &operator=(const TFlagGuard &) = delete;

private:
    bool &m_flag;
    bool m_old;
};

// Screen updates of the editor suspended for a scope.
class TUpdateGuard
{
public:
    // Each beginUpdate is matched by exactly one endUpdate, even on an early return.
    explicit TUpdateGuard(TSRDocEdit *edit) : m_edit(edit) { m_edit->beginUpdate(); }
    ~TUpdateGuard() { m_edit->endUpdate(); }
    TUpdateGuard(const TUpdateGuard &) = delete;
    TUpdateGuard &operator=(const TUpdateGuard &) = delete;

private:
    TSRDocEdit *m_edit;
};

// Reads the value as 0x00BBGGRR: the low byte is red, the next green, the third blue, and the top
// byte is ignored. For example, 0x0000FF gives pure red.
QColor fromWindowsColor(unsigned value)
{
    return QColor(int(value & 0xff), int((value >> 8) & 0xff), int((value >> 16) & 0xff));
}

// Two list styles that draw the same markers (pool flags and identities aside).
bool sameListLook(QTextListFormat a, QTextListFormat b)
{
    // The formats arrive as copies, so clearing the three bookkeeping properties changes neither
    // caller's style.
    for (QTextListFormat *f : {&a, &b}) {
        f->clearProperty(TRichDocument::ListStandard);
        f->clearProperty(TRichDocument::ListNumber);
        f->clearProperty(QTextFormat::ObjectIndex);
    }
    return a == b;
}

// Centimetres from a 32-bit float argument, without the float's stray digits (29.7f is not 29.7).
double cleanCm(double v)
{
    // Rounds to four decimals. 29.7f widens to 29.700000762939453; times 10000 that is
    // 297000.0076, which rounds to 297000 and gives 29.7 again.
    return std::round(v * 10000.0) / 10000.0;
}
} // namespace

void TSizeBox::showPopup()
{
    // Marks the list as open, so a choice made in it is applied at once.
    m_listOpen = true;
    QComboBox::showPopup();
}

void TSizeBox::hidePopup()
{
    // The flag is cleared on the next turn of the event loop, so the activated signal that follows
    // the list's closing still sees it set.
    QComboBox::hidePopup();
    // The choice is reported right after the list closes.
    QTimer::singleShot(0, this, [this] { m_listOpen = false; });
}

TFrameDocWriter::TFrameDocWriter(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrameDocWriter"));
    // The frame's starting size; its parent's layout may change it.
    resize(827, 413);

    DockToolBar = new QMainWindow(this);
    DockToolBar->setObjectName(QStringLiteral("DockToolBar"));
    // Qt::Widget makes the main window an ordinary child, so its tool bars dock inside the frame
    // instead of in a window of their own.
    DockToolBar->setWindowFlags(Qt::Widget);
    DockToolBar->setDockOptions(QMainWindow::AnimatedDocks);

    SRDocEdit = new TSRDocEdit;
    SclRVRuler1 = new TSRRuler(Qt::Horizontal);
    SclRVRuler1->setObjectName(QStringLiteral("SclRVRuler1"));
    SclRVRuler2 = new TSRRuler(Qt::Vertical);
    SclRVRuler2->setObjectName(QStringLiteral("SclRVRuler2"));

    auto *central = new QWidget;
    auto *grid = new QGridLayout(central);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Row 0 holds the horizontal ruler across both columns. Row 1 holds the vertical ruler and the
    // editor, and row 2 the find bar. The stretches give the editor all spare room.
    grid->addWidget(SclRVRuler1, 0, 0, 1, 2);
    grid->addWidget(SclRVRuler2, 1, 0);
    grid->addWidget(SRDocEdit, 1, 1);
    FindBar = new TSRFindBar(SRDocEdit);
    grid->addWidget(FindBar, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
    DockToolBar->setCentralWidget(central);
    // The rulers follow the editor's page and margins only once they are attached to it.
    SclRVRuler1->setEditor(SRDocEdit);
    SclRVRuler2->setEditor(SRDocEdit);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DockToolBar);

    // The tool bars must exist first, because buildEditorMenus copies the alignment buttons' icons
    // and tips into its menu.
    buildToolbars();
    buildMenus();
    setFocusProxy(SRDocEdit);

    connect(SRDocEdit, &TSRDocEdit::changed, this, &TFrameDocWriter::SRDocEditChange);
    connect(SRDocEdit, &TSRDocEdit::curTextStyleChanged, this,
            &TFrameDocWriter::SRDocEditCurTextStyleChanged);
    connect(SRDocEdit, &TSRDocEdit::curParaStyleChanged, this,
            &TFrameDocWriter::SRDocEditCurParaStyleChanged);
    connect(SRDocEdit, &TSRDocEdit::caretMoved, this, &TFrameDocWriter::SRDocEditCaretMove);
    connect(SRDocEdit, &TSRDocEdit::keyDown, this, &TFrameDocWriter::SRDocEditKeyDown);
    connect(SRDocEdit, &TSRDocEdit::hMenuClickButton, this, &TFrameDocWriter::SRDocEditHMenuClickButton);
    // A margin dragged on either ruler marks the letter changed without emitting Changed.
    connect(SclRVRuler1, &TSRRuler::marginsChanged, this, [this] { FChanged = true; });
    connect(SclRVRuler2, &TSRRuler::marginsChanged, this, [this] { FChanged = true; });

    // Made once and reused for every preview and print.
    m_print = std::make_unique<TPageLayoutPrint>();
    // A new frame shows a new letter; nothing of that counts as a change.
    syncText();
    // Both syncs run under m_ignoreChanges, so setting the controls from the empty letter applies
    // nothing to it.
    syncPara();
    FChanged = false;
}

TFrameDocWriter::~TFrameDocWriter()
{
    // Child widgets lose their focus while they are destroyed; nothing may be applied then.
    m_ignoreChanges = true;
    // The size box's line edit sends its own signals, editingFinished among them, so it is
    // disconnected separately from the box.
    CBoxFont->disconnect(this);
    CBoxFontSize->disconnect(this);
    CBoxFontSize->lineEdit()->disconnect(this);
}

// --- building ------------------------------------------------------------------------------------

TFlipButton *TFrameDocWriter::addToggle(const QString &name, const QString &hint, const QString &icon)
{
    // The button takes no focus, so clicking it leaves the caret and selection in the editor for
    // the command to act on.
    auto *b = new TFlipButton(FuncToolBar);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setStatusTip(hint);
    b->setIcon(SRToolIcons::icon(icon));
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    FuncToolBar->addWidget(b);
    return b;
}

// Like addToggle, except the button is not checkable.
QToolButton *TFrameDocWriter::addButton(const QString &name, const QString &hint, const QString &icon)
{
    auto *b = new QToolButton(FuncToolBar);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setStatusTip(hint);
    b->setIcon(SRToolIcons::icon(icon));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    FuncToolBar->addWidget(b);
    return b;
}

void TFrameDocWriter::buildToolbars()
{
    FontToolBar = new QToolBar(QStringLiteral("字体"), DockToolBar);
    FontToolBar->setObjectName(QStringLiteral("FontToolBar"));
    FontToolBar->setIconSize(QSize(20, 20));
    auto *lblFont = new QLabel(QStringLiteral("字体:"));
    lblFont->setContentsMargins(4, 0, 2, 0);
    FontToolBar->addWidget(lblFont);
    CBoxFont = new QComboBox;
    CBoxFont->setObjectName(QStringLiteral("CBoxFont"));
    CBoxFont->setFixedWidth(104);
    CBoxFont->setFocusPolicy(Qt::ClickFocus);
    // Eight fixed captions, kept until FillFontBox replaces the whole list.
    CBoxFont->addItems({QStringLiteral("手写体一"), QStringLiteral("手写体二"), QStringLiteral("手写体三"),
                        QStringLiteral("手写体四"), QStringLiteral("手写体五"), QStringLiteral("手写体六"),
                        QStringLiteral("手写体七"), QStringLiteral("手写体八")});
    CBoxFont->setCurrentIndex(0);
    lblFont->setBuddy(CBoxFont);
    FontToolBar->addWidget(CBoxFont);
    auto *lblSize = new QLabel(QStringLiteral("大小:"));
    lblSize->setContentsMargins(8, 0, 2, 0);
    FontToolBar->addWidget(lblSize);
    CBoxFontSize = new TSizeBox;
    CBoxFontSize->setObjectName(QStringLiteral("CBoxFontSize"));
    CBoxFontSize->setFixedWidth(90);
    // Editable, so any size can be typed. NoInsert keeps typed sizes out of the list.
    CBoxFontSize->setEditable(true);
    CBoxFontSize->setFocusPolicy(Qt::ClickFocus);
    CBoxFontSize->setInsertPolicy(QComboBox::NoInsert);
    CBoxFontSize->setMaxVisibleItems(16);
    for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        CBoxFontSize->addItem(QString::number(size));
    // Shows 18 until syncText shows the caret's own size.
    CBoxFontSize->setCurrentText(QStringLiteral("18"));
    lblSize->setBuddy(CBoxFontSize);
    FontToolBar->addWidget(CBoxFontSize);
    DockToolBar->addToolBar(Qt::TopToolBarArea, FontToolBar);

    FuncToolBar = new QToolBar(QStringLiteral("功能区"), DockToolBar);
    FuncToolBar->setObjectName(QStringLiteral("FuncToolBar"));
    FuncToolBar->setIconSize(QSize(20, 20));
    BtnBold = addToggle(QStringLiteral("BtnBold"), QStringLiteral("粗体"), QStringLiteral("bold"));
    BtnItalic = addToggle(QStringLiteral("BtnItalic"), QStringLiteral("斜体"), QStringLiteral("italic"));
    BtnUnderLine =
        addToggle(QStringLiteral("BtnUnderLine"), QStringLiteral("下划线"), QStringLiteral("underline"));
    BtnTopLine =
        addToggle(QStringLiteral("BtnTopLine"), QStringLiteral("上划线"), QStringLiteral("overline"));
    btnBtnFontColor = addButton(QStringLiteral("btnBtnFontColor"), QStringLiteral("字体颜色"),
                                QStringLiteral("font-color"));
    FuncToolBar->addSeparator();
    BtnLineSpace =
        addButton(QStringLiteral("BtnLineSpace"), QStringLiteral("行距"), QStringLiteral("line-spacing"));
    BtnNumber =
        addToggle(QStringLiteral("BtnNumber"), QStringLiteral("数字序列"), QStringLiteral("numbering"));
    BtnChar = addToggle(QStringLiteral("BtnChar"), QStringLiteral("字符序列"), QStringLiteral("bullets"));
    FuncToolBar->addSeparator();
    BtnLeft = addToggle(QStringLiteral("BtnLeft"), QStringLiteral("左对齐"), QStringLiteral("align-left"));
    BtnCenter =
        addToggle(QStringLiteral("BtnCenter"), QStringLiteral("居中对齐"), QStringLiteral("align-center"));
    BtnRight = addToggle(QStringLiteral("BtnRight"), QStringLiteral("右对齐"), QStringLiteral("align-right"));
    BtnJustify =
        addToggle(QStringLiteral("BtnJustify"), QStringLiteral("两端对齐"), QStringLiteral("align-justify"));
    FuncToolBar->addSeparator();
    BtnInc = addButton(QStringLiteral("BtnInc"), QStringLiteral("增加缩进"), QStringLiteral("indent-more"));
    BtnDec = addButton(QStringLiteral("BtnDec"), QStringLiteral("减少缩进"), QStringLiteral("indent-less"));
    btnOPen = addButton(QStringLiteral("btnOPen"), QStringLiteral("打开"), QStringLiteral("open"));
    btnBtnPicture =
        addButton(QStringLiteral("btnBtnPicture"), QStringLiteral("插入图片"), QStringLiteral("picture"));
    btnPlaceholder = new TSRInsertTextButton(SRDocEdit, FuncToolBar);
    btnPlaceholder->setObjectName(QStringLiteral("btnPlaceholder"));
    btnPlaceholder->setToolTip(QStringLiteral("插入占位符"));
    btnPlaceholder->setIcon(SRToolIcons::icon(QStringLiteral("placeholder")));
    btnPlaceholder->setAutoRaise(true);
    btnPlaceholder->setFocusPolicy(Qt::NoFocus);
    // Each placeholder is listed by its text minus the first and last character, and inserts in
    // full. A six-character placeholder is listed by its four inner characters.
    for (const QString &placeholder : LetterPlaceholders::Fixed())
        btnPlaceholder->addText(placeholder.mid(1, placeholder.size() - 2), placeholder);
    FuncToolBar->addWidget(btnPlaceholder);
    btnBackgroud =
        addButton(QStringLiteral("btnBackgroud"), QStringLiteral("插入信签"), QStringLiteral("letter-paper"));
    btnPrint = addButton(QStringLiteral("btnPrint"), QStringLiteral("打印"), QStringLiteral("print"));
    btnPageSetup =
        addButton(QStringLiteral("btnPageSetup"), QStringLiteral("页面设置"), QStringLiteral("page-setup"));
    btnSave = addButton(QStringLiteral("btnSave"), QStringLiteral("保存"), QStringLiteral("save"));
    FuncToolBar->addSeparator();
    btnUndo = addButton(QStringLiteral("btnUndo"), QStringLiteral("撤销 (Ctrl+Z)"), QStringLiteral("undo"));
    btnRedo = addButton(QStringLiteral("btnRedo"), QStringLiteral("重做 (Ctrl+Y)"), QStringLiteral("redo"));
    // Left alignment is checked until syncPara shows the paragraph's own.
    BtnLeft->setChecked(true);
    DockToolBar->addToolBar(Qt::TopToolBarArea, FuncToolBar);

    connect(BtnBold, &QToolButton::clicked, this, &TFrameDocWriter::BtnBoldClick);
    connect(BtnItalic, &QToolButton::clicked, this, &TFrameDocWriter::BtnItalicClick);
    connect(BtnUnderLine, &QToolButton::clicked, this, &TFrameDocWriter::BtnUnderLineClick);
    connect(BtnTopLine, &QToolButton::clicked, this, &TFrameDocWriter::BtnTopLineClick);
    connect(btnBtnFontColor, &QToolButton::clicked, this, &TFrameDocWriter::btnBtnFontColorClick);
    connect(BtnLineSpace, &QToolButton::clicked, this, &TFrameDocWriter::BtnLineSpaceClick);
    connect(BtnNumber, &QToolButton::clicked, this, &TFrameDocWriter::BtnNumberClick);
    connect(BtnChar, &QToolButton::clicked, this, &TFrameDocWriter::BtnCharClick);
    connect(BtnLeft, &QToolButton::clicked, this, &TFrameDocWriter::BtnLeftClick);
    connect(BtnCenter, &QToolButton::clicked, this, &TFrameDocWriter::BtnCenterClick);
    connect(BtnRight, &QToolButton::clicked, this, &TFrameDocWriter::BtnRightClick);
    connect(BtnJustify, &QToolButton::clicked, this, &TFrameDocWriter::BtnJustifyClick);
    // Undo and redo go straight to the editor; syncUndoButtons keeps their enabled state current.
    connect(btnUndo, &QToolButton::clicked, SRDocEdit, &TSRDocEdit::undo);
    connect(btnRedo, &QToolButton::clicked, SRDocEdit, &TSRDocEdit::redo);
    connect(BtnInc, &QToolButton::clicked, this, &TFrameDocWriter::BtnIncClick);
    connect(BtnDec, &QToolButton::clicked, this, &TFrameDocWriter::BtnDecClick);
    connect(btnOPen, &QToolButton::clicked, this, &TFrameDocWriter::btnOPenClick);
    connect(btnBtnPicture, &QToolButton::clicked, this, &TFrameDocWriter::btnBtnPictureClick);
    connect(btnBackgroud, &QToolButton::clicked, this, &TFrameDocWriter::btnBackgroudClick);
    connect(btnPrint, &QToolButton::clicked, this, &TFrameDocWriter::btnPrintClick);
    connect(btnPageSetup, &QToolButton::clicked, this, &TFrameDocWriter::btnPageSetupClick);
    // The keys of every word processor.
    const std::pair<QKeySequence, void (TFrameDocWriter::*)()> keys[] = {
        {QKeySequence(QStringLiteral("Ctrl+Shift+P")), &TFrameDocWriter::btnPageSetupClick},
        {QKeySequence::Bold, &TFrameDocWriter::BtnBoldClick},
        {QKeySequence::Italic, &TFrameDocWriter::BtnItalicClick},
        {QKeySequence::Underline, &TFrameDocWriter::BtnUnderLineClick},
        {QKeySequence::Print, &TFrameDocWriter::MNPrintClick}};
    // WidgetWithChildrenShortcut lets the keys act only while the focus is inside this frame, so
    // another frame in the same window keeps its own keys.
    for (const auto &[key, handler] : keys) {
        auto *shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, handler);
    }

    // CBoxFontChange checks m_ignoreChanges, so filling or syncing the box applies no font.
    connect(CBoxFont, &QComboBox::currentIndexChanged, this, [this] { CBoxFontChange(); });
    // Acts only when the choice came from the open list or after typing. Activating the box
    // without either applies nothing.
    connect(CBoxFontSize, &QComboBox::activated, this, [this] {
        if (CBoxFontSize->listOpen() || m_sizeEdited)
            CBoxFontSizeExit();
    });
    // Leaving the box applies what was typed; merely passing through it changes nothing.
    connect(CBoxFontSize->lineEdit(), &QLineEdit::textEdited, this, [this] { m_sizeEdited = true; });
    // editingFinished comes on Enter and on focus loss. Without a typed change, the size is left
    // alone.
    connect(CBoxFontSize->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (m_sizeEdited)
            CBoxFontSizeExit();
    });
}

void TFrameDocWriter::buildMenus()
{
    PMLineSpace = new QMenu(this);
    PMLineSpace->setObjectName(QStringLiteral("PMLineSpace"));
    // The group keeps exactly one of single, 1.5, double and fixed spacing checked. syncPara
    // checks the one the caret's paragraph uses.
    auto *group = new QActionGroup(PMLineSpace);
    group->setExclusive(true);
    auto addSpacing = [&](const QString &objectName, const QString &text, int percent) {
        QAction *a = PMLineSpace->addAction(text);
        a->setObjectName(objectName);
        a->setCheckable(true);
        group->addAction(a);
        // Each action passes its percentage, which MNLineSpaceClick maps to conversion 5, 6 or 7.
        connect(a, &QAction::triggered, this, [this, percent] { MNLineSpaceClick(percent); });
        return a;
    };
    MNLineSingle = addSpacing(QStringLiteral("MNLineSingle"), QStringLiteral("单倍行距"), 100);
    MNLineOneHalf = addSpacing(QStringLiteral("MNLineOneHalf"), QStringLiteral("1.5倍行距"), 150);
    MNLineDouble = addSpacing(QStringLiteral("MNLineDouble"), QStringLiteral("双倍行距"), 200);
    // Fixed spacing shares the group but asks for its height through its own handler.
    MNLineFixed = PMLineSpace->addAction(QStringLiteral("固定值…"));
    MNLineFixed->setObjectName(QStringLiteral("MNLineFixed"));
    MNLineFixed->setCheckable(true);
    group->addAction(MNLineFixed);
    connect(MNLineFixed, &QAction::triggered, this, &TFrameDocWriter::MNLineFixedClick);
    // Not checkable and outside the group: it is a command, not a spacing.
    MNAlignRules = PMLineSpace->addAction(QStringLiteral("对齐信纸横线"));
    MNAlignRules->setObjectName(QStringLiteral("MNAlignRules"));
    connect(MNAlignRules, &QAction::triggered, this, &TFrameDocWriter::MNAlignRulesClick);
    // 1.5 spacing is checked until syncPara shows the paragraph's own.
    MNLineOneHalf->setChecked(true);
    PMLineSpace->setTitle(QStringLiteral("行距"));

    PMDocPrint = new QMenu(this);
    PMDocPrint->setObjectName(QStringLiteral("PMDocPrint"));
    MNPreview = PMDocPrint->addAction(SRToolIcons::icon(QStringLiteral("print")), QStringLiteral("打印预览"));
    MNPreview->setObjectName(QStringLiteral("MNPreview"));
    PMDocPrint->addSeparator();
    MNPrint = PMDocPrint->addAction(QStringLiteral("直接打印"));
    MNPrint->setObjectName(QStringLiteral("MNPrint"));
    connect(MNPreview, &QAction::triggered, this, &TFrameDocWriter::MNPreviewClick);
    connect(MNPrint, &QAction::triggered, this, &TFrameDocWriter::MNPrintClick);

    pmBackGD = new QMenu(this);
    pmBackGD->setObjectName(QStringLiteral("pmBackGD"));
    MNSetBackground =
        pmBackGD->addAction(SRToolIcons::icon(QStringLiteral("letter-paper")), QStringLiteral("设置信签"));
    MNSetBackground->setObjectName(QStringLiteral("MNSetBackground"));
    MNExportBackground = pmBackGD->addAction(QStringLiteral("导出信签"));
    MNExportBackground->setObjectName(QStringLiteral("MNExportBackground"));
    MNClearBackground = pmBackGD->addAction(QStringLiteral("清除信签"));
    MNClearBackground->setObjectName(QStringLiteral("MNClearBackground"));
    connect(MNSetBackground, &QAction::triggered, this, &TFrameDocWriter::MNSetBackgroundClick);
    connect(MNExportBackground, &QAction::triggered, this, &TFrameDocWriter::MNExportBackgroundClick);
    connect(MNClearBackground, &QAction::triggered, this, &TFrameDocWriter::MNClearBackgroundClick);
    pmBackGD->addSeparator();
    MNPrintBackground = pmBackGD->addAction(QStringLiteral("打印信签"));
    MNPrintBackground->setObjectName(QStringLiteral("MNPrintBackground"));
    MNPrintBackground->setCheckable(true);
    MNPaperRules = pmBackGD->addAction(QStringLiteral("信纸横线…"));
    MNPaperRules->setObjectName(QStringLiteral("MNPaperRules"));
    connect(MNPaperRules, &QAction::triggered, this, &TFrameDocWriter::MNPaperRulesClick);
    // Read from the document each time the menu opens, so a loaded letter's setting shows without
    // any further sync.
    connect(pmBackGD, &QMenu::aboutToShow, this,
            [this] { MNPrintBackground->setChecked(Document()->PrintBackground()); });
    // on is the new checked state; the change is marked and reported like any edit.
    connect(MNPrintBackground, &QAction::triggered, this, [this](bool on) {
        Document()->SetPrintBackground(on);
        SRDocEditChange();
    });
    // The editor keeps showing the plain text: the effect is for the previews and paper.
    PMHand = pmBackGD->addMenu(QStringLiteral("手写效果"));
    PMHand->setObjectName(QStringLiteral("PMHand"));
    auto *hands = new QActionGroup(PMHand);
    // One checkable action per hand level. Its number is kept as data, so the menu can check it
    // when it opens.
    for (int level = 0; level < HandLevelCount; ++level) {
        QAction *a = PMHand->addAction(HandEffect::Caption(THandLevel(level)));
        a->setObjectName(QStringLiteral("MNHand_") + HandEffect::Name(THandLevel(level)));
        a->setCheckable(true);
        a->setData(level);
        hands->addAction(a);
        connect(a, &QAction::triggered, this, [this, level] {
            // Choosing the level already set returns before the change mark.
            if (Document()->HandLevel() == THandLevel(level))
                return;
            Document()->SetHandLevel(THandLevel(level));
            SRDocEditChange();
        });
    }
    connect(PMHand, &QMenu::aboutToShow, this, [this] {
        for (QAction *a : PMHand->actions())
            a->setChecked(a->data().toInt() == int(Document()->HandLevel()));
    });
    buildEditorMenus();
}

void TFrameDocWriter::buildEditorMenus()
{
    // Paragraph spacing sits in the line-spacing menu, below the three spacings.
    PMLineSpace->addSeparator();
    // Builds a submenu of 0, 6 and 12 points whose action names end in the number, such as
    // PMSpaceBefore6. before selects space above the paragraph rather than below.
    auto spacingMenu = [this](const QString &objectName, const QString &title, bool before) {
        QMenu *menu = PMLineSpace->addMenu(title);
        menu->setObjectName(objectName);
        auto *group = new QActionGroup(menu);
        for (int points : {0, 6, 12}) {
            QAction *a = menu->addAction(QStringLiteral("%1 磅").arg(points));
            a->setObjectName(objectName + QString::number(points));
            a->setCheckable(true);
            a->setData(points);
            group->addAction(a);
            connect(a, &QAction::triggered, this,
                    [this, before, points] { MNParaSpacingClick(before, points); });
        }
        // 0 points is checked until syncPara shows the paragraph's spacing.
        menu->actions().constFirst()->setChecked(true);
        return menu;
    };
    PMSpaceBefore = spacingMenu(QStringLiteral("PMSpaceBefore"), QStringLiteral("段前间距"), true);
    PMSpaceAfter = spacingMenu(QStringLiteral("PMSpaceAfter"), QStringLiteral("段后间距"), false);

    PMAlign = new QMenu(QStringLiteral("对齐"), this);
    PMAlign->setObjectName(QStringLiteral("PMAlign"));
    const std::pair<TFlipButton *, void (TFrameDocWriter::*)()> aligns[] = {
        {BtnLeft, &TFrameDocWriter::BtnLeftClick},
        {BtnCenter, &TFrameDocWriter::BtnCenterClick},
        {BtnRight, &TFrameDocWriter::BtnRightClick},
        {BtnJustify, &TFrameDocWriter::BtnJustifyClick}};
    // Each align entry reuses its button's icon and tip and calls the same handler as the button.
    for (const auto &[button, handler] : aligns) {
        QAction *a = PMAlign->addAction(button->icon(), button->toolTip());
        connect(a, &QAction::triggered, this, handler);
    }

    // The editor's context menu is given the align and line spacing menus.
    PMEditor = new TSRContextMenu(SRDocEdit, this);
    PMEditor->addHostMenu(PMAlign);
    PMEditor->addHostMenu(PMLineSpace);
    connect(SRDocEdit, &TSRDocEdit::contextMenuRequested, PMEditor, &TSRContextMenu::popupAt);
    // Ctrl+F opens the bar for finding only; Ctrl+H opens it with replacing too.
    auto *find = new QShortcut(QKeySequence::Find, this, [this] { FindBar->showFind(false); });
    find->setContext(Qt::WidgetWithChildrenShortcut);
    auto *replace =
        new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this, [this] { FindBar->showFind(true); });
    replace->setContext(Qt::WidgetWithChildrenShortcut);
    connect(SRDocEdit, &TSRDocEdit::undoStateChanged, this, &TFrameDocWriter::syncUndoButtons);
    // Sets the buttons once for the empty history; after that, undoStateChanged keeps them
    // current.
    syncUndoButtons();
}

void TFrameDocWriter::syncUndoButtons()
{
    btnUndo->setEnabled(SRDocEdit->canUndo());
    btnRedo->setEnabled(SRDocEdit->canRedo());
}

// --- document --------------------------------------------------------------------------------------

TRichDocument *TFrameDocWriter::Document() const
{
    return SRDocEdit->richDocument();
}

QByteArray TFrameDocWriter::SaveNative() const
{
    return Document()->SaveNative();
}

bool TFrameDocWriter::SaveStream(QIODevice &out) const
{
    return Document()->SaveStream(out);
}

QString TFrameDocWriter::ContentText() const
{
    return Document()->ContentText();
}

QString TFrameDocWriter::MissingFontsMessage() const
{
    const QStringList missing = Document()->MissingFamilies();
    // Empty when every family is found. Missing families are joined with 、, so two missing
    // families A and B read "A、B" in the message.
    if (missing.isEmpty())
        return {};
    return QStringLiteral("信件所用的字体在本机上找不到：%1|这些文字会以替代字体显示和打印，"
                          "请在“字体管理”中添加该字体。")
        .arg(missing.join(QStringLiteral("、")));
}

void TFrameDocWriter::FillFontBox(const QStringList &families, int selected)
{
    // The guard keeps clear, addItems and the index change from applying a font to the text.
    TFlagGuard guard(m_ignoreChanges);
    CBoxFont->clear();
    CBoxFont->addItems(families);
    // An index outside the list leaves no entry selected; for example, 0 on an empty list gives
    // -1.
    CBoxFont->setCurrentIndex(selected >= 0 && selected < families.size() ? selected : -1);
    // A new letter is written in the family the box shows.
    SRDocEdit->setDefaultFamily(CBoxFont->currentText());
    // Then the box shows the caret's family, not the default, from the start.
    syncText();
}

void TFrameDocWriter::warn(const QString &text)
{
    // Without PubFunc, the warning is dropped.
    if (PubFunc)
        PubFunc->ShowMsg(text);
}

void TFrameDocWriter::popupBelow(QMenu *menu, QToolButton *button)
{
    // At the button's left and bottom edge, through the tool bar that holds it.
    QWidget *bar = button->parentWidget() ? button->parentWidget() : button;
    // The button's geometry is relative to its tool bar, so the point is mapped through the bar,
    // one pixel below the button's bottom left corner.
    const QPoint at = bar->mapToGlobal(button->geometry().bottomLeft() + QPoint(0, 1));
    menu->popup(at);
}

// --- methods ---------------------------------------------------------------------------------------

void TFrameDocWriter::InitDocProperty()
{
    // Clears m_ignoreChanges and copies the editor's current settings into the fields. The zoom,
    // page position, mode and format fields only get starting values; they are not applied to the
    // editor.
    m_ignoreChanges = false;
    FMenuVerticalVisible = SRDocEdit->menuVerticalVisible();
    FMenuHorizotalVisible = SRDocEdit->menuHorizontalVisible();
    FBackgroudVisible = SRDocEdit->gradientVisible();
    FAllToolbarVisible = true;
    FDocReadOnly = SRDocEdit->readOnly();
    FHeaderVisible = SRDocEdit->headerVisible();
    FFooterVisible = SRDocEdit->footerVisible();
    FLeftMargin = SRDocEdit->leftMarginCm();
    FTopMargin = SRDocEdit->topMarginCm();
    FRightMargin = SRDocEdit->rightMarginCm();
    FBottomMargin = SRDocEdit->bottomMarginCm();
    FZoomPercent = float(SRDocEdit->zoomPercent());
    FZoomMode = zmCustom;
    FPageHorizotal = phCenter;
    FPageVertical = pvTop;
    FPageMode = pmEdit;
    FPageFormat = pfA4;
    FPrintTitle.clear();
}

void TFrameDocWriter::SetPageMargin(double ALeft, double ATop, double ARight, double ABottom)
{
    // The four margin changes form one undo step.
    TSRUndoGroup oneStep(SRDocEdit->document());
    setLeftMargin(ALeft);
    setTopMargin(ATop);
    setRightMargin(ARight);
    setBottomMargin(ABottom);
}

void TFrameDocWriter::SetPageSize(float APageHeight, float APageWidth, TPageSizeUnit AUnit)
{
    TSRUndoGroup oneStep(SRDocEdit->document());
    // The custom format is set inside the same undo step as the new size.
    setPageFormat(pfCustom);
    // psMM divides by 10, and any other unit is taken as centimetres, so 297 mm becomes 29.7 cm.
    // The height is the first argument.
    const double div = AUnit == psMM ? 10.0 : 1.0;
    TPageSetup page = SRDocEdit->pageSetup();
    page.format = pfCustom;
    page.heightCm = cleanCm(double(APageHeight) / div);
    page.widthCm = cleanCm(double(APageWidth) / div);
    SRDocEdit->setPageSetup(page);
}

void TFrameDocWriter::ButtonVisible(TButtonVisible AButton, bool AVisible)
{
    // The frame has none of these buttons of its own.
    Q_UNUSED(AButton)
    Q_UNUSED(AVisible)
}

void TFrameDocWriter::ToolbarVisible(TToolbarVisible AToolbar, bool AVisible)
{
    // Each bar shows only when both its own wish and FAllToolbarVisible are true. The wish is kept
    // so that setAllToolbarVisible can restore it.
    switch (AToolbar) {
    case tvFontToolbar:
        m_fontToolbarVisible = AVisible;
        FontToolBar->setVisible(AVisible && FAllToolbarVisible);
        break;
    case tvFuncToolBar:
        m_funcToolbarVisible = AVisible;
        FuncToolBar->setVisible(AVisible && FAllToolbarVisible);
        break;
    case tvFileToolbar:
        // The frame has no file tool bar.
        break;
    }
}

bool TFrameDocWriter::LoadStream(QIODevice &AStream)
{
    // afterLoad runs even when loading fails, so the controls match whatever the document now
    // holds.
    const bool ok = Document()->LoadStream(AStream);
    afterLoad();
    return ok;
}

bool TFrameDocWriter::LoadStream(const QByteArray &bytes)
{
    // QBuffer needs a non-const array to point at, hence the copy.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return LoadStream(buffer);
}

void TFrameDocWriter::Clear()
{
    // Unlike the constructor, Clear leaves FChanged as it was; only the editor's modified flag is
    // cleared.
    SRDocEdit->clear();
    syncText();
    syncPara();
    SRDocEdit->setModified(false);
}

void TFrameDocWriter::afterLoad()
{
    // documentLoaded comes first, so the syncs read the new document's caret style.
    SRDocEdit->documentLoaded();
    syncText();
    syncPara();
    SRDocEdit->setModified(false);
}

// --- properties ------------------------------------------------------------------------------------

void TFrameDocWriter::setMenuVerticalVisible(bool v)
{
    FMenuVerticalVisible = v;
    SRDocEdit->setMenuVerticalVisible(v);
}

void TFrameDocWriter::setMenuHorizotalVisible(bool v)
{
    FMenuHorizotalVisible = v;
    SRDocEdit->setMenuHorizontalVisible(v);
}

void TFrameDocWriter::setBackgroudVisible(bool v)
{
    // The property drives the editor's gradient.
    FBackgroudVisible = v;
    SRDocEdit->setGradientVisible(v);
}

void TFrameDocWriter::setAllToolbarVisible(bool v)
{
    // Each bar's own wish, kept by ToolbarVisible, is combined with the new value.
    FAllToolbarVisible = v;
    FontToolBar->setVisible(v && m_fontToolbarVisible);
    FuncToolBar->setVisible(v && m_funcToolbarVisible);
}

void TFrameDocWriter::setDocReadOnly(bool v)
{
    FDocReadOnly = v;
    SRDocEdit->setReadOnly(v);
}

void TFrameDocWriter::setHeaderVisible(bool v)
{
    FHeaderVisible = v;
    SRDocEdit->setHeaderVisible(v);
}

void TFrameDocWriter::setFooterVisible(bool v)
{
    FFooterVisible = v;
    SRDocEdit->setFooterVisible(v);
}

void TFrameDocWriter::setLeftMargin(double v)
{
    FLeftMargin = v;
    SRDocEdit->setLeftMarginCm(v);
}

void TFrameDocWriter::setTopMargin(double v)
{
    FTopMargin = v;
    SRDocEdit->setTopMarginCm(v);
}

void TFrameDocWriter::setRightMargin(double v)
{
    FRightMargin = v;
    SRDocEdit->setRightMarginCm(v);
}

void TFrameDocWriter::setBottomMargin(double v)
{
    FBottomMargin = v;
    SRDocEdit->setBottomMarginCm(v);
}

void TFrameDocWriter::setMarginRectVisible(bool v)
{
    FMarginRectVisible = v;
    SRDocEdit->setMarginRectVisible(v);
}

void TFrameDocWriter::setZoomPercent(float v)
{
    // A percentage always switches the remembered mode to custom.
    FZoomMode = zmCustom;
    FZoomPercent = v;
    SRDocEdit->setZoomPercent(double(v));
}

void TFrameDocWriter::setZoomMode(TPageZoomMode v)
{
    FZoomMode = v;
    switch (v) {
    case zmFullPage:
        SRDocEdit->setZoomMode(TSRDocEdit::TZoomMode::FullPage);
        break;
    case zmPageWidth:
        SRDocEdit->setZoomMode(TSRDocEdit::TZoomMode::PageWidth);
        break;
    case zmCustom:
        SRDocEdit->setZoomMode(TSRDocEdit::TZoomMode::Custom);
        break;
    }
}

namespace {
Qt::Alignment horizontalAlignment(TPageHorizotal h)
{
    // phCenter, and any value not listed, gives horizontal centring.
    switch (h) {
    case phLeft:
        return Qt::AlignLeft;
    case phRight:
        return Qt::AlignRight;
    case phCenter:
        break;
    }
    return Qt::AlignHCenter;
}
} // namespace

void TFrameDocWriter::setPageHorizotal(TPageHorizotal v)
{
    FPageHorizotal = v;
    // Only the horizontal bits change; the vertical ones are kept.
    const Qt::Alignment vertical = SRDocEdit->pageAlignment() & Qt::AlignVertical_Mask;
    SRDocEdit->setPageAlignment(horizontalAlignment(v) | vertical);
}

void TFrameDocWriter::setPageVertical(TPageVertical v)
{
    FPageVertical = v;
    const Qt::Alignment horizontal = SRDocEdit->pageAlignment() & Qt::AlignHorizontal_Mask;
    // pvTop puts the page at the top; any other value centres it vertically.
    SRDocEdit->setPageAlignment(horizontal | (v == pvTop ? Qt::AlignTop : Qt::AlignVCenter));
}

void TFrameDocWriter::setPageMode(TPageMode v)
{
    FPageMode = v;
    // Preview mode is used only for pmPreview.
    SRDocEdit->setPreviewMode(v == pmPreview);
}

void TFrameDocWriter::setPageFormat(TPageFormat v)
{
    FPageFormat = v;
    TPageSetup page = SRDocEdit->pageSetup();
    page.setFormat(v);
    SRDocEdit->setPageSetup(page);
    // The print object reads the page format from the document when it paginates.
}

// --- character commands -----------------------------------------------------------------------------

void TFrameDocWriter::applyTextConversion(int id)
{
    // A read-only editor ignores every text command.
    if (SRDocEdit->readOnly())
        return;
    QTextCursor cursor = SRDocEdit->textCursor();
    // The document receives the cursor and the callback. The cursor is set back afterwards, so the
    // editor takes up what the conversion did to it.
    TRichDocument::ApplyTextConversion(cursor, id, [this](const QTextCharFormat &style, int convId) {
        return SRDocEditStyleConversion(style, convId);
    });
    SRDocEdit->setTextCursor(cursor);
}

void TFrameDocWriter::applyParaConversion(int id)
{
    if (SRDocEdit->readOnly())
        return;
    QTextCursor cursor = SRDocEdit->textCursor();
    // Works like applyTextConversion, but with paragraph formats.
    TRichDocument::ApplyParaConversion(cursor, id, [this](const QTextBlockFormat &style, int convId) {
        return SRDocEditParaStyleConversion(style, convId);
    });
    SRDocEdit->setTextCursor(cursor);
}

int TFrameDocWriter::sizeBoxValue(int fallback) const
{
    bool ok = false;
    const int value = CBoxFontSize->currentText().trimmed().toInt(&ok);
    // Only a positive whole number counts: "14" gives 14, while "", "0", "-3" or "10.5" give the
    // fallback.
    return ok && value > 0 ? value : fallback;
}

QTextCharFormat TFrameDocWriter::SRDocEditStyleConversion(const QTextCharFormat &style, int id)
{
    QTextCharFormat copy = style;
    // Ids 1 bold, 2 italic, 3 underline and 9 overline follow their buttons' state. Id 4 takes the
    // font box's family, 6 the size box (12 if unreadable), and 7 m_chosenColor. Any other id
    // returns the style unchanged.
    switch (id) {
    // An attribute switched off is removed rather than set to its default, so that switching
    // it on and off again comes back to the very style the text had.
    case 1:
        if (BtnBold->isChecked())
            copy.setFontWeight(QFont::Bold);
        else
            copy.clearProperty(QTextFormat::FontWeight);
        break;
    case 2:
        if (BtnItalic->isChecked())
            copy.setFontItalic(true);
        else
            copy.clearProperty(QTextFormat::FontItalic);
        break;
    case 3:
        if (BtnUnderLine->isChecked()) {
            copy.setFontUnderline(true);
        } else {
            // Both underline properties are cleared, so no underline is left in either form.
            copy.clearProperty(QTextFormat::TextUnderlineStyle);
            copy.clearProperty(QTextFormat::FontUnderline);
        }
        break;
    case 4:
        copy.setFontFamilies(QStringList{CBoxFont->currentText()});
        break;
    case 6:
        copy.setFontPointSize(sizeBoxValue(12));
        break;
    case 7:
        copy.setForeground(m_chosenColor);
        break;
    case 9:
        if (BtnTopLine->isChecked())
            copy.setFontOverline(true);
        else
            copy.clearProperty(QTextFormat::FontOverline);
        break;
    default:
        break;
    }
    return copy;
}

QTextBlockFormat TFrameDocWriter::SRDocEditParaStyleConversion(const QTextBlockFormat &style, int id)
{
    QTextBlockFormat copy = style;
    // Id 1 sets alignment; 2 and 3 change the indent; 5, 6 and 7 set line spacing of 100, 150 and
    // 200 percent. Ids 10 and 11 set space before and after from m_spacingPoints; 12 and 13 set a
    // fixed height from m_fixedMm.
    switch (id) {
    case 1: {
        // The first checked button wins; with none checked, the paragraph is aligned left.
        Qt::Alignment a = Qt::AlignLeft;
        if (BtnLeft->isChecked())
            a = Qt::AlignLeft;
        else if (BtnCenter->isChecked())
            a = Qt::AlignHCenter;
        else if (BtnRight->isChecked())
            a = Qt::AlignRight;
        else if (BtnJustify->isChecked())
            a = Qt::AlignJustify;
        copy.setAlignment(a);
        break;
    }
    case 2:
        // Adds 20, capped at 200: 190 becomes 200.
        TRichDocument::SetLeftIndent(copy, std::min(TRichDocument::LeftIndent(copy) + 20.0, 200.0));
        break;
    case 3:
        // Subtracts 20, never going below 0: 10 becomes 0.
        TRichDocument::SetLeftIndent(copy, std::max(TRichDocument::LeftIndent(copy) - 20.0, 0.0));
        break;
    case 5:
        TRichDocument::SetLineSpacing(copy, 100);
        break;
    case 6:
        TRichDocument::SetLineSpacing(copy, 150);
        break;
    case 7:
        TRichDocument::SetLineSpacing(copy, 200);
        break;
    case 10:
        TRichDocument::SetSpaceBefore(copy, m_spacingPoints);
        break;
    case 12:
        TRichDocument::SetFixedLineHeightMm(copy, m_fixedMm);
        break;
    case 13:
        // On ruled paper: nothing between the lines but the rules' pitch.
        TRichDocument::SetFixedLineHeightMm(copy, m_fixedMm);
        TRichDocument::SetSpaceBefore(copy, 0);
        TRichDocument::SetSpaceAfter(copy, 0);
        break;
    case 11:
        TRichDocument::SetSpaceAfter(copy, m_spacingPoints);
        break;
    default:
        break;
    }
    return copy;
}

void TFrameDocWriter::BtnBoldClick()
{
    // The button and the Ctrl+B shortcut both come here. The button's state is flipped first
    // because conversion 1 reads it.
    BtnBold->setChecked(!BtnBold->isChecked());
    applyTextConversion(1);
}

void TFrameDocWriter::BtnItalicClick()
{
    BtnItalic->setChecked(!BtnItalic->isChecked());
    applyTextConversion(2);
}

void TFrameDocWriter::BtnUnderLineClick()
{
    BtnUnderLine->setChecked(!BtnUnderLine->isChecked());
    applyTextConversion(3);
}

void TFrameDocWriter::BtnTopLineClick()
{
    BtnTopLine->setChecked(!BtnTopLine->isChecked());
    applyTextConversion(9);
}

void TFrameDocWriter::btnBtnFontColorClick()
{
    const QTextCharFormat style = TRichDocument::TextStyleAt(SRDocEdit->textCursor());
    // Text without a colour of its own is offered black.
    const QColor current =
        style.hasProperty(QTextFormat::ForegroundBrush) ? style.foreground().color() : QColor(Qt::black);
    const QColor chosen = Prompts().chooseColor(this, current);
    // An invalid colour means the dialog was cancelled.
    if (!chosen.isValid())
        return;
    // Kept for conversion 7, which reads it.
    m_chosenColor = chosen;
    applyTextConversion(7);
}

void TFrameDocWriter::CBoxFontChange()
{
    // A cleared box (index -1) or a sync changes nothing.
    if (CBoxFont->currentIndex() >= 0 && !m_ignoreChanges) {
        applyTextConversion(4);
        // The focus goes back to the editor's active part so typing continues there, but only
        // while the frame is shown.
        if (isVisible())
            SRDocEdit->focusPart(SRDocEdit->activePart());
    }
}

void TFrameDocWriter::CBoxFontSizeExit()
{
    // Cleared first, so an editingFinished that follows does not apply the size twice.
    m_sizeEdited = false;
    if (!CBoxFontSize->currentText().isEmpty() && !m_ignoreChanges)
        applyTextConversion(6);
}

// --- paragraph commands -----------------------------------------------------------------------------

void TFrameDocWriter::BtnLineSpaceClick()
{
    popupBelow(PMLineSpace, BtnLineSpace);
}

void TFrameDocWriter::MNLineSpaceClick(int percent)
{
    // Percentages other than 100, 150 and 200 are ignored.
    switch (percent) {
    case 100:
        applyParaConversion(5);
        break;
    case 150:
        applyParaConversion(6);
        break;
    case 200:
        applyParaConversion(7);
        break;
    default:
        break;
    }
}

void TFrameDocWriter::MNLineFixedClick()
{
    const QTextBlockFormat style = TRichDocument::ParaStyleAt(SRDocEdit->textCursor());
    // A paragraph without a fixed height is offered the rules' pitch on ruled paper, otherwise 8
    // mm.
    double current = TRichDocument::FixedLineHeightMm(style);
    if (current <= 0)
        current = Document()->PaperRules().ruled() ? Document()->PaperRules().pitchMm : 8.0;
    bool ok = false;
    // The dialog keeps the value between MinRulePitchMm and MaxRulePitchMm, with one decimal.
    const double mm =
        QInputDialog::getDouble(this, QStringLiteral("固定值行距"), QStringLiteral("行距（毫米）："), current,
                                MinRulePitchMm, MaxRulePitchMm, 1, &ok);
    if (ok)
        SetFixedLineHeight(mm);
    else
        syncPara(); // the menu shows the paragraph's own spacing again
}

void TFrameDocWriter::SetFixedLineHeight(double mm)
{
    // Kept for conversion 12.
    m_fixedMm = mm;
    applyParaConversion(12);
}

bool TFrameDocWriter::MNAlignRulesClick()
{
    // Works on the whole document, not on the selection.
    const TPaperRules rules = Document()->PaperRules();
    // Without rules there is no pitch to align to, so nothing changes and false is returned.
    if (!rules.ruled()) {
        warn(QStringLiteral(
            "还没有设置信纸的横线。|请先在“插入信签 → 信纸横线…”中填写横线间距和第一条横线的位置。"));
        syncPara();
        return false;
    }
    if (SRDocEdit->readOnly())
        return false;
    QTextDocument *body = SRDocEdit->document();
    {
        // The whole document's new spacing forms one undo step.
        TSRUndoGroup spacing(body);
        QTextCursor all(body);
        all.select(QTextCursor::Document);
        // Conversion 13 reads the pitch from m_fixedMm.
        m_fixedMm = rules.pitchMm;
        TRichDocument::ApplyParaConversion(all, 13, [this](const QTextBlockFormat &style, int id) {
            return SRDocEditParaStyleConversion(style, id);
        });
    }
    // Where the first line's baseline lies below the top of the text area, as laid out now
    // (the layout hears of the new spacing once its edit block is closed).
    const QTextBlock first = body->firstBlock();
    const QRectF firstRect = body->documentLayout()->blockBoundingRect(first);
    const QTextLayout *layout = first.layout();
    if (layout && layout->lineCount() > 0) {
        const QTextLine line = layout->lineAt(0);
        const double topDev = RichLayout::cmToDev(SRDocEdit->topMarginCm());
        // The baseline's distance below the top margin, in mm: block top plus line top plus
        // ascent, minus the margin in device units.
        const double baselineMm = RichLayout::devToMm(firstRect.top() + line.y() + line.ascent() - topDev);
        // The first rule at or below where the text starts now: the text moves down by less
        // than a line.
        TPageSetup page = SRDocEdit->pageSetup();
        const double startMm = page.topCm * 10 + baselineMm;
        // Counts rules from the first rule to the first one at or below where the text starts.
        // Example: top margin 20 mm, baseline 5 mm, first rule 12 mm, pitch 8 mm give a start of
        // 25 and (25 − 12) / 8 = 1.625, rounded up to 2. The 1e-6 keeps an exact hit from counting
        // one rule too many; a start above the first rule counts none.
        const double rulesDown = std::max(0.0, std::ceil((startMm - rules.firstMm) / rules.pitchMm - 1e-6));
        // The new margin puts the baseline on that rule: 12 + 2 × 8 − 5 = 23 mm, that is 2.3 cm.
        const double topMm = rules.firstMm + rulesDown * rules.pitchMm - baselineMm;
        // A negative margin, or a change under 0.001 mm, leaves the page as it is.
        if (topMm >= 0 && std::abs(topMm - page.topCm * 10) > 1e-3) {
            // The margin joins the spacing's undo step.
            QTextCursor join(body);
            join.joinPreviousEditBlock();
            page.topCm = topMm / 10;
            SRDocEdit->setPageSetup(page);
            // The field is kept in step by hand because setPageSetup does not go through
            // setTopMargin.
            FTopMargin = page.topCm;
            join.endEditBlock();
        }
    }
    // The change is reported even when only the spacing moved.
    SRDocEditChange();
    syncPara();
    return true;
}

void TFrameDocWriter::MNPaperRulesClick()
{
    TPaperRulesDialog dialog(Document()->PaperRules(), this);
    // Cancelled or unchanged rules leave the letter unmarked.
    if (dialog.exec() != QDialog::Accepted || dialog.rules() == Document()->PaperRules())
        return;
    Document()->SetPaperRules(dialog.rules());
    SRDocEditChange();
}

void TFrameDocWriter::setAlignmentButtons(TFlipButton *pressed)
{
    // Exactly one of the four buttons ends up checked.
    for (TFlipButton *b : {BtnLeft, BtnCenter, BtnRight, BtnJustify})
        b->setChecked(b == pressed);
}

void TFrameDocWriter::BtnLeftClick()
{
    setAlignmentButtons(BtnLeft);
    applyParaConversion(1);
}

void TFrameDocWriter::BtnCenterClick()
{
    setAlignmentButtons(BtnCenter);
    applyParaConversion(1);
}

void TFrameDocWriter::BtnRightClick()
{
    setAlignmentButtons(BtnRight);
    applyParaConversion(1);
}

void TFrameDocWriter::BtnJustifyClick()
{
    setAlignmentButtons(BtnJustify);
    applyParaConversion(1);
}

void TFrameDocWriter::MNParaSpacingClick(bool before, int points)
{
    // Kept for conversions 10 and 11.
    m_spacingPoints = points;
    applyParaConversion(before ? 10 : 11);
}

void TFrameDocWriter::BtnIncClick()
{
    applyParaConversion(2);
}

void TFrameDocWriter::BtnDecClick()
{
    applyParaConversion(3);
}

// --- lists -------------------------------------------------------------------------------------------

void TFrameDocWriter::BtnNumberClick()
{
    applyList(true);
}

void TFrameDocWriter::BtnCharClick()
{
    applyList(false);
}

void TFrameDocWriter::applyList(bool numbered)
{
    // Ignored while the controls are being synced or a list change is already under way. The guard
    // below covers the buttons' own changes.
    if (m_ignoreChanges)
        return;
    TFlagGuard guard(m_ignoreChanges);
    TFlipButton *clicked = numbered ? BtnNumber : BtnChar;
    TFlipButton *other = numbered ? BtnChar : BtnNumber;
    // Clicking a checked kind removes lists. Checking one kind unchecks the other, so a paragraph
    // never shows both.
    clicked->setChecked(!clicked->isChecked());
    if (clicked->isChecked() && other->isChecked())
        other->setChecked(false);

    TRichDocument *doc = Document();
    QTextCursor cursor = SRDocEdit->mainCursor();
    // A read-only editor gets its buttons back from the paragraph's real state.
    if (SRDocEdit->readOnly()) {
        syncLists();
        return;
    }
    if (clicked->isChecked()) {
        int no = -1;
        if (numbered) {
            // Numbered lists use the font box's family and the size box (11 if unreadable), and
            // may continue a neighbouring list.
            no = numberedListNo(TRichDocument::NumberListStyle(CBoxFont->currentText(), sizeBoxValue(11)));
        } else {
            const QTextListFormat wanted = TRichDocument::BulletListStyle(sizeBoxValue(12));
            // A bullet style already in the document is reused; a new one is added only when none
            // matches.
            no = doc->FindListStyle(wanted);
            if (no < 0)
                no = doc->AddListStyle(wanted, false);
        }
        doc->ApplyListStyle(cursor, no);
        doc->FitListMarkers(true);
    } else {
        doc->RemoveLists(cursor);
    }
    // The changed cursor is handed back to the editor.
    SRDocEdit->setMainCursor(cursor);
}

int TFrameDocWriter::numberedListNo(const QTextListFormat &wanted)
{
    // A new numbered paragraph continues a list of the same look found in or right beside the
    // selected paragraphs; otherwise the style is added and the numbering starts at 1.
    TRichDocument *doc = Document();
    // With no items at all there is nothing to continue, and a new style is added.
    const int count = doc->ItemCount();
    if (count > 0) {
        int first = 0;
        int last = 0;
        doc->SelectionItems(SRDocEdit->mainCursor(), first, last);
        if (first >= 0 && last >= 0) {
            doc->ExpandToParagraphs(first, last);
            // One item more on each side, then widening to whole paragraphs again, reaches the
            // paragraphs just before and after. A selection inside paragraph 3 widens to
            // paragraphs 2 to 4.
            if (first > 0)
                --first;
            if (last < count - 1)
                ++last;
            doc->ExpandToParagraphs(first, last);
            for (int i = first; i <= last; ++i) {
                // Only items that start a paragraph and are list markers are looked at.
                if (!doc->IsParaStart(i) || !doc->IsListMarker(i))
                    continue;
                const int no = doc->ItemListNo(i);
                // The first list with a matching look is continued.
                if (no >= 0 && sameListLook(doc->ListStyle(no), wanted))
                    return no;
            }
        }
    }
    return doc->AddListStyle(wanted, false);
}

// --- pictures ------------------------------------------------------------------------------------------

bool TFrameDocWriter::isPictureFile(const QString &file)
{
    // A pipe or a device would hold the window while the reader waits for it.
    QString reason;
    if (FileSafety::isRegularFile(file, &reason))
        return true;
    warn(QStringLiteral("不能读取文件：") + reason);
    return false;
}

void TFrameDocWriter::btnBtnPictureClick()
{
    if (SRDocEdit->readOnly())
        return;
    const QString file = Prompts().openFileName(
        this, QStringLiteral("插入图片"),
        QStringLiteral("图片 (*.bmp *.wmf *.emf *.ico *.jpg *.jpeg *.png *.gif *.svg);;All(*.*) (*)"));
    if (file.isEmpty() || !isPictureFile(file))
        return;
    bool tooLarge = false;
    // Width and height are widened to qint64 before multiplying. A 4000 × 3000 picture adds
    // 12,000,000 pixels to the letter's count.
    const QImage image = TRichDocument::ReadPictureFile(file, &tooLarge);
    // The letter's pictures together stay within what a stored letter may load.
    if (tooLarge || (!image.isNull() && Document()->PicturePixels() + qint64(image.width()) * image.height() >
                                            TRichDocument::MaxDocumentPicturePixels)) {
        warn(ImportBounds::TooLargeMessage());
        return;
    }
    if (image.isNull()) {
        warn(QStringLiteral("不能读取文件，从文件 ") + file);
        return;
    }
    QTextCursor cursor = SRDocEdit->mainCursor();
    // Inserted into the main text at its cursor, whatever part had the focus; the focus then
    // follows it there.
    Document()->InsertPicture(cursor, image, QString());
    SRDocEdit->setMainCursor(cursor);
    SRDocEdit->focusPart(TSRDocEdit::ptMain);
}

// --- synchronisation -----------------------------------------------------------------------------------

void TFrameDocWriter::syncText()
{
    TFlagGuard guard(m_ignoreChanges);
    const QTextCursor cursor = SRDocEdit->textCursor();
    // The family comes from the style's own list. When the style names none, it comes from the
    // font resolved against the document's default.
    QTextCharFormat style = TRichDocument::TextStyleAt(cursor);
    const QFont font = style.font().resolve(cursor.document()->defaultFont());
    const QStringList families = style.fontFamilies().toStringList();
    const QString family = families.isEmpty() ? font.family() : families.first();
    int index = -1;
    for (int i = 0; i < CBoxFont->count(); ++i) {
        // Compared without case. A family not in the box leaves the box blank at index -1.
        if (CBoxFont->itemText(i).compare(family, Qt::CaseInsensitive) == 0) {
            index = i;
            break;
        }
    }
    CBoxFont->setCurrentIndex(index);
    const double size =
        style.hasProperty(QTextFormat::FontPointSize) ? style.fontPointSize() : font.pointSizeF();
    // The size is rounded, so 10.5 points shows as 11. A size of zero or less leaves the box as it
    // was.
    if (size > 0)
        CBoxFontSize->setCurrentText(QString::number(qRound(size)));
    // Bold shows for any weight from Bold upward.
    BtnBold->setChecked(font.weight() >= QFont::Bold);
    BtnItalic->setChecked(font.italic());
    BtnUnderLine->setChecked(font.underline());
    BtnTopLine->setChecked(TRichDocument::Overline(style));
}

void TFrameDocWriter::syncPara()
{
    {
        TFlagGuard guard(m_ignoreChanges);
        const QTextBlockFormat style = TRichDocument::ParaStyleAt(SRDocEdit->textCursor());
        const Qt::Alignment a = style.alignment() & Qt::AlignHorizontal_Mask;
        // Justify is tested first, as an exact value, then centre, then right or trailing.
        // Anything else, leading included, shows as left.
        if (a == Qt::AlignJustify)
            setAlignmentButtons(BtnJustify);
        else if (a & Qt::AlignHCenter)
            setAlignmentButtons(BtnCenter);
        else if (a & (Qt::AlignRight | Qt::AlignTrailing))
            setAlignmentButtons(BtnRight);
        else
            setAlignmentButtons(BtnLeft);
        // Each spacing menu checks the action whose points equal the paragraph's. A value other
        // than 0, 6 or 12 leaves none checked.
        for (const auto &[menu, points] : {std::pair{PMSpaceBefore, TRichDocument::SpaceBefore(style)},
                                           std::pair{PMSpaceAfter, TRichDocument::SpaceAfter(style)}}) {
            for (QAction *a : menu->actions())
                a->setChecked(a->data().toInt() == points);
        }
        // A spacing of 0 is read as fixed height. A value outside the four cases leaves the
        // previous check in place.
        switch (TRichDocument::LineSpacing(style)) {
        case 0:
            MNLineFixed->setChecked(true);
            break;
        case 100:
            MNLineSingle->setChecked(true);
            break;
        case 150:
            MNLineOneHalf->setChecked(true);
            PMLineSpace->setTitle(QStringLiteral("行距"));
            break;
        case 200:
            MNLineDouble->setChecked(true);
            break;
        default:
            break;
        }
    }
    // Lists are synced outside the block, under a guard of their own.
    syncLists();
}

void TFrameDocWriter::syncLists()
{
    TFlagGuard guard(m_ignoreChanges);
    TRichDocument *doc = Document();
    const QTextCursor cursor = SRDocEdit->mainCursor();
    int item = doc->ItemAt(cursor.position());
    if (item < 0)
        return; // no caret item: the buttons keep their state
    // Steps back to the first item of the caret's paragraph.
    while (item > 0 && !doc->IsParaStart(item))
        --item;
    if (doc->IsListMarker(item)) {
        const int no = doc->ItemListNo(item);
        // Bullets show when no level of the list is numbered, and numbers when every level is. A
        // mixed list checks neither.
        BtnChar->setChecked(no >= 0 && !doc->ListHasNumberedLevel(no));
        BtnNumber->setChecked(no >= 0 && doc->ListAllLevelsNumbered(no));
    } else {
        BtnChar->setChecked(false);
        BtnNumber->setChecked(false);
    }
}

// --- editor events ---------------------------------------------------------------------------------------

void TFrameDocWriter::SRDocEditChange()
{
    // Marks the letter changed and tells the host; RunEditDocument uses this to update its title.
    FChanged = true;
    Q_EMIT Changed();
}

void TFrameDocWriter::SRDocEditCurTextStyleChanged()
{
    syncText();
}

void TFrameDocWriter::SRDocEditCurParaStyleChanged()
{
    syncPara();
}

void TFrameDocWriter::SRDocEditCaretMove()
{
    syncLists();
}

void TFrameDocWriter::SRDocEditKeyDown(QKeyEvent *event, bool &handled)
{
    // The frame performs select-all itself, takes the focus and repaints, then marks the key
    // handled.
    if (event->matches(QKeySequence::SelectAll)) {
        SRDocEdit->selectAll();
        SRDocEdit->setFocus();
        SRDocEdit->viewport()->update();
        handled = true;
    }
}

void TFrameDocWriter::SRDocEditHMenuClickButton(int index)
{
    TUpdateGuard updates(SRDocEdit);
    // Index 0 is the draft view; any other index is the page view.
    const bool draft = index == 0;
    m_draftView = draft;
    SRDocEdit->draftButton()->setChecked(draft);
    SRDocEdit->normalButton()->setChecked(!draft);
    SRDocEdit->setPageView(!draft);
    // Draft shows a white background at the top left, without page borders, gradient, header or
    // footer. The page view takes the gradient, horizontal page position, header and footer from
    // the fields, and centres the page vertically.
    SRDocEdit->setEditorColor(draft ? QColor(Qt::white) : fromWindowsColor(10070188));
    SRDocEdit->setPageBorderPen(draft ? QPen(Qt::NoPen) : QPen(QColor(0x8a, 0x99, 0xab)));
    // The gap between pages is 20 pixels in both views.
    SRDocEdit->setPageGapPx(20);
    SRDocEdit->setGradientVisible(draft ? false : FBackgroudVisible);
    SRDocEdit->setScrollHints(draft);
    SRDocEdit->setPageAlignment(draft ? (Qt::AlignLeft | Qt::AlignTop)
                                      : (horizontalAlignment(FPageHorizotal) | Qt::AlignVCenter));
    SRDocEdit->setHeaderVisible(draft ? false : FHeaderVisible);
    SRDocEdit->setFooterVisible(draft ? false : FFooterVisible);
}

// --- page commands ----------------------------------------------------------------------------------------

void TFrameDocWriter::btnOPenClick()
{
    const QString file = Prompts().openFileName(this, QStringLiteral("打开"), QStringLiteral("所有文件 (*)"));
    if (file.isEmpty())
        return;
    // A file that is neither a letter document nor text is refused: showing what could be read
    // of it would replace the letter and its paper with nothing.
    QByteArray bytes;
    QString reason;
    bool tooLarge = false;
    // Reads the whole file, only from a regular file and only up to MaxNativeBytes. tooLarge
    // separates a size refusal from a read failure.
    if (!FileSafety::readRegular(file, TRichDocument::MaxNativeBytes, &bytes, &reason, &tooLarge)) {
        warn(tooLarge ? ImportBounds::TooLargeMessage() : QStringLiteral("不能读取文件，从文件 ") + file);
        return;
    }
    TRichDocument probe;
    // A separate document tests the bytes, so a failed load leaves the letter untouched.
    const bool native = probe.LoadNative(bytes);
    if (!native && probe.LoadRefusedAsTooLarge()) {
        warn(ImportBounds::TooLargeMessage());
        return;
    }
    // The kind depends on the bytes, the file name, and whether the native load succeeded.
    const TSRDocImport::TKind kind = TSRDocImport::kindOf(bytes, file, native);
    switch (kind) {
    case TSRDocImport::TKind::Native:
        // The bytes are loaded a second time, now into the letter itself, and then the controls
        // are synced.
        Document()->LoadNative(bytes);
        afterLoad();
        break;
    case TSRDocImport::TKind::Html:
    case TSRDocImport::TKind::PlainText: {
        // A read-only editor keeps its text, and no message is shown.
        if (SRDocEdit->readOnly())
            return;
        const QString text = QString::fromUtf8(bytes);
        // Both the byte count and the decoded length are bounded, and HTML must also pass the
        // nesting check.
        if (bytes.size() > ImportBounds::MaxTextBytes || text.size() > ImportBounds::MaxTextChars ||
            (kind == TSRDocImport::TKind::Html && !ImportBounds::HtmlWithinBounds(text))) {
            warn(ImportBounds::TooLargeMessage());
            return;
        }
        // The page's pictures come from beside it, read as any picture is, or the page is refused.
        QString pictureError;
        // Pictures are checked against a parsed fragment before the letter is touched, so a
        // refused page leaves the letter as it was.
        if (kind == TSRDocImport::TKind::Html &&
            !HtmlPictures::Load(QTextDocumentFragment::fromHtml(text, SRDocEdit->document()), file,
                                SRDocEdit->document(), &pictureError)) {
            warn(pictureError);
            return;
        }
        SRDocEdit->focusPart(TSRDocEdit::ptMain);
        TSRDocImport::replaceText(SRDocEdit->document(), text, kind);
        // The cursor is put at the start of the document.
        SRDocEdit->setMainCursor(QTextCursor(SRDocEdit->document()));
        break;
    }
    case TSRDocImport::TKind::Unknown:
        warn(QStringLiteral("无法识别的文档文件！"));
        break;
    }
}

void TFrameDocWriter::btnBackgroudClick()
{
    popupBelow(pmBackGD, btnBackgroud);
}

void TFrameDocWriter::MNSetBackgroundClick()
{
    const QString file =
        Prompts().openFileName(this, QStringLiteral("插入图片"),
                               QStringLiteral("信签图片 (*.bmp *.png *.jpg *.jpeg);;*.bmp (*.bmp)"));
    if (file.isEmpty() || !isPictureFile(file))
        return;
    bool tooLarge = false;
    QByteArray kept; // a JPEG stays itself, in the template and in print
    // tooLarge is looked at before isNull, so a picture that is too large gets the size message.
    const QImage picture = TRichDocument::ReadLetterPaper(file, &tooLarge, &kept);
    if (tooLarge) {
        warn(ImportBounds::TooLargeMessage());
        return;
    }
    if (picture.isNull()) {
        warn(QStringLiteral("不能读取文件，从文件 ") + file);
        return;
    }
    SRDocEdit->setBackgroundPicture(picture, kept); // an undo step
    SRDocEditChange();
}

void TFrameDocWriter::MNExportBackgroundClick()
{
    const QString file =
        Prompts().saveFileName(this, QStringLiteral("导出信签"), QStringLiteral("*.bmp (*.bmp)"));
    if (file.isEmpty())
        return;
    // ".bmp" is always appended, even to a name that already ends in it.
    if (!Document()->ExportBackground(file + QStringLiteral(".bmp")))
        warn(QStringLiteral("导出失败！"));
}

void TFrameDocWriter::MNClearBackgroundClick()
{
    // Without a picture there is nothing to clear, and the letter stays unmarked.
    if (Document()->Background().isNull())
        return;
    SRDocEdit->setBackgroundPicture(QImage()); // an undo step
    SRDocEditChange();
}

void TFrameDocWriter::btnPrintClick()
{
    popupBelow(PMDocPrint, btnPrint);
}

void TFrameDocWriter::btnPageSetupClick()
{
    TPageSetupDialog dialog(SRDocEdit->pageSetup(), this);
    // Only an accepted dialog changes the page.
    if (dialog.exec() == QDialog::Accepted)
        ApplyPageSetup(dialog.pageSetup());
}

void TFrameDocWriter::ApplyPageSetup(const TPageSetup &page)
{
    // An unchanged set-up returns before any undo step or change mark.
    if (page == SRDocEdit->pageSetup())
        return;
    // One OK of the dialog is one step of the history, however many settings it changed.
    TSRUndoGroup oneStep(SRDocEdit->document());
    SRDocEdit->setLandscape(page.landscape);
    // Custom sizes go through SetPageSize in millimetres: 21 cm becomes 210 mm and then 21 cm
    // again. Named formats go through setPageFormat.
    if (page.format == pfCustom)
        SetPageSize(float(page.heightCm * 10), float(page.widthCm * 10), psMM);
    else
        setPageFormat(page.format);
    // Margins, header and footer are applied after the orientation and size.
    SetPageMargin(page.leftCm, page.topCm, page.rightCm, page.bottomCm);
    setHeaderVisible(page.headerVisible);
    setFooterVisible(page.footerVisible);
    SRDocEditChange();
}

bool TFrameDocWriter::preparePrint()
{
    // The print object paginates a copy: its sheets lie edge to edge while the editor lays
    // its own out with gaps between them.
    if (!m_printDoc)
        m_printDoc = std::make_unique<TRichDocument>();
    // The copy is made by saving the letter and loading the bytes. m_printDoc is created once and
    // reused on every call.
    if (!m_printDoc->LoadNative(Document()->SaveNative())) {
        // Only a size refusal is explained; any other load failure returns quietly.
        if (m_printDoc->LoadRefusedAsTooLarge())
            warn(QStringLiteral("信件内容过多，无法打印！请删减后再试。"));
        return false;
    }
    // The background placement is copied separately after the load.
    m_printDoc->SetBackgroundPlacement(Document()->BackgroundPlacement());
    m_print->AssignSource(m_printDoc.get());
    m_print->Update();
    // A letter that yields no page is neither previewed nor printed.
    return m_print->PageCount() > 0;
}

void TFrameDocWriter::MNPreviewClick()
{
    if (!preparePrint())
        return;
    ShowPreview(m_print.get(), FPrintTitle);
}

void TFrameDocWriter::MNPrintClick()
{
    QPrinter printer(QPrinter::HighResolution);
    // The printer dialog comes first, so cancelling it skips the pagination.
    if (!Prompts().setupPrinter(this, printer))
        return;
    if (!preparePrint())
        return;
    // Copies and collation come from the dialog.
    if (!m_print->Print(printer, QStringLiteral("预览"), printer.copyCount(), printer.collateCopies()))
        warn(QStringLiteral("打印失败！|") + m_print->LastError());
}

// --- the edit-document command ----------------------------------------------------------------------

namespace {
// Lets a window close only when the check agrees.
class TCloseGuard : public QObject
{
public:
    // Parented to the window, so the guard is destroyed with it.
    TCloseGuard(QWidget *window, std::function<bool()> mayClose)
        : QObject(window), m_window(window), m_mayClose(std::move(mayClose))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only a close event of the watched window is checked. A refused close is ignored and
        // stops here.
        if (watched == m_window && event->type() == QEvent::Close && !m_mayClose()) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_window;
    std::function<bool()> m_mayClose;
};
} // namespace

int RunEditDocument(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    CommandArgs args;
    // Exit code 2 means bad arguments; 1 means a file problem.
    if (!args.parse(TemplateCommands::EditDocumentSyntax(), arguments, err))
        return 2;
    // The syntax declares one positional argument: the file.
    QString fileName = args.positional().constFirst();
    const QString zoom = args.value(QStringLiteral("zoom"));
    const QString screenshot = args.value(QStringLiteral("screenshot"));

    QMainWindow window;
    window.setObjectName(QStringLiteral("DocumentWindow"));
    auto *frame = new TFrameDocWriter(&window);
    window.setCentralWidget(frame);
    // The frame's fields take the editor's settings before anything is loaded.
    frame->InitDocProperty();
    // The font box offers the families of the machine's handwriting and CJK fonts.
    const QStringList preferred{QStringLiteral("AR PL UKai CN"), QStringLiteral("Noto Serif CJK SC"),
                                QStringLiteral("Noto Sans CJK SC")};
    QStringList families;
    for (const QString &f : preferred)
        if (QFontDatabase::hasFamily(f))
            families << f;
    // The first available family is selected. With none available, the box is left empty and
    // unselected.
    frame->FillFontBox(families, families.isEmpty() ? -1 : 0);

    const QFileInfo info(fileName);
    // A file that could not be read as a letter document is never overwritten by one: saving
    // asks for a new name.
    bool mayOverwrite = true;
    // A missing file opens an empty letter, and the first save creates the file.
    if (info.exists()) {
        // A pipe or a device would block the program.
        if (!info.isFile()) {
            err << QStringLiteral("不是普通文件：") << fileName << Qt::endl;
            return 1;
        }
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) {
            err << QStringLiteral("不能打开文件：") << fileName << Qt::endl;
            return 1;
        }
        // A failed load still opens the window with whatever the document holds, but with
        // mayOverwrite cleared.
        if (!frame->LoadStream(file)) {
            mayOverwrite = false;
            if (frame->Document()->LoadRefusedAsTooLarge())
                err << ImportBounds::TooLargeMessage() << QLatin1Char(' ') << fileName;
            else
                err << QStringLiteral("不是可读的信件文档：") << fileName;
            err << QStringLiteral("（保存时须另存为新文件）") << Qt::endl;
        }
    } else {
        frame->Clear();
    }
    // Whatever loading or clearing marked, the letter starts out unchanged.
    frame->FChanged = false;
    // Missing fonts are reported on err but do not stop the command.
    if (const QString missing = frame->MissingFontsMessage(); !missing.isEmpty())
        err << TPubFunc::MessageText(missing) << Qt::endl;

    auto updateTitle = [&] {
        // A leading "* " shows unsaved changes.
        window.setWindowTitle((frame->FChanged ? QStringLiteral("* ") : QString()) +
                              QFileInfo(fileName).fileName() + QStringLiteral(" - 信件编辑"));
    };
    updateTitle();
    auto save = [&]() -> bool {
        if (!mayOverwrite) {
            const QString other =
                Prompts().saveFileName(&window, QStringLiteral("另存为"), QStringLiteral("所有文件 (*)"));
            if (other.isEmpty())
                return false;
            // Compared by absolute path, so another spelling of the same file is refused too.
            if (QFileInfo(other).absoluteFilePath() == info.absoluteFilePath()) {
                window.statusBar()->showMessage(
                    QStringLiteral("该文件不是信件文档，不能覆盖，请另选文件名。"), 5000);
                return false;
            }
            fileName = other;
            mayOverwrite = true;
        }
        const QByteArray bytes = frame->SaveNative();
        // A document too big to load again is not written.
        if (!frame->Document()->WithinBounds(bytes.size())) {
            window.statusBar()->showMessage(ImportBounds::TooLargeToSaveMessage(), 10000);
            return false;
        }
        QSaveFile target(fileName);
        // QSaveFile writes to a temporary file that commit moves into place, so a failed save
        // leaves the old file whole. Empty bytes also count as a failure.
        if (bytes.isEmpty() || !target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size() ||
            !target.commit()) {
            window.statusBar()->showMessage(QStringLiteral("保存失败！"), 5000);
            return false;
        }
        frame->FChanged = false;
        updateTitle();
        window.statusBar()->showMessage(QStringLiteral("已保存：") + fileName, 3000);
        return true;
    };
    // Closing with unsaved changes asks first, as the template editor does; a failed save keeps
    // the window open so that nothing is lost.
    TCloseGuard guard(&window, [&] {
        // With nothing unsaved, or no PubFunc to ask through, the window may close.
        if (!frame->FChanged || !PubFunc)
            return true;
        switch (AskSaveChanges()) {
        case TSaveAnswer::Discard:
            return true;
        case TSaveAnswer::Cancel:
            return false;
        case TSaveAnswer::Save:
            break;
        }
        if (save())
            return true;
        PubFunc->ShowMsg(QStringLiteral("保存失败！"));
        return false;
    });
    // The title gains or loses its "* " on each change.
    QObject::connect(frame, &TFrameDocWriter::Changed, &window, updateTitle);
    QObject::connect(frame->btnSave, &QToolButton::clicked, &window, [&] { save(); });
    auto *shortcut = new QShortcut(QKeySequence::Save, &window);
    QObject::connect(shortcut, &QShortcut::activated, &window, [&] { save(); });

    window.resize(1100, 860);
    // The window is shrunk to the screen's free area when that area is smaller.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        window.resize(window.size().boundedTo(screen->availableSize()));
    window.show();
    // "page-width" and "full-page" select a mode. Any other text is read as a percentage, such as
    // 150.
    if (zoom == QLatin1String("page-width"))
        frame->setZoomMode(zmPageWidth);
    else if (zoom == QLatin1String("full-page"))
        frame->setZoomMode(zmFullPage);
    else if (!zoom.isEmpty())
        frame->setZoomPercent(zoom.toFloat());
    // The focus starts in the main text.
    frame->SRDocEdit->focusPart(TSRDocEdit::ptMain);

    if (!screenshot.isEmpty()) {
        // Let the window settle (layout, first paint) before drawing it.
        for (int i = 0; i < 20; ++i) {
            // 20 rounds of events with 20 ms pauses, about 0.4 s in all.
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
        // The picture's format follows the file's suffix. On success its name is printed, and the
        // command ends without running the event loop.
        if (!window.grab().save(screenshot)) {
            err << QStringLiteral("不能写入图片：") << screenshot << Qt::endl;
            return 1;
        }
        out << screenshot << Qt::endl;
        return 0;
    }
    // Otherwise the window runs until it is closed, and the event loop's result becomes the exit
    // code.
    return QApplication::exec();
}
