#pragma once

// The set-up every start of the program shares, whatever application object it makes.
namespace AppSetup {

// Names the application before the application object exists.
void setNames();
// Before the application object exists: Qt's dialogs (the file dialog's dates) write through the
// system locale, which Qt reads once from the environment.
void useChineseSystemLocale();
// Once the application object exists: the names, the Chinese default locale and Qt's translations.
void configure();
// Once a Qt Gui application exists: the Windows font names of stored letters and of the
// interface, mapped to fonts Debian ships.
void substituteFonts();
// Before a Qt Gui application exists: Qt warns at every start without a desktop session's runtime
// folder; give it the one it would pick anyway.
void provideRuntimeDir();

} // namespace AppSetup
