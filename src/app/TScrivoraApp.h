#pragma once

#include <QApplication>

// The application object. An error that escapes an event handler ends that user action and
// is shown in the general error box; the program goes on.
class TScrivoraApp : public QApplication
{
    Q_OBJECT
public:
    TScrivoraApp(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // Shared set-up of the program and the tests: formats, font substitutes, interface font.
    static void configure();
    // Names the application before the application object exists.
    static void setNames();
    // Before the application object exists: Qt's dialogs (the file dialog's dates) write through the
    // system locale, which Qt reads once from the environment.
    static void useChineseSystemLocale();
};
