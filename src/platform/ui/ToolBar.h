#pragma once

#include <QString>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;

// The tool bars of the work areas: buttons of 36 x 46 pixels with the picture above the caption,
// and pop-up menus whose items run a button's click and follow its enabled state.
namespace ToolBars {

QToolBar *create(QWidget *parent, const QString &objectName);
// `picture` is an index of the 24-pixel tool bar list.
QToolButton *addButton(QToolBar *bar, const QString &objectName, const QString &caption, int picture,
                       const QString &hint = {});
// The same with a picture of the program's icon set, by name.
QToolButton *addButton(QToolBar *bar, const QString &objectName, const QString &caption, const QString &iconName,
                       const QString &hint = {});
// A menu item that clicks `button`; syncMenu copies the buttons' enabled states to their items.
QAction *addMenuItem(QMenu *menu, const QString &objectName, const QString &caption, QToolButton *button);
void syncMenu(QMenu *menu);
// Shows `menu` on a right click into `widget` (a grid).
void attachPopup(QWidget *widget, QMenu *menu);

} // namespace ToolBars
