#pragma once

#include "platform/cli/CommandSyntax.h"

#include <QStringList>
#include <QTextStream>

// The font library's commands of `scrivora <command>`.
namespace FontCommands {

const CommandSyntax &ListFontsSyntax();
const CommandSyntax &AddFontSyntax();

// list-fonts [--all]: the handwriting fonts (every font with --all), one per line.
int ListFonts(const QStringList &args, QTextStream &out, QTextStream &err);
// add-font NAME FILE [--system] [--comment TEXT]: adds a font file to the library.
int AddFont(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace FontCommands
