#pragma once

#include <QMenu>

class TSRDocEdit;

// The right-click menu of the editor's text: undo and redo, the clipboard, select all, the
// host's paragraph menus and, on a selected picture, its size. Built once; each time it opens,
// it enables what applies to the caret's part.
class TSRContextMenu : public QMenu
{
    Q_OBJECT
public:
    explicit TSRContextMenu(TSRDocEdit *edit, QWidget *parent = nullptr);
    // A menu of the host's commands shown below the edit commands (once).
    void addHostMenu(QMenu *menu);
    // Enables the commands for the editor's state and shows the menu at a screen point.
    void popupAt(const QPoint &screenPos);
    void refresh();

    QAction *undoAction() const { return m_undo; }
    QAction *redoAction() const { return m_redo; }
    QAction *cutAction() const { return m_cut; }
    QAction *copyAction() const { return m_copy; }
    QAction *pasteAction() const { return m_paste; }
    QAction *selectAllAction() const { return m_selectAll; }
    QAction *pictureSizeAction() const { return m_pictureSize; }

private:
    TSRDocEdit *m_edit;
    QAction *m_undo = nullptr;
    QAction *m_redo = nullptr;
    QAction *m_cut = nullptr;
    QAction *m_copy = nullptr;
    QAction *m_paste = nullptr;
    QAction *m_selectAll = nullptr;
    QAction *m_hostSeparator = nullptr;
    QAction *m_pictureSize = nullptr;
};
