#include "platform/ui/ToolBar.h"

#include "app/UntRes.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace ToolBars {

namespace {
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

QToolButton *addButton(QToolBar *bar, const QString &objectName, const QString &caption, int picture,
                       const QString &hint)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(objectName);
    button->setText(caption);
    button->setToolTip(hint.isEmpty() ? caption : hint);
    button->setIcon(FrmHISInhosRes ? FrmHISInhosRes->HImg24(picture) : QIcon());
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setMinimumSize(46, 36);
    bar->addWidget(button);
    return button;
}

QAction *addMenuItem(QMenu *menu, const QString &objectName, const QString &caption, QToolButton *button)
{
    QAction *item = menu->addAction(button->icon(), caption);
    item->setObjectName(objectName);
    item->setProperty(ButtonProperty, QVariant::fromValue(static_cast<QObject *>(button)));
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
        if (auto *button = qobject_cast<QToolButton *>(item->property(ButtonProperty).value<QObject *>()))
            item->setEnabled(button->isEnabled());
    }
}

void attachPopup(QWidget *widget, QMenu *menu)
{
    QWidget *target = widget;
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget))
        target = area->viewport();
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(widget, &QWidget::customContextMenuRequested, menu, [menu, target](const QPoint &pos) {
        menu->popup(target->mapToGlobal(pos));
    });
}

} // namespace ToolBars
