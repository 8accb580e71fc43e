/*
 * A QTableView over a TColumnTable. TGridModel owns the table and sends Qt's change notices;
 * GridDelegate paints check boxes and progress bars from the number cells; TDataGrid reads and
 * writes cells by column name or index. Between BeginUpdate and EndUpdate, sorting and painting
 * are off, and cell notices collect into one dataChanged for the whole table. Picture cells hold
 * an index that the model hands to Image for the cell's decoration, and SetImageList sets the
 * images.
 */
#include "platform/grid/TDataGrid.h"

#include "platform/ui/UiLog.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <numeric>

namespace {
// A private role through which the delegate reads a number cell's raw value for progress bars.
constexpr int NumberRole = Qt::UserRole + 1;
} // namespace

// Shows a column table: the cells and the column names, kinds and captions are the table's; the
// model adds what only a view needs (header icons and alignment, how a column sorts).
class TGridModel : public QAbstractTableModel
{
public:
    // The grid is the parent, so the model is deleted with it; m_grid is used only to fetch
    // pictures.
    explicit TGridModel(TDataGrid *grid) : QAbstractTableModel(grid), m_grid(grid) {}

    // A flat table: a valid parent has no children.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_table.rowCount();
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_table.columnCount();
    }

    // Text columns answer only display and edit roles. Number columns answer by kind: a check box
    // gives its state, a picture gives its icon and a progress cell gives a tool tip such as
    // "40%". Pictures and tool tips appear only once the cell was written. NumberRole gives any
    // number column its value, 0 when unset.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const int r = index.row();
        const int c = index.column();
        if (!index.isValid() || !m_table.contains(r, c))
            return {};
        const TColumnKind kind = m_table.columnKind(c);
        if (!TColumnTable::holdsNumbers(kind)) {
            if (role == Qt::DisplayRole || role == Qt::EditRole)
                return m_table.text(r, c);
            return {};
        }
        switch (role) {
        case NumberRole:
            return m_table.number(r, c);
        case Qt::CheckStateRole:
            if (kind == TColumnKind::CheckBox)
                return m_table.checked(r, c) ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::DecorationRole:
            if (kind == TColumnKind::Picture && m_table.hasNumber(r, c))
                return m_grid->Image(m_table.number(r, c));
            return {};
        case Qt::ToolTipRole:
            if (kind == TColumnKind::Progress && m_table.hasNumber(r, c))
                return QStringLiteral("%1%").arg(m_table.number(r, c));
            return {};
        default:
            return {};
        }
    }

    // Vertical sections and unknown columns fall back to the base class. m_looks gains an entry
    // with each column in addColumn, so at(section) is in range.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= m_table.columnCount())
            return QAbstractTableModel::headerData(section, orientation, role);
        const Look &look = m_looks.at(section);
        switch (role) {
        case Qt::DisplayRole:
            return m_table.caption(section);
        case Qt::DecorationRole:
            return look.headerIcon.isNull() ? QVariant() : QVariant(look.headerIcon);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(look.headerAlignment);
        default:
            return {};
        }
    }

    // Cells are neither editable nor user-checkable: they change only through the grid's setters,
    // not by clicking a check box.
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    // Sorts the table itself, with no proxy model. byNew holds the old row for each new position
    // and is built with a stable sort, so equal cells keep their order. It is applied to the
    // table, and every persistent index (selection, current cell) moves to its row's new place.
    // Fewer than two rows leave everything untouched and send no layout signals.
    void sort(int column, Qt::SortOrder order) override
    {
        const int rows = m_table.rowCount();
        if (column < 0 || column >= m_table.columnCount() || rows < 2)
            return;
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> byNew(static_cast<size_t>(rows)); // new row -> old row
        std::iota(byNew.begin(), byNew.end(), 0);
        const bool numbers = TColumnTable::holdsNumbers(m_table.columnKind(column));
        const bool counts = m_looks.at(column).sortsAsNumbers;
        // Number columns compare raw values, with an unset cell as 0. Text columns compare by the
        // user's locale unless marked as counts.
        const auto less = [this, column, numbers, counts](int a, int b) {
            if (numbers)
                return m_table.number(a, column) < m_table.number(b, column);
            const QStringView x = m_table.view(a, column);
            const QStringView y = m_table.view(b, column);
            if (counts) {
                // Counts sort by value; a text that is no number goes after every number.
                bool okA = false;
                bool okB = false;
                const qlonglong valueA = x.trimmed().toLongLong(&okA);
                const qlonglong valueB = y.trimmed().toLongLong(&okB);
                // Example: "12", "x", "3" ascend as "3", "12", "x"; two texts that are not numbers
                // fall through to the locale compare.
                if (okA != okB)
                    return okA;
                if (okA)
                    return valueA < valueB;
            }
            return QString::localeAwareCompare(x, y) < 0;
        };
        if (order == Qt::AscendingOrder)
            std::stable_sort(byNew.begin(), byNew.end(), less);
        else
            std::stable_sort(byNew.begin(), byNew.end(), [&less](int a, int b) { return less(b, a); });
        m_table.reorder(byNew);
        // byOld inverts byNew, giving the new row of each old row, which is what persistent
        // indexes need: with byNew {2, 0, 1}, byOld is {1, 2, 0}.
        std::vector<int> byOld(static_cast<size_t>(rows));
        for (int r = 0; r < rows; ++r)
            byOld[size_t(byNew[size_t(r)])] = r;
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex &index : from)
            to << (index.row() < rows ? createIndex(byOld[size_t(index.row())], index.column())
                                      : QModelIndex());
        changePersistentIndexList(from, to);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // The table and m_looks grow together inside the insert notice, so headerData always finds a
    // Look for each column.
    int addColumn(const QString &name, const QString &header, TColumnKind kind, Qt::Alignment headerAlignment)
    {
        const int c = m_table.columnCount();
        beginInsertColumns({}, c, c);
        m_table.addColumn(name, kind, header);
        m_looks << Look{headerAlignment, {}, false};
        endInsertColumns();
        return c;
    }

    // The remove or insert notice names only the rows that go or come, around a single resize of
    // the table.
    void setRows(int count)
    {
        count = std::max(0, count);
        const int rows = m_table.rowCount();
        if (count == rows)
            return;
        if (count < rows)
            beginRemoveRows({}, count, rows - 1);
        else
            beginInsertRows({}, rows, count - 1);
        const bool growing = count > rows;
        m_table.setRowCount(count);
        if (growing)
            endInsertRows();
        else
            endRemoveRows();
    }

    // TDataGrid::DeleteRow checks the row before calling this; the notices name just that one row.
    void removeRow(int row)
    {
        beginRemoveRows({}, row, row);
        m_table.removeRow(row);
        endRemoveRows();
    }

    // Replaces all rows with those of a table with the same column names and kinds. Current rows
    // are removed first, then the new table is moved in whole within one insert notice. Its
    // captions replace these, since sameColumns does not compare them.
    void takeRows(TColumnTable &&rows)
    {
        Q_ASSERT_X(rows.sameColumns(m_table), "TDataGrid::TakeRows", "a table of other columns");
        if (!rows.sameColumns(m_table)) {
            qWarning("TDataGrid::TakeRows: a table of other columns is ignored");
            return;
        }
        // An empty table still clears the grid.
        setRows(0);
        if (rows.rowCount() == 0)
            return;
        beginInsertRows({}, 0, rows.rowCount() - 1);
        m_table = std::move(rows);
        endInsertRows();
    }

    const TColumnTable &table() const { return m_table; }
    TColumnTable &table() { return m_table; }
    void setHeaderIcon(int column, const QIcon &icon)
    {
        m_looks[column].headerIcon = icon;
        Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
    }
    void setSortsAsNumbers(int column) { m_looks[column].sortsAsNumbers = true; }

    // Cell changes are told at once, or in one notice at the end of a batch.
    void changed(int row, int c)
    {
        // Inside a batch only a flag is set. The changed cells are not recorded, so endBatch
        // reports the whole table.
        if (m_batch)
            m_dirty = true;
        else
            Q_EMIT dataChanged(index(row, c), index(row, c));
    }
    void beginBatch() { m_batch = true; }
    void endBatch()
    {
        m_batch = false;
        // An empty table is not reported, because index(0, 0) would be invalid.
        if (m_dirty && m_table.rowCount() > 0 && m_table.columnCount() > 0)
            Q_EMIT dataChanged(index(0, 0), index(m_table.rowCount() - 1, m_table.columnCount() - 1));
        m_dirty = false;
    }
    // For changes that any cell may show, such as a new image list.
    void allChanged()
    {
        if (m_batch)
            m_dirty = true;
        else if (m_table.rowCount() > 0 && m_table.columnCount() > 0)
            Q_EMIT dataChanged(index(0, 0), index(m_table.rowCount() - 1, m_table.columnCount() - 1));
    }

