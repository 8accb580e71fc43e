/*
 * Decides which spreadsheet columns hold the eight order fields of a letter task, and tidies order
 * rows before printing. TOrderColumns keeps, for each field, a list of parts (a column and a
 * separator), so one field can join several columns. The map can come from the fixed layout, from
 * header recognition, from a remembered JSON text or from the user's choice, and m_source records
 * which. recognise ranks header matches with TCandidates, assigns whole fields first and then
 * joins split ones, and falls back to the layout when the result matches it. OrderRows finds blank
 * and summary rows and merges the line items of one order into a single row.
 */
#include "customers/OrderColumns.h"

#include "customers/OrderHeaders.h"
#include "customers/OrderValues.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace OrderFields {

QString caption(int field)
{
    static const QStringList captions{QStringLiteral("订单编码"), QStringLiteral("收货人姓名"),
                                      QStringLiteral("收货地址"), QStringLiteral("邮编"),
                                      QStringLiteral("手机"),     QStringLiteral("买家账号"),
                                      QStringLiteral("下单时间"), QStringLiteral("付款时间")};
    // value() gives an empty caption for a field outside 0 to 7.
    return captions.value(field);
}

QStringList names(int field)
{
    // Field numbers double as OrderHeaders roles, so only the eight field indexes are passed
    // through.
    return field >= 0 && field < Count ? OrderHeaders::names(OrderHeaders::Role(field)) : QStringList();
}

QString normalized(const QString &header)
{
    return OrderHeaders::normalized(header);
}

