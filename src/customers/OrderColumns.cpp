#include "customers/OrderColumns.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace OrderFields {

QString caption(int field)
{
    static const QStringList captions{QStringLiteral("订单编码"),   QStringLiteral("收货人姓名"),
                                      QStringLiteral("收货地址"),   QStringLiteral("邮编"),
                                      QStringLiteral("手机"),       QStringLiteral("买家账号"),
                                      QStringLiteral("下单时间"),   QStringLiteral("付款时间")};
    return captions.value(field);
}

const QStringList &names(int field)
{
    static const std::array<QStringList, Count> all{
        QStringList{QStringLiteral("订单编码"), QStringLiteral("定单编码"), QStringLiteral("订单编号"),
                    QStringLiteral("订单号"), QStringLiteral("主订单编号"), QStringLiteral("平台单号"),
                    QStringLiteral("交易号"), QStringLiteral("Order ID"), QStringLiteral("Order Number")},
        QStringList{QStringLiteral("收货人姓名"), QStringLiteral("收货人"), QStringLiteral("收件人姓名"),
                    QStringLiteral("收件人"), QStringLiteral("收货人名称"), QStringLiteral("姓名"),
                    QStringLiteral("Recipient"), QStringLiteral("Shipping Name")},
        QStringList{QStringLiteral("收货人地址"), QStringLiteral("收货地址"), QStringLiteral("收件人地址"),
                    QStringLiteral("收件地址"), QStringLiteral("详细地址"), QStringLiteral("地址"),
                    QStringLiteral("Shipping Address")},
        QStringList{QStringLiteral("收货人邮编"), QStringLiteral("邮编"), QStringLiteral("邮政编码"),
                    QStringLiteral("Zip"), QStringLiteral("Postal Code")},
        QStringList{QStringLiteral("收货人手机"), QStringLiteral("手机号码"), QStringLiteral("手机号"),
                    QStringLiteral("手机"), QStringLiteral("联系手机"), QStringLiteral("收件人手机"),
                    QStringLiteral("联系电话"), QStringLiteral("电话"), QStringLiteral("Phone")},
        QStringList{QStringLiteral("帐号"), QStringLiteral("账号"), QStringLiteral("买家会员名"),
                    QStringLiteral("买家账号"), QStringLiteral("买家昵称"), QStringLiteral("会员名"),
                    QStringLiteral("Buyer")},
        QStringList{QStringLiteral("下单时间"), QStringLiteral("订单创建时间"), QStringLiteral("创建时间"),
                    QStringLiteral("拍下时间"), QStringLiteral("订单时间"), QStringLiteral("Created At"),
                    QStringLiteral("Order Date")},
        QStringList{QStringLiteral("付款时间"), QStringLiteral("订单付款时间"), QStringLiteral("支付时间"),
                    QStringLiteral("付款日期"), QStringLiteral("Paid At"), QStringLiteral("Payment Date")},
    };
    static const QStringList none;
    return field >= 0 && field < Count ? all.at(size_t(field)) : none;
}

QString normalized(const QString &header)
{
    QString out;
    out.reserve(header.size());
    for (const QChar c : header) {
        // A byte-order mark left on the first header of a text export counts as a blank.
        if (c.isSpace() || c == QChar(0xFEFF))
            continue;
        out += c.unicode() < 0x80 ? c.toLower() : c;
    }
    if (out.endsWith(QLatin1Char(':')) || out.endsWith(QChar(0xFF1A)))
        out.chop(1);
    return out;
}

QString columnLetters(int column)
{
    QString letters;
    for (int n = column; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

} // namespace OrderFields

namespace {
// Normalised header -> its leftmost column (1-based).
QHash<QString, int> headerColumns(const QStringList &header)
{
    // Walk from the right so that the leftmost of two equal headers wins.
    QHash<QString, int> columns;
    columns.reserve(header.size());
    for (qsizetype i = header.size() - 1; i >= 0; --i) {
        const QString key = OrderFields::normalized(header.at(i));
        if (!key.isEmpty())
            columns.insert(key, int(i) + 1);
    }
    return columns;
}
} // namespace

TOrderColumns TOrderColumns::positional()
{
    TOrderColumns map;
    for (int f = 0; f < OrderFields::Count; ++f)
        map.m_columns.at(size_t(f)) = f + 1;
    map.m_source = Source::Positional;
    return map;
}

TOrderColumns TOrderColumns::recognise(const QStringList &header)
{
    const QHash<QString, int> columns = headerColumns(header);
    TOrderColumns map;
    map.m_source = Source::Header;
    int found = 0;
    for (int f = 0; f < OrderFields::Count; ++f) {
        for (const QString &name : OrderFields::names(f)) {
            const int column = columns.value(OrderFields::normalized(name));
            if (column > 0) {
                map.m_columns.at(size_t(f)) = column;
                ++found;
                break;
            }
        }
    }
    if (map.column(OrderFields::ReceiverName) == 0 || found < 2)
        return positional();
    // Every field found where the sheet layout puts it: the layout holds for all eight.
    bool inPlace = true;
    for (int f = 0; f < OrderFields::Count; ++f)
        inPlace = inPlace && (map.column(f) == 0 || map.column(f) == f + 1);
    return inPlace ? positional() : map;
}

void TOrderColumns::setColumn(int field, int column)
{
    if (field < 0 || field >= OrderFields::Count)
        return;
    m_columns.at(size_t(field)) = std::max(0, column);
    m_source = Source::Chosen;
}

bool TOrderColumns::isPositional() const
{
    return *this == positional();
}

QString TOrderColumns::columnLabel(int column, const QStringList &header)
{
    const QString text = header.value(column - 1).trimmed();
    const QString letters = OrderFields::columnLetters(column);
    return text.isEmpty() ? letters : letters + QStringLiteral("「") + text + QStringLiteral("」");
}

QString TOrderColumns::describe(int field, const QStringList &header) const
{
    const int c = column(field);
    return OrderFields::caption(field) + QStringLiteral(" ← ") +
           (c > 0 ? columnLabel(c, header) : QStringLiteral("（未选择）"));
}

QString TOrderColumns::toText(const QStringList &header) const
{
    QJsonArray fields;
    for (int f = 0; f < OrderFields::Count; ++f) {
        const int c = column(f);
        fields.append(QJsonObject{{QStringLiteral("column"), c},
                                  {QStringLiteral("header"), c > 0 ? header.value(c - 1).trimmed() : QString()}});
    }
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("fields"), fields}})
                                 .toJson(QJsonDocument::Compact));
}

