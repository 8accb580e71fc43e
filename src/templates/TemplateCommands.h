#pragma once

#include "platform/cli/CommandSyntax.h"

#include <QStringList>
#include <QTextStream>

// `scrivora new-template --title T --from FILE` and `scrivora list-templates`.
namespace TemplateCommands {

const CommandSyntax &NewTemplateSyntax();
const CommandSyntax &ListTemplatesSyntax();

int NewTemplate(const QStringList &args, QTextStream &out, QTextStream &err);
int ListTemplates(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace TemplateCommands
