#pragma once

#include <QToolButton>

class QMenu;
class TSRDocEdit;

// A tool button with a drop-down of fixed texts; choosing one types it at the editor's caret
// in the format being typed there, as if the user had typed it.
class TSRInsertTextButton : public QToolButton
{
    Q_OBJECT
public:
    TSRInsertTextButton(TSRDocEdit *editor, QWidget *parent = nullptr);

    // A drop-down entry: its caption and the text it inserts; with `group`, in a submenu of that
    // title, made by its first entry.
    QAction *addText(const QString &caption, const QString &text, const QString &group = {});
    void insertText(const QString &text);

private:
    TSRDocEdit *m_editor;
    QMenu *m_menu;
};
