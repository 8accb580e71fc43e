#include "customers/OrderSheet.h"

#include "data/UntPUBFunc.h"
#include "platform/grid/TDataGrid.h"
#include "platform/sheet/SheetReader.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <algorithm>
#include <atomic>
#include <thread>

namespace OrderSheet {

const QStringList &gridColumns()
{
    static const QStringList columns{QStringLiteral("dealCode"),        QStringLiteral("receiverName"),
                                     QStringLiteral("receiverAddress"), QStringLiteral("receiverPostcode"),
                                     QStringLiteral("receiverMobile"),  QStringLiteral("buyerUin"),
                                     QStringLiteral("createTime"),      QStringLiteral("payTime")};
    return columns;
}

std::unique_ptr<TSheetReader> open(const QString &fileName, QString *error, std::function<bool()> progress)
{
    TSheetOptions options;
    options.maxColumn = columnCount;
    options.progress = std::move(progress);
    return TSheetReader::open(fileName, error, options);
}

int orderCount(const TSheetReader &sheet)
{
    const TSheetRange range = sheet.usedRange();
    return range.isEmpty() ? 0 : std::max(0, range.lastRow - 1);
}

QStringList order(const TSheetReader &sheet, int index)
{
    QStringList texts;
    texts.reserve(columnCount);
    for (int column = 1; column <= columnCount; ++column)
        texts << sheet.cellText(index + 2, column);
    return texts;
}

QString escapeField(const QString &text)
{
    const bool plain = std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
               c == QLatin1Char('\\');
    });
    if (plain)
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else
            out += c;
    }
    return out;
}

const CommandSpec &readSheetSpec()
{
    static const CommandSpec spec{
        "read-sheet", "显示订单表格的每一行订单（A 到 H 列，制表符分隔），与新建任务读到的相同",
        {{"文件", "订单表格（.xlsx、.xlsm、.xls、.ods 或 .csv）"}},
        {}};
    return spec;
}

int runReadSheet(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    CommandArgs args;
    if (!args.parse(readSheetSpec(), arguments, err))
        return 2;
    QString error;
    const auto sheet = open(args.positional().constFirst(), &error);
    if (!sheet) {
        err << QStringLiteral("无法读取文件：") << error << Qt::endl;
        return 1;
    }
    const int count = orderCount(*sheet);
    QString line;
    for (int i = 0; i < count; ++i) {
        line.clear();
        const QStringList texts = order(*sheet, i);
        for (int c = 0; c < texts.size(); ++c) {
            if (c > 0)
                line += QLatin1Char('\t');
            line += escapeField(texts.at(c));
        }
        line += QLatin1Char('\n');
        out << line;
    }
    out.flush();
    return 0;
}

} // namespace OrderSheet

namespace {
// Set on the grid while a sheet is read into it: a file chosen meanwhile is not read on top.
const char *const readingProperty = "scrivoraReadingSheet";
} // namespace

bool ReadOrderSheet(const QString &fileName, TDataGrid *gridClient, QLabel *progressLabel,
                    QProgressBar *progressBar)
{
    if (!gridClient || gridClient->property(readingProperty).toBool())
        return false;
    // Events run while the file is read: the dialog may close under us.
    QPointer<TDataGrid> grid(gridClient);
    QPointer<QLabel> label(progressLabel);
    QPointer<QProgressBar> bar(progressBar);
    grid->setProperty(readingProperty, true);

    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (label) {
        label->setText(QStringLiteral("进度："));
        label->show();
    }
    if (bar) {
        bar->setRange(0, 0); // busy while the file is opened
        bar->setValue(0);
        bar->show();
    }
    QCoreApplication::processEvents();
    if (!grid) {
        if (label)
            label->hide();
        if (bar)
            bar->hide();
        QApplication::restoreOverrideCursor();
        return false;
    }

    // The file is parsed on a worker thread while this one keeps the window alive; closing the
    // dialog meanwhile abandons the reading.
    QString error;
    std::unique_ptr<TSheetReader> sheet;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    {
        QEventLoop loop;
        const QMetaObject::Connection onClose =
            QObject::connect(grid, &QObject::destroyed, &loop, [&cancelled] { cancelled = true; });
        std::thread worker([&] {
            sheet = OrderSheet::open(fileName, &error, [&cancelled] { return !cancelled.load(); });
            finished = true;
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        // The loop also ends when the program quits: the worker need not finish then.
        if (!finished)
            cancelled = true;
        worker.join();
        QObject::disconnect(onClose);
    }

    bool updating = false;
    auto finish = [&] {
        if (label)
            label->hide();
        if (bar)
            bar->hide();
        if (grid) {
            if (updating)
                grid->EndUpdate();
            grid->setProperty(readingProperty, false);
        }
        QApplication::restoreOverrideCursor();
    };

    if (!sheet) {
        finish();
        if (grid && PubFunc && !cancelled)
            PubFunc->ShowMsg(QStringLiteral("无法读取文件：") + error);
        return false;
    }
    if (!grid) {
        finish();
        return false;
    }

    const int count = OrderSheet::orderCount(*sheet);
    if (bar) {
        bar->setRange(0, std::max(1, count));
        bar->setValue(0);
    }
    const QStringList &columns = OrderSheet::gridColumns();
    grid->BeginUpdate();
    updating = true;
    grid->ClearRows();
    grid->SetRows(count);
    for (int i = 0; i < count; ++i) {
        if (bar)
            bar->setValue(i + 1);
        grid->SetCellPicture(i, QStringLiteral("C_ICON"), 3);
        const QStringList texts = OrderSheet::order(*sheet, i);
        for (int c = 0; c < OrderSheet::columnCount; ++c)
            grid->SetCellText(i, columns.at(c), texts.at(c));
        QCoreApplication::processEvents();
        if (!grid)
            break; // the dialog was closed while reading
    }
    finish();
    return !grid.isNull();
}