private:
    struct Look
    {
        Qt::Alignment headerAlignment;
        QIcon headerIcon;
        bool sortsAsNumbers = false; // a text column of counts
    };

    TDataGrid *m_grid;
    TColumnTable m_table;
    QList<Look> m_looks;
    bool m_batch = false;
    bool m_dirty = false;
};

namespace {
// Paints cells using the grid's row colour rule, with a centred check box for check box columns
// and a bar for progress columns; other cells paint as usual.
class GridDelegate : public QStyledItemDelegate
{
public:
    explicit GridDelegate(TDataGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    // The rule's colour is used for selected text too, so a coloured row keeps its colour when
    // selected; an invalid colour leaves the palette alone.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QColor color = m_grid->RowTextColor(index.row());
        if (color.isValid()) {
            option->palette.setColor(QPalette::Text, color);
            option->palette.setColor(QPalette::HighlightedText, color);
        }
        if (m_grid->ColumnKind(index.column()) == TColumnKind::CheckBox)
            option->displayAlignment = Qt::AlignCenter;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (m_grid->ColumnKind(index.column()) != TColumnKind::Progress) {
            QStyleOptionViewItem opt = option;
            initStyleOption(&opt, index);
            if (m_grid->ColumnKind(index.column()) == TColumnKind::CheckBox) {
                // Background and selection without the item's own box, then one box centred.
                opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
                opt.text.clear();
                QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
                QStyleOptionButton box;
                // The box takes the style's own indicator size and is then centred on the cell.
                box.rect = QApplication::style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box);
                box.rect.moveCenter(option.rect.center());
                // Always drawn enabled; on or off comes from CheckStateRole.
                box.state = QStyle::State_Enabled |
                            (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On
                                                                                   : QStyle::State_Off);
                QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter);
                return;
            }
            QStyledItemDelegate::paint(painter, opt, index);
            return;
        }
        // Progress: a rounded green bar with the per cent centred inside.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &background, painter);
        // Values outside 0 to 100 are drawn at the nearer end; an unset cell reads 0 and shows an
        // empty bar.
        const int value = std::clamp(index.data(NumberRole).toInt(), 0, 100);
        const QRectF bar = QRectF(option.rect).adjusted(2, 2, -2, -2);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QColor(160, 160, 160));
        painter->setBrush(QColor(245, 245, 245));
        painter->drawRoundedRect(bar, 3, 3);
        if (value > 0) {
            QRectF filled = bar;
            // Example: a bar 96 pixels wide at 25 per cent is filled 24 pixels from its left edge.
            filled.setWidth(bar.width() * value / 100.0);
            QLinearGradient gradient(filled.topLeft(), filled.bottomLeft());
            gradient.setColorAt(0, QColor(140, 255, 190));
            gradient.setColorAt(0.5, QColor(0, 255, 128));
            gradient.setColorAt(1, QColor(0, 200, 100));
            painter->setPen(Qt::NoPen);
            painter->setBrush(gradient);
            painter->drawRoundedRect(filled, 3, 3);
        }
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(bar, Qt::AlignCenter, QStringLiteral("%1%").arg(value));
        painter->restore();
    }

