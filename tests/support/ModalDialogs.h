#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

// Answers the next modal dialog of type Dialog once it is shown: `act` runs inside the dialog's
// own event loop. A dialog that `act` leaves open is rejected after a while so a test never hangs.
template <typename Dialog> void OnNextDialog(std::function<void(Dialog *)> act, int *calls = nullptr)
{
    auto attempts = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, calls, attempts, poll] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            if (++*attempts < 200)
                QTimer::singleShot(10, qApp, *poll);
            return;
        }
        if (calls)
            ++*calls;
        QPointer<Dialog> guard(dialog);
        act(dialog);
        if (guard && guard->isVisible())
            QTimer::singleShot(3000, guard, [guard] {
                if (guard && guard->isVisible())
                    guard->reject();
            });
    };
    QTimer::singleShot(0, qApp, *poll);
}
