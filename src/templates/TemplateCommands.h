#pragma once

#include "platform/cli/CommandSpec.h"

#include <QStringList>
#include <QTextStream>

// `scrivora new-template --title T --from FILE` and `scrivora list-templates`.
namespace TemplateCommands {

const CommandSpec &NewTemplateSpec();
const CommandSpec &ListTemplatesSpec();

int NewTemplate(const QStringList &args, QTextStream &out, QTextStream &err);
int ListTemplates(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace TemplateCommands
