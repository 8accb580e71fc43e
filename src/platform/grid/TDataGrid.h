#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QTableWidget>
#include <functional>

// Kinds of grid columns the lists of the program use.
enum class TColumnKind { Text, MultiLineText, Picture, CheckBox, Progress };

// The data grid of every list: columns addressed by name, whole-row selection, read-only cells,
// a picture column fed from an image list, check boxes and progress bars with their text.
// Text columns sort alphabetically, picture and progress columns numerically.
class TDataGrid : public QTableWidget
{
    Q_OBJECT
public:
    explicit TDataGrid(QWidget *parent = nullptr);

    // Adds a column; width -1 keeps the default width.
    int AddColumn(const QString &name, const QString &header, TColumnKind kind, int width = -1,
                  bool visible = true, Qt::Alignment headerAlignment = Qt::AlignLeft | Qt::AlignVCenter);
    // -1 for an unknown name.
    int ColumnIndex(const QString &name) const;
    TColumnKind ColumnKind(int column) const { return m_kinds.value(column, TColumnKind::Text); }
    QString ColumnName(int column) const { return m_names.value(column); }

    void SetImageList(const QList<QIcon> &images) { m_images = images; }
    void SetHeaderHeight(int pixels);
    // The column takes the width the others leave (at least its own width).
    void SetStretchColumn(const QString &name);
    void SetRowHeight(int pixels);

    // Row handling; a new row gets empty cells of its columns' kinds.
    int AddRow();
    void SetRows(int count);
    void ClearRows();
    void DeleteRow(int row);

    QString CellText(int row, const QString &column) const;
    void SetCellText(int row, const QString &column, const QString &text);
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

    // Text colour of a row, asked for whenever a row is drawn; an invalid colour keeps the default.
    void SetRowColorRule(std::function<QColor(int row)> rule);
    QColor RowTextColor(int row) const;

    // Suspend redrawing and sorting while a list is filled.
    void BeginUpdate();
    void EndUpdate();

Q_SIGNALS:
    void CellClick(int column, int row);
    void DblClick(int column, int row);

private:
    QTableWidgetItem *cell(int row, const QString &column) const;
    QTableWidgetItem *makeItem(int column) const;

    QStringList m_names;
    QList<TColumnKind> m_kinds;
    QList<QIcon> m_images;
    std::function<QColor(int)> m_rowColor;
    int m_updateDepth = 0;
    bool m_sortingWasEnabled = false;
};
