#pragma once

#include "platform/cli/CommandSyntax.h"

#include <QStringList>
#include <QTextStream>

// `scrivora new-group NAME [--remark TEXT]` and `scrivora list-groups`.
namespace GroupCommands {

const CommandSyntax &NewGroupSyntax();
const CommandSyntax &ListGroupsSyntax();

int NewGroup(const QStringList &args, QTextStream &out, QTextStream &err);
int ListGroups(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace GroupCommands
