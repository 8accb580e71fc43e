/*
 * Builds the find-and-replace bar that works on the editor's active document part. The constructor
 * lays out a find row and a replace row, wires buttons and Return keys to findNext, replaceOne and
 * replaceAll, and starts hidden. showFind shows or hides the replace row together with its label;
 * the label is reached through a dynamic property. findNext and replaceAll go through the static
 * findIn and replaceIn, passing the active document, a start cursor and flags built from the two
 * check boxes. Closing by the button or by Escape hides the bar and gives focus back to the
 * editor's active part.
 */
#include "platform/richtext/editor/SRFindBar.h"

#include "platform/richtext/editor/SRDocEdit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

TSRFindBar::TSRFindBar(TSRDocEdit *edit, QWidget *parent) : QWidget(parent), m_edit(edit)
{
    setObjectName(QStringLiteral("SRFindBar"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(6, 3, 6, 3);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);

    // No auto-default, so Return in a line edit is handled only by its returnPressed connection.
    // Tab-only focus means clicking a button leaves keyboard focus where it was.
    auto button = [this](const QString &object, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(object);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::TabFocus);
        return b;
    };

    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("edtFind"));
    m_find->setPlaceholderText(QStringLiteral("查找内容"));
    m_find->setClearButtonEnabled(true);
    QPushButton *next = button(QStringLiteral("btnFindNext"), QStringLiteral("查找下一个"));
    QPushButton *previous = button(QStringLiteral("btnFindPrevious"), QStringLiteral("查找上一个"));
    m_matchCase = new QCheckBox(QStringLiteral("区分大小写"), this);
    m_matchCase->setObjectName(QStringLiteral("chkMatchCase"));
    m_wholeWords = new QCheckBox(QStringLiteral("全字匹配"), this);
    m_wholeWords->setObjectName(QStringLiteral("chkWholeWords"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblFindStatus"));
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("btnFindClose"));
    close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("关闭"));
    close->setAutoRaise(true);

    auto *findLabel = new QLabel(QStringLiteral("查找:"), this);
    findLabel->setBuddy(m_find);
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(m_find, 0, 1);
    grid->addWidget(next, 0, 2);
    grid->addWidget(previous, 0, 3);
    grid->addWidget(m_matchCase, 0, 4);
    grid->addWidget(m_wholeWords, 0, 5);
    grid->addWidget(m_status, 0, 6);
    grid->setColumnStretch(6, 1);
    grid->addWidget(close, 0, 7);

    m_replaceRow = new QWidget(this);
    auto *row = new QHBoxLayout(m_replaceRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_replace = new QLineEdit(m_replaceRow);
    m_replace->setObjectName(QStringLiteral("edtReplace"));
    m_replace->setPlaceholderText(QStringLiteral("替换为"));
    QPushButton *one = button(QStringLiteral("btnReplace"), QStringLiteral("替换"));
    QPushButton *all = button(QStringLiteral("btnReplaceAll"), QStringLiteral("全部替换"));
    // The helper parents buttons to the bar; they are moved under the replace row so that hiding
    // the row hides them too.
    one->setParent(m_replaceRow);
    all->setParent(m_replaceRow);
    row->addWidget(m_replace, 1);
    row->addWidget(one);
    row->addWidget(all);
    auto *replaceLabel = new QLabel(QStringLiteral("替换:"), this);
    replaceLabel->setBuddy(m_replace);
    grid->addWidget(replaceLabel, 1, 0);
    grid->addWidget(m_replaceRow, 1, 1, 1, 3);
    // The replace label sits in the grid outside the row, so a pointer to it is stored as a
    // property for showFind to toggle along with the row.
    m_replaceRow->setProperty("label", QVariant::fromValue<QObject *>(replaceLabel));

    // findNext is wrapped in lambdas so its bool parameter keeps its default instead of receiving
    // clicked's checked value.
    connect(m_find, &QLineEdit::returnPressed, this, [this] { findNext(); });
    connect(m_replace, &QLineEdit::returnPressed, this, &TSRFindBar::replaceOne);
    connect(next, &QPushButton::clicked, this, [this] { findNext(); });
    connect(previous, &QPushButton::clicked, this, [this] { findNext(true); });
    connect(one, &QPushButton::clicked, this, &TSRFindBar::replaceOne);
    connect(all, &QPushButton::clicked, this, [this] { replaceAll(); });
    connect(close, &QToolButton::clicked, this, [this] {
        hide();
        m_edit->focusPart(m_edit->activePart());
    });
    // Editing the search text clears any stale not-found or count message.
    connect(m_find, &QLineEdit::textEdited, m_status, &QLabel::clear);
    hide();
}