private:
    TDataGrid *m_grid;
};
} // namespace

// Rows are selected whole, one at a time, never edited in place, and have a fixed height. The
// signals pass clicks as column then row, and selection changes with no arguments.
TDataGrid::TDataGrid(QWidget *parent) : QTableView(parent), m_model(new TGridModel(this))
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setAlternatingRowColors(false);
    setWordWrap(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    setItemDelegate(new GridDelegate(this));
    SetRowHeight(17);
    SetHeaderHeight(20);

    connect(this, &QTableView::clicked, this,
            [this](const QModelIndex &index) { Q_EMIT CellClick(index.column(), index.row()); });
    connect(this, &QTableView::doubleClicked, this,
            [this](const QModelIndex &index) { Q_EMIT DblClick(index.column(), index.row()); });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { Q_EMIT SelectionChanged(); });
}

TDataGrid::~TDataGrid() = default;

// A negative width keeps the view's default. One multi-line column turns word wrap on for the
// whole grid, and nothing turns it off again.
int TDataGrid::AddColumn(const QString &name, const QString &header, TColumnKind kind, int width,
                         bool visible, Qt::Alignment headerAlignment)
{
    const int index = m_model->addColumn(name, header, kind, headerAlignment);
    if (width >= 0)
        setColumnWidth(index, width);
    setColumnHidden(index, !visible);
    if (kind == TColumnKind::MultiLineText)
        setWordWrap(true);
    return index;
}

const TColumnTable &TDataGrid::Table() const
{
    return m_model->table();
}

