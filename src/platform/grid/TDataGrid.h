#pragma once

#include "platform/grid/TColumnTable.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QTableView>
#include <functional>

class TGridModel;

// The data grid of every list: columns addressed by name, whole-row selection, read-only cells,
// a picture column fed from an image list, check boxes and progress bars with their text.
// Text columns sort alphabetically (or by value, SetSortsAsNumbers), picture and progress columns
// numerically. The grid shows a column table of its own: lists of 100,000 recipients are filled
// without an object per cell, and the view hears of a fill between BeginUpdate and EndUpdate once.
class TDataGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TDataGrid(QWidget *parent = nullptr);
    ~TDataGrid() override;

    // Adds a column; width -1 keeps the default width.
    int AddColumn(const QString &name, const QString &header, TColumnKind kind, int width = -1,
                  bool visible = true, Qt::Alignment headerAlignment = Qt::AlignLeft | Qt::AlignVCenter);
    // The cells and columns the grid shows.
    const TColumnTable &Table() const;
    // Replaces the rows by those of a table of the same columns (Table().withoutRows() filled by
    // code that knows no grid), in one notice; a sorted grid sorts them.
    void TakeRows(TColumnTable &&rows);

    // -1 for an unknown name. The cell functions that take a name treat an unknown one as a
    // programming error: asserted, and logged in a build without asserts.
    int ColumnIndex(const QString &name) const;
    TColumnKind ColumnKind(int column) const;
    QString ColumnName(int column) const;
    QString HeaderText(int column) const;
    void SetHeaderIcon(int column, const QIcon &icon);

    void SetImageList(const QList<QIcon> &images);
    QIcon Image(int index) const { return m_images.value(index); }
    void SetHeaderHeight(int pixels);
    // A text column of counts: a header click sorts it by value, not by its text.
    void SetSortsAsNumbers(const QString &name);
    // The column takes the width the others leave (at least its own width).
    void SetStretchColumn(const QString &name);
    void SetRowHeight(int pixels);

    int rowCount() const;
    int columnCount() const;
    // Grows with empty rows or cuts off the last rows.
    void setRowCount(int rows) { SetRows(rows); }

    // Row handling; a new row gets empty cells of its columns' kinds.
    int AddRow();
    void SetRows(int count);
    void ClearRows();
    void DeleteRow(int row);

    QString CellText(int row, const QString &column) const;
    QString CellTextAt(int row, int column) const;
    // The text of a text column's cell without a copy; valid until the grid next changes.
    QStringView CellView(int row, int column) const;
    void SetCellText(int row, const QString &column, const QString &text);
    // By column index, for fills that look their columns up once.
    void SetCellTextAt(int row, int column, const QString &text);
    int CellInt(int row, const QString &column) const;
    void SetCellInt(int row, const QString &column, int value);
    bool CellChecked(int row, const QString &column) const;
    void SetCellChecked(int row, const QString &column, bool checked);
    int CellPicture(int row, const QString &column) const;
    void SetCellPicture(int row, const QString &column, int imageIndex);
    int CellProgress(int row, const QString &column) const;
    void SetCellProgress(int row, const QString &column, int percent);

    // -1 when no row is selected.
    int SelectedRow() const;
    void SelectRow(int row);
    void ScrollToRow(int row);
    // Where a cell is drawn in the viewport; empty for a hidden or unknown cell.
    QRect CellRect(int row, int column) const;
    // Reorders the rows themselves: row numbers afterwards count in the new order.
    void sortItems(int column, Qt::SortOrder order = Qt::AscendingOrder) { sortByColumn(column, order); }

    // Text colour of a row, asked for whenever a row is drawn; an invalid colour keeps the default.
    void SetRowColorRule(std::function<QColor(int row)> rule);
    QColor RowTextColor(int row) const;

    // Suspend redrawing, sorting and change notices while a list is filled.
    void BeginUpdate();
    void EndUpdate();

Q_SIGNALS:
    void CellClick(int column, int row);
    void DblClick(int column, int row);
    void SelectionChanged();

private:
    int namedColumn(const QString &name) const;

    TGridModel *m_model;
    QList<QIcon> m_images;
    std::function<QColor(int)> m_rowColor;
    int m_updateDepth = 0;
    bool m_sortingWasEnabled = false;
};
