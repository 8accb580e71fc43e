/*
 * Tells which order roles a header text may stand for. The name table is parsed once into an index
 * keyed by normalized name, where each key lists every role using that name together with its rank
 * in that role's list. match() looks a header up there, also trying each "/"-separated part, and
 * score() counts the cells of a row that match anything, which is how the sheet readers tell a
 * header row from data. Table names and headers both go through normalized(), so the two sides of
 * a lookup are spelled alike.
 */
#include "customers/OrderHeaders.h"

#include <QHash>
#include <algorithm>
#include <array>

namespace OrderHeaders {

namespace {
// One row of the table: a role and all its names in a single string.
struct TNames
{
    Role role;
    const char16_t *names; // separated by "|", the preferred first
};

// The names each role goes by in the exports of Taobao/Tmall, 千牛, 1688, JD, Pinduoduo, Douyin,
// Youzan, Kuaishou, shop systems, Shopify, Etsy, WooCommerce and Amazon. Compared after
// normalized(), so "Order ID", "order-id" and "ORDER_ID" are one name. To read another platform's
// export, add its names here.
constexpr TNames table[] = {
    {Role::DealCode, u"订单编码|定单编码|订单编号|订单号|主订单编号|主订单号|子订单编号|平台单号|平台订单号|"
                     u"交易号|交易编号|外部订单号|Order ID|Order Number|Order No|Order|Name"},
    {Role::ReceiverName,
     u"收货人姓名|收货人|收件人姓名|收件人|收货人名称|收件人名称|客户姓名|客户名称|"
     u"联系人|联系人姓名|提货人|姓名|名字|买家姓名|Recipient Name|Recipient|Shipping Name|Ship Name|"
     u"Ship To Name|Full Name|Name"},
    {Role::ReceiverAddress, u"收货人地址|收货地址|收件人地址|收件地址|客户地址|详细收货地址|收货人详细地址|"
                            u"提货地址|地址|Shipping Address|Ship Address|Address"},
    {Role::Postcode, u"收货人邮编|邮编|邮政编码|收件人邮编|Shipping Zip|Ship Zipcode|Ship Postal Code|"
                     u"Postcode (Shipping)|Shipping Postcode|Zip|Zip Code|Zipcode|Postal Code|Postcode"},
    {Role::Mobile,
     u"收货人手机|收货人手机号|手机号码|手机号|手机|联系手机|收件人手机|收件人手机号|"
     u"提货人手机号|收货人电话|收件人电话|联系电话|联系方式|电话|Shipping Phone|Ship Phone Number|"
     u"Phone (Shipping)|Recipient Phone|Phone|Phone Number|Phone (Billing)|Buyer Phone Number"},
    {Role::BuyerUin,
     u"帐号|账号|买家会员名|买家账号|买家帐号|下单帐号|下单账号|买家昵称|会员名|买家ID|用户昵称|"
     u"Buyer|Buyer User ID|Email|Buyer Email|Customer Email|Email (Billing)|Buyer Name"},
    {Role::CreateTime, u"下单时间|订单创建时间|买家下单时间|创建时间|订单提交时间|提交时间|拍下时间|订单时间|"
                       u"订单成交时间|成交时间|Created At|Order Date|Sale Date|Purchase Date|Date Created|"
                       u"Order Created"},
    {Role::PayTime, u"付款时间|订单付款时间|买家付款时间|支付时间|订单支付时间|支付完成时间|付款确认时间|"
                    u"付款日期|支付日期|Paid At|"
                    u"Payment Date|Payments Date|Date Paid|Paid Date"},

    {Role::Province, u"省|省份|收货省份|收件省|所在省|收货人省份"},
    {Role::City, u"市|城市|收货城市|收件市|所在市|收货人城市"},
    {Role::District, u"区|县|区县|区(县)|收货区县|收件区|所在区|地区|收货地区|收货人地区"},
    {Role::Street, u"街道|乡镇|街道(乡镇)|街道乡镇|镇街道"},
    {Role::AddressDetail, u"详细地址|收货详细地址|收件人详细地址|街道地址"},

    {Role::Address1,
     u"Shipping Address1|Ship Address 1|Address 1 (Shipping)|Street 1|Address Line 1|Address1|"
     u"Shipping Street"},
    {Role::Address2,
     u"Shipping Address2|Ship Address 2|Address 2 (Shipping)|Street 2|Address Line 2|Address2"},
    {Role::Address3, u"Ship Address 3|Address3"},
    {Role::TownOrCity, u"Shipping City|Ship City|City (Shipping)|City"},
    {Role::State, u"Shipping Province|Shipping State|Ship State|State (Shipping)|State Code (Shipping)|State|"
                  u"Province|Shipping Province Name"},
    {Role::Zip,
     u"Shipping Zip|Ship Zipcode|Ship Postal Code|Postcode (Shipping)|Shipping Postcode|Zip|Zip Code|"
     u"Zipcode|Postal Code|Postcode"},
    {Role::Country, u"Shipping Country|Ship Country|Country Code (Shipping)|Country (Shipping)|Country"},

    {Role::FirstName, u"First Name (Shipping)|Shipping First Name|Ship First Name|First Name"},
    {Role::LastName, u"Last Name (Shipping)|Shipping Last Name|Ship Last Name|Last Name"},
    {Role::Surname, u"姓|收货人姓"},
    {Role::GivenName, u"名|收货人名"},

    {Role::Other,
     u"宝贝标题|宝贝名称|标题|商品名称|商品标题|商品|商品信息|价格|单价|商品价格|商品单价|数量|购买数量|"
     u"商品数量|商家编码|商品编码|商品ID|外部系统编号|商品属性|套餐信息|规格|商品规格|SKU|SKU编码|"
     u"订单状态|买家实际支付金额|实付金额|实收款|订单金额|总金额|应付金额|支付金额|运费|邮费|备注|"
     u"订单备注|买家留言|卖家备注|商家备注|运送方式|物流单号|物流公司|快递单号|快递公司|支付方式|"
     u"Product Name|Item Name|Title|Lineitem Name|Lineitem Quantity|Lineitem Price|Price|"
     u"Item Price|Quantity|Quantity Purchased|Subtotal|Total|Currency|Financial Status|"
     u"Fulfillment Status|Status|Order Status|Notes|Note|Order Value|Number of Items|"
     u"Payment Method|Shipping Method|Tracking Number|Order Item ID"},
};

// The table made searchable: byName for lookups by header text, names for giving a role's names
// back as the table spells them.
struct TIndex
{
    // Several roles can share one name. "Name" normalizes to "name" and is listed under DealCode
    // with rank 16 and under ReceiverName with rank 20, so a lookup returns both.
    QHash<QString, QList<TMatch>> byName;
    // Indexed by role; each list keeps the table's spelling, not the normalized one.
    std::array<QStringList, size_t(Role::Count)> names;
};

const TIndex &index()
{
    // Built on the first call and kept for the program's life; C++ runs this initialization once
    // even when several threads call at the same time.
    static const TIndex built = [] {
        TIndex index;
        for (const TNames &entry : table) {
            // A name cannot itself contain "|", because that character splits the string.
            const QStringList names = QString::fromUtf16(entry.names).split(QLatin1Char('|'));
            index.names.at(size_t(entry.role)) = names;
            for (int rank = 0; rank < names.size(); ++rank) {
                // operator[] adds an empty list the first time a normalized name is seen. Names
                // that differ only in case, blanks or brackets share a key, for example "区(县)" and
                // "区县".
                QList<TMatch> &matches = index.byName[normalized(names.at(rank))];
                // A name listed twice for a role counts with its better rank.
                const bool known = std::any_of(matches.cbegin(), matches.cend(),
                                               [&entry](const TMatch &m) { return m.role == entry.role; });
                if (!known)
                    matches << TMatch{entry.role, rank};
            }
        }
        return index;
    }();
    return built;
}
} // namespace

// NFKC first folds full-width forms, such as "（" into "(" and "：" into ":", so the removals below
// also catch them. Example: "Order_ID：" becomes "orderid".
QString normalized(const QString &header)
{
    const QString folded = header.normalized(QString::NormalizationForm_KC);
    QString out;
    out.reserve(folded.size());
    for (const QChar c : folded) {
        // A byte-order mark left on the first header of a text export counts as a blank.
        if (c.isSpace() || c == QChar(0xFEFF) || c == u'-' || c == u'_' || c == u'/' || c == u'(' ||
            c == u')' || c == u'*')
            continue;
        // Only ASCII letters are lowered; every other character is kept as it is.
        out += c.unicode() < 0x80 ? c.toLower() : c;
    }
    // Only one trailing colon is removed, and only after blanks are gone, so "Name :" becomes
    // "name".
    if (out.endsWith(QLatin1Char(':')))
        out.chop(1);
    return out;
}

// Takes the roles of the whole header, then adds those of each "/"-separated part, keeping one
// entry per role with its best rank. Example: "区/县" as a whole normalizes to "区县", which gives
// District rank 2. The parts "区" and "县" give District ranks 0 and 1, so the result is District
// with rank 0. The split uses the NFKC-folded text, so a full-width "／" also separates.
QList<TMatch> match(const QString &header)
{
    const TIndex &names = index();
    QList<TMatch> found = names.byName.value(normalized(header));
    const QString folded = header.normalized(QString::NormalizationForm_KC);
    if (folded.contains(QLatin1Char('/'))) {
        for (const QString &alternative : folded.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            for (const TMatch &m : names.byName.value(normalized(alternative))) {
                const auto same = std::find_if(found.begin(), found.end(),
                                               [&m](const TMatch &f) { return f.role == m.role; });
                if (same == found.end())
                    found << m;
                else
                    same->rank = std::min(same->rank, m.rank);
            }
        }
    }
    return found;
}

// Counts cells, not roles: two cells naming the same role both count. Other columns such as a
// price count too, since they also mark an export's header. Empty cells are skipped without a
// lookup.
int score(const QStringList &row)
{
    int known = 0;
    for (const QString &cell : row)
        if (!cell.isEmpty() && !match(cell).isEmpty())
            ++known;
    return known;
}

// A copy of the role's names in table spelling, not normalized.
QStringList names(Role role)
{
    return index().names.at(size_t(role));
}

} // namespace OrderHeaders
