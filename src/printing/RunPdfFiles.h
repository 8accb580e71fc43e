#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>

class QFile;
class QPainter;
class QPdfWriter;
class TRichPrint;
struct TPrintTarget;

// The PDF files of a run printed to a file. Letters go into the file the seller named until the
// next letter could take it past the size limit; further letters go into NAME-2.pdf, NAME-3.pdf…
// Each file is written beside its name and put in place only when it is whole. Painting belongs
// to the application's thread, putting a file in place to the run's; the run hands over between
// them.
class TRunPdfFiles
{
public:
    // Qt's writer cannot address more than 2 GiB; what is above the limit is room for what a
    // file ends with (its fonts, the letter paper, its index).
    static constexpr qint64 DefaultLimit = 1536LL * 1024 * 1024;

    explicit TRunPdfFiles(const QString &target, qint64 limit = DefaultLimit);
    // A file not put in place is not the seller's: it is removed.
    ~TRunPdfFiles();
    TRunPdfFiles(const TRunPdfFiles &) = delete;
    TRunPdfFiles &operator=(const TRunPdfFiles &) = delete;

    // Paints every page of the letter the print object holds (copies as repeated pages) into the
    // open file, opening the next file first when none is open. False with the reason.
    bool AddLetter(TRichPrint &print, const TPrintTarget &target, const QString &title, QString *error);
    // True when the open file should be finished before the next letter: with a letter as large
    // as the largest so far it could pass the limit.
    bool Full(const TRichPrint &print) const;
    // Ends the open file's writer.
    void EndFile();
    // The open file, ended, completed (letter paper), checked and renamed to its name. On failure
    // it is removed and `reason` says why.
    [[nodiscard]] bool PutInPlace(const TRichPrint &print, QString *reason);
    // Forgets the open file, removing it.
    void Discard();
    bool HasLetters() const { return m_letters > 0; }

    // Names of the files put in place, in order.
    QStringList Written() const { return m_written; }
    // The name of the n-th file (from 1): the target, then NAME-2.pdf, NAME-3.pdf…
    static QString NameOf(const QString &target, int n);
    // What the run's end message adds when the letters went into several files; empty otherwise.
    QString SplitNote() const;

private:
    const QString m_target;
    const qint64 m_limit;
    int m_fileNo = 0; // of the open (or last) file, from 1
    QString m_scratch;
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<QPdfWriter> m_pdf;
    std::unique_ptr<QPainter> m_painter;
    QRectF m_sheet;    // where the template's sheet lands on the file's paper
    int m_letters = 0; // in the open file
    int m_pages = 0;
    qint64 m_largestLetter = 0;
    QStringList m_written;
};
