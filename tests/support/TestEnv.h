#pragma once

#include "app/AppGlobals.h"
#include "data/UntPUBFunc.h"
#include "platform/ui/Prompts.h"

#include <QColor>
#include <QQueue>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Message boxes answered by the test: every text shown is recorded, questions take the next
// scripted answer (Yes when none is left).
class TScriptedPubFunc : public TPubFunc
{
public:
    void ShowMsg(const QString &AText) override;
    bool QMsg(const QString &AText, TMsgDefault ADefault = TMsgDefault::No) override;
    int QChoose(const QString &AText, const QStringList &AButtons, int ADefault) override;
    void ShowError(const QString &AText) override;

    QStringList messages;  // information boxes, "|" already turned into line breaks
    QStringList questions; // questions asked
    QStringList errors;    // general error boxes
    QQueue<bool> answers;
    QList<TMsgDefault> questionDefaults; // the Enter answer of each yes/no question, in order
    QQueue<int> choices;                 // answers of the multiple-choice questions (0 when none is left)
    QList<QStringList> choiceButtons;    // the buttons each multiple-choice question offered
    QList<int> choiceDefaults;           // and the one Enter presses
};

// File, colour and printer dialogs answered from a script.
class TScriptedPrompts : public TPrompts
{
public:
    QString openFileName(QWidget *, const QString &caption, const QString &, const QString &,
                         const QString &selectedFilter) override;
    QString saveFileName(QWidget *, const QString &caption, const QString &, const QString &, bool) override;
    QColor chooseColor(QWidget *, const QColor &) override;
    bool setupPrinter(QWidget *, QPrinter &printer) override;
    bool openUrl(const QString &url) override;

    QQueue<QString> fileNames; // next answers of the file dialogs ("" = cancel)
    QQueue<QColor> colors;
    QStringList captions;        // captions of the file dialogs shown
    QStringList filters;         // the filters each open dialog offered
    QStringList selectedFilters; // the filter each open dialog showed first
    QStringList openedUrls;
    // The answer of the desktop: false as on a machine without xdg-utils.
    bool urlsOpen = true;
    // Printer answer: print into this PDF file; empty = the dialog is cancelled.
    QString printToPdf;
    // Printer answer: print on this CUPS queue (takes precedence over printToPdf).
    QString printerName;
    int printerDialogs = 0;
};

// A fresh program folder in a temporary directory with the global helpers installed and
// scripted prompts. Destroying it restores the previous state.
class TTestEnv
{
public:
    TTestEnv();
    ~TTestEnv();

    QString dir() const { return m_dir.path(); }
    QString databasePath() const;
    TScriptedPubFunc &pub() { return *m_pub; }
    TScriptedPrompts &prompts() { return *m_prompts; }
    // Runs a statement on the program's connection and fails the test when it does not run.
    void exec(const QString &sql);
    // First column of the first row of a query, as text.
    QString scalar(const QString &sql);

private:
    QTemporaryDir m_dir;
    TScriptedPubFunc *m_pub;
    TScriptedPrompts *m_prompts;
    std::unique_ptr<TAppGlobals> m_globals;
};