// Converts to the spreadsheet's 1-based letter scheme, for example 28: (27 % 26) gives 'B', then n
// = 1 gives 'A', so the result is "AB". Column 26 gives "Z", and 0 or a negative column gives an
// empty string.
QString columnLetters(int column)
{
    QString letters;
    for (int n = column; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

} // namespace OrderFields

namespace {
using OrderHeaders::Role;

// Normalised header -> its leftmost column (1-based).
QHash<QString, int> headerColumns(const QStringList &header)
{
    // Walk from the right so that the leftmost of two equal headers wins.
    QHash<QString, int> columns;
    columns.reserve(header.size());
    for (qsizetype i = header.size() - 1; i >= 0; --i) {
        const QString key = OrderFields::normalized(header.at(i));
        // Cells that normalise to nothing are left out, so a blank header never matches a
        // remembered empty one.
        if (!key.isEmpty())
            columns.insert(key, int(i) + 1);
    }
    return columns;
}

// For each role, the columns naming it, the best name first and of equal names the leftmost.
struct TCandidates
{
    // Pairs sort by rank and then by column, so a lower rank means a better name and, between
    // equal ranks, the leftmost column comes first.
    std::array<QList<QPair<int, int>>, size_t(Role::Count)> byRole; // (rank, column)
    int known = 0;                                                  // cells naming any role

    explicit TCandidates(const QStringList &header)
    {
        for (int i = 0; i < header.size(); ++i) {
            // Blank cells are neither matched nor counted.
            if (header.at(i).trimmed().isEmpty())
                continue;
            const QList<OrderHeaders::TMatch> matches = OrderHeaders::match(header.at(i));
            // known counts cells, not matches: one cell naming two roles adds one.
            if (!matches.isEmpty())
                ++known;
            for (const OrderHeaders::TMatch &m : matches)
                byRole.at(size_t(m.role)) << qMakePair(m.rank, i + 1);
        }
        for (auto &list : byRole)
            std::stable_sort(list.begin(), list.end());
    }
    // Returns the best column not already in taken, or 0 when every candidate is taken or the role
    // has none.
    int best(Role role, const QList<int> &taken = {}) const
    {
        for (const auto &[rank, column] : byRole.at(size_t(role)))
            if (!taken.contains(column))
                return column;
        return 0;
    }
};

// The parts found in the given order, each with its separator; empty unless `required` (when
// given) is among them.
QList<TOrderColumns::TPart> joined(const TCandidates &found,
                                   std::initializer_list<std::pair<Role, const char *>> parts,
                                   std::optional<Role> required = std::nullopt)
{
    QList<TOrderColumns::TPart> out;
    // Without a required role the result is kept as soon as any part is found. When hasRequired is
    // already true, the || below skips evaluating *required, so the empty optional is never
    // dereferenced.
    bool hasRequired = !required;
    for (const auto &[role, separator] : parts) {
        const int column = found.best(role);
        if (column > 0) {
            // Only the first part found drops its separator. If Province is missing and City is
            // found, City leads with no " " before it.
            out << TOrderColumns::TPart{column, out.isEmpty() ? QString() : QString::fromUtf8(separator)};
            hasRequired = hasRequired || role == *required;
        }
    }
    // For example, LastName alone, without FirstName, gives no name parts at all.
    return hasRequired ? out : QList<TOrderColumns::TPart>{};
}

QString headerText(const QStringList &header, int column)
{
    // An out-of-range column, 0 included, gives an empty text.
    return header.value(column - 1).trimmed();
}
} // namespace

TOrderColumns TOrderColumns::positional()
{
    TOrderColumns map;
    for (int f = 0; f < OrderFields::Count; ++f)
        map.m_parts.at(size_t(f)) = {TPart{f + 1, {}}};
    map.m_source = Source::Positional;
    return map;
}

TOrderColumns TOrderColumns::recognise(const QStringList &header)
{
    const TCandidates found(header);
    // When no cell names any role, the sheet is taken to be headerless and read by the layout.
    if (found.known == 0)
        return positional();
    TOrderColumns map;
    map.m_source = Source::Header;
    map.m_headerKnown = true;
    // A column holds one field: the receiver's name chooses first, so that a "Name" column next to
    // "Shipping Name" is the order's name (its code), and alone the receiver's.
    QList<int> taken;
    // Each field takes its best column not yet used by an earlier field, so two fields never share
    // a column.
    const auto take = [&](int field) {
        const int column = found.best(Role(field), taken);
        if (column > 0) {
            map.m_parts.at(size_t(field)) = {TPart{column, {}}};
            taken << column;
        }
    };
    take(OrderFields::ReceiverName);
    for (int f = 0; f < OrderFields::Count; ++f)
        if (f != OrderFields::ReceiverName)
            take(f);

    // Split fields, when the export has no whole one.
    auto &name = map.m_parts.at(OrderFields::ReceiverName);
    if (name.isEmpty())
        name = joined(found, {{Role::FirstName, ""}, {Role::LastName, " "}}, Role::FirstName);
    if (name.isEmpty())
        name = joined(found, {{Role::Surname, ""}, {Role::GivenName, ""}}, Role::Surname);
    auto &address = map.m_parts.at(OrderFields::ReceiverAddress);
    if (address.isEmpty())
        address = joined(found, {{Role::Province, ""},
                                 {Role::City, " "},
                                 {Role::District, " "},
                                 {Role::Street, " "},
                                 {Role::AddressDetail, " "}});
    if (address.isEmpty())
        address = joined(found,
                         {{Role::Address1, ""},
                          {Role::Address2, ", "},
                          {Role::Address3, ", "},
                          {Role::TownOrCity, ", "},
                          {Role::State, ", "},
                          {Role::Zip, " "},
                          {Role::Country, ", "}},
                         Role::Address1);

    // With no receiver's name, the partial map is returned so that needsName is true and the
    // caller can ask the user.
    if (map.needsName())
        return map;
    // Every field found where the sheet layout puts it, and no other export column (a product, a
    // message) where it puts a field not found: the layout holds for all eight.
    bool inPlace = true;
    for (int f = 0; f < OrderFields::Count; ++f) {
        const QList<TPart> &p = map.parts(f);
        // A field not found only counts as in place if the layout's cell for it, header.value(f),
        // names no role. So a product column sitting where the postcode belongs keeps the header
        // map.
        inPlace = inPlace && (p.isEmpty() ? OrderHeaders::match(header.value(f)).isEmpty()
                                          : p.size() == 1 && p.first().column == f + 1);
    }
    // A match identical to the layout becomes positional(), with Source::Positional instead of
    // Header.
    return inPlace ? positional() : map;
}

int TOrderColumns::findHeader(const QList<QStringList> &firstRows)
{
    int best = 0;
    int bestScore = 0;
    // Only the first headerSearchRows rows are scored. The earliest of equal scores wins, and
    // without any positive score row 0 is returned.
    for (int i = 0; i < std::min<int>(int(firstRows.size()), headerSearchRows); ++i) {
        const int score = OrderHeaders::score(firstRows.at(i));
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

int TOrderColumns::column(int field) const
{
    const QList<TPart> &p = m_parts.at(size_t(field));
    // For a joined field this is its first part only; 0 when the field has no column.
    return p.isEmpty() ? 0 : p.first().column;
}

QList<int> TOrderColumns::usedColumns() const
{
    // Columns are listed in order of first use, each once, and 0 is left out.
    QList<int> used;
    for (const QList<TPart> &field : m_parts)
        for (const TPart &part : field)
            if (part.column > 0 && !used.contains(part.column))
                used << part.column;
    return used;
}

void TOrderColumns::setColumn(int field, int column)
{
    // An out-of-range field is ignored. A column of 0 or less clears the field. Any other call
    // marks the map as the user's choice, clearing included.
    if (field < 0 || field >= OrderFields::Count)
        return;
    QList<TPart> &p = m_parts.at(size_t(field));
    p.clear();
    if (column > 0)
        p << TPart{column, {}};
    m_source = Source::Chosen;
}

bool TOrderColumns::isPositional() const
{
    // Only the parts are compared, so a remembered or chosen map equal to the layout also counts
    // as positional.
    return m_parts == positional().m_parts;
}

bool TOrderColumns::needsName() const
{
    // Only a map built from a recognised header can need a name. Positional, remembered and chosen
    // maps never do.
    return m_source == Source::Header && m_headerKnown && column(OrderFields::ReceiverName) == 0;
}

QString TOrderColumns::missingNameMessage(const QStringList &header)
{
    // At most 12 non-blank headers are quoted, and "等" is appended when there were more.
    constexpr int shown = 12;
    QStringList found;
    for (const QString &text : header) {
        if (!text.trimmed().isEmpty())
            found << text.trimmed();
    }
    const bool more = found.size() > shown;
    found = found.mid(0, shown);
    return QStringLiteral("表格中没有找到收货人姓名列，无法确定每封信写给谁。表头有：%1%2。"
                          "这可能不是订单报表（例如宝贝报表）；如果是订单报表，请在“新任务”窗口上方的"
                          "“收货人姓名 ←”中选择姓名所在的列。")
        .arg(found.join(QStringLiteral("、")), more ? QStringLiteral("等") : QString());
}

QString TOrderColumns::columnLabel(int column, const QStringList &header)
{
    const QString text = headerText(header, column);
    const QString letters = OrderFields::columnLetters(column);
    // For example, column 3 with the header " 邮编 " gives C「邮编」, and with a blank header just C.
    return text.isEmpty() ? letters : letters + QStringLiteral("「") + text + QStringLiteral("」");
}

QString TOrderColumns::describe(int field, const QStringList &header) const
{
    QStringList columns;
    for (const TPart &part : parts(field))
        columns << columnLabel(part.column, header);
    // Joined parts are shown with '+', and a field without parts is shown as not chosen.
    return OrderFields::caption(field) + QStringLiteral(" ← ") +
           (columns.isEmpty() ? QStringLiteral("（未选择）") : columns.join(QLatin1Char('+')));
}

QString TOrderColumns::toText(const QStringList &header) const
{
    QJsonArray fields;
    for (int f = 0; f < OrderFields::Count; ++f) {
        const int c = column(f);
        // Each field keeps its first column and that column's header text. A field without a
        // column stores 0 and an empty header.
        QJsonObject entry{{QStringLiteral("column"), c},
                          {QStringLiteral("header"), c > 0 ? headerText(header, c) : QString()}};
        // The full parts list, separators included, is only written for joined fields.
        if (parts(f).size() > 1) {
            QJsonArray joined;
            for (const TPart &part : parts(f))
                joined.append(QJsonObject{{QStringLiteral("column"), part.column},
                                          {QStringLiteral("header"), headerText(header, part.column)},
                                          {QStringLiteral("separator"), part.separator}});
            entry.insert(QStringLiteral("parts"), joined);
        }
        fields.append(entry);
    }
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("fields"), fields}}).toJson(QJsonDocument::Compact));
}

