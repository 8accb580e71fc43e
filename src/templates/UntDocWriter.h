#pragma once

#include "platform/cli/CommandSyntax.h"
#include "platform/richtext/PageSetup.h"

#include <QByteArray>
#include <QComboBox>
#include <QString>
#include <QStringList>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextListFormat>
#include <QToolButton>
#include <QWidget>
#include <memory>

class QAction;
class QActionGroup;
class QIODevice;
class QKeyEvent;
class QLabel;
class QMainWindow;
class QMenu;
class QTextStream;
class QToolBar;
class TPageLayoutPrint;
class TRichDocument;
class TSRContextMenu;
class TSRFindBar;
class TSRDocEdit;
class TSRInsertTextButton;
class TSRRuler;

enum TPageZoomMode { zmFullPage, zmPageWidth, zmCustom };
enum TPageHorizotal { phLeft, phRight, phCenter };
enum TPageVertical { pvTop, pvCenter };
enum TPageMode { pmEdit, pmPreview };
enum TPageSizeUnit { psCM, psMM };
enum TButtonVisible { bvNew, bvSave, bvOpen, bvPrint, bvUndo, bvRedo, bvCut, bvPicture };
enum TToolbarVisible { tvFontToolbar, tvFuncToolBar, tvFileToolbar };

// A two-state tool button whose state only its handler changes: a click runs the handler,
// which flips the button itself and then reads the new state.
class TFlipButton : public QToolButton
{
    Q_OBJECT
public:
    using QToolButton::QToolButton;

protected:
    void nextCheckState() override {}
};

// The size box: tells a choice from its list apart from the box merely being left (an editable
// box reports both as "activated").
class TSizeBox : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    bool listOpen() const { return m_listOpen; }
    void showPopup() override;
    void hidePopup() override;

private:
    bool m_listOpen = false;
};

