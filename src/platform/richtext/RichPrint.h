#pragma once

#include "platform/richtext/PagePainter.h"
#include "platform/richtext/PdfPicture.h"
#include "platform/richtext/RichDocument.h"

#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class QPainter;
class QPrinter;
class QTextDocument;

// The papers a printer takes, as its driver lists them. Unknown (a file, or a printer that lists
// none) takes any sheet.
struct TPrinterPapers
{
    bool known = false;
    QList<QPageSize> sizes;
    // The largest custom paper, empty when the printer takes no custom sizes.
    QSizeF customMaxMm;

    // Whether a sheet fits on one of the papers, either way round.
    bool Holds(const QSizeF &sheetMm) const;
    // The printer's own paper of that size (its name, as jobs must give it), else `size` itself.
    QPageSize Match(const QPageSize &size) const;
};

// A print object: paginates a document, reports its page count, paints single pages (for the
// preview) and prints all pages as one job. Two kinds share this interface and the one page
// painter.
//
// The members that take a QPrinter live in RichPrinter.cpp, with the window library: the rest
// needs no printer support, so a print run can lay out its letters without it.
//
//  - TPageLayoutPrint: the document's own paper, margins, background picture, header and
//    footer (what the editor and the preview window show; "直接打印" and every letter of a
//    task). The letter paper is shown on screen always and printed only when the document
//    asks for it (or a run overrides that).
//  - TPlainPrint: the printer's paper with 20 mm margins on every side, text only.
class TRichPrint
{
public:
    virtual ~TRichPrint();

    // The document stays the caller's; it must outlive its use here.
    void AssignSource(TRichDocument *doc);
    TRichDocument *Source() const { return m_doc; }

    // Repaginates from the current state of the document.
    virtual void Update() = 0;
    int PageCount() const;
    QSizeF SheetSizeMm() const;
    // Draws page `page` (0-based) scaled into `target`.
    void PaintPage(QPainter &painter, int page, const QRectF &target) const;

    // Prints every page as one job titled `title` (QPrinter::setDocName) with the given
    // copies and collation. Copies are made by the printer when it can, else by repeating the
    // pages in the job. False (with LastError) when the printer cannot start or there are no
    // pages.
    bool Print(QPrinter &printer, const QString &title, int copies = 1, bool collate = true);
    QString LastError() const { return m_error; }

    // The steps of Print for callers that put several documents into one job (a run's PDF):
    // PreparePrinter sets the printer's paper before painting begins; SheetTarget is where a
    // sheet goes on the printer's paper (all of it, or scaled down and centred when the sheet is
    // larger); PrintSheet paints one page there as printed (letter paper only when printed).
    bool PreparePrinter(QPrinter &printer);
    QRectF SheetTarget(const QPrinter &printer) const;
    void PrintSheet(QPainter &painter, int page, const QRectF &target) const;
    // Set by PreparePrinter when the sheet is larger than the printer's largest paper and is
    // printed scaled to fit; empty otherwise.
    QString ScaleNote() const { return m_scaleNote; }

    // The same without a printer: the paper a job takes, from the paper chosen for it and the
    // papers of the printer (none for a file). False (with LastError) when there are no pages.
    bool PrepareLayout(const QPageLayout &chosen, const TPrinterPapers *printer, QPageLayout *layout);
    // Where a sheet goes on `paper` painted at `dpi` with the paper's top left corner at 0, 0.
    QRectF SheetTarget(const QPageLayout &paper, int dpi) const;

    // Whether printed sheets carry the background picture: the document's own choice unless
    // overridden for this print object.
    void SetBackgroundOverride(std::optional<bool> print) { m_backgroundOverride = print; }
    bool PrintsBackground() const;

