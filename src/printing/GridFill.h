#pragma once

#include <QList>
#include <QString>

class QTableWidgetItem;
class TDataGrid;

// Fills a grid with many rows at once. The rows are made without cells; text cells are made
// filled, from a model cell of their column, before they enter the grid, and the view hears of
// the new contents once, at the end, instead of once per cell: a task of 100,000 recipients
// would otherwise spend seconds in change notifications and cell look-ups.
class TGridFill
{
public:
    // Clears the grid and gives it `rows` empty rows.
    TGridFill(TDataGrid *grid, int rows);
    ~TGridFill();
    TGridFill(const TGridFill &) = delete;
    TGridFill &operator=(const TGridFill &) = delete;

    // Writes a text cell by column index; an empty text leaves the cell to be made when read.
    void SetText(int row, int column, const QString &text);

private:
    TDataGrid *m_grid;
    QList<QTableWidgetItem *> m_models;
    bool m_wasBlocked;
};
