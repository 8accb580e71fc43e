#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <optional>

// The eight order fields of a recipient and where a sheet keeps them. Shops export their own
// columns in their own order; the header row tells which column holds which field.
namespace OrderFields {

constexpr int Count = 8;
enum Field { DealCode, ReceiverName, ReceiverAddress, Postcode, Mobile, BuyerUin, CreateTime, PayTime };

// "订单编码", "收货人姓名" ...: how the seller sees a field.
QString caption(int field);
// The header texts that name a field as a whole, the preferred one first (see OrderHeaders).
QStringList names(int field);
// A header as compared with the names (OrderHeaders::normalized).
QString normalized(const QString &header);
// Spreadsheet column letters: 1 is "A", 27 "AA"; empty for 0.
QString columnLetters(int column);

} // namespace OrderFields

// Where a sheet keeps its orders: the header row, and the columns (1-based, 0 for none) each order
// field is taken from. A field an export splits (province, city, ... or first and last name) is
// taken from several columns and joined.
class TOrderColumns
{
public:
    enum class Source { Positional, Header, Remembered, Chosen };

    // One column a field is taken from, and what goes between it and the parts before it.
    struct TPart
    {
        int column = 0;
        QString separator;
        bool operator==(const TPart &) const = default;
    };

    // Columns A to H in field order under a header in row 1, as the layout of the order sheet has them.
    static TOrderColumns positional();
    // From the texts of a header row (index 0 is column A). A header naming none of the known export
    // columns is the positional layout; one naming some but no receiver's name is taken as it is
    // and needsName() tells that it is no list of recipients.
    static TOrderColumns recognise(const QStringList &header);
    // A remembered choice (see toText) laid on this sheet; none when a remembered header is missing.
    static std::optional<TOrderColumns> restore(const QString &text, const QStringList &header);
    // Which of the first rows of a sheet is its header: the one naming most known columns; 0
    // (the first) when none names any.
    static int findHeader(const QList<QStringList> &firstRows);
    // How many of the first rows findHeader looks at.
    static constexpr int headerSearchRows = 10;

    // The first column of a field, 0 for none.
    int column(int field) const;
    const QList<TPart> &parts(int field) const { return m_parts.at(size_t(field)); }
    // Every column any field is taken from, in field order.
    QList<int> usedColumns() const;
    // The field is taken from this column alone; 0 for none.
    void setColumn(int field, int column);
    Source source() const { return m_source; }
    bool isPositional() const;
    // The sheet row of the header; orders follow it.
    int headerRow() const { return m_headerRow; }
    void setHeaderRow(int row) { m_headerRow = std::max(1, row); }
    // The header names known export columns but no receiver's name: a product or price report,
    // whose rows would address letters to products.
    bool needsName() const;
    // "表格中没有找到收货人姓名列…", listing the headers found.
    static QString missingNameMessage(const QStringList &header);
    bool operator==(const TOrderColumns &other) const
    {
        return m_parts == other.m_parts && m_headerRow == other.m_headerRow;
    }

    // "收货人姓名 ← F「收件人」" for one field, "收货地址 ← C「省」+D「市」" for one of several
    // columns; "收货人姓名 ← （未选择）" when it has no column.
    QString describe(int field, const QStringList &header) const;
    // A drop-down entry for a column: "F「收件人」", or "F" when its header is empty.
    static QString columnLabel(int column, const QStringList &header);
    // The choice as stored for a customer group: each field by its columns' headers, so the shop's
    // next export with its columns moved still maps the same way.
    QString toText(const QStringList &header) const;

private:
    std::array<QList<TPart>, OrderFields::Count> m_parts{};
    Source m_source = Source::Positional;
    int m_headerRow = 1;
    bool m_headerKnown = false; // the header named known export columns
};

// Orders of a sheet in field order, after the mapping.
namespace OrderRows {

// A field of spaces only counts as empty.
bool isBlank(QStringView text);
// A row whose eight fields are all blank: no recipient.
bool isEmpty(const QStringList &fields);
// Rows that share a code belong to one order when every field filled on two of them holds the
// same text: the product lines of one order. Differing values mean different recipients.
bool agree(const QStringList &merged, const QStringList &next);
// Whether rows of one code agree with each other, each with the blanks of the earlier ones filled.
bool oneOrder(const QList<QStringList> &rows);
// The codes of `rows` that stand for one order on several rows (code empty after trimming never does).
// Each entry lists the row indexes of one such order, in sheet order.
QList<QList<int>> lineItemOrders(const QList<QStringList> &rows);
// Puts each such order into its first row: blanks filled from later rows, the later rows dropped
// (and their entries of `tags`, a list beside the rows, when given). Returns the number of orders
// merged.
int mergeLineItems(QList<QStringList> &rows, QList<int> *tags = nullptr);
// A row that sums up the rows above it ("合计", "共 12 条") rather than being an order: one of its
// fields says so and it names no receiver other than that.
bool isSummary(const QStringList &fields);

} // namespace OrderRows
