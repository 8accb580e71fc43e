#include "platform/grid/TDataGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {
constexpr int NumberRole = Qt::UserRole + 1;

// Sorts by the number behind picture and progress cells, by text elsewhere.
class GridItem : public QTableWidgetItem
{
public:
    explicit GridItem(bool numeric) : m_numeric(numeric) {}
    QTableWidgetItem *clone() const override { return new GridItem(*this); }
    bool operator<(const QTableWidgetItem &other) const override
    {
        if (m_numeric)
            return data(NumberRole).toInt() < other.data(NumberRole).toInt();
        return text().localeAwareCompare(other.text()) < 0;
    }

private:
    bool m_numeric;
};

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

TDataGrid::TDataGrid(QWidget *parent) : QTableWidget(parent)
{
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

    connect(this, &QTableWidget::cellClicked, this, [this](int row, int column) { Q_EMIT CellClick(column, row); });
    connect(this, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int column) { Q_EMIT DblClick(column, row); });
}

int TDataGrid::AddColumn(const QString &name, const QString &header, TColumnKind kind, int width, bool visible,
                         Qt::Alignment headerAlignment)
{
    const int column = columnCount();
    setColumnCount(column + 1);
    m_names << name;
    m_kinds << kind;
    auto *head = new QTableWidgetItem(header);
    head->setTextAlignment(headerAlignment);
    setHorizontalHeaderItem(column, head);
    if (width >= 0)
        setColumnWidth(column, width);
    setColumnHidden(column, !visible);
    if (kind == TColumnKind::MultiLineText)
        setWordWrap(true);
    return column;
}

int TDataGrid::ColumnIndex(const QString &name) const
{
    return int(m_names.indexOf(name));
}

void TDataGrid::SetHeaderHeight(int pixels)
{
    horizontalHeader()->setFixedHeight(pixels);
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

QTableWidgetItem *TDataGrid::makeItem(int column) const
{
    const TColumnKind kind = ColumnKind(column);
    auto *item = new GridItem(kind == TColumnKind::Picture || kind == TColumnKind::Progress);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (kind == TColumnKind::CheckBox)
        item->setData(Qt::CheckStateRole, Qt::Unchecked);
    if (kind == TColumnKind::Progress)
        item->setData(NumberRole, 0);
    return item;
}

int TDataGrid::AddRow()
{
    const int row = rowCount();
    const bool sorting = isSortingEnabled();
    setSortingEnabled(false);
    insertRow(row);
    for (int c = 0; c < columnCount(); ++c)
        setItem(row, c, makeItem(c));
    setSortingEnabled(sorting);
    return row;
}

void TDataGrid::SetRows(int count)
{
    const int old = rowCount();
    setRowCount(count);
    for (int r = old; r < count; ++r)
        for (int c = 0; c < columnCount(); ++c)
            setItem(r, c, makeItem(c));
}

void TDataGrid::ClearRows()
{
    clearSelection();
    setRowCount(0);
}

void TDataGrid::DeleteRow(int row)
{
    if (row >= 0 && row < rowCount())
        removeRow(row);
}

QTableWidgetItem *TDataGrid::cell(int row, const QString &column) const
{
    const int c = ColumnIndex(column);
    if (c < 0 || row < 0 || row >= rowCount())
        return nullptr;
    QTableWidgetItem *it = item(row, c);
    if (!it) {
        it = makeItem(c);
        const_cast<TDataGrid *>(this)->setItem(row, c, it);
    }
    return it;
}

QString TDataGrid::CellText(int row, const QString &column) const
{
    const QTableWidgetItem *it = cell(row, column);
    if (!it)
        return {};
    switch (ColumnKind(ColumnIndex(column))) {
    case TColumnKind::Picture:
    case TColumnKind::Progress:
        return QString::number(it->data(NumberRole).toInt());
    case TColumnKind::CheckBox:
        return it->checkState() == Qt::Checked ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return it->text();
    }
}

void TDataGrid::SetCellText(int row, const QString &column, const QString &text)
{
    QTableWidgetItem *it = cell(row, column);
    if (!it)
        return;
    switch (ColumnKind(ColumnIndex(column))) {
    case TColumnKind::Picture:
        SetCellPicture(row, column, text.toInt());
        break;
    case TColumnKind::Progress:
        SetCellProgress(row, column, text.toInt());
        break;
    case TColumnKind::CheckBox:
        SetCellChecked(row, column, text == QLatin1String("True") || text.toInt() != 0);
        break;
    default:
        it->setText(text);
    }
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
    const QTableWidgetItem *it = cell(row, column);
    return it && it->checkState() == Qt::Checked;
}

void TDataGrid::SetCellChecked(int row, const QString &column, bool checked)
{
    if (QTableWidgetItem *it = cell(row, column))
        it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

int TDataGrid::CellPicture(int row, const QString &column) const
{
    const QTableWidgetItem *it = cell(row, column);
    return it ? it->data(NumberRole).toInt() : -1;
}

void TDataGrid::SetCellPicture(int row, const QString &column, int imageIndex)
{
    QTableWidgetItem *it = cell(row, column);
    if (!it)
        return;
    it->setData(NumberRole, imageIndex);
    it->setIcon(m_images.value(imageIndex));
}

int TDataGrid::CellProgress(int row, const QString &column) const
{
    const QTableWidgetItem *it = cell(row, column);
    return it ? it->data(NumberRole).toInt() : 0;
}

void TDataGrid::SetCellProgress(int row, const QString &column, int percent)
{
    if (QTableWidgetItem *it = cell(row, column)) {
        it->setData(NumberRole, percent);
        it->setData(Qt::ToolTipRole, QStringLiteral("%1%").arg(percent));
    }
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
        setCurrentCell(row, std::max(0, currentColumn()));
    } else {
        clearSelection();
    }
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
    }
}

void TDataGrid::EndUpdate()
{
    if (m_updateDepth > 0 && --m_updateDepth == 0) {
        setSortingEnabled(m_sortingWasEnabled);
        setUpdatesEnabled(true);
        viewport()->update();
    }
}
