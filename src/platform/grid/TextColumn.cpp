/*
 * Keeps a column's cell texts as spans into shared UTF-16 blocks instead of one string per cell.
 * Texts up to OwnBlockChars are packed end to end into the current block, and longer ones get a
 * block of their exact size. Replaced or removed texts stay in their blocks as dead characters.
 * Once these outweigh the live ones, compact rebuilds the column through the copy constructor,
 * which stores only the live texts. A resize to zero rows frees everything.
 */
#include "platform/grid/TextColumn.h"

#include <algorithm>
#include <cstring>

namespace {
// Size of a shared block, in UTF-16 units.
constexpr qsizetype BlockChars = 32768;
// Longer texts get a block of their own, so a block never wastes more than this at its end.
constexpr qsizetype OwnBlockChars = BlockChars / 8;
} // namespace

// Re-stores each non-empty cell into fresh blocks, so the copy shares no memory with the original
// and starts with no dead characters.
TTextColumn::TTextColumn(const TTextColumn &other) : m_rows(other.m_rows)
{
    if (other.m_spans.empty())
        return;
    m_spans.resize(other.m_spans.size());
    for (size_t r = 0; r < m_spans.size(); ++r)
        if (other.m_spans[r].length)
            m_spans[r] = store(other.view(int(r)));
}

TTextColumn &TTextColumn::operator=(const TTextColumn &other)
{
    if (this != &other)
        *this = TTextColumn(other);
    return *this;
}

void TTextColumn::resize(int rows)
{
    rows = std::max(0, rows);
    if (!m_spans.empty()) {
        // Cut rows only count as dead: their characters stay in the blocks until compact or a
        // resize to zero.
        for (int r = rows; r < m_rows; ++r) {
            m_liveChars -= m_spans[size_t(r)].length;
            m_deadChars += m_spans[size_t(r)].length;
        }
        // Growing by one row leaves the vector's own growth; a larger jump reserves exactly the
        // new size.
        if (rows > m_rows && rows - m_rows > 1)
            m_spans.reserve(size_t(rows)); // a fill of many rows at once: exactly what it needs
        m_spans.resize(size_t(rows));
    }
    m_rows = rows;
    // No span is left to point into the blocks, so all of them are freed; m_current = -1 makes the
    // next store open a new block.
    if (m_rows == 0) {
        m_spans.clear();
        m_spans.shrink_to_fit();
        m_blocks.clear();
        m_current = -1;
        m_blockUsed = m_liveChars = m_deadChars = 0;
    }
}

QStringView TTextColumn::view(int row) const
{
    if (m_spans.empty() || row < 0 || row >= m_rows)
        return {};
    const Span &s = m_spans[size_t(row)];
    if (s.length == 0)
        return {};
    return QStringView(m_blocks[s.block].get() + s.offset, qsizetype(s.length));
}

TTextColumn::Span TTextColumn::store(QStringView text)
{
    const qsizetype n = text.size();
    Span span;
    span.length = quint32(n);
    char16_t *to = nullptr;
    // A long text leaves m_current as it is, so short texts keep filling the same shared block.
    if (n > OwnBlockChars) {
        m_blocks.push_back(std::make_unique_for_overwrite<char16_t[]>(size_t(n)));
        span.block = quint32(m_blocks.size() - 1);
        to = m_blocks.back().get();
    } else {
        // A short text that does not fit opens a new block and abandons the rest of the old one.
        // With 30000 used, a 3000-character text starts a new block and leaves 2768 unused, which
        // is always less than OwnBlockChars.
        if (m_current < 0 || m_blockUsed + n > BlockChars) {
            m_blocks.push_back(std::make_unique_for_overwrite<char16_t[]>(size_t(BlockChars)));
            m_current = qsizetype(m_blocks.size() - 1);
            m_blockUsed = 0;
        }
        span.block = quint32(m_current);
        span.offset = quint32(m_blockUsed);
        to = m_blocks[size_t(m_current)].get() + m_blockUsed;
        m_blockUsed += n;
    }
    std::memcpy(to, text.utf16(), size_t(n) * sizeof(char16_t));
    m_liveChars += n;
    return span;
}

void TTextColumn::set(int row, QStringView text)
{
    if (row < 0 || row >= m_rows)
        return;
    // Spans are created only by the first non-empty text; empty writes to an all-empty column cost
    // nothing.
    if (m_spans.empty()) {
        if (text.isEmpty())
            return;
        m_spans.resize(size_t(m_rows));
    }
    Span &old = m_spans[size_t(row)];
    // A text of the same length goes where the old one was.
    if (old.length && qsizetype(old.length) == text.size()) {
        std::memcpy(m_blocks[old.block].get() + old.offset, text.utf16(), size_t(text.size()) * sizeof(char16_t));
        return;
    }
    m_liveChars -= old.length;
    m_deadChars += old.length;
    old = Span();
    if (text.isEmpty())
        return;
    m_spans[size_t(row)] = store(text);
    // Cells written again and again would otherwise grow the column without bound.
    if (m_deadChars > BlockChars && m_deadChars > m_liveChars)
        compact();
}

void TTextColumn::removeAt(int row)
{
    if (row < 0 || row >= m_rows)
        return;
    if (!m_spans.empty()) {
        m_liveChars -= m_spans[size_t(row)].length;
        m_deadChars += m_spans[size_t(row)].length;
        m_spans.erase(m_spans.begin() + row);
    }
    --m_rows;
}

void TTextColumn::reorder(const std::vector<int> &byNew)
{
    if (m_spans.empty())
        return;
    std::vector<Span> spans(m_spans.size());
    // Only spans move; block contents are untouched.
    for (size_t r = 0; r < spans.size() && r < byNew.size(); ++r)
        spans[r] = m_spans[size_t(byNew[r])];
    m_spans = std::move(spans);
}

void TTextColumn::compact()
{
    *this = TTextColumn(*this); // the copy holds only the live texts
}
