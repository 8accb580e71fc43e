/*
 * Provides the program's dialogs and URL opening through the TPrompts interface, whose default
 * TQtPrompts shows Qt's own dialogs. Both file dialogs widen their size, type and date columns
 * through FitFileDialogColumns before they show. Prompts returns the installed instance, creating
 * the Qt one on first use, and SetPrompts replaces it.
 */
#include "platform/ui/Prompts.h"

#include "platform/ui/PrivateFiles.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QStyle>
#include <QTreeView>
#include <QUrl>
#include <memory>

// Nothing changes when the dialog has no child tree view named treeView.
void FitFileDialogColumns(QFileDialog &dialog)
{
    auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!view)
        return;
    QHeaderView *header = view->header();
    const QFontMetrics metrics(view->font());
    // The widest date of its format: a two-digit month, day and hour.
    const QString date =
        QLocale::system().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58)), QLocale::ShortFormat);
    // A size just over 999 MiB, so the text is as wide as a size gets before the next unit.
    const QString size = QLocale::system().formattedDataSize(999 * 1024 * 1024 + 1);
    const int margin = 3 * view->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, view) + 12;
    const auto atLeast = [&](int column, const QString &text) {
        // The caption counts too.
        const QString caption = header->model()->headerData(column, Qt::Horizontal).toString();
        const int width = std::max(metrics.horizontalAdvance(text), metrics.horizontalAdvance(caption) + 16);
        // Columns only grow, never shrink, and a column index past the header's count is skipped.
        if (column < header->count() && header->sectionSize(column) < width + margin)
            header->resizeSection(column, width + margin);
    };
    atLeast(1, size);
    atLeast(2, QStringLiteral("Excel 2007 电子表格"));
    atLeast(3, date);
    // Room for the names beside the other columns.
    const int wanted = header->sectionSize(1) + header->sectionSize(2) + header->sectionSize(3) + 360;
    if (dialog.width() < wanted)
        dialog.resize(wanted, dialog.height());
}

QString TQtPrompts::openFileName(QWidget *parent, const QString &caption, const QString &filter,
                                 const QString &dir, const QString &selectedFilter)
{
    QFileDialog dialog(parent, caption, dir, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!selectedFilter.isEmpty())
        dialog.selectNameFilter(selectedFilter);
    FitFileDialogColumns(dialog);
    // Cancel, or an accept with no selection, gives an empty string.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString TQtPrompts::saveFileName(QWidget *parent, const QString &caption, const QString &filter,
                                 const QString &dir, bool confirmOverwrite)
{
    QFileDialog dialog(parent, caption, dir, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    FitFileDialogColumns(dialog);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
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

bool TQtPrompts::openUrl(const QString &url)
{
    // A path that exists on disk becomes a file URL; anything else is parsed as a URL as it
    // stands.
    const QUrl target = QFileInfo::exists(url) ? QUrl::fromLocalFile(url) : QUrl(url);
    // The browser started here makes its own files, with the user's own modes.
    const PrivateFiles::TUserUmask userModes;
    // userModes lives until this call returns, so the user's umask applies only while the desktop
    // service starts the program.
    return QDesktopServices::openUrl(target);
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
    // Created on first use, so when a replacement is installed by SetPrompts before then, the Qt
    // one is never built.
    if (!installed())
        installed() = std::make_unique<TQtPrompts>();
    return *installed();
}

void SetPrompts(TPrompts *prompts)
{
    // Takes ownership and destroys the previous prompts, so a reference from an earlier Prompts
    // call must not be used afterwards; null brings back the Qt prompts on the next call.
    installed().reset(prompts);
}
