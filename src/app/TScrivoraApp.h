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

    // Shared set-up of the program and the tests: the common set-up, font substitutes, and under a
    // QApplication the interface font and icon.
    static void configure();
};
