/*
 * Registers the code of the font, template and print commands in the command table, and starts the
 * text module. That start parses the arguments, rejects a missing command, then sets up a
 * screenless Qt Gui application and runs the command in its data folder.
 */
#include "app/TextCommands.h"

#include "app/AppSetup.h"
#include "app/CommandLine.h"
#include "fonts/FontCommands.h"
#include "printing/PrintCommands.h"
#include "templates/TemplateCommands.h"

#include <QGuiApplication>

namespace TextCommands {

void provide()
{
    CommandLine::provide(FontCommands::ListFontsSyntax().name, FontCommands::ListFonts);
    CommandLine::provide(FontCommands::AddFontSyntax().name, FontCommands::AddFont);
    CommandLine::provide(TemplateCommands::NewTemplateSyntax().name, TemplateCommands::NewTemplate);
    CommandLine::provide(TemplateCommands::ListTemplatesSyntax().name, TemplateCommands::ListTemplates);
    CommandLine::provide(PrintCommands::PrintTaskSyntax().name, PrintCommands::PrintTask);
}

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine::Options options = CommandLine::parse(arguments);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // This start only runs commands: with no command it prints usage and returns 2, the
    // command-line error code.
    if (!options.error.isEmpty() || options.command.isEmpty()) {
        err << options.error << Qt::endl << CommandLine::usage();
        return 2;
    }
    // The table must hold the command code before runInDataFolder looks a command up.
    provide();

    AppSetup::setNames();
    AppSetup::useChineseSystemLocale();
    // Fonts and text layout, never a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    AppSetup::provideRuntimeDir();
    QGuiApplication app(argc, argv);
    AppSetup::configure();
    AppSetup::substituteFonts();
    return CommandLine::runInDataFolder(options, out, err);
}

} // namespace TextCommands
