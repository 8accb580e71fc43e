/*
 * Writes a run's PDF under a scratch name beside its target and renames it over the target once it
 * checks out. ScratchFor creates the scratch file, the writer fills it, and Commit checks it with
 * IsWhole, flushes it and replaces the target. On any failure Commit removes the scratch file, so
 * no half-written PDF takes the target's name.
 */
#include "printing/RunPdfFile.h"

#include "data/FileSafety.h"
#include "printing/PrintLog.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace RunPdfFile {

QString ScratchFor(const QString &target)
{
    // Leftover scratch files in the target's folder are cleared before a new one is made.
    FileSafety::removeStaleScratch(QFileInfo(target).absolutePath());
    QString reason;
    const QString scratch = FileSafety::createScratch(target, &reason);
    if (scratch.isEmpty())
        qCWarning(lcRun) << "no scratch file beside" << target << reason;
    return scratch;
}

bool IsWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    // A file under 1024 bytes is read whole (seek to 0). An empty file gives an empty tail and
    // fails the %%EOF test.
    const qint64 tailSize = qMin<qint64>(size, 1024);
    if (!file.seek(size - tailSize))
        return false;
    const QByteArray tail = file.read(tailSize);
    if (!tail.trimmed().endsWith("%%EOF"))
        return false;
    const qsizetype at = tail.lastIndexOf("startxref");
    if (at < 0)
        return false;
    bool ok = false;
    // at + 9 skips the nine letters of "startxref". The offset is the first line after it: in
    // "startxref\n12345\n%%EOF" it is 12345.
    const qint64 xref = tail.mid(at + 9).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    // The offset must lie inside the file, and the bytes there must start the table with "xref".
    if (!ok || xref <= 0 || xref >= size || !file.seek(xref))
        return false;
    return file.read(4) == "xref";
}

bool Commit(const QString &scratch, const QString &target, QString *reason)
{
    // Every failure path removes the scratch file before reporting.
    const auto fail = [&](const QString &text) {
        QFile::remove(scratch);
        if (reason)
            *reason = text;
        return false;
    };
    if (!IsWhole(scratch)) {
        // The PDF writer does not report its write errors: a short file on a full disk is the
        // usual cause, which the free space tells.
        const QString folder = QFileInfo(target).absolutePath();
        // A full disk is checked first, then a vanished folder; anything else gets the generic
        // incomplete-file text.
        if (FileSafety::isNearlyFull(folder))
            return fail(FileSafety::reasonText(ENOSPC));
        if (!QFileInfo::exists(folder))
            return fail(FileSafety::reasonText(ENOENT) + QStringLiteral("：") + folder);
        return fail(QStringLiteral("PDF 文件未能完整写入：") + target);
    }
    QString error;
    // Short-circuit order: the file is synced before the rename, and the rename is not tried when
    // the sync fails.
    if (!FileSafety::syncFile(scratch, &error) || !FileSafety::replaceFile(scratch, target, &error))
        return fail(error);
    return true;
}

} // namespace RunPdfFile
