// bench_delete_task DATA_DIR XH: deletes task XH of the database in DATA_DIR through the task
// store, as the task page's delete button does. Exit 0 when deleted, 1 on failure, 2 on misuse.
#include "data/UntDbConnect.h"
#include "printing/TaskStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    bool ok = false;
    const int xh = args.size() == 3 ? args.at(2).toInt(&ok) : 0;
    if (!ok) {
        err << "usage: bench_delete_task DATA_DIR XH" << Qt::endl;
        return 2;
    }
    const QString path = QDir(args.at(1)).filePath(Database::fileName());
    // A missing file would be created by the connection: a deletion has nothing to do there.
    if (!QFileInfo(path).isFile()) {
        err << "no database: " << path << Qt::endl;
        return 1;
    }
    TADOConnection con(path);
    QString error;
    if (!TaskStore::DeleteTask(con, xh, &error)) {
        err << "delete failed: " << error << Qt::endl;
        return 1;
    }
    return 0;
}