// The selection is cleared first because its rows are about to go. Sorting is off while the rows
// are swapped; turning it back on in EndUpdate makes the view sort again by its header's sort
// column.
void TDataGrid::TakeRows(TColumnTable &&rows)
{
    clearSelection();
    BeginUpdate();
    m_model->takeRows(std::move(rows));
    EndUpdate();
}

int TDataGrid::ColumnIndex(const QString &name) const
{
    return Table().columnOf(name);
}

// Every by-name accessor goes through here. An unknown name gives -1, which each caller's range
// check turns into an empty read or a skipped write, and a debug build stops at the assertion.
int TDataGrid::namedColumn(const QString &name) const
{
    const int column = ColumnIndex(name);
    // A misspelt name would read as empty or 0 and write nowhere, silently.
    if (column < 0) {
        qCWarning(lcUi) << "the grid" << objectName() << "has no column" << name;
        Q_ASSERT_X(false, "TDataGrid", "no column of that name");
    }
    return column;
}

TColumnKind TDataGrid::ColumnKind(int column) const
{
    return Table().columnKind(column);
}

QString TDataGrid::ColumnName(int column) const
{
    return Table().columnName(column);
}

QString TDataGrid::HeaderText(int column) const
{
    return Table().caption(column);
}

void TDataGrid::SetHeaderIcon(int column, const QIcon &icon)
{
    if (column >= 0 && column < columnCount())
        m_model->setHeaderIcon(column, icon);
}

// Picture cells are indexes into this list, so every cell is reported changed and the views fetch
// their icons again.
void TDataGrid::SetImageList(const QList<QIcon> &images)
{
    m_images = images;
    m_model->allChanged();
}

void TDataGrid::SetHeaderHeight(int pixels)
{
    horizontalHeader()->setFixedHeight(pixels);
}

// Number columns already sort by value, so only text columns are marked; an unknown name marks
// nothing.
void TDataGrid::SetSortsAsNumbers(const QString &name)
{
    const int column = namedColumn(name);
    if (column >= 0 && !TColumnTable::holdsNumbers(ColumnKind(column)))
        m_model->setSortsAsNumbers(column);
}

// The minimum section size drops to 20 pixels for every column, not just this one.
void TDataGrid::SetStretchColumn(const QString &name)
{
    const int column = namedColumn(name);
    if (column >= 0) {
        horizontalHeader()->setMinimumSectionSize(20);
        horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
    }
}

// The minimum only ever lowers to the new height, so rows smaller than the style's minimum are
// allowed; a larger height leaves it as it is.
void TDataGrid::SetRowHeight(int pixels)
{
    verticalHeader()->setDefaultSectionSize(pixels);
    verticalHeader()->setMinimumSectionSize(std::min(pixels, verticalHeader()->minimumSectionSize()));
}

int TDataGrid::rowCount() const
{
    return Table().rowCount();
}

int TDataGrid::columnCount() const
{
    return Table().columnCount();
}

// Adds one empty row and returns its index; each call sends its own insert notice.
int TDataGrid::AddRow()
{
    const int row = rowCount();
    m_model->setRows(row + 1);
    return row;
}

void TDataGrid::SetRows(int count)
{
    m_model->setRows(count);
}

void TDataGrid::ClearRows()
{
    clearSelection();
    m_model->setRows(0);
}

void TDataGrid::DeleteRow(int row)
{
    if (row >= 0 && row < rowCount())
        m_model->removeRow(row);
}

QString TDataGrid::CellText(int row, const QString &column) const
{
    return CellTextAt(row, namedColumn(column));
}

QStringView TDataGrid::CellView(int row, int column) const
{
    return Table().view(row, column);
}

// Number cells read as text: pictures and progress as their number ("0" when unset), check boxes
// as "True" or "False". A cell outside the table reads empty.
QString TDataGrid::CellTextAt(int row, int c) const
{
    const TColumnTable &table = Table();
    switch (table.columnKind(c)) {
    case TColumnKind::Picture:
    case TColumnKind::Progress:
        return table.contains(row, c) ? QString::number(table.number(row, c)) : QString();
    case TColumnKind::CheckBox:
        if (!table.contains(row, c))
            return {};
        return table.checked(row, c) ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return table.text(row, c);
    }
}

void TDataGrid::SetCellText(int row, const QString &column, const QString &text)
{
    SetCellTextAt(row, namedColumn(column), text);
}

