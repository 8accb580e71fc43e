#pragma once

#include "platform/cli/CommandSpec.h"

#include <QStringList>
#include <QTextStream>

// `scrivora new-group NAME [--remark TEXT]` and `scrivora list-groups`.
namespace GroupCommands {

const CommandSpec &NewGroupSpec();
const CommandSpec &ListGroupsSpec();

int NewGroup(const QStringList &args, QTextStream &out, QTextStream &err);
int ListGroups(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace GroupCommands
