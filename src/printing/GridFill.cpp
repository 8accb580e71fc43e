/*
 * Fills a grid in bulk. Model cells are cloned from a grid-made row, the model's signals are muted
 * while the caller writes, and one dataChanged is sent over the whole range once the filler is
 * destroyed.
 */
#include "printing/GridFill.h"

#include "platform/grid/TDataGrid.h"

TGridFill::TGridFill(TDataGrid *grid, int rows) : m_grid(grid)
{
    m_grid->BeginUpdate();
    m_grid->ClearRows();
    if (rows > 0) {
        // A row made by the grid itself gives a correctly made cell of every column to copy.
        m_grid->AddRow();
        for (int c = 0; c < m_grid->columnCount(); ++c)
            m_models << m_grid->item(0, c)->clone();
    }
    m_grid->setRowCount(rows);
    m_wasBlocked = m_grid->model()->blockSignals(true);
}

TGridFill::~TGridFill()
{
    QAbstractItemModel *model = m_grid->model();
    // The earlier blocking state is restored rather than simply unblocked, so a caller that had
    // already muted the model stays muted.
    model->blockSignals(m_wasBlocked);
    if (m_grid->rowCount() > 0 && m_grid->columnCount() > 0)
        Q_EMIT model->dataChanged(model->index(0, 0),
                                  model->index(m_grid->rowCount() - 1, m_grid->columnCount() - 1));
    m_grid->EndUpdate();
    qDeleteAll(m_models);
}

void TGridFill::SetText(int row, int column, const QString &text)
{
    if (text.isEmpty() && !m_grid->item(row, column))
        return;
    // This needs a model cell for the column, and those exist only when the constructor was given
    // at least one row.
    QTableWidgetItem *cell = m_models.at(column)->clone();
    cell->setText(text);
    m_grid->setItem(row, column, cell);
}
