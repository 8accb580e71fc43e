/*
 * Shared helpers for the rich-text tests: fonts and formats, synthetic pictures, a document that
 * uses every kind of content, text taken from PDFs through the poppler tools, and a paint device
 * that records where text is drawn. A test builds a document with buildFullDocument or its own
 * cursors, then prints or paints it. It checks the result either through pdfPages and
 * squeezedLines, which give whitespace-free lines of each page, or through the pieces collected by
 * a TTextCaptureDevice's engine.
 */
#pragma once

#include "platform/richtext/RichDocument.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

// Handwriting-style font of the tests (fonts-arphic-ukai).
inline QString handFont()
{
    return QStringLiteral("AR PL UKai CN");
}

// The family list holds only the handwriting font, and the size is in points.
inline QTextCharFormat handFormat(double size = 14)
{
    QTextCharFormat f;
    f.setFontFamilies({handFont()});
    f.setFontPointSize(size);
    return f;
}

inline QImage testPicture(int w, int h, QRgb base)
{
    QImage img(w, h, QImage::Format_ARGB32);
    // Each channel of base is XORed with a coordinate pattern so no two nearby pixels match; at
    // x=2, y=3 the pattern is red 14, green 39, blue 5.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, base ^ qRgb(x * 7 % 256, y * 13 % 256, (x + y) % 256));
    return img;
}

// A document holding every kind of content the editor makes.
inline void buildFullDocument(TRichDocument &d)
{
    TPageSetup p;
    p.setFormat(pfB5);
    p.setLandscape(true);
    p.leftCm = 2.0;
    p.topCm = 3.0;
    p.rightCm = 1.8;
    p.bottomCm = 2.2;
    p.headerVisible = true;
    p.footerVisible = true;
    d.SetPageSetup(p);
    d.SetBackground(testPicture(40, 30, qRgb(250, 240, 200)));
    d.SetBackgroundPlacement(bpTiled);
    d.SetPrintBackground(true);

    QTextCursor c(d.body());
    c.insertText(QStringLiteral("亲爱的#姓名#："), handFormat(16));
    QTextCharFormat bold = handFormat(16);
    bold.setFontWeight(QFont::Bold);
    bold.setForeground(QColor(200, 0, 0));
    bold.setFontOverline(true);
    c.insertText(QStringLiteral("感谢"), bold);
    // QVERIFY returns from this void function on failure, so nothing after it is built when the
    // picture is refused.
    QVERIFY(d.InsertPicture(c, testPicture(24, 16, qRgb(10, 100, 200)), QStringLiteral("logo")));
    QTextCharFormat deco = handFormat(12);
    deco.setFontItalic(true);
    deco.setFontUnderline(true);
    deco.setBackground(QColor(255, 255, 0));
    deco.setFontStrikeOut(true);
    deco.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    c.insertText(QStringLiteral("您的惠顾 thanks"), deco);

    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    // Spacing and indent are set on the format before insertBlock, so the new block takes them.
    TRichDocument::SetLineSpacing(centred, 200);
    TRichDocument::SetLeftIndent(centred, 40);
    c.insertBlock(centred, handFormat(18));
    c.insertText(QStringLiteral("居中的一段"));

    // The returned numbers are the pool indices that ApplyListStyle and ListStyle later take.
    const int bullets = d.AddListStyle(TRichDocument::BulletListStyle(14));
    const int numbers = d.AddListStyle(TRichDocument::NumberListStyle(handFont(), 14));
    c.insertBlock(QTextBlockFormat(), handFormat(14));
    // The start of the first item is recorded so the selection below covers both items.
    int from = c.position();
    c.insertText(QStringLiteral("第一项"));
    c.insertBlock();
    c.insertText(QStringLiteral("第二项"));
    QTextCursor sel(d.body());
    sel.setPosition(from);
    // With KeepAnchor the selection runs from the first item's start to the cursor, spanning both
    // blocks.
    sel.setPosition(c.position(), QTextCursor::KeepAnchor);
    d.ApplyListStyle(sel, bullets);
    c.insertBlock(QTextBlockFormat(), handFormat(14));
    from = c.position();
    c.insertText(QStringLiteral("一"));
    c.insertBlock();
    c.insertText(QStringLiteral("二"));
    sel.setPosition(from);
    sel.setPosition(c.position(), QTextCursor::KeepAnchor);
    d.ApplyListStyle(sel, numbers);
    QTextBlockFormat plain;
    TRichDocument::SetLineSpacing(plain, 100);
    // Two insertBlock calls in a row leave this paragraph empty.
    c.insertBlock(plain, handFormat(12)); // empty paragraph
    c.insertBlock(plain, handFormat(12));
    c.insertText(QStringLiteral("#今天#"));

    QTextCursor h(d.header());
    h.insertText(QStringLiteral("页眉 Header"), handFormat(10));
    h.insertBlock();
    h.insertText(QStringLiteral("页眉列表"));
    // createList turns the header's current (second) block into a list.
    h.createList(d.ListStyle(bullets)); // a list of the pool in the header
    QTextCursor f(d.footer());
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    // The footer's only block gets its alignment before any text is inserted.
    f.setBlockFormat(right);
    f.insertText(QStringLiteral("页脚"), handFormat(9));
}

// Runs a poppler tool and returns its standard output, NFKC-normalised (Noto and some other
// CJK fonts map characters to compatibility forms in their ToUnicode tables).
inline QString popplerOut(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(tool, args);
    // Waits at most 60 s; on a timeout or a failed start, whatever output was read so far,
    // possibly none, is returned.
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
    // pdftotext ends every page with a form feed, so the split leaves a trailing empty piece,
    // which is removed below.
    QStringList pages =
        popplerOut(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).split(QChar(u'\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

inline QString squeeze(QString s)
{
    // NFKC comes first so that compatibility spaces become plain ones; ASCII spaces, tabs and
    // ideographic spaces are then removed.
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
    // Coordinates are device coordinates, after the painter's transform.
    struct Piece
    {
        double y;
        double x;
        QString text;
    };
    QVector<Piece> pieces;

    // Claiming every feature makes QPainter hand its calls straight to this engine instead of
    // emulating them.
    TTextCaptureEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        // p is in the painter's logical coordinates; mapping it gives the position on the device.
        const QPointF at = state->transform().map(p);
        pieces.push_back({at.y(), at.x(), item.text()});
    }
    Type type() const override { return QPaintEngine::User; }
};

class TTextCaptureDevice : public QPaintDevice
{
public:
    TTextCaptureDevice(int w, int h) : m_w(w), m_h(h) {}
    // The const accessor can hand out the engine because m_engine is mutable.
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
            // For example, a width of 794 pixels at 96 dpi gives 794 × 25.4 / 96 ≈ 210 mm.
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
            // Any metric not listed above reads as 0.
            return 0;
        }
    }

private:
    mutable TTextCaptureEngine m_engine;
    int m_w, m_h;
};
