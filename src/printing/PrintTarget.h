#pragma once

#include "platform/richtext/RichPrint.h"
#include "printing/CupsJobs.h"

#include <QPageLayout>
#include <QString>

// Where a run's letters go, as the printer dialog or the command line chose it: a scheduler queue
// (one job per letter) or one PDF file (every letter from a new page). A plain value, so the run
// needs no printer support of its own.
struct TPrintTarget
{
    QString queue;
    QString pdfFile;
    int copies = 1;
    bool collate = true;
    // The paper chosen for the queue: a sheet larger than every paper of the printer is scaled
    // onto it. Letters that fit take the sheet's own paper.
    QPageLayout paper{QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()};
    TPrinterPapers papers;
    // Duplex, colour and further job options chosen for the queue.
    CupsJobs::TOptions choices;
    // Of the PDF file, in dots per inch.
    int resolution = 1200;

    bool ToFile() const { return !pdfFile.isEmpty(); }
};
