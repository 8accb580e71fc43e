/*
 * Builds fixed tool bars of 24-pixel pictures above their captions, and menus whose entries stand
 * for those buttons. addMenuItem stores the button on its entry in a dynamic property, and
 * syncMenu reads it back to copy each button's enabled state. Entries follow their buttons only
 * when syncMenu is called, and attachPopup shows a menu on a right click.
 */
#include "platform/ui/ToolBar.h"

#include "platform/ui/UntRes.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace ToolBars {

namespace {
// Name of the dynamic property that links a menu entry back to its button.
const char *ButtonProperty = "scrivoraButton";
}

QToolBar *create(QWidget *parent, const QString &objectName)
{
    auto *bar = new QToolBar(parent);
    bar->setObjectName(objectName);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(24, 24));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    return bar;
}

namespace {
QToolButton *makeButton(QToolBar *bar, const QString &objectName, const QString &caption, const QIcon &icon,
                        const QString &hint)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(objectName);
    button->setText(caption);
    // Without a hint the tooltip repeats the caption.
    button->setToolTip(hint.isEmpty() ? caption : hint);
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setMinimumSize(36, 46);
    bar->addWidget(button);
    return button;
}
} // namespace

QToolButton *addButton(QToolBar *bar, const QString &objectName, const QString &caption, int picture,
                       const QString &hint)
{
    return makeButton(bar, objectName, caption, TFrmHISInhosRes::HImg24(picture), hint);
}

QToolButton *addButton(QToolBar *bar, const QString &objectName, const QString &caption, const QString &iconName,
                       const QString &hint)
{
    return makeButton(bar, objectName, caption, TFrmHISInhosRes::icon(iconName), hint);
}

QAction *addMenuItem(QMenu *menu, const QString &objectName, const QString &caption, QToolButton *button)
{
    QAction *item = menu->addAction(button->icon(), caption);
    item->setObjectName(objectName);
    item->setProperty(ButtonProperty, QVariant::fromValue(static_cast<QObject *>(button)));
    // The button is the context object, so the connection ends with the button. A disabled button
    // is not clicked even if its entry has not been synced yet.
    QObject::connect(item, &QAction::triggered, button, [button] {
        if (button->isEnabled())
            button->click();
    });
    return item;
}

void syncMenu(QMenu *menu)
{
    const auto actions = menu->actions();
    for (QAction *item : actions) {
        // Entries without the property yield a null object, fail the cast and keep their own
        // state.
        if (auto *button = qobject_cast<QToolButton *>(item->property(ButtonProperty).value<QObject *>()))
            item->setEnabled(button->isEnabled());
    }
}

void attachPopup(QWidget *widget, QMenu *menu)
{
    QWidget *target = widget;
    // A scroll area reports the click in its viewport's coordinates, so the position is mapped to
    // the screen from there.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget))
        target = area->viewport();
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(widget, &QWidget::customContextMenuRequested, menu, [menu, target](const QPoint &pos) {
        menu->popup(target->mapToGlobal(pos));
    });
}

} // namespace ToolBars
