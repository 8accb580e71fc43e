/*
 * Gives the sheet tests the order header and two ways to read a file as the program does: as the
 * eight-column orders OrderSheet yields, padded by row8 for comparison, or as read-sheet's text
 * and exit status captured in strings.
 */
#include "SheetOrders.h"

#include "customers/OrderSheet.h"
#include "platform/sheet/SheetReader.h"

#include <QTextStream>

namespace SheetOrders {

const QStringList header{QStringLiteral("定单编码"),   QStringLiteral("收货人姓名"),
                         QStringLiteral("收货人地址"), QStringLiteral("收货人邮编"),
                         QStringLiteral("手机号码"),   QStringLiteral("帐号"),
                         QStringLiteral("下单时间"),   QStringLiteral("付款时间")};

QList<QStringList> readOrders(const QString &path, QString *error)
{
    // `error` is overwritten with whatever open left in `why`, so an earlier message held by the
    // caller does not carry over into this reading.
    QString why;
    const auto sheet = OrderSheet::open(path, &why);
    if (error)
        *error = why;
    QList<QStringList> rows;
    if (!sheet)
        return rows;
    for (int i = 0; i < OrderSheet::orderCount(*sheet); ++i)
        rows << OrderSheet::order(*sheet, i);
    return rows;
}

QStringList row8(const QStringList &cells)
{
    QStringList r = cells;
    while (r.size() < 8)
        r << QString();
    return r;
}

void writeHeader(lxw_worksheet *ws, int row)
{
    for (int c = 0; c < header.size(); ++c)
        worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(c), header[c].toUtf8().constData(), nullptr);
}

int readSheetCommand(const QString &path, QString *out, QString *err)
{
    QTextStream o(out), e(err);
    return OrderSheet::runReadSheet({path}, o, e);
}

} // namespace SheetOrders
