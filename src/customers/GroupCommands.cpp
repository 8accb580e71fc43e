/*
 * Implements the new-group and list-groups commands on top of GroupStore, using the shared
 * connection frmDbConnect->con. Each command first parses its arguments against its own
 * CommandSyntax. The exit status is 2 for bad usage, 1 when the store fails and 0 on success.
 * new-group prints the new number and the escaped name separated by a tab. list-groups writes one
 * row per group through ListWriter, as plain text or as JSON when --json is given.
 */
#include "customers/GroupCommands.h"

#include "customers/GroupStore.h"
#include "data/UntDbConnect.h"
#include "platform/cli/ListWriter.h"

namespace GroupCommands {

const CommandSyntax &NewGroupSyntax()
{
    // Built once on first call and returned by reference, so the parser and any help text see the
    // same object.
    static const CommandSyntax syntax{"new-group",
                                      "新增网店分组",
                                      {{"名称", "分组的名称（网店名）"}},
                                      {
                                          {"remark", "备注", "分组的备注"},
                                      }};
    return syntax;
}

const CommandSyntax &ListGroupsSyntax()
{
    static const CommandSyntax syntax{"list-groups",
                                      "列出网店分组（编号、名称、备注）",
                                      {},
                                      {
                                          {"json", {}, "以 JSON 数组输出"},
                                      }};
    return syntax;
}

int NewGroup(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    CommandArgs args;
    // The parser writes its own message to err, so only the status is returned here.
    if (!args.parse(NewGroupSyntax(), arguments, err))
        return 2;
    const QString name = args.positional().value(0);
    const QString remark = args.value(QStringLiteral("remark"));
    // A name of blanks only is refused before touching the database, with a short usage line.
    // GroupStore would refuse it too, but with a different message.
    if (name.trimmed().isEmpty()) {
        err << QStringLiteral("用法：scrivora new-group 名称 [--remark 备注]") << Qt::endl;
        return 2;
    }
    QString error;
    // Insert returns -1 on failure, and the number it assigned otherwise.
    const int id = GroupStore::Insert(frmDbConnect->con, name, remark, &error);
    if (id < 0) {
        err << QStringLiteral("保存失败！") << Qt::endl << error << Qt::endl;
        return 1;
    }
    // The name is trimmed because the store saved it trimmed, and escaped so that a tab or newline
    // in it cannot break the two-column line.
    out << id << '\t' << ListWriter::escaped(name.trimmed()) << Qt::endl;
    return 0;
}

int ListGroups(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    CommandArgs args;
    if (!args.parse(ListGroupsSyntax(), arguments, err))
        return 2;
    QList<TGroup> groups;
    QString error;
    if (!GroupStore::List(frmDbConnect->con, &groups, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    // The keys xh, name and remark name the three fields that each row below supplies in that
    // order. finish must follow the last row so the output, a JSON array for instance, is closed.
    ListWriter list(out, args.isSet(QStringLiteral("json")), {"xh", "name", "remark"});
    for (const TGroup &group : std::as_const(groups)) {
        list.field(group.id);
        list.field(group.name);
        list.field(group.remark);
        list.endRow();
    }
    list.finish();
    return 0;
}

} // namespace GroupCommands
