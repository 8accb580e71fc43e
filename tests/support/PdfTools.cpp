/*
 * Reads printed PDFs back with poppler's command-line tools. Each tool runs as a child process for
 * at most a minute, and its standard output is the result. Text, Pages and Compact work on
 * pdftotext output; Info and PageCount read pdfinfo's "Field: value" lines.
 */
#include "PdfTools.h"

#include <QProcess>
#include <QRegularExpression>

namespace PdfTools {

QString RunTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString Text(const QString &pdf)
{
    // "-" makes pdftotext write to standard output.
    return RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                                 QStringLiteral("-")})
        .normalized(QString::NormalizationForm_KC);
}

QStringList Pages(const QString &pdf)
{
    // pdftotext ends each page with a form feed, so the piece after the last one is blank and is
    // dropped.
    QStringList pages = Text(pdf).split(QChar(u'\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QString Info(const QString &pdf, const QString &field)
{
    // Anchored per line with MultilineOption, so "Pages:      3" gives "3".
    const QRegularExpression re(QStringLiteral("^%1:\\s*(.*)$").arg(field), QRegularExpression::MultilineOption);
    return re.match(RunTool(QStringLiteral("pdfinfo"), {pdf})).captured(1).trimmed();
}

int PageCount(const QString &pdf)
{
    bool ok = false;
    const int pages = Info(pdf, QStringLiteral("Pages")).toInt(&ok);
    // -1 when pdfinfo fails or prints no readable page count.
    return ok ? pages : -1;
}

QString Compact(QString text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    return text.remove(blanks);
}

} // namespace PdfTools
