#pragma once

#include <QStringList>
#include <QTextStream>

// `scrivora new-group NAME [--remark TEXT]` and `scrivora list-groups`.
namespace GroupCommands {

int NewGroup(const QStringList &args, QTextStream &out, QTextStream &err);
int ListGroups(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace GroupCommands
