/*
 * Implements the new-task command. NewTask parses the options, checks the sheet file and the
 * database, and resolves the template and group to positions in the enabled-template and group
 * lists. It then fills a draft and stores the task one of two ways. The first streams the sheet
 * into the store through streamTask; it is used only with no injected reader and no merge.
 * Otherwise the sheet is read whole into a recipient table and stored with CreateTask. A streamed
 * sheet that reports ReadWhole falls back to the second way. Exit codes are 2 for a wrong command
 * line, 1 for any other failure, and 0 on success, with "number<TAB>name" written to `out`.
 */
#include "printing/TaskCommands.h"

#include "customers/ColumnMemory.h"
#include "customers/OrderSheet.h"
#include "customers/RecipientTable.h"
#include "data/FileSafety.h"
#include "data/SheetColumns.h"
#include "data/UntDbConnect.h"
#include "platform/grid/TColumnTable.h"
#include "platform/sheet/SheetReader.h"
#include "printing/ImportCheck.h"
#include "printing/TaskStore.h"

#include <QFileInfo>
#include <array>

namespace TaskCommands {

namespace {
bool readInt(const QString &text, int &value)
{
    bool ok = false;
    // Surrounding spaces are ignored: " 7 " reads as 7. "7a" fails and leaves value 0.
    value = text.trimmed().toInt(&ok);
    return ok;
}

// Returns the list position of the first entry with that key, not the key; -1 when absent.
qsizetype indexOf(const QList<TaskStore::TChoice> &choices, int key)
{
    for (qsizetype i = 0; i < choices.size(); ++i)
        if (choices.at(i).key == key)
            return i;
    return -1;
}

// Warns of orders that will get a letter for each of their rows.
void warnRepeated(int repeated, int lineItems, bool mergeRepeats, QTextStream &err)
{
    // Nothing is printed when no order repeats. The merge hint is added only when some repeats are
    // product rows and merging was not asked for.
    if (repeated > 0)
        err << QStringLiteral("警告：%1 个订单的编码在表格中出现多次，每一行都会打印一封信").arg(repeated)
            << (lineItems > 0 && !mergeRepeats
                    ? QStringLiteral("；如果是同一订单的多行商品，请加 --merge-repeats 合并为一位收信人")
                    : QString())
            << Qt::endl;
}

// The orders of the sheet as the new-task window reads them, with every column of the header row
// for the letters. An order of several product rows becomes one recipient only when
// `mergeRepeats`; nobody is asked, so repeated orders left apart and times left empty are told on
// `err`.
bool readOrders(TADOConnection &con, const QString &fileName, int dirID, bool mergeRepeats,
                TColumnTable &recipients, QStringList &header, QString *error, QTextStream &err)
{
    // The column choice is the one remembered for the group.
    const OrderSheet::TColumnChoice columnsFor = ColumnMemory::columnsFor(con, dirID);
    const std::unique_ptr<TSheetReader> sheet = OrderSheet::open(fileName, error);
    if (!sheet)
        return false;
    const TOrderColumns columns = OrderSheet::columnsOf(*sheet, columnsFor);
    header = OrderSheet::headerOf(*sheet, columns);
    // A missing name column prints its message and returns false without setting `error`, so
    // NewTask adds only its "未新建任务" line.
    if (columns.needsName()) {
        err << TOrderColumns::missingNameMessage(OrderSheet::header(*sheet)) << Qt::endl;
        return false;
    }
    // The first fill never merges, so ImportCheck can count the orders. The table is filled again
    // with merging only when there are product-row orders to merge.
    OrderSheet::TFill fill = OrderSheet::fillTable(*sheet, columns, false, recipients);
    const ImportCheck::TResult check = ImportCheck::Check(recipients);
    if (mergeRepeats && check.lineItemOrders > 0)
        fill = OrderSheet::fillTable(*sheet, columns, true, recipients);
    // Without merging, product-row orders also print one letter per row, so they join the count.
    // Example: 2 repeated codes and 3 product-row orders, not merged, warn of 5 and add the hint.
    warnRepeated(check.repeatedCodes + (mergeRepeats ? 0 : check.lineItemOrders), check.lineItemOrders,
                 mergeRepeats, err);
    for (const QString &note : OrderSheet::timeNotes(fill))
        err << note << Qt::endl;
    return true;
}

enum class TStreamedTask { Stored, Failed, ReadWhole };

// The task stored as the sheet is read, each order going from the reader into the insert: the
// orders are never held, whatever their number. A sheet that needs reading whole stores nothing.
TStreamedTask streamTask(TADOConnection &con, const QString &fileName, TaskStore::TTaskDraft draft,
                         TNewTask &task, QTextStream &err)
{
    TaskStore::TTaskWriter writer(con);
    QString failure;
    QString readError;
    // Called with the header before the first order. It stores the header in this function's copy
    // of the draft and begins the writer.
    const auto start = [&](const TOrderColumns &, const QStringList &header) {
        draft.sheetHeader = header;
        return writer.Begin(draft, &failure);
    };
    // Maps each recipient column to its order field; columns with no field keep -1 and yield empty
    // cells.
    std::array<int, RecipientTable::Count> fieldOf{};
    fieldOf.fill(-1);
    for (int f = 0; f < OrderFields::Count; ++f)
        fieldOf[RecipientTable::ofField(f)] = f;
    QString texts;
    // Called for each order. The views that `cells` returns point into `fields` and `texts`, which
    // the next row overwrites, so they hold only for this Add.
    const auto take = [&](const QStringList &fields, const QStringList &columns, int row) {
        texts = SheetColumns::encode(columns);
        const auto cells = [&](RecipientTable::Column column) -> QStringView {
            if (column == RecipientTable::SheetTexts)
                return texts;
            return fieldOf[column] >= 0 ? QStringView(fields.at(fieldOf[column])) : QStringView();
        };
        return writer.Add(cells, false, row, &failure);
    };
    OrderSheet::TFill fill;
    const OrderSheet::TStreamed streamed = OrderSheet::streamOrders(
        fileName, ColumnMemory::columnsFor(con, draft.dirID), start, take, [&] { writer.Rollback(); }, fill,
        &readError);
    // This returns before any commit, so the caller can read the sheet whole instead.
    if (streamed == OrderSheet::TStreamed::ReadWhole)
        return TStreamedTask::ReadWhole;
    // Repeats are counted from the stored task. Nothing merges here, so the hint appears whenever
    // product rows exist.
    if (streamed == OrderSheet::TStreamed::Done && writer.Commit(task, &failure)) {
        int lineItems = 0;
        const int repeated = TaskStore::RepeatedCodes(con, task.xh, &lineItems);
        warnRepeated(repeated, lineItems, false, err);
        for (const QString &note : OrderSheet::timeNotes(fill))
            err << note << Qt::endl;
        return TStreamedTask::Stored;
    }
    // The writer's failure, when there is one, is reported instead of the read error.
    if (!failure.isEmpty())
        err << QStringLiteral("保存失败！原因如下：") << failure << Qt::endl;
    else
        err << QStringLiteral("无法读取文件：") << readError << Qt::endl;
    return TStreamedTask::Failed;
}
} // namespace

const CommandSyntax &NewTaskSyntax()
{
    static const CommandSyntax syntax{
        "new-task",
        "从订单表格新建打印任务",
        {},
        {
            {"sheet", "文件", "订单表格（.xlsx、.xlsm、.xls、.ods、.csv 或 .txt）", true,
             CommandStream::Input},
            {"template", "模板编号", "信件模板（默认：默认模板）"},
            {"group", "分组编号", "网店分组（默认：第一个分组）"},
            {"merge-repeats", {}, "一个订单的多行商品合为一位收信人"},
        }};
    return syntax;
}

int NewTask(const QStringList &arguments, QTextStream &out, QTextStream &err, const TOrderReader &reader)
{
    CommandArgs options;
    if (!options.parse(NewTaskSyntax(), arguments, err))
        return 2;
    // A number that is none is a wrong command line, as everywhere else.
    int number = 0;
    // Both numbers are checked before anything else is looked at; `number` is only scratch here.
    for (const auto &[option, what] : {std::pair{QStringLiteral("template"), QStringLiteral("模板编号")},
                                       std::pair{QStringLiteral("group"), QStringLiteral("分组编号")}}) {
        if (options.isSet(option) && !readInt(options.value(option), number)) {
            err << what << QStringLiteral("应是整数：") << options.value(option) << Qt::endl;
            return 2;
        }
    }
    const QString sheet = options.value(QStringLiteral("sheet"));
    if (sheet.isEmpty()) {
        err << QStringLiteral("请用 --sheet 指定订单表格文件") << Qt::endl;
        return 2;
    }
    // A missing file is a failure (1), not a wrong command line (2).
    if (!QFileInfo::exists(sheet)) {
        err << QStringLiteral("找不到订单表格文件：") << sheet << Qt::endl;
        return 1;
    }
    // A pipe or a device would hold the command before the reader could refuse it.
    if (QString reason; !FileSafety::isRegularFile(sheet, &reason)) {
        err << reason << Qt::endl;
        return 1;
    }

    TADOConnection &con = frmDbConnect->con;
    QString dbError;
    if (!Database::checkUsable(con, &dbError)) {
        err << dbError << Qt::endl;
        return 1;
    }
    // The template and group as the new-task window preselects them: the default template, the
    // first group.
    int preselected = -1;
    // `preselected` stays -1 when there is no enabled default template; that is reported only if
    // --template is also absent.
    const QList<TaskStore::TChoice> templates = TaskStore::EnabledTemplates(con, &preselected);
    const QList<TaskStore::TChoice> groups = TaskStore::Groups(con);
    qsizetype mail = preselected;
    qsizetype dir = groups.isEmpty() ? -1 : 0;
    if (options.isSet(QStringLiteral("template"))) {
        // Checked as an integer above, so -1 here only means no enabled template has that number.
        mail = readInt(options.value(QStringLiteral("template")), number) ? indexOf(templates, number) : -1;
        if (mail < 0) {
            err << QStringLiteral("没有编号为 %1 的已启用信件模板")
                       .arg(options.value(QStringLiteral("template")))
                << Qt::endl;
            return 1;
        }
    }
    if (options.isSet(QStringLiteral("group"))) {
        dir = readInt(options.value(QStringLiteral("group")), number) ? indexOf(groups, number) : -1;
        if (dir < 0) {
            err << QStringLiteral("没有编号为 %1 的分组").arg(options.value(QStringLiteral("group")))
                << Qt::endl;
            return 1;
        }
    }
    // The explicit-option errors come first; these cover the defaults only.
    if (mail < 0) {
        err << QStringLiteral("没有选定信件模板：没有已启用的默认模板，请用 --template 指定") << Qt::endl;
        return 1;
    }
    if (dir < 0) {
        err << QStringLiteral("没有分组：请先新增一个网店分组") << Qt::endl;
        return 1;
    }
    TaskStore::TTaskDraft draft;
    draft.mailID = templates.at(mail).key;
    draft.mail = templates.at(mail).title;
    draft.dirID = groups.at(dir).key;
    draft.dir = groups.at(dir).title;

    const QString fileName = QFileInfo(sheet).absoluteFilePath();
    const bool mergeRepeats = options.isSet(QStringLiteral("merge-repeats"));
    // Merging product rows needs every order at hand: such a sheet is read whole.
    if (!reader && !mergeRepeats) {
        TNewTask task;
        switch (streamTask(con, fileName, draft, task, err)) {
        case TStreamedTask::Stored:
            out << task.xh << '\t' << task.name << Qt::endl;
            return 0;
        case TStreamedTask::Failed:
            err << QStringLiteral("未新建任务：") << sheet << Qt::endl;
            return 1;
        // Nothing was stored, so the whole-table path below runs.
        case TStreamedTask::ReadWhole:
            break;
        }
    }
    TColumnTable recipients = RecipientTable::make();
    QString readError;
    // An injected reader fills only the recipients, and draft.sheetHeader stays empty. readOrders
    // also sets the header.
    const bool read = reader ? reader(fileName, recipients, &readError)
                             : readOrders(con, fileName, draft.dirID, mergeRepeats, recipients,
                                          draft.sheetHeader, &readError, err);
    if (!read) {
        // An empty readError means the reason was already written to `err`, as with a missing name
        // column.
        if (!readError.isEmpty())
            err << QStringLiteral("无法读取文件：") << readError << Qt::endl;
        err << QStringLiteral("未新建任务：") << sheet << Qt::endl;
        return 1;
    }
    TNewTask task;
    QString error;
    if (!TaskStore::CreateTask(con, draft, recipients, task, &error)) {
        err << QStringLiteral("保存失败！原因如下：") << error << Qt::endl;
        return 1;
    }
    out << task.xh << '\t' << task.name << Qt::endl;
    return 0;
}

} // namespace TaskCommands
