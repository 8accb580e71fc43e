#pragma once

#include "platform/richtext/RichDocument.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QProcess>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>

// Handwriting-style font of the tests (fonts-arphic-ukai).
inline QString handFont()
{
    return QStringLiteral("AR PL UKai CN");
}

inline QTextCharFormat handFormat(double size = 14)
{
    QTextCharFormat f;
    f.setFontFamilies({handFont()});
    f.setFontPointSize(size);
    return f;
}

// Runs a poppler tool and returns its standard output, NFKC-normalised (Noto and some other
// CJK fonts map characters to compatibility forms in their ToUnicode tables).
inline QString popplerOut(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(tool, args);
    p.waitForFinished(60000);
    QString out = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    // Radicals-supplement forms have no compatibility mapping; the ones our fonts emit:
    out.replace(QChar(0x2EDA), QChar(0x9875)); // 页
    out.replace(QChar(0x2EE2), QChar(0x9A6C)); // 马
    out.replace(QChar(0x2ED3), QChar(0x957F)); // 长
    out.replace(QChar(0x2EC5), QChar(0x89C1)); // 见
    out.replace(QChar(0x2EA0), QChar(0x6C11)); // 民
    return out;
}

// Text of each page of a PDF, one string per page.
inline QStringList pdfPages(const QString &pdf)
{
    QStringList pages =
        popplerOut(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).split(QChar(u'\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

inline QString squeeze(QString s)
{
    s = s.normalized(QString::NormalizationForm_KC);
    s.remove(QChar(u' '));
    s.remove(QChar(u'\t'));
    s.remove(QChar(0x3000));
    return s;
}

// Lines of a page's text with blanks removed, empty lines dropped.
inline QStringList squeezedLines(const QString &pageText)
{
    QStringList out;
    for (const QString &line : pageText.split(u'\n')) {
        const QString s = squeeze(line);
        if (!s.isEmpty())
            out << s;
    }
    return out;
}

// A paint device that records the text drawn on it with the device y of each piece, at a
// screen resolution of 96 dpi: what a screen would show, without a screen.
class TTextCaptureEngine : public QPaintEngine
{
public:
    struct Piece
    {
        double y;
        double x;
        QString text;
    };
    QVector<Piece> pieces;

    TTextCaptureEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        const QPointF at = state->transform().map(p);
        pieces.push_back({at.y(), at.x(), item.text()});
    }
    Type type() const override { return QPaintEngine::User; }
};

class TTextCaptureDevice : public QPaintDevice
{
public:
    TTextCaptureDevice(int w, int h) : m_w(w), m_h(h) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    TTextCaptureEngine &engine() { return m_engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return m_w;
        case PdmHeight:
            return m_h;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmWidthMM:
            return qRound(m_w * 25.4 / 96);
        case PdmHeightMM:
            return qRound(m_h * 25.4 / 96);
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    mutable TTextCaptureEngine m_engine;
    int m_w, m_h;
};
