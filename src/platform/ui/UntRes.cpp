#include "platform/ui/UntRes.h"

#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <utility>

// The pictures are compiled into the core library; a static library's resource object is only
// linked in when something refers to it.
static void initResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(done);
}

TFrmHISInhosRes *FrmHISInhosRes = nullptr;
TFrmDocRes *FrmDocRes = nullptr;

namespace {
// Index of a picture in the program's lists -> icon name in the resources. The windows were laid
// out against these numbers, so an index keeps its picture for good; new pictures get new numbers.
const QHash<int, QString> &toolbarNames()
{
    static const QHash<int, QString> names{
        // HImg24 / DImg24: the 24-pixel tool bar buttons of the list pages (and ilMenuImg, which
        // shares their numbering).
        {4, QStringLiteral("new")},
        {5, QStringLiteral("edit")},
        {6, QStringLiteral("delete")},
        {7, QStringLiteral("close")},
        {8, QStringLiteral("help")},
        {9, QStringLiteral("enable")},
        {10, QStringLiteral("disable")},
        {11, QStringLiteral("print")},
        {12, QStringLiteral("close")},
        {13, QStringLiteral("details")},
        {14, QStringLiteral("pause")},
        {15, QStringLiteral("edit")},
        {16, QStringLiteral("add")},
        {17, QStringLiteral("default")},
        {18, QStringLiteral("sample")},
        {20, QStringLiteral("system-fonts")},
        {21, QStringLiteral("backup")},
        {22, QStringLiteral("restore")},
        {23, QStringLiteral("compact")},
        {24, QStringLiteral("clear")},
        {25, QStringLiteral("contact")},
        {26, QStringLiteral("stop")},
        {27, QStringLiteral("preview")},
        // ilHotImg24: the work area tabs of the main window (same 24-pixel numbering).
        {0, QStringLiteral("print-task")},
        {19, QStringLiteral("group")},
        {31, QStringLiteral("template")},
        {32, QStringLiteral("font")},
        // The row picture of the grids, also reachable here.
        {3, QStringLiteral("letter")},
    };
    return names;
}

QIcon placeholder(const QString &name)
{
    // A tinted disc with the name's first letter, so a missing picture is still a button.
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = QColor::fromHsv(int(qHash(name) % 360), 120, 200);
    p.setBrush(color);
    p.setPen(color.darker(130));
    p.drawEllipse(QRectF(2, 2, 20, 20));
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, name.left(1).toUpper());
    return QIcon(pixmap);
}
} // namespace

QIcon TFrmHISInhosRes::icon(const QString &name)
{
    initResources();
    static QHash<QString, QIcon> cache;
    const auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return it.value();
    QIcon result;
    const QString svg = QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
    if (QFile::exists(svg)) {
        result = QIcon(svg);
    } else {
        // 24-pixel picture with its double size for high-density screens and large buttons, and
        // where the set has one, a sharper 16-pixel drawing for menus and small tool bars. All
        // sizes are added whatever screen the program started on (QIcon alone only looks for the
        // current screen's factor).
        const std::pair<const char *, const char *> files[] = {
            {"", ""}, {"", "@2x"}, {"16/", ""}, {"16/", "@2x"}};
        for (const auto &[folder, scale] : files) {
            const QString path = QStringLiteral(":/icons/") + QLatin1String(folder) + name +
                                 QLatin1String(scale) + QStringLiteral(".png");
            if (!QFile::exists(path))
                continue;
            // QIcon::addFile may already have picked up the @2x file of the current screen.
            if (!result.availableSizes().contains(QImageReader(path).size()))
                result.addFile(path);
        }
    }
    if (result.isNull())
        result = placeholder(name);
    cache.insert(name, result);
    return result;
}

TFrmHISInhosRes::TFrmHISInhosRes(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("FrmHISInhosRes"));
    // ilTreeImg: the grids show picture 3, a small letter, in their first column.
    m_tree << icon(QStringLiteral("group")) << icon(QStringLiteral("template"))
           << icon(QStringLiteral("font")) << icon(QStringLiteral("letter"));
}

QIcon TFrmHISInhosRes::HImg24(int index)
{
    return icon(toolbarNames().value(index, QStringLiteral("unknown")));
}

QIcon TFrmHISInhosRes::ilHotImg24(int index)
{
    return HImg24(index);
}

QIcon TFrmHISInhosRes::ilMenuImg(int index)
{
    return HImg24(index);
}

TFrmDocRes::TFrmDocRes(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("FrmDocRes"));
}
