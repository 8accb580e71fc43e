/*
 * Undo items that reapply a saved page setup or letter paper to a document, and a scope guard that
 * opens an edit block on a text document and closes it when destroyed, so edits made in between
 * undo as one step.
 */
#include "platform/richtext/editor/SRUndoSteps.h"

#include "platform/richtext/RichDocument.h"

TSRPageSetupStep::TSRPageSetupStep(TRichDocument *doc, const TPageSetup &before, const TPageSetup &after)
    : m_doc(doc), m_before(before), m_after(after)
{
}

void TSRPageSetupStep::undo()
{
    // m_doc is a QPointer, so once the document is destroyed undo and redo do nothing.
    if (m_doc)
        m_doc->SetPageSetup(m_before);
}

void TSRPageSetupStep::redo()
{
    if (m_doc)
        m_doc->SetPageSetup(m_after);
}

TSRBackgroundStep::TSRBackgroundStep(TRichDocument *doc, const TPaper &before, const TPaper &after)
    : m_doc(doc), m_before(before), m_after(after)
{
}

void TSRBackgroundStep::undo()
{
    if (m_doc)
        m_doc->SetBackground(m_before.image, m_before.stored);
}

void TSRBackgroundStep::redo()
{
    if (m_doc)
        m_doc->SetBackground(m_after.image, m_after.stored);
}

TSRUndoGroup::TSRUndoGroup(QTextDocument *doc) : m_cursor(doc)
{
    m_cursor.beginEditBlock();
}

TSRUndoGroup::~TSRUndoGroup()
{
    m_cursor.endEditBlock();
}
