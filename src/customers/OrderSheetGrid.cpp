#include "customers/OrderSheetGrid.h"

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

namespace {
// Set on the grid while a sheet is read into it: a file chosen meanwhile is not read on top.
const char *const readingProperty = "scrivoraReadingSheet";
} // namespace

std::unique_ptr<TSheetReader> OpenOrderSheet(const QString &fileName, TDataGrid *gridClient,
                                             QLabel *progressLabel, QProgressBar *progressBar,
                                             const OrderSheet::TColumnChoice &choose)
{
    if (!gridClient || gridClient->property(readingProperty).toBool())
        return nullptr;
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
    auto finish = [&] {
        if (label)
            label->hide();
        if (bar)
            bar->hide();
        if (grid)
            grid->setProperty(readingProperty, false);
        QApplication::restoreOverrideCursor();
    };
    QCoreApplication::processEvents();
    if (!grid) {
        finish();
        return nullptr;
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
            const auto going = [&cancelled] { return !cancelled.load(); };
            sheet = choose ? OrderSheet::openFor(fileName, &error, choose, going)
                           : OrderSheet::open(fileName, &error, going);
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
    finish();
    if (!sheet) {
        if (grid && PubFunc && !cancelled)
            PubFunc->ShowMsg(QStringLiteral("无法读取文件：") + error);
        return nullptr;
    }
    if (!grid)
        return nullptr;
    return sheet;
}

TOrderFill FillOrderGrid(const TSheetReader &sheet, const TOrderColumns &columns, bool mergeRepeats,
                         TDataGrid *gridClient, QProgressBar *progressBar)
{
    if (!gridClient)
        return {};
    QPointer<TDataGrid> grid(gridClient);
    QPointer<QProgressBar> bar(progressBar);
    if (bar) {
        bar->setValue(0);
        bar->show();
    }
    // Filled apart while the grid shows nothing, so that closing the dialog meanwhile drops both.
    TColumnTable rows = grid->Table().withoutRows();
    grid->ClearRows();
    const TOrderFill fill =
        OrderSheet::fillTable(sheet, columns, mergeRepeats, rows, [&grid, &bar](int done, int total) {
            if (bar) {
                bar->setRange(0, std::max(1, total));
                bar->setValue(done);
            }
            // Repaint now and then; clicks wait, so nothing starts another fill meanwhile.
            if (done % 4096 == 0)
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return !grid.isNull();
        });
    if (grid)
        grid->TakeRows(std::move(rows));
    if (bar)
        bar->hide();
    return fill;
}

bool ReadOrderSheet(const QString &fileName, TDataGrid *gridClient, QLabel *progressLabel,
                    QProgressBar *progressBar)
{
    QPointer<TDataGrid> grid(gridClient);
    const auto sheet = OpenOrderSheet(fileName, gridClient, progressLabel, progressBar);
    if (!sheet || !grid)
        return false;
    const TOrderColumns columns = OrderSheet::columnsOf(*sheet);
    if (columns.needsName()) {
        grid->ClearRows();
        if (PubFunc)
            PubFunc->ShowMsg(TOrderColumns::missingNameMessage(OrderSheet::header(*sheet)));
        return false;
    }
    QPointer<QLabel> label(progressLabel);
    if (label)
        label->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FillOrderGrid(*sheet, columns, false, grid, progressBar);
    QApplication::restoreOverrideCursor();
    if (label)
        label->hide();
    return !grid.isNull();
}