std::optional<TOrderColumns> TOrderColumns::restore(const QString &text, const QStringList &header)
{
    const QJsonArray fields =
        QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("fields")).toArray();
    if (fields.size() != OrderFields::Count)
        return std::nullopt;
    const QHash<QString, int> columns = headerColumns(header);
    // A column by its header where it has one, else by its place; none when the header is gone.
    const auto columnOf = [&columns](const QJsonObject &entry) -> std::optional<int> {
        const QString name = OrderFields::normalized(entry.value(QStringLiteral("header")).toString());
        const int column =
            name.isEmpty() ? entry.value(QStringLiteral("column")).toInt() : columns.value(name);
        if ((!name.isEmpty() && column == 0) || column < 0 || column > 16384)
            return std::nullopt; // another shop's layout: recognise this sheet afresh
        return column;
    };
    TOrderColumns map;
    map.m_source = Source::Remembered;
    for (int f = 0; f < OrderFields::Count; ++f) {
        const QJsonObject entry = fields.at(f).toObject();
        QList<QJsonObject> parts;
        // A single-column field has no "parts" array, and its entry then stands as its only part,
        // with an empty separator.
        for (const QJsonValue part : entry.value(QStringLiteral("parts")).toArray())
            parts << part.toObject();
        if (parts.isEmpty())
            parts << entry;
        QList<TPart> &restored = map.m_parts.at(size_t(f));
        for (const QJsonObject &part : std::as_const(parts)) {
            const std::optional<int> column = columnOf(part);
            // One unresolvable part rejects the whole memory, not just that field.
            if (!column)
                return std::nullopt;
            // Column 0 means the field was left unchosen, and it adds no part.
            if (*column > 0)
                restored << TPart{*column, part.value(QStringLiteral("separator")).toString()};
        }
        if (!restored.isEmpty())
            restored.first().separator.clear();
    }
    return map;
}

