#include "platform/ui/Prompts.h"

#include "platform/ui/PrivateFiles.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QUrl>
#include <memory>

QString TQtPrompts::openFileName(QWidget *parent, const QString &caption, const QString &filter,
                                 const QString &dir, const QString &selectedFilter)
{
    QString selected = selectedFilter;
    return QFileDialog::getOpenFileName(parent, caption, dir, filter,
                                        selected.isEmpty() ? nullptr : &selected);
}

QString TQtPrompts::saveFileName(QWidget *parent, const QString &caption, const QString &filter,
                                 const QString &dir, bool confirmOverwrite)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, nullptr,
                                        confirmOverwrite ? QFileDialog::Options()
                                                         : QFileDialog::DontConfirmOverwrite);
}

QColor TQtPrompts::chooseColor(QWidget *parent, const QColor &initial)
{
    return QColorDialog::getColor(initial, parent);
}

bool TQtPrompts::setupPrinter(QWidget *parent, QPrinter &printer)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void TQtPrompts::openUrl(const QString &url)
{
    const QUrl target = QFileInfo::exists(url) ? QUrl::fromLocalFile(url) : QUrl(url);
    // The browser started here makes its own files, with the user's own modes.
    const PrivateFiles::TUserUmask userModes;
    QDesktopServices::openUrl(target);
}

namespace {
std::unique_ptr<TPrompts> &installed()
{
    static std::unique_ptr<TPrompts> prompts;
    return prompts;
}
} // namespace

TPrompts &Prompts()
{
    if (!installed())
        installed() = std::make_unique<TQtPrompts>();
    return *installed();
}

void SetPrompts(TPrompts *prompts)
{
    installed().reset(prompts);
}