// The document editor frame: tool bars above a page-view editor with rulers. It edits one
// paginated letter; a host window embeds it, supplies the font names and binds "保存".
//
// Host interface:
//   InitDocProperty()              after creating the frame
//   Clear() / LoadStream(stream)   new document / a stored one (native format)
//   SaveNative(), ContentText()    the document to store and its plain text
//   FillFontBox(names, selected)   the families offered in the font box
//   FChanged, Changed()            unsaved changes; the host clears FChanged after loading
//                                  and saving (Clear and LoadStream count as changes)
//   btnSave                        the host's save command
//   the ...Click() handlers        public, so a host can forward commands to them
//   Document()                     the engine's document (background placement, merge);
//                                  count pages with SRDocEdit->pageCount(): the engine's own
//                                  Format()/PageCount() lay the sheets out without the gaps
//                                  the editor shows (the editor puts them back afterwards)
class TFrameDocWriter : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameDocWriter(QWidget *parent = nullptr);
    ~TFrameDocWriter() override;

    // --- controls ------------------------------------------------------------------------------
    QMainWindow *DockToolBar = nullptr;
    QToolBar *FontToolBar = nullptr;
    QToolBar *FuncToolBar = nullptr;
    QComboBox *CBoxFont = nullptr;
    TSizeBox *CBoxFontSize = nullptr;
    TFlipButton *BtnBold = nullptr;
    TFlipButton *BtnItalic = nullptr;
    TFlipButton *BtnUnderLine = nullptr;
    TFlipButton *BtnTopLine = nullptr;
    QToolButton *btnBtnFontColor = nullptr;
    QToolButton *BtnLineSpace = nullptr;
    TFlipButton *BtnNumber = nullptr;
    TFlipButton *BtnChar = nullptr;
    TFlipButton *BtnLeft = nullptr;
    TFlipButton *BtnCenter = nullptr;
    TFlipButton *BtnRight = nullptr;
    TFlipButton *BtnJustify = nullptr; // 两端对齐
    QToolButton *BtnInc = nullptr;
    QToolButton *BtnDec = nullptr;
    QToolButton *btnOPen = nullptr;
    QToolButton *btnBtnPicture = nullptr;
    TSRInsertTextButton *btnPlaceholder = nullptr; // "插入占位符": 姓名, 姓, 今天 … at the caret
    QToolButton *btnBackgroud = nullptr;
    QToolButton *btnPrint = nullptr;
    QToolButton *btnPageSetup = nullptr; // 页面设置 (Ctrl+Shift+P)
    QToolButton *btnSave = nullptr;
    QToolButton *btnUndo = nullptr; // 撤销
    QToolButton *btnRedo = nullptr; // 重做
    TSRRuler *SclRVRuler1 = nullptr;
    TSRRuler *SclRVRuler2 = nullptr;
    TSRDocEdit *SRDocEdit = nullptr;
    TSRFindBar *FindBar = nullptr; // 查找 (Ctrl+F) and 替换 (Ctrl+H)

    QMenu *PMLineSpace = nullptr;
    QAction *MNLineSingle = nullptr;  // 单倍行距
    QAction *MNLineOneHalf = nullptr; // 1.5倍行距
    QAction *MNLineDouble = nullptr;  // 双倍行距
    QAction *MNLineFixed = nullptr;   // 固定值… (every line exactly so many millimetres)
    QAction *MNAlignRules = nullptr;  // 对齐信纸横线
    QMenu *PMSpaceBefore = nullptr;   // 段前间距: 0, 6, 12 磅
    QMenu *PMSpaceAfter = nullptr;    // 段后间距
    QMenu *PMAlign = nullptr;         // 对齐 (right-click menu)
    TSRContextMenu *PMEditor = nullptr;
    QMenu *PMDocPrint = nullptr;
    QAction *MNPreview = nullptr; // 打印预览
    QAction *MNPrint = nullptr;   // 直接打印
    QMenu *pmBackGD = nullptr;
    QAction *MNSetBackground = nullptr;    // 设置信签
    QAction *MNExportBackground = nullptr; // 导出信签
    QAction *MNClearBackground = nullptr;  // 清除信签
    QAction *MNPrintBackground = nullptr;  // 打印信签 (checked: printed sheets carry the paper)
    QAction *MNPaperRules = nullptr;       // 信纸横线… (the paper's ruled lines)
    QMenu *PMHand = nullptr;               // 手写效果: 无, 轻, 中, 强 (data: THandLevel)

    // Set on every change the editor reports; the host clears it.
    bool FChanged = false;

    // --- the document ----------------------------------------------------------------------------
    TRichDocument *Document() const;
    QByteArray SaveNative() const;
    bool SaveStream(QIODevice &out) const;
    // Item texts of the main text joined without separators.
    QString ContentText() const;
    // The warning for families the document names that this machine lacks; empty when none.
    QString MissingFontsMessage() const;
    // Replaces the font box's items without applying anything to the text.
    void FillFontBox(const QStringList &families, int selected = -1);
    bool IgnoreChanges() const { return m_ignoreChanges; }

    // --- methods -----------------------------------------------------------------------------------
    virtual void InitDocProperty();
    virtual void SetPageMargin(double ALeft, double ATop, double ARight, double ABottom);
    virtual void SetPageSize(float APageHeight, float APageWidth, TPageSizeUnit AUnit);
    virtual void ButtonVisible(TButtonVisible AButton, bool AVisible);
    virtual void ToolbarVisible(TToolbarVisible AToolbar, bool AVisible);
    // Reads a native-format document from the stream's current position.
    virtual bool LoadStream(QIODevice &AStream);
    bool LoadStream(const QByteArray &bytes);
    virtual void Clear();

    // --- properties ------------------------------------------------------------------------------
    bool MenuVerticalVisible() const { return FMenuVerticalVisible; }
    void setMenuVerticalVisible(bool v);
    bool MenuHorizotalVisible() const { return FMenuHorizotalVisible; }
    void setMenuHorizotalVisible(bool v);
    bool BackgroudVisible() const { return FBackgroudVisible; }
    void setBackgroudVisible(bool v);
    bool AllToolbarVisible() const { return FAllToolbarVisible; }
    void setAllToolbarVisible(bool v);
    bool DocReadOnly() const { return FDocReadOnly; }
    void setDocReadOnly(bool v);
    bool HeaderVisible() const { return FHeaderVisible; }
    void setHeaderVisible(bool v);
    bool FooterVisible() const { return FFooterVisible; }
    void setFooterVisible(bool v);
    double LeftMargin() const { return FLeftMargin; }
    void setLeftMargin(double v);
    double TopMargin() const { return FTopMargin; }
    void setTopMargin(double v);
    double RightMargin() const { return FRightMargin; }
    void setRightMargin(double v);
    double BottomMargin() const { return FBottomMargin; }
    void setBottomMargin(double v);
    bool MarginRectVisible() const { return FMarginRectVisible; }
    void setMarginRectVisible(bool v);
    float ZoomPercent() const { return FZoomPercent; }
    void setZoomPercent(float v);
    TPageZoomMode ZoomMode() const { return FZoomMode; }
    void setZoomMode(TPageZoomMode v);
    TPageHorizotal PageHorizotal() const { return FPageHorizotal; }
    void setPageHorizotal(TPageHorizotal v);
    TPageVertical PageVertical() const { return FPageVertical; }
    void setPageVertical(TPageVertical v);
    TPageMode PageMode() const { return FPageMode; }
    void setPageMode(TPageMode v);
    TPageFormat PageFormat() const { return FPageFormat; }
    void setPageFormat(TPageFormat v);
    QString PrintTitle() const { return FPrintTitle; }
    void setPrintTitle(const QString &v) { FPrintTitle = v; }

    // The print object of "打印预览" and "直接打印", paginated from the editor's document.
    TPageLayoutPrint *SRVPrint1() const { return m_print.get(); }

    // --- handlers --------------------------------------------------------------------------------
    void BtnBoldClick();
    void BtnItalicClick();
    void BtnUnderLineClick();
    void BtnTopLineClick();
    void btnBtnFontColorClick();
    void CBoxFontChange();
    void CBoxFontSizeExit();
    void BtnLineSpaceClick();
    void BtnLeftClick();
    void BtnCenterClick();
    void BtnRightClick();
    void BtnJustifyClick();
    // Space before or after the selected paragraphs, in points.
    void MNParaSpacingClick(bool before, int points);
    void BtnIncClick();
    void BtnDecClick();
    void BtnNumberClick();
    void BtnCharClick();
    void btnBtnPictureClick();
    void btnOPenClick();
    void btnBackgroudClick();
    void btnPrintClick();
    void btnPageSetupClick();
    // Applies a page set-up through the frame's own setters and counts it as a change.
    void ApplyPageSetup(const TPageSetup &page);
    void MNLineSpaceClick(int percent);
    // "固定值…": asks for the height; SetFixedLineHeight applies it to the selected paragraphs.
    void MNLineFixedClick();
    void SetFixedLineHeight(double mm);
    // Sets every paragraph of the letter on the paper's ruled lines: exact line height of the
    // rules' pitch, no space between paragraphs, and the top margin that puts the first line's
    // baseline on a rule. One undo step. False (with a message) when the paper has no rules.
    bool MNAlignRulesClick();
    void MNPaperRulesClick();
    void MNPreviewClick();
    void MNPrintClick();
    void MNSetBackgroundClick();
    void MNExportBackgroundClick();
    void MNClearBackgroundClick();

    void SRDocEditChange();
    void SRDocEditCurTextStyleChanged();
    void SRDocEditCurParaStyleChanged();
    void SRDocEditCaretMove();
    void SRDocEditKeyDown(QKeyEvent *event, bool &handled);
    QTextCharFormat SRDocEditStyleConversion(const QTextCharFormat &style, int id);
    QTextBlockFormat SRDocEditParaStyleConversion(const QTextBlockFormat &style, int id);
    void SRDocEditHMenuClickButton(int index);

