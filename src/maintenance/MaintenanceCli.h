#pragma once

#include "platform/cli/CommandSyntax.h"

#include <QStringList>
#include <QTextStream>

// `scrivora backup|restore|compact|clear-tasks ...`: the menu's maintenance without a window.
namespace MaintenanceCli {

const CommandSyntax &backupSyntax();
const CommandSyntax &restoreSyntax();
const CommandSyntax &compactSyntax();
const CommandSyntax &checkSyntax();
const CommandSyntax &clearTasksSyntax();

int backup(const QStringList &args, QTextStream &out, QTextStream &err);
int restore(const QStringList &args, QTextStream &out, QTextStream &err);
int compact(const QStringList &args, QTextStream &out, QTextStream &err);
// Checks the database file: integrity, and every task holding exactly its recipients.
int check(const QStringList &args, QTextStream &out, QTextStream &err);
int clearTasks(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace MaintenanceCli
