/*
 * A tool button whose menu entries each insert a fixed text at the editor's caret. addText files
 * an entry either in the top menu or in a named submenu. The submenu is found by object name among
 * the menu's direct children and is created on first use. Each entry is connected to insertText,
 * with the text captured by value. insertText does nothing in a read-only editor; otherwise it
 * inserts the text, writes the moved cursor back and returns focus to the active part.
 */
#include "platform/richtext/editor/SRInsertTextButton.h"

#include "platform/richtext/editor/SRDocEdit.h"

#include <QMenu>
#include <QTextCursor>

TSRInsertTextButton::TSRInsertTextButton(TSRDocEdit *editor, QWidget *parent)
    : QToolButton(parent), m_editor(editor), m_menu(new QMenu(this))
{
    setMenu(m_menu);
    setPopupMode(QToolButton::InstantPopup);
}

QAction *TSRInsertTextButton::addText(const QString &caption, const QString &text, const QString &group)
{
    QMenu *menu = m_menu;
    if (!group.isEmpty()) {
        // The submenu's object name is its group title, so entries with the same group share one
        // submenu.
        menu = m_menu->findChild<QMenu *>(group, Qt::FindDirectChildrenOnly);
        if (!menu) {
            menu = m_menu->addMenu(group);
            menu->setObjectName(group);
        }
    }
    QAction *action = menu->addAction(caption);
    // The tooltip shows the exact text the entry inserts.
    action->setToolTip(text);
    connect(action, &QAction::triggered, this, [this, text] { insertText(text); });
    return action;
}

void TSRInsertTextButton::insertText(const QString &text)
{
    if (m_editor->readOnly())
        return;
    // The cursor carries the typing format, so the text looks like its neighbours.
    QTextCursor cursor = m_editor->textCursor();
    cursor.insertText(text);
    m_editor->setTextCursor(cursor);
    m_editor->focusPart(m_editor->activePart());
}
