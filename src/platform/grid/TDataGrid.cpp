#include "platform/grid/TDataGrid.h"

#include "platform/grid/TextColumn.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <climits>
#include <numeric>

namespace {
constexpr int NumberRole = Qt::UserRole + 1;
// A number cell nobody wrote: reads 0, shows no picture and no tool tip.
constexpr int Unset = INT_MIN;

bool isNumeric(TColumnKind kind)
{
    return kind == TColumnKind::Picture || kind == TColumnKind::CheckBox || kind == TColumnKind::Progress;
}
} // namespace

// The cells column by column: texts for text columns, plain numbers for the others.
class TGridModel : public QAbstractTableModel
{
public:
    struct Column
    {
        QString name;
        QString header;
        TColumnKind kind = TColumnKind::Text;
        Qt::Alignment headerAlignment;
        QIcon headerIcon;
        bool sortsAsNumbers = false; // a text column of counts
        TTextColumn texts;
        QList<int> numbers;
    };

    explicit TGridModel(TDataGrid *grid) : QAbstractTableModel(grid), m_grid(grid) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_columns.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows || index.column() >= m_columns.size())
            return {};
        const Column &col = m_columns.at(index.column());
        const int r = index.row();
        if (!isNumeric(col.kind)) {
            if (role == Qt::DisplayRole || role == Qt::EditRole)
                return col.texts.text(r);
            return {};
        }
        const int value = col.numbers.at(r);
        switch (role) {
        case NumberRole:
            return value == Unset ? 0 : value;
        case Qt::CheckStateRole:
            if (col.kind == TColumnKind::CheckBox)
                return value == 1 ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::DecorationRole:
            if (col.kind == TColumnKind::Picture && value != Unset)
                return m_grid->Image(value);
            return {};
        case Qt::ToolTipRole:
            if (col.kind == TColumnKind::Progress && value != Unset)
                return QStringLiteral("%1%").arg(value);
            return {};
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
            return QAbstractTableModel::headerData(section, orientation, role);
        const Column &col = m_columns.at(section);
        switch (role) {
        case Qt::DisplayRole:
            return col.header;
        case Qt::DecorationRole:
            return col.headerIcon.isNull() ? QVariant() : QVariant(col.headerIcon);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(col.headerAlignment);
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    void sort(int column, Qt::SortOrder order) override
    {
        if (column < 0 || column >= m_columns.size() || m_rows < 2)
            return;
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> byNew(static_cast<size_t>(m_rows)); // new row -> old row
        std::iota(byNew.begin(), byNew.end(), 0);
        const Column &key = m_columns.at(column);
        const auto less = [&key](int a, int b) {
            if (isNumeric(key.kind)) {
                const int x = key.numbers.at(a) == Unset ? 0 : key.numbers.at(a);
                const int y = key.numbers.at(b) == Unset ? 0 : key.numbers.at(b);
                return x < y;
            }
            if (key.sortsAsNumbers) {
                // Counts sort by value; a text that is no number goes after every number.
                bool okA = false;
                bool okB = false;
                const qlonglong x = key.texts.view(a).trimmed().toLongLong(&okA);
                const qlonglong y = key.texts.view(b).trimmed().toLongLong(&okB);
                if (okA != okB)
                    return okA;
                if (okA)
                    return x < y;
            }
            return QString::localeAwareCompare(key.texts.view(a), key.texts.view(b)) < 0;
        };
        if (order == Qt::AscendingOrder)
            std::stable_sort(byNew.begin(), byNew.end(), less);
        else
            std::stable_sort(byNew.begin(), byNew.end(), [&less](int a, int b) { return less(b, a); });
        for (Column &col : m_columns) {
            if (isNumeric(col.kind)) {
                QList<int> sorted(m_rows);
                for (int r = 0; r < m_rows; ++r)
                    sorted[r] = col.numbers.at(byNew[size_t(r)]);
                col.numbers = std::move(sorted);
            } else {
                col.texts.reorder(byNew);
            }
        }
        std::vector<int> byOld(static_cast<size_t>(m_rows));
        for (int r = 0; r < m_rows; ++r)
            byOld[size_t(byNew[size_t(r)])] = r;
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex &index : from)
            to << (index.row() < m_rows ? createIndex(byOld[size_t(index.row())], index.column()) : QModelIndex());
        changePersistentIndexList(from, to);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    int addColumn(Column column)
    {
        const int c = int(m_columns.size());
        if (isNumeric(column.kind))
            column.numbers = QList<int>(m_rows, Unset);
        else
            column.texts.resize(m_rows);
        beginInsertColumns({}, c, c);
        m_columns << std::move(column);
        endInsertColumns();
        return c;
    }

    void setRows(int count)
    {
        count = std::max(0, count);
        if (count == m_rows)
            return;
        if (count < m_rows)
            beginRemoveRows({}, count, m_rows - 1);
        else
            beginInsertRows({}, m_rows, count - 1);
        const bool growing = count > m_rows;
        for (Column &col : m_columns) {
            if (!isNumeric(col.kind))
                col.texts.resize(count);
            else if (count > m_rows + 1 && count > col.numbers.capacity())
                col.numbers.reserve(count); // exactly, not the next power of two
            if (isNumeric(col.kind))
                col.numbers.resize(count, Unset);
        }
        m_rows = count;
        if (growing)
            endInsertRows();
        else
            endRemoveRows();
    }

    void removeRow(int row)
    {
        beginRemoveRows({}, row, row);
        for (Column &col : m_columns) {
            if (isNumeric(col.kind))
                col.numbers.removeAt(row);
            else
                col.texts.removeAt(row);
        }
        --m_rows;
        endRemoveRows();
    }

    const Column &column(int c) const { return m_columns.at(c); }
    Column &column(int c) { return m_columns[c]; }
    int columnOf(const QString &name) const
    {
        for (qsizetype c = 0; c < m_columns.size(); ++c)
            if (m_columns.at(c).name == name)
                return int(c);
        return -1;
    }
    bool valid(int row, int c) const { return c >= 0 && c < m_columns.size() && row >= 0 && row < m_rows; }

    // Cell changes are told at once, or in one notice at the end of a batch.
    void changed(int row, int c)
    {
        if (m_batch)
            m_dirty = true;
        else
            Q_EMIT dataChanged(index(row, c), index(row, c));
    }
    void beginBatch() { m_batch = true; }
    void endBatch()
    {
        m_batch = false;
        if (m_dirty && m_rows > 0 && !m_columns.isEmpty())
            Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, int(m_columns.size()) - 1));
        m_dirty = false;
    }
    void allChanged()
    {
        if (m_batch)
            m_dirty = true;
        else if (m_rows > 0 && !m_columns.isEmpty())
            Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, int(m_columns.size()) - 1));
    }

