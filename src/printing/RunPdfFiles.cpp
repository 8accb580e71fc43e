/*
 * Keeps the run's current PDF file and rolls on to the next one. The first AddLetter opens a
 * scratch file with a QPdfWriter and QPainter; later calls paint into it. Before the next letter
 * the caller asks Full, and PutInPlace ends, patches and commits the file. The next AddLetter then
 * opens file n+1, named by NameOf. A non-null m_painter means a file is open. m_largestLetter
 * covers the whole run, while m_letters and m_pages count within one file. Discard, and the
 * destructor through it, remove a scratch file that was never committed.
 */
#include "printing/RunPdfFiles.h"

#include "data/FileSafety.h"
#include "platform/richtext/RichPrint.h"
#include "printing/PrintLog.h"
#include "printing/PrintTarget.h"
#include "printing/RunPdfFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>

#include <cerrno>

TRunPdfFiles::TRunPdfFiles(const QString &target, qint64 limit) : m_target(target), m_limit(limit) {}

TRunPdfFiles::~TRunPdfFiles()
{
    Discard();
}

// Example: ("/out/letters.pdf", 3) gives "/out/letters-3.pdf". completeBaseName keeps inner dots,
// so "a.b.pdf" gives "a.b-2.pdf", and "out" gives "out-2".
QString TRunPdfFiles::NameOf(const QString &target, int n)
{
    if (n <= 1)
        return target;
    const QFileInfo info(target);
    QString name = info.completeBaseName() + QLatin1Char('-') + QString::number(n);
    if (!info.suffix().isEmpty())
        name += QLatin1Char('.') + info.suffix();
    return info.dir().filePath(name);
}

bool TRunPdfFiles::AddLetter(TRichPrint &print, const TPrintTarget &target, const QString &title,
                             QString *error)
{
    if (!m_painter) {
        // Each file takes the template's paper; every letter of the run shares it.
        QPageLayout layout;
        if (!print.PrepareLayout(target.paper, nullptr, &layout)) {
            *error = print.LastError();
            return false;
        }
        // The counter goes up before the name is made, so the first file is number 1: the target
        // itself.
        const QString name = NameOf(m_target, ++m_fileNo);
        m_scratch = RunPdfFile::ScratchFor(name);
        m_file = std::make_unique<QFile>(m_scratch);
        auto pdf = std::make_unique<QPdfWriter>(m_file.get());
        pdf->setResolution(target.resolution);
        pdf->setTitle(title);
        pdf->setPageLayout(layout);
        auto painter = std::make_unique<QPainter>();
        // The writer and painter are kept only if the scratch exists, opens and painting begins.
        // Otherwise m_painter stays null and no file counts as open.
        if (m_scratch.isEmpty() || !m_file->open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            !painter->begin(pdf.get())) {
            *error = QStringLiteral("无法写入文件：") + name;
            return false;
        }
        m_pdf = std::move(pdf);
        m_painter = std::move(painter);
        // The sheet rectangle is computed once per file, at the writer's resolution, and reused
        // for every letter in that file.
        m_sheet = print.SheetTarget(layout, m_pdf->resolution());
        m_letters = 0;
        m_pages = 0;
    } else {
        // Later letters keep the file's first layout and sheet rectangle; PrepareLayout is not run
        // again.
        print.Update();
    }
    const int pages = print.PageCount();
    if (pages <= 0) {
        *error = QStringLiteral("文档没有页");
        return false;
    }
    const qint64 before = m_file->pos();
    // A file makes no copies of its own: they are repeated pages.
    const int copies = qMax(1, target.copies);
    // Example with 2 copies and 3 pages: collated gives pages 1,2,3,1,2,3; uncollated gives
    // 1,1,2,2,3,3. Both make 6 sheets.
    const int rounds = target.collate ? copies : 1;
    const int repeats = target.collate ? 1 : copies;
    for (int r = 0; r < rounds; ++r) {
        for (int p = 0; p < pages; ++p) {
            for (int k = 0; k < repeats; ++k) {
                // The writer opens with one page, so newPage is called only after the file's first
                // sheet. Because m_pages counts across letters, every later letter starts on a new
                // page.
                if (m_pages > 0 && !m_pdf->newPage()) {
                    *error = QStringLiteral("打印失败");
                    return false;
                }
                print.PrintSheet(*m_painter, p, m_sheet);
                ++m_pages;
            }
        }
    }
    ++m_letters;
    // Qt writes a page when the next begins: this counts the page before, as large as this one.
    m_largestLetter = qMax(m_largestLetter, m_file->pos() - before);
    return true;
}

bool TRunPdfFiles::Full(const TRichPrint &print) const
{
    // With no open file, or an open file holding no letter yet, the file is never full, so one
    // letter always goes in whatever its size.
    if (!m_painter || m_letters == 0)
        return false;
    // Twice the largest letter, for a letter that grows; the file's end holds the letter paper
    // and the fonts' glyphs, which a sixty-fourth of the limit leaves room for.
    const qint64 ending = print.PdfPaperSize() + m_limit / 64;
    // Example: the default limit 1536 MiB leaves 24 MiB plus the paper size for the ending. At
    // 1400 MiB written with a 100 MiB largest letter, 1400 + 200 + 24 + paper > 1536, so the file
    // is full.
    return m_file->pos() + 2 * m_largestLetter + ending > m_limit;
}

void TRunPdfFiles::EndFile()
{
    // The painter ends before the writer goes, and the QFile is closed last. Each step checks or
    // resets, so calling EndFile again does nothing more.
    if (m_painter && m_painter->isActive())
        m_painter->end();
    m_painter.reset();
    m_pdf.reset();
    if (m_file)
        m_file->close();
}

bool TRunPdfFiles::PutInPlace(const TRichPrint &print, QString *reason)
{
    EndFile();
    const QString name = NameOf(m_target, m_fileNo);
    bool patched = false;
    {
        QFile file(m_scratch);
        patched = file.open(QIODevice::ReadWrite) && print.PatchPdf(file) && file.flush();
    }
    if (!patched) {
        qCWarning(lcRun) << "letter paper not added to" << m_scratch;
        Discard();
        // The usual cause is a full disk, which Commit names.
        if (reason)
            *reason = FileSafety::isNearlyFull(QFileInfo(name).absolutePath())
                          ? FileSafety::reasonText(ENOSPC)
                          : QStringLiteral("PDF 文件未能完整写入：") + name;
        return false;
    }
    const bool ok = RunPdfFile::Commit(m_scratch, name, reason);
    // m_fileNo is not reset, so the next AddLetter names the following file.
    m_scratch.clear(); // put in place, or removed by Commit
    m_file.reset();
    m_letters = 0;
    // Only committed files go into m_written; SplitNote and Written() see nothing else.
    if (ok)
        m_written << name;
    return ok;
}

void TRunPdfFiles::Discard()
{
    EndFile();
    if (!m_scratch.isEmpty())
        QFile::remove(m_scratch);
    m_scratch.clear();
    m_file.reset();
    m_letters = 0;
}

QString TRunPdfFiles::SplitNote() const
{
    // With one file or none there is no split to report.
    if (m_written.size() < 2)
        return {};
    QStringList names;
    for (const QString &path : m_written)
        names << QFileInfo(path).fileName();
    return QStringLiteral("信件较多，分成了 %1 个 PDF 文件：%2")
        .arg(m_written.size())
        .arg(names.join(QStringLiteral("、")));
}
