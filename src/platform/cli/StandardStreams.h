#pragma once

#include "platform/cli/CommandSyntax.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextStream>
#include <memory>

// "-" as a command's file: standard input for a file it reads, standard output for one it writes.
// The commands themselves work on files (a spreadsheet is read twice, a PDF is made whole before
// it is given its name), so standard input is first copied into a private temporary file, and a
// file written for standard output is copied there once the command has succeeded.
class TStandardStreams
{
public:
    // Replaces each "-" that `syntax` allows in `arguments` by such a file. False with the reason
    // when standard input cannot be kept or "-" is given twice for one direction.
    bool substitute(const CommandSyntax &syntax, QStringList &arguments, QString *error);
    // True when the command writes its file for standard output: its report lines would mix with
    // the file there and are not written.
    bool writesOutput() const { return !m_output.isEmpty(); }
    // Copies the written file to `out` (raw bytes where `out` writes to a device).
    bool sendOutput(QTextStream &out, QString *error);

    // The most standard input kept: a never-ending pipe must not fill the disk.
    static qint64 maxInput();

private:
    QString inputFile(QString *error);
    QString outputFile(const QString &suffix, QString *error);

    std::unique_ptr<QTemporaryFile> m_input;
    std::unique_ptr<QTemporaryDir> m_outputDir;
    QString m_output;
};
