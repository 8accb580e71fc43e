/*
 * Supplies the program's icons by name or by numeric picture index, through two global resource
 * objects whose pointers start as null until assigned. A name is looked up in the Qt resources
 * under ":/icons/", SVG before PNG. When neither exists, a drawn placeholder is used instead. The
 * result is cached for the rest of the run. An index is turned into a name through a fixed table,
 * and HImg24, ilHotImg24 and ilMenuImg all give the same icon for the same index.
 */
#include "app/UntRes.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>

TFrmHISInhosRes *FrmHISInhosRes = nullptr;
TFrmDocRes *FrmDocRes = nullptr;

namespace {
// Index of a picture in the program's lists -> icon name in the resources.
const QHash<int, QString> &toolbarNames()
{
    // Indexes absent from the table, such as 1, 2 or 14, become "unknown" in HImg24. Both 5 and 15
    // give the "edit" icon.
    static const QHash<int, QString> names{
        {0, QStringLiteral("print-task")}, {3, QStringLiteral("letter")},  {4, QStringLiteral("new")},
        {5, QStringLiteral("edit")},       {6, QStringLiteral("delete")},  {7, QStringLiteral("close")},
        {8, QStringLiteral("help")},       {9, QStringLiteral("enable")},  {10, QStringLiteral("disable")},
        {11, QStringLiteral("print")},     {12, QStringLiteral("pause")},  {13, QStringLiteral("details")},
        {15, QStringLiteral("edit")},      {17, QStringLiteral("default")}, {19, QStringLiteral("group")},
        {27, QStringLiteral("preview")},   {31, QStringLiteral("template")}, {32, QStringLiteral("font")},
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
    // The hue comes from the name's hash, so within a run every placeholder for a name has the
    // same tint and letter.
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
    // The cache is function-local and shared by every caller. Placeholders are cached too, so a
    // name missing from the resources is never looked up again.
    static QHash<QString, QIcon> cache;
    const auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return it.value();
    QIcon result;
    // The first suffix that exists wins, so an SVG shadows a PNG of the same name.
    for (const char *suffix : {".svg", ".png"}) {
        const QString path = QStringLiteral(":/icons/") + name + QLatin1String(suffix);
        if (QFile::exists(path)) {
            result = QIcon(path);
            break;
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
    // m_tree gets four entries: only the last, index 3, has a picture ("letter"), and indexes 0 to
    // 2 are null icons.
    for (int i = 0; i < 4; ++i)
        m_tree << (i == 3 ? icon(QStringLiteral("letter")) : QIcon());
}

QIcon TFrmHISInhosRes::HImg24(int index) const
{
    // An unmapped index looks up the name "unknown", which gets a placeholder unless a resource of
    // that name exists.
    return icon(toolbarNames().value(index, QStringLiteral("unknown")));
}

// The hot and menu variants have no pictures of their own and return exactly what HImg24 returns.
QIcon TFrmHISInhosRes::ilHotImg24(int index) const
{
    return HImg24(index);
}

QIcon TFrmHISInhosRes::ilMenuImg(int index) const
{
    return HImg24(index);
}

TFrmDocRes::TFrmDocRes(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("FrmDocRes"));
}