std::optional<TOrderColumns> TOrderColumns::restore(const QString &text, const QStringList &header)
{
    const QJsonArray fields =
        QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("fields")).toArray();
    if (fields.size() != OrderFields::Count)
        return std::nullopt;
    const QHash<QString, int> columns = headerColumns(header);
    TOrderColumns map;
    map.m_source = Source::Remembered;
    for (int f = 0; f < OrderFields::Count; ++f) {
        const QJsonObject entry = fields.at(f).toObject();
        const QString name = OrderFields::normalized(entry.value(QStringLiteral("header")).toString());
        int column = entry.value(QStringLiteral("column")).toInt();
        if (!name.isEmpty()) {
            column = columns.value(name);
            if (column == 0)
                return std::nullopt; // another shop's layout: recognise this sheet afresh
        }
        if (column < 0 || column > 16384)
            return std::nullopt;
        map.m_columns.at(size_t(f)) = column;
    }
    return map;
}

namespace OrderRows {

bool isBlank(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

bool isEmpty(const QStringList &fields)
{
    return std::all_of(fields.cbegin(), fields.cend(), [](const QString &f) { return isBlank(f); });
}

bool agree(const QStringList &merged, const QStringList &next)
{
    const qsizetype n = std::min(merged.size(), next.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (!isBlank(merged.at(i)) && !isBlank(next.at(i)) && merged.at(i).trimmed() != next.at(i).trimmed())
            return false;
    }
    return true;
}

namespace {
void fillBlanks(QStringList &merged, const QStringList &next)
{
    for (qsizetype i = 0; i < std::min(merged.size(), next.size()); ++i) {
        if (isBlank(merged.at(i)) && !isBlank(next.at(i)))
            merged[i] = next.at(i);
    }
}
} // namespace

bool oneOrder(const QList<QStringList> &rows)
{
    if (rows.isEmpty())
        return false;
    QStringList merged = rows.first();
    for (qsizetype k = 1; k < rows.size(); ++k) {
        if (rows.at(k).size() != merged.size() || !agree(merged, rows.at(k)))
            return false;
        fillBlanks(merged, rows.at(k));
    }
    return true;
}

QList<QList<int>> lineItemOrders(const QList<QStringList> &rows)
{
    // Codes as stored: two codes that differ by a blank are two orders, as printing marks them.
    QHash<QString, QList<int>> byCode;
    QStringList order; // codes by first appearance
    for (int i = 0; i < rows.size(); ++i) {
        const QString code = rows.at(i).value(OrderFields::DealCode);
        if (isBlank(code))
            continue;
        QList<int> &indexes = byCode[code];
        if (indexes.isEmpty())
            order << code;
        indexes << i;
    }
    QList<QList<int>> orders;
    for (const QString &code : std::as_const(order)) {
        const QList<int> &indexes = byCode.value(code);
        if (indexes.size() < 2)
            continue;
        QList<QStringList> group;
        for (int i : indexes)
            group << rows.at(i);
        if (oneOrder(group))
            orders << indexes;
    }
    return orders;
}

int mergeLineItems(QList<QStringList> &rows)
{
    const QList<QList<int>> orders = lineItemOrders(rows);
    if (orders.isEmpty())
        return 0;
    QList<bool> dropped(rows.size(), false);
    for (const QList<int> &indexes : orders) {
        QStringList &first = rows[indexes.first()];
        for (qsizetype k = 1; k < indexes.size(); ++k) {
            fillBlanks(first, rows.at(indexes.at(k)));
            dropped[indexes.at(k)] = true;
        }
    }
    QList<QStringList> kept;
    kept.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!dropped.at(i))
            kept << std::move(rows[i]);
    }
    rows = std::move(kept);
    return int(orders.size());
}

} // namespace OrderRows