// The text is parsed by the column's kind. A picture or progress cell takes toInt, which gives 0
// for anything that is not a number; a check box is on for "True" or any nonzero number.
void TDataGrid::SetCellTextAt(int row, int column, const QString &text)
{
    TColumnTable &table = m_model->table();
    if (!table.contains(row, column))
        return;
    switch (table.columnKind(column)) {
    case TColumnKind::Picture:
    case TColumnKind::Progress:
        table.setNumber(row, column, text.toInt());
        break;
    case TColumnKind::CheckBox:
        table.setChecked(row, column, text == QLatin1String("True") || text.toInt() != 0);
        break;
    default:
        table.setText(row, column, text);
    }
    m_model->changed(row, column);
}

// Check boxes read 0 or 1. Other columns read their text as a number, ignoring surrounding spaces,
// and give 0 for anything else.
int TDataGrid::CellInt(int row, const QString &column) const
{
    if (ColumnKind(namedColumn(column)) == TColumnKind::CheckBox)
        return CellChecked(row, column) ? 1 : 0;
    bool ok = false;
    const int value = CellText(row, column).trimmed().toInt(&ok);
    return ok ? value : 0;
}

void TDataGrid::SetCellInt(int row, const QString &column, int value)
{
    SetCellText(row, column, QString::number(value));
}

bool TDataGrid::CellChecked(int row, const QString &column) const
{
    const int c = namedColumn(column);
    return ColumnKind(c) == TColumnKind::CheckBox && Table().checked(row, c);
}

void TDataGrid::SetCellChecked(int row, const QString &column, bool checked)
{
    const int c = namedColumn(column);
    if (Table().contains(row, c) && ColumnKind(c) == TColumnKind::CheckBox) {
        m_model->table().setChecked(row, c, checked);
        m_model->changed(row, c);
    }
}

// -1 for a row or column outside the table; an unset cell or a text cell reads 0.
int TDataGrid::CellPicture(int row, const QString &column) const
{
    const int c = namedColumn(column);
    return Table().contains(row, c) ? Table().number(row, c) : -1;
}

void TDataGrid::SetCellPicture(int row, const QString &column, int imageIndex)
{
    const int c = namedColumn(column);
    // A check box keeps its own state: only picture and progress cells hold a free number.
    const TColumnKind kind = ColumnKind(c);
    if (Table().contains(row, c) && (kind == TColumnKind::Picture || kind == TColumnKind::Progress)) {
        m_model->table().setNumber(row, c, imageIndex);
        m_model->changed(row, c);
    }
}

// Reads whatever number column the name finds, so a check box gives 0 or 1; outside the table it
// reads 0.
int TDataGrid::CellProgress(int row, const QString &column) const
{
    const int c = namedColumn(column);
    return Table().number(row, c);
}

// Progress shares the picture setter, which takes either kind of column. The value is stored
// unclamped and clamped only when painted.
void TDataGrid::SetCellProgress(int row, const QString &column, int percent)
{
    SetCellPicture(row, column, percent);
}

// With single selection, at most one row is selected; -1 when none is.
int TDataGrid::SelectedRow() const
{
    const auto rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    if (!rows.isEmpty())
        return rows.first().row();
    return -1;
}

// The current index keeps its column, or uses column 0 if there is none; a row outside the table
// clears the selection.
void TDataGrid::SelectRow(int row)
{
    if (row >= 0 && row < rowCount()) {
        selectRow(row);
        setCurrentIndex(m_model->index(row, std::max(0, currentIndex().column())));
    } else {
        clearSelection();
    }
}

void TDataGrid::ScrollToRow(int row)
{
    if (row >= 0 && row < rowCount())
        scrollTo(m_model->index(row, 0));
}

QRect TDataGrid::CellRect(int row, int column) const
{
    return Table().contains(row, column) ? visualRect(m_model->index(row, column)) : QRect();
}

// The viewport repaints at once so the new colours show; an empty rule leaves the palette's
// colours.
void TDataGrid::SetRowColorRule(std::function<QColor(int)> rule)
{
    m_rowColor = std::move(rule);
    viewport()->update();
}

QColor TDataGrid::RowTextColor(int row) const
{
    return m_rowColor ? m_rowColor(row) : QColor();
}

// Calls nest, and only the outermost pair acts, so the sorting state saved here is the one from
// before the first call.
void TDataGrid::BeginUpdate()
{
    if (m_updateDepth++ == 0) {
        m_sortingWasEnabled = isSortingEnabled();
        setSortingEnabled(false);
        setUpdatesEnabled(false);
        m_model->beginBatch();
    }
}

void TDataGrid::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate does nothing. The batched notice goes out before
    // sorting and painting come back.
    if (m_updateDepth > 0 && --m_updateDepth == 0) {
        m_model->endBatch();
        setSortingEnabled(m_sortingWasEnabled);
        setUpdatesEnabled(true);
        viewport()->update();
    }
}