private:
    TDataGrid *m_grid;
    QList<Column> m_columns;
    int m_rows = 0;
    bool m_batch = false;
    bool m_dirty = false;
};

namespace {
class GridDelegate : public QStyledItemDelegate
{
public:
    explicit GridDelegate(TDataGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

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
                box.rect = QApplication::style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box);
                box.rect.moveCenter(option.rect.center());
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
        const int value = std::clamp(index.data(NumberRole).toInt(), 0, 100);
        const QRectF bar = QRectF(option.rect).adjusted(2, 2, -2, -2);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QColor(160, 160, 160));
        painter->setBrush(QColor(245, 245, 245));
        painter->drawRoundedRect(bar, 3, 3);
        if (value > 0) {
            QRectF filled = bar;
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

    connect(this, &QTableView::clicked, this, [this](const QModelIndex &index) {
        Q_EMIT CellClick(index.column(), index.row());
    });
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        Q_EMIT DblClick(index.column(), index.row());
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { Q_EMIT SelectionChanged(); });
}

TDataGrid::~TDataGrid() = default;

int TDataGrid::AddColumn(const QString &name, const QString &header, TColumnKind kind, int width, bool visible,
                         Qt::Alignment headerAlignment)
{
    TGridModel::Column column;
    column.name = name;
    column.header = header;
    column.kind = kind;
    column.headerAlignment = headerAlignment;
    const int index = m_model->addColumn(std::move(column));
    if (width >= 0)
        setColumnWidth(index, width);
    setColumnHidden(index, !visible);
    if (kind == TColumnKind::MultiLineText)
        setWordWrap(true);
    return index;
}

int TDataGrid::ColumnIndex(const QString &name) const
{
    return m_model->columnOf(name);
}

TColumnKind TDataGrid::ColumnKind(int column) const
{
    return column >= 0 && column < columnCount() ? m_model->column(column).kind : TColumnKind::Text;
}

QString TDataGrid::ColumnName(int column) const
{
    return column >= 0 && column < columnCount() ? m_model->column(column).name : QString();
}

QString TDataGrid::HeaderText(int column) const
{
    return column >= 0 && column < columnCount() ? m_model->column(column).header : QString();
}

void TDataGrid::SetHeaderIcon(int column, const QIcon &icon)
{
    if (column < 0 || column >= columnCount())
        return;
    m_model->column(column).headerIcon = icon;
    Q_EMIT m_model->headerDataChanged(Qt::Horizontal, column, column);
}

void TDataGrid::SetImageList(const QList<QIcon> &images)
{
    m_images = images;
    m_model->allChanged();
}

void TDataGrid::SetHeaderHeight(int pixels)
{
    horizontalHeader()->setFixedHeight(pixels);
}

void TDataGrid::SetSortsAsNumbers(const QString &name)
{
    const int column = ColumnIndex(name);
    if (column >= 0 && !isNumeric(m_model->column(column).kind))
        m_model->column(column).sortsAsNumbers = true;
}