namespace OrderRows {

bool isBlank(QStringView text)
{
    // An empty string counts as blank.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

bool isEmpty(const QStringList &fields)
{
    // A row with no cells counts as empty.
    return std::all_of(fields.cbegin(), fields.cend(), [](const QString &f) { return isBlank(f); });
}

bool agree(const QStringList &merged, const QStringList &next)
{
    const qsizetype n = std::min(merged.size(), next.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Cells are compared trimmed. A blank on either side agrees with anything, and cells
        // beyond the shorter row are not compared.
        if (!isBlank(merged.at(i)) && !isBlank(next.at(i)) && merged.at(i).trimmed() != next.at(i).trimmed())
            return false;
    }
    return true;
}

namespace {
void fillBlanks(QStringList &merged, const QStringList &next)
{
    // Only blank cells of merged are filled, so the first non-blank value of each column wins.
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
        // Each row is checked against the merge of all rows before it, not just the first row, and
        // rows of different widths never form one order.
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
        // Rows here are already in field order, so DealCode indexes the code cell. A row too short
        // for it reads as blank and is skipped.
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
        // A code seen once is a plain order. A group that fails oneOrder is left unmerged as a
        // whole.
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

int mergeLineItems(QList<QStringList> &rows, QList<int> *tags)
{
    const QList<QList<int>> orders = lineItemOrders(rows);
    if (orders.isEmpty())
        return 0;
    // The first row of each order absorbs the others' non-blank cells, and those other rows are
    // marked to be dropped.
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
    QList<int> keptTags;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (dropped.at(i))
            continue;
        kept << std::move(rows[i]);
        if (tags)
            keptTags << tags->value(i);
    }
    rows = std::move(kept);
    if (tags)
        *tags = std::move(keptTags);
    // The count is of merged orders, not of rows removed. Two orders of three rows each give 2
    // while removing 4 rows.
    return int(orders.size());
}

bool isSummary(const QStringList &fields)
{
    const QString name = fields.value(OrderFields::ReceiverName);
    // A non-blank receiver's name decides on its own. Only when it is blank is any cell of the row
    // checked.
    if (!isBlank(name))
        return OrderValues::isSummary(name);
    return std::any_of(fields.cbegin(), fields.cend(),
                       [](const QString &f) { return OrderValues::isSummary(f); });
}

} // namespace OrderRows
