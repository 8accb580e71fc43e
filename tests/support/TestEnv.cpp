#include "TestEnv.h"

#include "app/TScrivoraApp.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "platform/ui/AppPaths.h"
#include "platform/ui/Clock.h"

#include <QPrinter>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

void TScriptedPubFunc::ShowMsg(const QString &AText)
{
    messages << MessageText(AText);
}

bool TScriptedPubFunc::QMsg(const QString &AText, TMsgDefault ADefault)
{
    questions << MessageText(AText);
    questionDefaults << ADefault;
    // An empty answer queue means Yes (true), so a test only needs to queue the answers that
    // differ from it.
    return answers.isEmpty() ? true : answers.dequeue();
}

int TScriptedPubFunc::QChoose(const QString &AText, const QStringList &AButtons, int ADefault)
{
    questions << MessageText(AText);
    choiceButtons << AButtons;
    choiceDefaults << ADefault;
    return choices.isEmpty() ? 0 : choices.dequeue();
}

void TScriptedPubFunc::ShowError(const QString &AText)
{
    errors << AText;
}

QString TScriptedPrompts::openFileName(QWidget *, const QString &caption, const QString &filter,
                                       const QString &, const QString &selectedFilter)
{
    captions << caption;
    filters << filter;
    selectedFilters << selectedFilter;
    return fileNames.isEmpty() ? QString() : fileNames.dequeue();
}

QString TScriptedPrompts::saveFileName(QWidget *, const QString &caption, const QString &, const QString &,
                                       bool)
{
    captions << caption;
    return fileNames.isEmpty() ? QString() : fileNames.dequeue();
}

QColor TScriptedPrompts::chooseColor(QWidget *, const QColor &)
{
    return colors.isEmpty() ? QColor() : colors.dequeue();
}

bool TScriptedPrompts::setupPrinter(QWidget *, QPrinter &printer)
{
    ++printerDialogs;
    // A queue name wins over a PDF file. With neither set, the dialog counts as cancelled and the
    // printer is left untouched.
    if (!printerName.isEmpty()) {
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(printerName);
        return true;
    }
    if (printToPdf.isEmpty())
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printToPdf);
    return true;
}

bool TScriptedPrompts::openUrl(const QString &url)
{
    openedUrls << url;
    return urlsOpen;
}

TTestEnv::TTestEnv()
{
    TScrivoraApp::configure();
    AppPaths::setProgramDir(m_dir.path());
    Clock::reset();
    m_pub = new TScriptedPubFunc;
    m_globals = std::make_unique<TAppGlobals>(m_pub);
    m_prompts = new TScriptedPrompts;
    SetPrompts(m_prompts);
}

TTestEnv::~TTestEnv()
{
    // The prompts are removed before the globals are torn down, reversing the constructor's order.
    SetPrompts(nullptr);
    m_globals.reset();
    AppPaths::setProgramDir(QString());
    Clock::reset();
}

QString TTestEnv::databasePath() const
{
    return frmDbConnect->databasePath();
}

void TTestEnv::exec(const QString &sql)
{
    ADOData->setSQLText(sql);
    if (!ADOData->ExecSQL(frmDbConnect->con))
        QFAIL(qPrintable(QStringLiteral("%1: %2").arg(sql, ADOData->ErrMsg())));
}

QString TTestEnv::scalar(const QString &sql)
{
    TADOData data;
    data.setSQLText(sql);
    // A failed query or one with no rows gives an empty string rather than a failure.
    if (data.GetData(frmDbConnect->con) <= 0)
        return {};
    return data.data().text(0);
}
