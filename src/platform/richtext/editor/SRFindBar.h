#pragma once

#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class TSRDocEdit;

// Find and replace below the tool bars (Ctrl+F, Ctrl+H). Searches the part holding the caret,
// wrapping round its end; "全部替换" is one undo step.
class TSRFindBar : public QWidget
{
    Q_OBJECT
public:
    explicit TSRFindBar(TSRDocEdit *edit, QWidget *parent = nullptr);

    // Shows the bar (with the replace row or without), the find box filled from a short
    // selection and focused.
    void showFind(bool withReplace);
    void findNext(bool backward = false);
    void replaceOne();
    int replaceAll();

    QLineEdit *findEdit() const { return m_find; }
    QLineEdit *replaceEdit() const { return m_replace; }
    QCheckBox *matchCaseBox() const { return m_matchCase; }
    QCheckBox *wholeWordsBox() const { return m_wholeWords; }
    QLabel *statusLabel() const { return m_status; }

    // The next match after (or before) the cursor, wrapping round the document; null if none.
    static QTextCursor findIn(QTextDocument *doc, const QTextCursor &from, const QString &text,
                              QTextDocument::FindFlags flags);
    // Replaces every match as one undo step; the number replaced.
    static int replaceIn(QTextDocument *doc, const QString &text, const QString &replacement,
                         QTextDocument::FindFlags flags);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QTextDocument::FindFlags flags(bool backward = false) const;
    bool selectionMatches() const;

    TSRDocEdit *m_edit;
    QLineEdit *m_find = nullptr;
    QLineEdit *m_replace = nullptr;
    QCheckBox *m_matchCase = nullptr;
    QCheckBox *m_wholeWords = nullptr;
    QLabel *m_status = nullptr;
    QWidget *m_replaceRow = nullptr;
};
