#include "platform/richtext/HandEffect.h"

#include "platform/richtext/RichLayout.h"
#include "platform/richtext/SyntheticBold.h"

#include <QGlyphRun>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRawFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>
#include <QtMath>

#include <functional>

namespace HandEffect {

namespace {

const char *const Names[HandLevelCount] = {"none", "light", "medium", "strong"};

// --- variation --------------------------------------------------------------------------------

quint64 splitMix(quint64 x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// In [0, 1).
double unit(quint64 key)
{
    return double(key >> 11) / double(1ULL << 53);
}

// In [-1, 1).
double bump(quint64 key)
{
    return 2 * unit(key) - 1;
}

// What each character's variation is drawn from.
enum Channel : quint64 { Rotation = 1, Height, Width, Shear, Offset, Ink, InkGroup, Drift, Bow, Wobble };

// --- lines ---------------------------------------------------------------------------------------

// Where a line of a block is written: moved along as a whole, its baseline drifting from start
// to end. Positions in the block layout's co-ordinates.
struct THandLine
{
    QPointF origin; // the layout's position, moved by the line's start
    double left = 0;
    double width = 1;
    double drift = 0; // at the end of a full line
    double bow = 0;   // in its middle
    quint64 key = 0;
    int glyphs = 0; // drawn so far

    THandLine() = default;
    THandLine(const TAmounts &a, quint64 seed, const QTextBlock &block, int index)
    {
        const QTextLine line = block.layout()->lineAt(index);
        key = Mix(Mix(seed, quint64(block.blockNumber())), quint64(index) + 1);
        origin =
            block.layout()->position() + QPointF(RichLayout::mmToDev(a.wobbleMm) * bump(Mix(key, Wobble)), 0);
        left = line.x();
        width = qMax(line.width(), 1.0);
        const double height = line.ascent() + line.descent();
        drift = a.driftEm * height * bump(Mix(key, Drift));
        bow = 0.5 * a.driftEm * height * bump(Mix(key, Bow));
    }

    // How far the baseline is moved at x (layout co-ordinates).
    double driftAt(double x) const
    {
        const double t = qBound(0.0, (x - left) / width, 1.0);
        return drift * t + bow * qSin(M_PI * t);
    }

    // The same as one transformation of the document, for what is drawn along the line
    // (underlines, highlights, pictures): the start moved, the drift as a slope, the bow as its mean.
    QTransform follow(double layoutX) const
    {
        const double slope = drift / width;
        const double x0 = layoutX + left;
        return QTransform(1, slope, 0, 1, origin.x() - layoutX, 2 / M_PI * bow - slope * x0);
    }
};

// --- everything but the characters -----------------------------------------------------------

// Passes on to a painter everything a layout draws but its text: pictures, backgrounds,
// underlines and list bullets, each moved with the line it stands on.
class TTextlessEngine : public QPaintEngine
{
public:
    // `follow` gives what moves a drawing of a rectangle (document co-ordinates) with the line
    // it belongs to.
    using TFollow = std::function<QTransform(const QRectF &)>;
    TTextlessEngine(QPainter &target, TFollow follow)
        : QPaintEngine(QPaintEngine::AllFeatures), m_target(target), m_base(target.transform()),
          m_opacity(target.opacity()), m_follow(std::move(follow))
    {
    }

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    Type type() const override { return QPaintEngine::User; }

    // The characters are the effect's to draw.
    void drawTextItem(const QPointF &, const QTextItem &) override {}

    void drawPath(const QPainterPath &path) override
    {
        const TState s(*this, path.boundingRect());
        m_target.drawPath(path);
    }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        const TState s(*this, QPolygonF(QList<QPointF>(points, points + count)).boundingRect());
        if (mode == PolylineMode)
            m_target.drawPolyline(points, count);
        else
            m_target.drawPolygon(points, count, mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    }
    void drawRects(const QRectF *rects, int count) override
    {
        const TState s(*this, bounds(rects, count));
        m_target.drawRects(rects, count);
    }
    void drawLines(const QLineF *lines, int count) override
    {
        const TState s(*this, bounds(lines, count));
        m_target.drawLines(lines, count);
    }
    void drawEllipse(const QRectF &rect) override
    {
        const TState s(*this, rect);
        m_target.drawEllipse(rect);
    }
    void drawPoints(const QPointF *points, int count) override
    {
        const TState s(*this, QPolygonF(QList<QPointF>(points, points + count)).boundingRect());
        m_target.drawPoints(points, count);
    }
    void drawPixmap(const QRectF &r, const QPixmap &pixmap, const QRectF &sr) override
    {
        const TState s(*this, r);
        m_target.drawPixmap(r, pixmap, sr);
    }
    void drawImage(const QRectF &r, const QImage &image, const QRectF &sr,
                   Qt::ImageConversionFlags flags) override
    {
        const TState s(*this, r);
        m_target.drawImage(r, image, sr, flags);
    }
    void drawTiledPixmap(const QRectF &r, const QPixmap &pixmap, const QPointF &offset) override
    {
        const TState s(*this, r);
        m_target.drawTiledPixmap(r, pixmap, offset);
    }

private:
    // The target painter in the state the layout set on its own painter, for one call. Few calls
    // get here (no text does), so the state is copied whole rather than followed change by change.
    class TState
    {
    public:
        TState(const TTextlessEngine &e, const QRectF &rect) : m_t(e.m_target)
        {
            const QPainter *from = e.painter();
            m_t.save();
            m_t.setTransform(from->transform() * e.m_follow(from->transform().mapRect(rect)) * e.m_base);
            if (from->hasClipping())
                m_t.setClipPath(from->clipPath(), Qt::IntersectClip);
            m_t.setPen(from->pen());
            m_t.setBrush(from->brush());
            m_t.setBrushOrigin(from->brushOrigin());
            m_t.setBackground(from->background());
            m_t.setBackgroundMode(from->backgroundMode());
            m_t.setOpacity(e.m_opacity * from->opacity());
            m_t.setRenderHints(from->renderHints());
            m_t.setCompositionMode(from->compositionMode());
        }
        ~TState() { m_t.restore(); }
        TState(const TState &) = delete;
        TState &operator=(const TState &) = delete;

    private:
        QPainter &m_t;
    };

    static QRectF bounds(const QRectF *rects, int count)
    {
        QRectF all;
        for (int i = 0; i < count; ++i)
            all |= rects[i].normalized();
        return all;
    }
    static QRectF bounds(const QLineF *lines, int count)
    {
        QRectF all;
        for (int i = 0; i < count; ++i)
            all |= QRectF(lines[i].p1(), lines[i].p2()).normalized().adjusted(-0.5, -0.5, 0.5, 0.5);
        return all;
    }

    QPainter &m_target;
    QTransform m_base;
    double m_opacity;
    TFollow m_follow;
};

// Measures as the layout's own device does, so that the layout draws on it as it laid out.
class TTextlessDevice : public QPaintDevice
{
public:
    TTextlessDevice(QPainter &target, TTextlessEngine::TFollow follow) : m_engine(target, std::move(follow))
    {
    }
    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        constexpr int Side = 1 << 28; // no page of a document is beyond it
        switch (m) {
        case PdmWidth:
        case PdmHeight:
            return Side;
        case PdmWidthMM:
        case PdmHeightMM:
            return int(RichLayout::devToMm(Side));
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return RichLayout::Dpi;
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
    mutable TTextlessEngine m_engine;
};

// --- the characters ---------------------------------------------------------------------------

class TGlyphPainter
{
public:
    TGlyphPainter(QPainter &painter, const QTextDocument *doc,
                  const QAbstractTextDocumentLayout::PaintContext &ctx, const TAmounts &amounts, quint64 seed)
        : m_p(painter), m_doc(doc), m_ctx(ctx), m_a(amounts), m_seed(seed), m_base(painter.transform())
    {
    }

    void drawBlock(const QTextBlock &block)
    {
        const QTextLayout *layout = block.layout();
        if (!layout || layout->lineCount() == 0 || !block.isVisible())
            return;
        const QPointF origin = layout->position();
        const QRectF &clip = m_ctx.clip;
        if (clip.isValid() && !clip.intersects(layout->boundingRect().translated(origin)))
            return;
        // Runs are visited once per page, not once per line: a paragraph of many runs over many
        // pages would otherwise cost runs times lines.
        QTextBlock::iterator runs = block.begin();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const QRectF rect = line.rect().translated(origin);
            if (clip.isValid() && (rect.bottom() < clip.top() || rect.top() > clip.bottom()))
                continue;
            THandLine l(m_a, m_seed, block, i);
            drawLine(block, line, l, runs);
            // The number stands beside the first line, on that line's page only.
            if (i == 0)
                drawListNumber(block);
        }
    }

private:
    // `runs` is where the line's runs may start; left at the first run that reaches past the line.
    void drawLine(const QTextBlock &block, const QTextLine &line, THandLine &l, QTextBlock::iterator &runs)
    {
        const int lineFrom = line.textStart();
        const int lineTo = lineFrom + line.textLength();
        const auto endOf = [&block](const QTextFragment &f) {
            return f.position() + f.length() - block.position();
        };
        while (!runs.atEnd() && endOf(runs.fragment()) <= lineFrom)
            ++runs;
        for (auto it = runs; !it.atEnd() && it.fragment().position() - block.position() < lineTo; ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat())
                continue;
            const int start = fragment.position() - block.position();
            const int from = qMax(start, lineFrom);
            const int to = qMin(start + fragment.length(), lineTo);
            if (to <= from)
                continue;
            const QBrush brush = format.foreground();
            const QColor colour =
                brush.style() == Qt::NoBrush ? m_ctx.palette.color(QPalette::Text) : brush.color();
            for (const QGlyphRun &run : line.glyphRuns(from, to - from))
                drawRun(l, run, format, colour);
        }
    }

    void drawRun(THandLine &l, const QGlyphRun &run, const QTextCharFormat &format, const QColor &colour)
    {
        const QRawFont font = run.rawFont();
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const QList<QPointF> advances = font.advancesForGlyphIndexes(indexes);
        const double em = font.pixelSize();
        const double strike = SyntheticBold::SecondStrikeShift(m_p, m_doc, format, font);
        QGlyphRun one;
        one.setRawFont(font);
        for (qsizetype g = 0; g < indexes.size(); ++g) {
            const int serial = l.glyphs++;
            const quint64 key = Mix(l.key, quint64(serial));
            const QPointF at = positions[g];
            const double advance = g < advances.size() ? advances[g].x() : em;
            const double drift = l.driftAt(at.x());

            // Everything turns and grows about the middle of the character's foot, as a pen
            // writes on its line: the character keeps its place along the line, so a PDF
            // reader still finds the words of the plain text.
            QTransform local;
            local.translate(l.origin.x() + at.x() + advance / 2,
                            l.origin.y() + at.y() + drift + m_a.offsetEm * em * bump(Mix(key, Offset)));
            local.rotate(m_a.rotationDeg * bump(Mix(key, Rotation)));
            local.shear(m_a.shear * bump(Mix(key, Shear)), 0);
            local.scale(1 + m_a.width * bump(Mix(key, Width)), 1 + m_a.height * bump(Mix(key, Height)));
            local.translate(-advance / 2, 0);

            one.setGlyphIndexes({indexes[g]});
            one.setPositions({QPointF()});
            m_p.setTransform(rounded(local * m_base));
            m_p.setPen(ink(colour, l.key, serial));
            m_p.drawGlyphRun(QPointF(), one);
            if (strike > 0)
                m_p.drawGlyphRun(QPointF(strike, 0), one);
        }
    }

    // Far finer than any device shows, and coarse enough that a PDF, which writes each
    // character's matrix, writes short numbers.
    static QTransform rounded(const QTransform &t)
    {
        const auto r = [](double v, double step) { return std::round(v / step) * step; };
        constexpr double Turn = 1e-3, Move = 1e-1;
        return QTransform(r(t.m11(), Turn), r(t.m12(), Turn), r(t.m21(), Turn), r(t.m22(), Turn),
                          r(t.dx(), Move), r(t.dy(), Move));
    }

    // Ink runs darker and lighter over a few characters at a time, as a pen's flow does, with a
    // little of each character's own.
    QColor ink(const QColor &colour, quint64 lineKey, int serial) const
    {
        if (m_a.ink <= 0)
            return colour;
        constexpr int Group = 5;
        const double f = double(serial % Group) / Group;
        const quint64 groups = Mix(lineKey, InkGroup);
        const double a = unit(Mix(groups, quint64(serial / Group)));
        const double b = unit(Mix(groups, quint64(serial / Group) + 1));
        const double own = unit(Mix(Mix(lineKey, quint64(serial)), Ink));
        // A few shades only: the eye tells no more apart, and a PDF repeats them compactly.
        constexpr double Shades = 8;
        const double lighter =
            m_a.ink * std::round(Shades * qBound(0.0, 0.8 * (a + (b - a) * f) + 0.2 * own, 1.0)) / Shades;
        const auto towardsWhite = [lighter](int c) { return c + qRound((255 - c) * lighter); };
        return QColor(towardsWhite(colour.red()), towardsWhite(colour.green()), towardsWhite(colour.blue()),
                      colour.alpha());
    }

    // Numbered markers are text, which the layout's pass draws no more: drawn here where the
    // layout puts them, to the left of the first line, a space apart.
    void drawListNumber(const QTextBlock &block)
    {
        const QTextList *list = block.textList();
        if (!list)
            return;
        int style = list->format().style();
        if (block.blockFormat().hasProperty(QTextFormat::ListStyle))
            style = block.blockFormat().intProperty(QTextFormat::ListStyle);
        if (style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
            style == QTextListFormat::ListSquare || style == QTextListFormat::ListStyleUndefined)
            return;
        const QString text = list->itemText(block);
        if (text.isEmpty())
            return;
        const QTextLayout *layout = block.layout();
        const QTextCharFormat format = block.charFormat();
        QPaintDevice *device = m_doc->documentLayout()->paintDevice();
        const QFont font = device ? QFont(format.font(), device) : format.font();
        const QFontMetrics metrics(font);
        const QTextLine first = layout->lineAt(0);
        const QRectF textRect = first.naturalTextRect();
        const bool rtl = block.textDirection() == Qt::RightToLeft;
        QPointF at = layout->position().toPoint() + textRect.topLeft().toPoint();
        if (rtl)
            at.rx() += textRect.width();
        const double width = metrics.horizontalAdvance(text);
        const double space = metrics.horizontalAdvance(u' ');
        at.rx() += rtl ? space : -space - width;

        QTextLayout marker(text, font, device);
        marker.beginLayout();
        QTextLine line = marker.createLine();
        marker.endLayout();
        if (!line.isValid())
            return;
        line.setPosition(QPointF());
        const QBrush brush = format.foreground();
        const QColor colour =
            brush.style() == Qt::NoBrush ? m_ctx.palette.color(QPalette::Text) : brush.color();
        // Moved with the start of the paragraph's first line, not drifting itself.
        const THandLine start(m_a, m_seed, block, 0);
        THandLine l;
        l.key = Mix(start.key, 0);
        l.origin = at + QPointF(start.origin.x() - layout->position().x(), metrics.ascent() - line.ascent());
        for (const QGlyphRun &run : line.glyphRuns())
            drawRun(l, run, format, colour);
    }

    QPainter &m_p;
    const QTextDocument *m_doc;
    const QAbstractTextDocumentLayout::PaintContext &m_ctx;
    const TAmounts m_a;
    const quint64 m_seed;
    const QTransform m_base;
};

} // namespace

QString Caption(THandLevel level)
{
    static const QString captions[HandLevelCount] = {QStringLiteral("无"), QStringLiteral("轻"),
                                                     QStringLiteral("中"), QStringLiteral("强")};
    return captions[int(FromNumber(int(level)))];
}

QString Name(THandLevel level)
{
    return QString::fromLatin1(Names[int(FromNumber(int(level)))]);
}

bool FromName(QStringView name, THandLevel *level)
{
    for (int i = 0; i < HandLevelCount; ++i) {
        if (name.trimmed().compare(QLatin1String(Names[i]), Qt::CaseInsensitive) == 0) {
            *level = THandLevel(i);
            return true;
        }
    }
    return false;
}

THandLevel FromNumber(int number)
{
    return number >= 0 && number < HandLevelCount ? THandLevel(number) : THandLevel::None;
}

TAmounts Amounts(THandLevel level)
{
    // Chosen by printing letters in handwriting fonts at 12 to 16 point and comparing them with
    // a hand's: at 中 two 的 of one line are told apart at a glance, while no character meets its
    // neighbour and no word leaves its line.
    switch (level) {
    case THandLevel::Light:
        return {1.6, 0.05, 0.02, 0.025, 0.035, 0.05, 0.2, 0.15};
    case THandLevel::Medium:
        return {2.8, 0.08, 0.03, 0.045, 0.06, 0.08, 0.35, 0.25};
    case THandLevel::Strong:
        return {4.0, 0.12, 0.04, 0.06, 0.08, 0.12, 0.55, 0.35};
    case THandLevel::None:
    default:
        return {};
    }
}

quint64 Seed(QStringView key)
{
    // FNV-1a over the UTF-16 units, then mixed: short keys that differ in one letter still land
    // far apart.
    quint64 h = 0xCBF29CE484222325ULL;
    for (QChar c : key) {
        h ^= c.unicode();
        h *= 0x100000001B3ULL;
    }
    return splitMix(h);
}

quint64 Mix(quint64 seed, quint64 salt)
{
    return splitMix(seed ^ splitMix(salt));
}

void Draw(QPainter &painter, const QTextDocument *doc, const QAbstractTextDocumentLayout::PaintContext &ctx,
          THandLevel level, quint64 seed)
{
    if (!doc)
        return;
    const TAmounts amounts = Amounts(level);
    // What the layout draws within one line (an underline, a highlight, a picture) goes with the
    // line's hand; what spans lines (a paragraph's background) stays where it is.
    const auto follow = [&](const QRectF &r) -> QTransform {
        const int position = doc->documentLayout()->hitTest(r.center(), Qt::FuzzyHit);
        const QTextBlock block = doc->findBlock(qMax(0, position));
        const QTextLayout *layout = block.layout();
        if (!layout)
            return {};
        const QPointF origin = layout->position();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QRectF band = layout->lineAt(i).rect().translated(origin);
            if (r.center().y() >= band.top() && r.center().y() <= band.bottom() &&
                r.height() <= 1.5 * band.height())
                return THandLine(amounts, seed, block, i).follow(origin.x());
        }
        return {};
    };
    {
        TTextlessDevice device(painter, follow);
        QPainter layoutPass(&device);
        doc->documentLayout()->draw(&layoutPass, ctx);
    }
    painter.save();
    TGlyphPainter glyphs(painter, doc, ctx, amounts, seed);
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        glyphs.drawBlock(block);
    painter.restore();
}

} // namespace HandEffect
