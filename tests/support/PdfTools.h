#pragma once

#include <QString>
#include <QStringList>

// Reading printed PDFs back with poppler's tools. Texts are NFKC-normalised: CJK fonts map some
// characters to Kangxi radicals in their ToUnicode tables (生 comes out as ⽣).
namespace PdfTools {

// Standard output of a program; empty when it does not finish within a minute.
QString RunTool(const QString &program, const QStringList &args);
QString Text(const QString &pdf);
// One text per page.
QStringList Pages(const QString &pdf);
// A field of pdfinfo ("Title", "Pages", ...).
QString Info(const QString &pdf, const QString &field);
int PageCount(const QString &pdf);
// The text without any white space.
QString Compact(QString text);

} // namespace PdfTools
