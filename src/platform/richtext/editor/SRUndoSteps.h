#pragma once

#include "platform/richtext/PageSetup.h"

#include <QAbstractUndoItem>
#include <QImage>
#include <QPointer>
#include <QTextCursor>

class QTextDocument;
class TRichDocument;

// Page set-up and letter paper live beside the text, not in it; these steps put their changes
// into the main text's own undo history, so one Ctrl+Z takes back whatever was done last.

// A change of paper size, orientation or margins.
class TSRPageSetupStep : public QAbstractUndoItem
{
public:
    TSRPageSetupStep(TRichDocument *doc, const TPageSetup &before, const TPageSetup &after);
    void undo() override;
    void redo() override;

private:
    QPointer<TRichDocument> m_doc;
    TPageSetup m_before;
    TPageSetup m_after;
};

// Setting or clearing the letter paper.
class TSRBackgroundStep : public QAbstractUndoItem
{
public:
    // A letter paper as the document holds it: decoded, and its file as kept (may be empty).
    struct TPaper
    {
        QImage image;
        QByteArray stored;
    };
    TSRBackgroundStep(TRichDocument *doc, const TPaper &before, const TPaper &after);
    void undo() override;
    void redo() override;

private:
    QPointer<TRichDocument> m_doc;
    TPaper m_before;
    TPaper m_after;
};

// Several changes that one undo takes back together (an edit block of the main text).
class TSRUndoGroup
{
public:
    explicit TSRUndoGroup(QTextDocument *doc);
    ~TSRUndoGroup();
    TSRUndoGroup(const TSRUndoGroup &) = delete;
    TSRUndoGroup &operator=(const TSRUndoGroup &) = delete;

private:
    QTextCursor m_cursor;
};
