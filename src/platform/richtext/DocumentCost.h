#pragma once

#include <QtGlobal>

class QString;
class QTextBlockFormat;
class QTextCharFormat;

// What a letter document costs to lay out, counted from its text and formats without laying it
// out. Qt's layout takes time for every character, every run and every line; a line can hold a
// single character (large type, wide spacing, a narrow column), so lines are estimated from the
// width the formats give each character. Within the bounds every document loads and lays out in
// well under two seconds and a hundred megabytes; the loader refuses documents beyond them and
// the program never stores one.
class TDocumentCost
{
public:
    static constexpr qsizetype MaxChars = 1000 * 1000;
    static constexpr qsizetype MaxRuns = 200 * 1000;  // paragraphs, runs of text and pictures
    static constexpr qsizetype MaxLines = 100 * 1000; // estimated
    // Runs within one paragraph cost far more than their count: the editor relays out the whole
    // paragraph around each of them.
    static constexpr qsizetype MaxParagraphRuns = 10 * 1000;

    // The width of the text area in reference-device pixels.
    explicit TDocumentCost(double textWidthDev);

    // A paragraph starts, in a list of `listIndent` levels (0 outside lists).
    void addParagraph(const QTextBlockFormat &format, int listIndent);
    void addText(const QTextCharFormat &format, const QString &text);
    void addPicture(const QTextCharFormat &format);

    bool within() const
    {
        return m_chars <= MaxChars && m_runs <= MaxRuns && m_paraRunsMost <= MaxParagraphRuns && lines() <= MaxLines;
    }
    qsizetype chars() const { return m_chars; }
    qsizetype runs() const { return m_runs; }
    qsizetype lines() const;

private:
    double m_textWidth;
    double m_lineWidth = 1;
    double m_paraWidth = 0;
    bool m_inPara = false;
    qsizetype m_paraItems = 0; // characters and pictures of the open paragraph
    qsizetype m_paraRuns = 0;  // runs of text and pictures of the open paragraph
    qsizetype m_paraRunsMost = 0;
    qsizetype m_chars = 0;
    qsizetype m_runs = 0;
    qsizetype m_lines = 0; // of the finished paragraphs
};
