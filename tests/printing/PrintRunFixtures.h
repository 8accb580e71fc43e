#pragma once

#include "printing/TaskStore.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class TFrmPrintTask;
class TPrintThread;
class TRichDocument;
class TTestEnv;

// Tasks, templates and runs of the print-run tests, on the test's own database.
namespace PrintRunFixtures {

inline const QString HandFont = QStringLiteral("AR PL UKai CN");

QStringList pdfPages(const QString &pdf);
int pdfPageCount(const QString &pdf);

// A template whose body is one paragraph per text, all in the handwriting font.
void addTemplate(int xh, const QStringList &paragraphs);
void addTemplateBytes(int xh, const QByteArray &compressed);

// A5 landscape letter with 30 mm margins, a header and a long merged paragraph.
void designA5Letter(TRichDocument &doc);
QByteArray compressed(const TRichDocument &doc);

struct TRecipient
{
    QString dealCode;
    QString name;
};

// A task with its recipients in the database; the row for the task list.
TNewTask addTask(TTestEnv &env, int xh, int mailID, const QList<TRecipient> &recipients, int finish = 0,
                 int status = 0);
QList<TRecipient> people(const QStringList &names, const QString &prefix = QStringLiteral("D"));

struct TRowCells
{
    int finished, unfinished, progress;
    QString status;
};
TRowCells rowCells(TFrmPrintTask &page, int row);

// Presses "打印" on a row and waits until the run has ended and released itself.
// Returns the names of the letters in the order they were reported.
QStringList printRow(TFrmPrintTask &page, int row,
                     const std::function<void(int, const QString &)> &onLetter = {});

// Waits for a run the test made itself.
void waitForRun(QPointer<TPrintThread> &run);

int runCommand(const QStringList &args, QString *errText = nullptr, QString *outText = nullptr);

} // namespace PrintRunFixtures
