#pragma once

#include <QList>
#include <QString>

class TADOConnection;

// One customer group of Tab_Dir.
struct TGroup
{
    int id = 0;
    QString name;
    QString remark;
};

// The customer groups without their page: the page, its dialog and the command line share it.
// Names and remarks are stored trimmed; a name is never empty.
namespace GroupStore {

// Every group, in number order; false with the reason when the table cannot be read.
[[nodiscard]] bool List(TADOConnection &con, QList<TGroup> *groups, QString *error);

// Stores a new group under the next free number, taken at this moment; the number, or -1 with
// the reason.
[[nodiscard]] int Insert(TADOConnection &con, const QString &name, const QString &remark, QString *error);

// Stores the name and remark of the group with the number; a group deleted meanwhile is stored
// again under it.
[[nodiscard]] bool Update(TADOConnection &con, const TGroup &group, QString *error);

// Deletes the group and the order-sheet columns remembered for it.
[[nodiscard]] bool Delete(TADOConnection &con, int id, QString *error);

} // namespace GroupStore
