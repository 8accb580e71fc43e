#pragma once

// The commands that lay out text or use fonts: their code is the core's, not the launcher's.
namespace TextCommands {

// Gives the command table the code of these commands; the text module, the window module and the
// tests call it once before they run a command.
void provide();

// The text module's start: the command on a Qt Gui application without a screen.
int main(int argc, char **argv);

} // namespace TextCommands
