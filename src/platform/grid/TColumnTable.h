#pragma once

#include "platform/grid/TextColumn.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <vector>

// Kinds of grid columns the lists of the program use.
enum class TColumnKind { Text, MultiLineText, Picture, CheckBox, Progress };

// Rows of named, typed columns kept column by column: the texts of a text column end to end, the
// values of a picture, check box or progress column as plain numbers. A list of 100,000 recipients
// is held without an object per cell, and code without a window (reading a sheet, storing a task)
// fills and reads it the same way a grid shows it.
class TColumnTable
{
public:
    // Picture, check box and progress columns hold numbers; the others text.
    static bool holdsNumbers(TColumnKind kind)
    {
        return kind == TColumnKind::Picture || kind == TColumnKind::CheckBox || kind == TColumnKind::Progress;
    }

    // A table of the same columns without rows, for filling apart and handing over whole.
    TColumnTable withoutRows() const;
    // Same names and kinds in the same order.
    bool sameColumns(const TColumnTable &other) const;

    // Adds a column with empty cells; returns its index.
    int addColumn(const QString &name, TColumnKind kind, const QString &caption = {});
    int columnCount() const { return int(m_columns.size()); }
    // -1 for an unknown name.
    int columnOf(QStringView name) const;
    QString columnName(int column) const;
    TColumnKind columnKind(int column) const;
    // What the seller calls the column ("收货人姓名").
    QString caption(int column) const;

    int rowCount() const { return m_rows; }
    // Grows with empty cells or cuts off the last rows.
    void setRowCount(int rows);
    void removeRow(int row);
    bool contains(int row, int column) const
    {
        return column >= 0 && column < columnCount() && row >= 0 && row < m_rows;
    }

    // Text cells. A view is valid until the table next changes; a number column reads empty.
    QStringView view(int row, int column) const;
    QString text(int row, int column) const { return view(row, column).toString(); }
    void setText(int row, int column, QStringView text);

    // Number cells: 0 until written. A text column reads 0 and ignores writes.
    int number(int row, int column) const;
    bool hasNumber(int row, int column) const;
    void setNumber(int row, int column, int value);
    bool checked(int row, int column) const { return number(row, column) == 1; }
    void setChecked(int row, int column, bool checked) { setNumber(row, column, checked ? 1 : 0); }

    // Row r takes the cells of row byNew[r].
    void reorder(const std::vector<int> &byNew);

private:
    struct Column
    {
        QString name;
        QString caption;
        TColumnKind kind = TColumnKind::Text;
        TTextColumn texts;
        QList<int> numbers;
    };
    bool holdsNumbers(int column) const { return holdsNumbers(m_columns[size_t(column)].kind); }

    std::vector<Column> m_columns;
    int m_rows = 0;
};
