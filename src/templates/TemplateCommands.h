#pragma once

#include <QStringList>
#include <QTextStream>

// `scrivora new-template --title T --from FILE` and `scrivora list-templates`.
namespace TemplateCommands {

int NewTemplate(const QStringList &args, QTextStream &out, QTextStream &err);
int ListTemplates(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace TemplateCommands