    // Letters made into PDFs of our own (a run's file, its print jobs): the letter paper is drawn
    // as a stand-in that PatchPdf turns into the picture, decoded and encoded once for all the
    // letters of the document's picture (a JPEG goes in as its own bytes). Off by default: a
    // QPrinter's PDF cannot be completed afterwards.
    void SetPdfPaper(bool on) { m_pdfPaperOn = on; }
    // Completes a PDF painted through PrintSheet: true when it is whole.
    bool PatchPdf(QByteArray &pdf) const;
    bool PatchPdf(QIODevice &file) const;
    // Bytes the letter paper adds to a PDF once it is completed; 0 when no stand-in was drawn.
    qint64 PdfPaperSize() const { return m_pdfPaperDrawn ? m_pdfPaper.Size() : 0; }

    // Whose hand writes the pages when the document asks for the handwriting effect: one seed
    // per letter, so that its preview, print and reprint agree and two letters differ.
    void SetHandSeed(quint64 seed) { m_handSeed = seed; }
    quint64 HandSeed() const { return m_handSeed; }
    // Off draws the plain text whatever the document asks (to compare); on by default.
    void SetHandEffectOn(bool on) { m_handOn = on; }
    bool HandEffectOn() const { return m_handOn; }
    // The effect the pages are drawn with: the document's, unless switched off.
    THandLevel HandLevel() const;

protected:
    TRichPrint() = default;
    // The paper of the job: from the paper chosen for it and the printer's papers (none for a
    // file). Paginates for it.
    virtual QPageLayout jobPage(const QPageLayout &chosen, const TPrinterPapers *printer) = 0;
    virtual const TPageSource &source() const = 0;
    // The background picture of the sheets; none for objects that print text only.
    virtual QImage letterPaper() const { return {}; }

    QPointer<TRichDocument> m_doc;
    QString m_error;
    QString m_scaleNote;
    std::optional<bool> m_backgroundOverride;
    bool m_pdfPaperOn = false;
    // The letter paper as PDFs hold it, for the decoded picture of that key.
    mutable TPdfPicture m_pdfPaper;
    mutable qint64 m_pdfPaperKey = 0;
    mutable bool m_pdfPaperDrawn = false;
    quint64 m_handSeed = 0;
    bool m_handOn = true;

private:
    // The source as the pages are drawn: with the letter paper or not, and the hand; `printed`
    // for sheets that go out (the PDF stand-in applies).
    TPageSource sheetSource(bool withPaper, bool printed = false) const;
};

// Where a sheet of sheetMm goes on paper of paperMm (both as they lie): the whole paper when
// they are the same size (within half a millimetre), otherwise scaled down to fit when larger,
// never enlarged, and centred. In millimetres from the paper's top left corner.
QRectF FitSheetOnPaper(const QSizeF &sheetMm, const QSizeF &paperMm);

class TPageLayoutPrint : public TRichPrint
{
public:
    TPageLayoutPrint() = default;
    explicit TPageLayoutPrint(TRichDocument *doc) { AssignSource(doc); }
    void Update() override;

protected:
    QPageLayout jobPage(const QPageLayout &chosen, const TPrinterPapers *printer) override;
    const TPageSource &source() const override { return m_src; }
    QImage letterPaper() const override;

private:
    TPageSource m_src;
};

class TPlainPrint : public TRichPrint
{
public:
    TPlainPrint();
    ~TPlainPrint() override;
    static constexpr double MarginMm = 20.0;

    // Paginates a copy of the document for this paper (the printer's page size, portrait or
    // landscape as set up). Print() does this itself for the printer it prints on.
    void FormatPages(const QSizeF &paperMm);
    void FormatPages(const QPrinter &printer);
    void FormatPages(const QPageLayout &paper);
    // Repaginates for the paper of the last FormatPages (A4 before any).
    void Update() override;

protected:
    QPageLayout jobPage(const QPageLayout &chosen, const TPrinterPapers *printer) override;
    const TPageSource &source() const override { return m_src; }

private:
    std::unique_ptr<QTextDocument> m_copy;
    QSizeF m_paperMm{210, 297};
    TPageSource m_src;
};
