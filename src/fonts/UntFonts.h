#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class TDataGrid;

// The font list's columns, shared with the add-font dialog that fills its new row.
namespace FontGrid {
inline const QString Icon = QStringLiteral("icon");
inline const QString XH = QStringLiteral("XH");
inline const QString Name = QStringLiteral("name");
inline const QString Property = QStringLiteral("c_property");
inline const QString Comment = QStringLiteral("comment");
inline const QString Status = QStringLiteral("status");
inline const QString Default = QStringLiteral("c_default");
inline const QString PropertyNumber = QStringLiteral("i_property");
inline const QString FontName = QStringLiteral("fontname");
} // namespace FontGrid

// The font library page: the recorded fonts, their files in the program's font table, and the
// commands to add, delete, sample, enable, disable and make a font the default.
class TfrmFonts : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmFonts(QWidget *parent = nullptr);

    // Refills the grid: AType != 0 lists handwriting fonts only, 0 every font. The files of the
    // handwriting fonts listed are added to the program's font table.
    void readFonts(int AType);
    void SetToolBarState();

    QToolBar *ToolBar = nullptr;
    QToolButton *btnInsert = nullptr;
    QToolButton *btnDel = nullptr;
    QToolButton *btnShow = nullptr;
    QToolButton *btnHide = nullptr;
    QToolButton *btnUse = nullptr;
    QToolButton *btnStop = nullptr;
    QToolButton *btnDefault = nullptr;
    QToolButton *btnHelp = nullptr;
    QToolButton *btnClose = nullptr;
    TDataGrid *gridFonts = nullptr;
    QMenu *pmFonts = nullptr;
    QAction *pmmAdd = nullptr;
    QAction *pmmDel = nullptr;
    QAction *N8 = nullptr;
    QAction *U1 = nullptr;
    QAction *S1 = nullptr;
    QAction *M1 = nullptr;

    // The delete question: it names the templates that use the font, if any.
    static QString DeleteQuestion(const QString &name, const QStringList &templates);

    // List mode of the switch: 1 handwriting fonts only (the start), 0 all fonts.
    int btnHideTag() const { return FHideTag; }

public Q_SLOTS:
    void btnInsertClick();
    void btnDelClick();
    void btnShowClick();
    void btnHideClick();
    void btnUseClick();
    void btnStopClick();
    void btnDefaultClick();
    void pmmAddClick();
    void pmmDelClick();
    void N8Click();
    void U1Click();
    void S1Click();
    void M1Click();
    void gridFontsCellClick(int ACol, int ARow);
    void gridFontsDblClick(int ACol, int ARow);

private:
    QToolButton *addButton(const QString &name, const QString &caption, const QString &icon);
    void createGrid();
    void createMenu();
    void SetFontStatus(int AStatus);
    void SetFontDefault();

    int FHideTag = 1;
};
