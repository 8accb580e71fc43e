#include "app/TextCommands.h"

#include <QtGlobal>

// The commands that lay out text, loaded by the launcher for them: Qt Gui and the printing
// libraries, no widgets.
extern "C" Q_DECL_EXPORT int scrivora_text_main(int argc, char **argv)
{
    return TextCommands::main(argc, argv);
}
