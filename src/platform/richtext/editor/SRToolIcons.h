#pragma once

#include <QIcon>
#include <QString>

// Pictures of the document editor's tool bars. A picture of the program's resources with the
// same name wins; otherwise the icon is drawn here, so the tool bars never show placeholders.
namespace SRToolIcons {

// Names: bold, italic, underline, overline, font-color, line-spacing, numbering, bullets,
// align-left, align-center, align-right, indent-more, indent-less, open, picture,
// placeholder, letter-paper, print, save.
QIcon icon(const QString &name);

} // namespace SRToolIcons
