/*
 * Describes each recipient column once, giving its name, caption and kind, in the order of the
 * Column enum. make builds tables from that list, and name and indexIn look columns up in it.
 * fieldColumns maps the eight order fields onto their columns.
 */
#include "customers/RecipientTable.h"

#include "customers/OrderColumns.h"

#include <array>

namespace RecipientTable {

namespace {
struct TColumnInfo
{
    const char *name;
    const char *caption;
    TColumnKind kind;
};
// Entries must stay in enum order, because name() and indexIn() index this array by the Column
// value.
constexpr std::array<TColumnInfo, Count> columns{{
    {"C_ICON", "", TColumnKind::Picture},
    {"dealCode", "定单编码", TColumnKind::Text},
    {"receiverName", "收货人姓名", TColumnKind::Text},
    {"receiverAddress", "收货人地址", TColumnKind::Text},
    {"receiverPostcode", "收货人邮编", TColumnKind::Text},
    {"receiverMobile", "手机号码", TColumnKind::Text},
    {"buyerUin", "帐号", TColumnKind::Text},
    {"buyerName", "买家名称", TColumnKind::Text},
    {"dealState", "订单状态", TColumnKind::Text},
    {"createTime", "下单时间", TColumnKind::Text},
    {"payTime", "付款时间", TColumnKind::Text},
    {"tenpayCode", "付款单号", TColumnKind::Text},
    {"printed", "打印状态", TColumnKind::CheckBox},
    {"ID", "", TColumnKind::Text},
    {"sheetRow", "表格行", TColumnKind::Text},
    {"sheetTexts", "表格各列", TColumnKind::Text},
}};

// Indexed by order field number: field 0 maps to DealCode and field 7 to PayTime.
constexpr std::array<Column, OrderFields::Count> fieldColumns{
    DealCode, ReceiverName, ReceiverAddress, ReceiverPostcode, ReceiverMobile, BuyerUin, CreateTime, PayTime};
} // namespace

QString name(Column column)
{
    return QLatin1String(columns.at(size_t(column)).name);
}

TColumnTable make()
{
    TColumnTable table;
    for (const TColumnInfo &column : columns)
        table.addColumn(QLatin1String(column.name), column.kind, QString::fromUtf8(column.caption));
    return table;
}

Column ofField(int field)
{
    // at() throws std::out_of_range for a field outside 0..7.
    return fieldColumns.at(size_t(field));
}

int indexIn(const TColumnTable &table, Column column)
{
    const int index = table.columnOf(name(column));
    // A missing column logs a warning and asserts in debug builds; otherwise -1 is returned to the
    // caller.
    if (index < 0) {
        qWarning("A table of recipients without the column %s", columns.at(size_t(column)).name);
        Q_ASSERT_X(false, "RecipientTable::indexIn", "a table without a recipient column");
    }
    return index;
}

} // namespace RecipientTable
