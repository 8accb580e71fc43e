#pragma once

#include "platform/cli/CommandSyntax.h"

#include <QStringList>
#include <QTextStream>

// The font library's commands of `scrivora <command>`.
namespace FontCommands {

// The syntax lives here, so the launcher lists and checks the command without loading its code.
inline const CommandSyntax &ListFontsSyntax()
{
    static const CommandSyntax syntax{"list-fonts",
                                      "列出字体库中的手写字体",
                                      {},
                                      {
                                          {"all", {}, "列出全部字体（包括系统字体）"},
                                          {"json", {}, "以 JSON 数组输出"},
                                      }};
    return syntax;
}

inline const CommandSyntax &AddFontSyntax()
{
    static const CommandSyntax syntax{"add-font",
                                      "把字体文件加入字体库",
                                      {{"名称", "字体在程序中的名称"}, {"文件", "TrueType 字体文件"}},
                                      {
                                          {"system", {}, "作为系统字体加入（默认是手写字体）"},
                                          {"comment", "说明", "字体的说明"},
                                      }};
    return syntax;
}

// list-fonts [--all]: the handwriting fonts (every font with --all), one per line.
int ListFonts(const QStringList &args, QTextStream &out, QTextStream &err);
// add-font NAME FILE [--system] [--comment TEXT]: adds a font file to the library.
int AddFont(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace FontCommands
