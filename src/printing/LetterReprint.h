#pragma once

#include <QString>
#include <functional>

class QWidget;
class TJobWatch;

// One recipient's letter outside a run: printed again ("补打") through the printer dialog, or
// shown in the preview window. Application's thread.
namespace LetterReprint {

// A file is written at once (Printed); a printer's job is handed to the scheduler on a thread of
// its own (Sending), and `sent` tells on the application's thread whether it was accepted (then
// marked, and followed by `watch`). Failed has its reason in *error; so has Printed when the mark
// could not be recorded.
enum class TResult { Cancelled, Failed, Printed, Sending };
using TSent = std::function<void(bool accepted, const QString &error)>;

// Prints the letter of one recipient as its own job titled with the name and marks the recipient
// printed like a run does, leaving the task's counters.
TResult Reprint(QWidget *parent, int mailXH, int taskXH, int clientID, const QString &dealCode,
                const QString &name, QString *error, TJobWatch *watch = nullptr, const TSent &sent = {});

// Opens the preview window on the letter, written in the hand of `handSeed` when the template
// asks for the handwriting effect; false when it has no page. With `clientID`, the letter is
// that stored recipient's, every placeholder filled, and the title names those left empty.
bool Preview(int mailXH, const QString &name, quint64 handSeed = 0, int clientID = 0);

} // namespace LetterReprint
