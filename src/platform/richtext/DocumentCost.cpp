#include "platform/richtext/DocumentCost.h"

#include "platform/richtext/RichLayout.h"

#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <algorithm>
#include <cmath>

namespace {
// The parts' default type: 12 points.
constexpr double DefaultEmDev = 12.0 * RichLayout::Dpi / 72;

// The width of one em of the format's type. Sizes the loader would drop count as the default.
double emDev(const QTextCharFormat &f)
{
    const double points = f.fontPointSize();
    if (points >= 1 && points <= 1000)
        return points * RichLayout::Dpi / 72;
    const int pixels = f.intProperty(QTextFormat::FontPixelSize);
    if (pixels >= 1 && pixels <= 10000)
        return RichLayout::fmtToDev(pixels);
    return DefaultEmDev;
}

// A size of a format that the layout takes as given: negative and absurd values count as none.
double saneLength(double v)
{
    return std::isfinite(v) && v > 0 && v <= 1e5 ? v : 0;
}
} // namespace

TDocumentCost::TDocumentCost(double textWidthDev) : m_textWidth(std::max(1.0, textWidthDev)) {}

qsizetype TDocumentCost::lines() const
{
    if (!m_inPara)
        return m_lines;
    // Every line holds at least one character or picture.
    const auto width = qsizetype(std::min(1e12, std::ceil(m_paraWidth / m_lineWidth)));
    return m_lines + std::clamp<qsizetype>(width, 1, std::max<qsizetype>(1, m_paraItems));
}

void TDocumentCost::addParagraph(const QTextBlockFormat &format, int listIndent)
{
    // Levels of indent are 24 pixels each, as the parts are set up.
    const double indentDev = RichLayout::fmtToDev(24.0 * (std::clamp(format.indent(), 0, 50) +
                                                          std::clamp(listIndent, 0, 50)));
    m_lines = lines();
    m_inPara = true;
    m_paraItems = 0;
    m_paraRuns = 0;
    ++m_runs;
    const double margins = saneLength(format.leftMargin()) + saneLength(format.rightMargin()) + indentDev;
    m_lineWidth = std::max(1.0, m_textWidth - margins);
    m_paraWidth = saneLength(format.textIndent());
}

void TDocumentCost::addText(const QTextCharFormat &format, const QString &text)
{
    if (!m_inPara)
        addParagraph(QTextBlockFormat(), 0);
    ++m_runs;
    m_paraRunsMost = std::max(m_paraRunsMost, ++m_paraRuns);
    // The breaks put into long words are not the letter's text.
    const qsizetype chars = text.size() - text.count(QChar(0x200B));
    m_chars += chars;
    m_paraItems += chars;
    const double em = emDev(format);
    double advance = em;
    if (format.hasProperty(QTextFormat::FontLetterSpacing)) {
        const double spacing = format.fontLetterSpacing();
        if (std::isfinite(spacing) && std::abs(spacing) <= 1000) {
            if (format.fontLetterSpacingType() == QFont::PercentageSpacing)
                advance = em * std::max(100.0, spacing) / 100;
            else
                advance = em + RichLayout::fmtToDev(std::max(0.0, spacing));
        }
    }
    m_paraWidth += advance * double(chars);
    if (format.hasProperty(QTextFormat::FontWordSpacing)) {
        const double spacing = format.fontWordSpacing();
        if (std::isfinite(spacing) && spacing > 0 && spacing <= 1000)
            m_paraWidth += RichLayout::fmtToDev(spacing) * double(text.count(QLatin1Char(' ')));
    }
}

void TDocumentCost::addPicture(const QTextCharFormat &format)
{
    if (!m_inPara)
        addParagraph(QTextBlockFormat(), 0);
    ++m_runs;
    m_paraRunsMost = std::max(m_paraRunsMost, ++m_paraRuns);
    ++m_paraItems;
    const double width = format.doubleProperty(QTextFormat::ImageWidth);
    m_paraWidth += RichLayout::fmtToDev(std::isfinite(width) ? std::clamp(width, 0.0, 20000.0) : 0.0);
}
