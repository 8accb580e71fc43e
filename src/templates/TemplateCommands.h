#pragma once

#include "platform/cli/CommandSyntax.h"

#include <QStringList>
#include <QTextStream>

// `scrivora new-template --title T --from FILE` and `scrivora list-templates`.
namespace TemplateCommands {

const CommandSyntax &NewTemplateSyntax();
const CommandSyntax &ListTemplatesSyntax();
// `scrivora edit-document FILE`: the letter editor alone, in a window; the window module runs it.
const CommandSyntax &EditDocumentSyntax();

int NewTemplate(const QStringList &args, QTextStream &out, QTextStream &err);
int ListTemplates(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace TemplateCommands