void TDataGrid::SetStretchColumn(const QString &name)
{
    const int column = ColumnIndex(name);
    if (column >= 0) {
        horizontalHeader()->setMinimumSectionSize(20);
        horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
    }
}

void TDataGrid::SetRowHeight(int pixels)
{
    verticalHeader()->setDefaultSectionSize(pixels);
    verticalHeader()->setMinimumSectionSize(std::min(pixels, verticalHeader()->minimumSectionSize()));
}

int TDataGrid::rowCount() const
{
    return m_model->rowCount();
}

int TDataGrid::columnCount() const
{
    return m_model->columnCount();
}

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
    return CellTextAt(row, ColumnIndex(column));
}

QStringView TDataGrid::CellView(int row, int column) const
{
    if (!m_model->valid(row, column) || isNumeric(m_model->column(column).kind))
        return {};
    return m_model->column(column).texts.view(row);
}

QString TDataGrid::CellTextAt(int row, int c) const
{
    if (!m_model->valid(row, c))
        return {};
    const TGridModel::Column &col = m_model->column(c);
    const int value = col.numbers.isEmpty() ? 0 : col.numbers.at(row);
    switch (col.kind) {
    case TColumnKind::Picture:
    case TColumnKind::Progress:
        return QString::number(value == Unset ? 0 : value);
    case TColumnKind::CheckBox:
        return value == 1 ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return col.texts.text(row);
    }
}

void TDataGrid::SetCellText(int row, const QString &column, const QString &text)
{
    SetCellTextAt(row, ColumnIndex(column), text);
}

void TDataGrid::SetCellTextAt(int row, int column, const QString &text)
{
    if (!m_model->valid(row, column))
        return;
    TGridModel::Column &col = m_model->column(column);
    switch (col.kind) {
    case TColumnKind::Picture:
    case TColumnKind::Progress:
        col.numbers[row] = text.toInt();
        break;
    case TColumnKind::CheckBox:
        col.numbers[row] = text == QLatin1String("True") || text.toInt() != 0 ? 1 : 0;
        break;
    default:
        col.texts.set(row, text);
    }
    m_model->changed(row, column);
}

int TDataGrid::CellInt(int row, const QString &column) const
{
    if (ColumnKind(ColumnIndex(column)) == TColumnKind::CheckBox)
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
    const int c = ColumnIndex(column);
    return m_model->valid(row, c) && m_model->column(c).kind == TColumnKind::CheckBox &&
           m_model->column(c).numbers.at(row) == 1;
}

void TDataGrid::SetCellChecked(int row, const QString &column, bool checked)
{
    const int c = ColumnIndex(column);
    if (m_model->valid(row, c) && m_model->column(c).kind == TColumnKind::CheckBox) {
        m_model->column(c).numbers[row] = checked ? 1 : 0;
        m_model->changed(row, c);
    }
}

int TDataGrid::CellPicture(int row, const QString &column) const
{
    const int c = ColumnIndex(column);
    if (!m_model->valid(row, c))
        return -1;
    const TGridModel::Column &col = m_model->column(c);
    if (col.numbers.isEmpty() || col.numbers.at(row) == Unset)
        return 0;
    return col.numbers.at(row);
}

void TDataGrid::SetCellPicture(int row, const QString &column, int imageIndex)
{
    const int c = ColumnIndex(column);
    // A check box keeps its own state: only picture and progress cells hold a free number.
    if (m_model->valid(row, c) && isNumeric(m_model->column(c).kind) &&
        m_model->column(c).kind != TColumnKind::CheckBox) {
        m_model->column(c).numbers[row] = imageIndex;
        m_model->changed(row, c);
    }
}

int TDataGrid::CellProgress(int row, const QString &column) const
{
    const int c = ColumnIndex(column);
    return m_model->valid(row, c) ? m_model->data(m_model->index(row, c), NumberRole).toInt() : 0;
}

void TDataGrid::SetCellProgress(int row, const QString &column, int percent)
{
    SetCellPicture(row, column, percent);
}

int TDataGrid::SelectedRow() const
{
    const auto rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    if (!rows.isEmpty())
        return rows.first().row();
    return -1;
}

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
    return m_model->valid(row, column) ? visualRect(m_model->index(row, column)) : QRect();
}

void TDataGrid::SetRowColorRule(std::function<QColor(int)> rule)
{
    m_rowColor = std::move(rule);
    viewport()->update();
}

QColor TDataGrid::RowTextColor(int row) const
{
    return m_rowColor ? m_rowColor(row) : QColor();
}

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
    if (m_updateDepth > 0 && --m_updateDepth == 0) {
        m_model->endBatch();
        setSortingEnabled(m_sortingWasEnabled);
        setUpdatesEnabled(true);
        viewport()->update();
    }
}
