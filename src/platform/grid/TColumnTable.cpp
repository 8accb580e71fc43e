/*
 * Keeps each column as either a TTextColumn or a QList<int>, chosen once by holdsNumbers on the
 * column's kind. Every row operation (growing, cutting, removing, reordering) walks all columns so
 * each stays exactly m_rows long. Cell accessors check contains and the column's kind; when either
 * does not fit, they read empty or 0 or ignore the write.
 */
#include "platform/grid/TColumnTable.h"

#include <algorithm>
#include <climits>

namespace {
// A number cell nobody wrote: reads 0, and a grid shows no picture or tool tip for it.
constexpr int Unset = INT_MIN;
} // namespace

// A column added to a table that already has rows gets m_rows unset numbers or empty texts, so all
// columns stay the same length.
int TColumnTable::addColumn(const QString &name, TColumnKind kind, const QString &caption)
{
    Column column;
    column.name = name;
    column.caption = caption;
    column.kind = kind;
    if (holdsNumbers(kind))
        column.numbers = QList<int>(m_rows, Unset);
    else
        column.texts.resize(m_rows);
    m_columns.push_back(std::move(column));
    return columnCount() - 1;
}

// Names, kinds and captions are copied with zero rows, so sameColumns holds between the copy and
// this table, as TGridModel::takeRows requires.
TColumnTable TColumnTable::withoutRows() const
{
    TColumnTable table;
    for (const Column &column : m_columns)
        table.addColumn(column.name, column.kind, column.caption);
    return table;
}

// Captions are not compared. With both ranges given, std::equal is false when the column counts
// differ.
bool TColumnTable::sameColumns(const TColumnTable &other) const
{
    return std::equal(m_columns.begin(), m_columns.end(), other.m_columns.begin(), other.m_columns.end(),
                      [](const Column &a, const Column &b) { return a.name == b.name && a.kind == b.kind; });
}

int TColumnTable::columnOf(QStringView name) const
{
    for (size_t c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].name == name)
            return int(c);
    return -1;
}

QString TColumnTable::columnName(int column) const
{
    return column >= 0 && column < columnCount() ? m_columns[size_t(column)].name : QString();
}

TColumnKind TColumnTable::columnKind(int column) const
{
    return column >= 0 && column < columnCount() ? m_columns[size_t(column)].kind : TColumnKind::Text;
}

QString TColumnTable::caption(int column) const
{
    return column >= 0 && column < columnCount() ? m_columns[size_t(column)].caption : QString();
}

// A negative count becomes 0. New number cells read as unset and new text cells as empty.
void TColumnTable::setRowCount(int rows)
{
    rows = std::max(0, rows);
    if (rows == m_rows)
        return;
    for (Column &column : m_columns) {
        if (!holdsNumbers(column.kind)) {
            column.texts.resize(rows);
            continue;
        }
        // Growing by a single row, as adding rows one at a time does, is left to the list's own
        // growth; a jump of two or more reserves just the new size.
        if (rows > m_rows + 1 && rows > column.numbers.capacity())
            column.numbers.reserve(rows); // exactly, not the next power of two
        column.numbers.resize(rows, Unset);
    }
    m_rows = rows;
}

// A row out of range is ignored; the rows after it move up by one.
void TColumnTable::removeRow(int row)
{
    if (row < 0 || row >= m_rows)
        return;
    for (Column &column : m_columns) {
        if (holdsNumbers(column.kind))
            column.numbers.removeAt(row);
        else
            column.texts.removeAt(row);
    }
    --m_rows;
}

QStringView TColumnTable::view(int row, int column) const
{
    if (!contains(row, column) || holdsNumbers(column))
        return {};
    return m_columns[size_t(column)].texts.view(row);
}

void TColumnTable::setText(int row, int column, QStringView text)
{
    if (contains(row, column) && !holdsNumbers(column))
        m_columns[size_t(column)].texts.set(row, text);
}

// An unset cell, a cell outside the table and a text cell all read 0; hasNumber tells them apart.
int TColumnTable::number(int row, int column) const
{
    return hasNumber(row, column) ? m_columns[size_t(column)].numbers.at(row) : 0;
}

bool TColumnTable::hasNumber(int row, int column) const
{
    return contains(row, column) && holdsNumbers(column) &&
           m_columns[size_t(column)].numbers.at(row) != Unset;
}

// A write of INT_MIN is stored as 0, because INT_MIN marks a cell as unset.
void TColumnTable::setNumber(int row, int column, int value)
{
    if (contains(row, column) && holdsNumbers(column))
        m_columns[size_t(column)].numbers[row] = value == Unset ? 0 : value;
}

// A list whose length is not the row count is ignored. With byNew {2, 0, 1}, row 0 takes old row
// 2, row 1 old row 0 and row 2 old row 1. Number columns are rebuilt into a new list and moved in;
// text columns reorder themselves.
void TColumnTable::reorder(const std::vector<int> &byNew)
{
    if (int(byNew.size()) != m_rows)
        return;
    for (Column &column : m_columns) {
        if (!holdsNumbers(column.kind)) {
            column.texts.reorder(byNew);
            continue;
        }
        QList<int> sorted(m_rows);
        for (int r = 0; r < m_rows; ++r)
            sorted[r] = column.numbers.at(byNew[size_t(r)]);
        column.numbers = std::move(sorted);
    }
}