void TSRFindBar::showFind(bool withReplace)
{
    const QString selected = m_edit->textCursor().selectedText();
    // A selection fills the find box only when it is non-empty, at most 100 characters and inside
    // one paragraph; selectedText marks paragraph breaks with U+2029.
    if (!selected.isEmpty() && selected.size() <= 100 && !selected.contains(QChar::ParagraphSeparator))
        m_find->setText(selected);
    m_replaceRow->setVisible(withReplace);
    if (auto *label = qobject_cast<QWidget *>(m_replaceRow->property("label").value<QObject *>()))
        label->setVisible(withReplace);
    m_status->clear();
    show();
    m_find->setFocus();
    // Selecting the box's contents lets typing replace the previous search at once.
    m_find->selectAll();
}

QTextDocument::FindFlags TSRFindBar::flags(bool backward) const
{
    QTextDocument::FindFlags f;
    if (m_matchCase->isChecked())
        f |= QTextDocument::FindCaseSensitively;
    if (m_wholeWords->isChecked())
        f |= QTextDocument::FindWholeWords;
    if (backward)
        f |= QTextDocument::FindBackward;
    return f;
}

QTextCursor TSRFindBar::findIn(QTextDocument *doc, const QTextCursor &from, const QString &text,
                               QTextDocument::FindFlags flags)
{
    // No document or an empty search text gives a null cursor, which callers treat as no match.
    if (!doc || text.isEmpty())
        return {};
    QTextCursor found = doc->find(text, from, flags);
    if (found.isNull()) {
        // Round the end (or the start) once.
        QTextCursor wrap(doc);
        // A forward wrap restarts from a fresh cursor at the document start, and a backward wrap
        // from the end. Only one wrap is tried, so text absent from the document returns null
        // after two searches.
        if (flags & QTextDocument::FindBackward)
            wrap.movePosition(QTextCursor::End);
        found = doc->find(text, wrap, flags);
    }
    return found;
}

int TSRFindBar::replaceIn(QTextDocument *doc, const QString &text, const QString &replacement,
                          QTextDocument::FindFlags flags)
{
    if (!doc || text.isEmpty())
        return 0;
    // Every match is visited from the start onward, so the direction flag is cleared whatever the
    // caller passed.
    flags.setFlag(QTextDocument::FindBackward, false);
    int count = 0;
    QTextCursor edit(doc);
    // A separate cursor holds the edit block open so all insertions in the loop join a single undo
    // step.
    edit.beginEditBlock();
    QTextCursor at(doc);
    for (;;) {
        QTextCursor found = doc->find(text, at, flags);
        if (found.isNull())
            break;
        // The replacement keeps the format of the text it replaces.
        found.insertText(replacement);
        // The next search starts after the inserted replacement, so a replacement that contains
        // the search text is not matched again. Example: replacing "a" with "aa" in "aa" gives
        // "aaaa" and a count of 2.
        at = found;
        ++count;
    }
    edit.endEditBlock();
    return count;
}

void TSRFindBar::findNext(bool backward)
{
    const QString text = m_find->text();
    if (text.isEmpty())
        return;
    QTextCursor from = m_edit->textCursor();
    // Moving to selectionStart drops the selection, so a backward search begins at the start of
    // the current match.
    if (backward && from.hasSelection())
        from.setPosition(from.selectionStart());
    const QTextCursor found = findIn(m_edit->activeDocument(), from, text, flags(backward));
    if (found.isNull()) {
        m_status->setText(QStringLiteral("找不到“%1”").arg(text));
        return;
    }
    m_status->clear();
    // Setting the found cursor selects the match in the editor.
    m_edit->setTextCursor(found);
    m_edit->ensureCaretVisible();
}

bool TSRFindBar::selectionMatches() const
{
    const QString selected = m_edit->textCursor().selectedText();
    if (selected.isEmpty())
        return false;
    const Qt::CaseSensitivity cs = m_matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The whole selection is compared with the find text; the case box applies here but the
    // whole-words box does not.
    return selected.compare(m_find->text(), cs) == 0;
}

void TSRFindBar::replaceOne()
{
    if (m_find->text().isEmpty() || m_edit->readOnly())
        return;
    // Only a selection equal to the search text is replaced. Either way the search then moves on,
    // so a press with no matching selection just finds the next match.
    if (selectionMatches()) {
        QTextCursor cursor = m_edit->textCursor();
        cursor.insertText(m_replace->text());
        m_edit->setTextCursor(cursor);
    }
    findNext();
}

int TSRFindBar::replaceAll()
{
    if (m_find->text().isEmpty() || m_edit->readOnly())
        return 0;
    const int count = replaceIn(m_edit->activeDocument(), m_find->text(), m_replace->text(), flags());
    // The status shows the count, or the not-found message when nothing was replaced.
    m_status->setText(count > 0 ? QStringLiteral("已替换 %1 处").arg(count)
                                : QStringLiteral("找不到“%1”").arg(m_find->text()));
    return count;
}

void TSRFindBar::keyPressEvent(QKeyEvent *event)
{
    // Escape acts like the close button; accepting the event keeps it from reaching the parent.
    if (event->key() == Qt::Key_Escape) {
        hide();
        m_edit->focusPart(m_edit->activePart());
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
