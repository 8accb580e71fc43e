#include "platform/richtext/editor/SRUndoSteps.h"

#include "platform/richtext/RichDocument.h"

TSRPageSetupStep::TSRPageSetupStep(TRichDocument *doc, const TPageSetup &before, const TPageSetup &after)
    : m_doc(doc), m_before(before), m_after(after)
{
}

void TSRPageSetupStep::undo()
{
    if (m_doc)
        m_doc->SetPageSetup(m_before);
}

void TSRPageSetupStep::redo()
{
    if (m_doc)
        m_doc->SetPageSetup(m_after);
}

TSRBackgroundStep::TSRBackgroundStep(TRichDocument *doc, const QImage &before, const QImage &after)
    : m_doc(doc), m_before(before), m_after(after)
{
}

void TSRBackgroundStep::undo()
{
    if (m_doc)
        m_doc->SetBackground(m_before);
}

void TSRBackgroundStep::redo()
{
    if (m_doc)
        m_doc->SetBackground(m_after);
}

TSRUndoGroup::TSRUndoGroup(QTextDocument *doc) : m_cursor(doc)
{
    m_cursor.beginEditBlock();
}

TSRUndoGroup::~TSRUndoGroup()
{
    m_cursor.endEditBlock();
}
