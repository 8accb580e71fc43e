#pragma once

#include "platform/cli/CommandSyntax.h"

#include <QStringList>
#include <QTextStream>

// `scrivora new-template --title T --from FILE` and `scrivora list-templates`.
namespace TemplateCommands {

// The syntax lives here, so the launcher lists and checks the command without loading its code.
inline const CommandSyntax &NewTemplateSyntax()
{
    static const CommandSyntax syntax{
        "new-template",
        "用文档、HTML 或文本文件新建信件模板",
        {},
        {
            {"title", "名称", "模板的名称", true},
            {"from", "文件", "本程序的信件文档、HTML 文件或 UTF-8 文本文件", true, CommandStream::Input},
            {"page", "纸张",
             "纸张：A0–A8、B0–B8、Letter、Legal、Ledger、16开、大16开、32开、"
             "大32开，或 宽x高（毫米，20 到 1000）"},
            {"landscape", {}, "横向"},
            {"margins", "左,上,右,下", "四个页边距（毫米）"},
            {"background", "图片", "信签图片（PNG、JPEG 或 BMP）"},
            {"print-background", {}, "打印信件时也打印信签"},
            {"hand", "强度", "手写效果：light（轻）、medium（中）、strong（强）或 none（无）"},
        }};
    return syntax;
}

inline const CommandSyntax &ListTemplatesSyntax()
{
    static const CommandSyntax syntax{"list-templates",
                                      "列出信件模板（编号、名称、默认、状态、内容）",
                                      {},
                                      {
                                          {"json", {}, "以 JSON 数组输出"},
                                      }};
    return syntax;
}

// `scrivora edit-document FILE`: the letter editor alone, in a window; the window module runs it.
inline const CommandSyntax &EditDocumentSyntax()
{
    static const CommandSyntax syntax{"edit-document",
                                      "在窗口中编辑信件文档，Ctrl+S 保存（文件不存在时新建）",
                                      {{"文件", "本程序的信件文档"}},
                                      {
                                          {"zoom", "缩放", "百分比、page-width 或 full-page"},
                                          {"screenshot", "图片", "把窗口画进这张图片后退出"},
                                      }};
    return syntax;
}

int NewTemplate(const QStringList &args, QTextStream &out, QTextStream &err);
int ListTemplates(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace TemplateCommands
