#pragma once

#include <QColor>
#include <QString>

class QFileDialog;
class QPrinter;
class QWidget;

// The program's file, colour and printer dialogs. Windows ask through this seam so that
// tests can answer them with a script instead of a person.
class TPrompts
{
public:
    virtual ~TPrompts() = default;

    // Empty text means the user cancelled. `selectedFilter` is the entry of `filter` shown first.
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &filter,
                                 const QString &dir = {}, const QString &selectedFilter = {}) = 0;
    // `confirmOverwrite` false: an existing file is handed back without a question (the caller
    // refuses or replaces it itself).
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &filter,
                                 const QString &dir = {}, bool confirmOverwrite = true) = 0;
    // Invalid colour means the user cancelled.
    virtual QColor chooseColor(QWidget *parent, const QColor &initial) = 0;
    // Lets the user set up the printer; false when cancelled.
    virtual bool setupPrinter(QWidget *parent, QPrinter &printer) = 0;
    // Opens a file or web address with the desktop's handler; false when there is none.
    virtual bool openUrl(const QString &url) = 0;
};

// Dialogs of the Qt platform.
class TQtPrompts : public TPrompts
{
public:
    QString openFileName(QWidget *parent, const QString &caption, const QString &filter,
                         const QString &dir = {}, const QString &selectedFilter = {}) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &filter,
                         const QString &dir = {}, bool confirmOverwrite = true) override;
    QColor chooseColor(QWidget *parent, const QColor &initial) override;
    bool setupPrinter(QWidget *parent, QPrinter &printer) override;
    bool openUrl(const QString &url) override;
};

// Qt's own file dialog sizes its columns for short English texts: Chinese dates ("2026/12/14
// 23:05") and kinds were cut off. Widens them to their longest text; a native dialog is left alone.
void FitFileDialogColumns(QFileDialog &dialog);

// The prompts in use; a Qt implementation unless one was installed.
TPrompts &Prompts();
// Takes ownership; nullptr goes back to the Qt dialogs.
void SetPrompts(TPrompts *prompts);