Q_SIGNALS:
    // The editor reported a change (FChanged is now True).
    void Changed();

private:
    void buildToolbars();
    void buildMenus();
    void buildEditorMenus();
    void setAlignmentButtons(TFlipButton *pressed);
    void syncUndoButtons();
    TFlipButton *addToggle(const QString &name, const QString &hint, const QString &icon);
    QToolButton *addButton(const QString &name, const QString &hint, const QString &icon);
    void applyTextConversion(int id);
    void applyParaConversion(int id);
    void applyList(bool numbered);
    int numberedListNo(const QTextListFormat &wanted);
    int sizeBoxValue(int fallback) const;
    void syncText();
    void syncPara();
    void syncLists();
    void afterLoad();
    void warn(const QString &text);
    // True when `file` is a regular file; otherwise says why it cannot be read.
    bool isPictureFile(const QString &file);
    void popupBelow(QMenu *menu, QToolButton *button);
    bool preparePrint();

    bool m_ignoreChanges = false;
    bool m_sizeEdited = false;
    QColor m_chosenColor;
    int m_spacingPoints = 0;
    double m_fixedMm = 0;
    bool m_draftView = false;
    std::unique_ptr<TRichDocument> m_printDoc;
    std::unique_ptr<TPageLayoutPrint> m_print;

    bool FMenuVerticalVisible = true;
    bool FMenuHorizotalVisible = true;
    bool FBackgroudVisible = true;
    bool FAllToolbarVisible = true;
    bool FMarginRectVisible = false;
    bool FDocReadOnly = false;
    bool FHeaderVisible = true;
    bool FFooterVisible = true;
    double FLeftMargin = 1.5;
    double FTopMargin = 2.5;
    double FRightMargin = 1.5;
    double FBottomMargin = 1.5;
    float FZoomPercent = 100;
    TPageZoomMode FZoomMode = zmCustom;
    TPageHorizotal FPageHorizotal = phCenter;
    TPageVertical FPageVertical = pvTop;
    TPageMode FPageMode = pmEdit;
    TPageFormat FPageFormat = pfA4;
    QString FPrintTitle;
    bool m_fontToolbarVisible = true;
    bool m_funcToolbarVisible = true;
};

// `scrivora edit-document FILE`: the frame alone in a window on a native-format file (a new
// letter when the file does not exist); Ctrl+S saves back. With --screenshot the window is
// drawn into a picture and the program ends.
int RunEditDocument(const QStringList &args, QTextStream &out, QTextStream &err);
