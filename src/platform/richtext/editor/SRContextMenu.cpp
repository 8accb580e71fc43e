/*
 * Builds the editor's right-click menu once and connects each command to the TSRDocEdit it serves.
 * Each time popupAt shows the menu, it first works out again which commands apply.
 */
#include "platform/richtext/editor/SRContextMenu.h"

#include "platform/richtext/editor/SRDocEdit.h"
#include "platform/richtext/editor/SRPictureSizeDialog.h"
#include "platform/richtext/editor/SRToolIcons.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

TSRContextMenu::TSRContextMenu(TSRDocEdit *edit, QWidget *parent) : QMenu(parent), m_edit(edit)
{
    setObjectName(QStringLiteral("PMEditor"));
    // Each command gets an object name, an optional tool icon and its shortcut text. The returned
    // action is kept in a member so that refresh can enable or disable it later.
    auto add = [this](const QString &object, const QString &text, const QKeySequence &keys,
                      const QString &icon = QString()) {
        QAction *a = addAction(text);
        a->setObjectName(object);
        if (!icon.isEmpty())
            a->setIcon(SRToolIcons::icon(icon));
        // Shown as a reminder only: the editor itself handles the keys.
        a->setShortcut(keys);
        // The shortcut is limited to the menu widget, so it never competes with the editor's own
        // key handling.
        a->setShortcutContext(Qt::WidgetShortcut);
        return a;
    };
    m_undo = add(QStringLiteral("MNUndo"), QStringLiteral("撤销"), QKeySequence::Undo, QStringLiteral("undo"));
    m_redo = add(QStringLiteral("MNRedo"), QStringLiteral("重做"), QKeySequence(QStringLiteral("Ctrl+Y")),
                 QStringLiteral("redo"));
    addSeparator();
    m_cut = add(QStringLiteral("MNCut"), QStringLiteral("剪切"), QKeySequence::Cut);
    m_copy = add(QStringLiteral("MNCopy"), QStringLiteral("复制"), QKeySequence::Copy);
    m_paste = add(QStringLiteral("MNPaste"), QStringLiteral("粘贴"), QKeySequence::Paste);
    addSeparator();
    m_selectAll = add(QStringLiteral("MNSelectAll"), QStringLiteral("全选"), QKeySequence::SelectAll);
    // Host menus added through addHostMenu are inserted before the picture command, which puts
    // them below this separator.
    m_hostSeparator = addSeparator();
    m_pictureSize = addAction(QStringLiteral("图片大小…"));
    m_pictureSize->setObjectName(QStringLiteral("MNPictureSize"));

    connect(m_undo, &QAction::triggered, edit, &TSRDocEdit::undo);
    connect(m_redo, &QAction::triggered, edit, &TSRDocEdit::redo);
    connect(m_cut, &QAction::triggered, edit, &TSRDocEdit::cut);
    connect(m_copy, &QAction::triggered, edit, &TSRDocEdit::copy);
    connect(m_paste, &QAction::triggered, edit, &TSRDocEdit::paste);
    // Select all follows the active part, so in a header or footer it selects only that part's
    // text.
    connect(m_selectAll, &QAction::triggered, edit, [edit] { edit->selectAllInPart(); });
    connect(m_pictureSize, &QAction::triggered, edit, [edit] { TSRPictureSizeDialog::askFor(edit); });
}

void TSRContextMenu::addHostMenu(QMenu *menu)
{
    insertMenu(m_pictureSize, menu);
}

void TSRContextMenu::refresh()
{
    const bool editable = !m_edit->readOnly() && !m_edit->previewMode();
    const bool selection = m_edit->textCursor().hasSelection();
    m_undo->setEnabled(m_edit->canUndo());
    m_redo->setEnabled(m_edit->canRedo());
    m_cut->setEnabled(editable && selection);
    m_copy->setEnabled(selection);
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
    // Paste needs an editable editor and clipboard data holding text, HTML or an image. An empty
    // clipboard leaves it disabled.
    m_paste->setEnabled(editable && clip && (clip->hasText() || clip->hasHtml() || clip->hasImage()));
    // The command is hidden, not just disabled, unless exactly one picture is selected in an
    // editable editor.
    m_pictureSize->setVisible(editable && !m_edit->selectedPicture().isNull());
}

void TSRContextMenu::popupAt(const QPoint &screenPos)
{
    refresh();
    popup(screenPos);
}
