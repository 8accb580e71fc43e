/*
 * Offers the fixed zoom steps plus page-width and full-page entries marked by negative item data.
 * A chosen entry, or a typed value confirmed with Enter, is reported through one of three signals,
 * while showPercent() displays a zoom set elsewhere without emitting any.
 */
#include "platform/richtext/editor/SRZoomBox.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {
enum : int { PageWidthItem = -1, FullPageItem = -2 };
}

const QList<int> &TSRZoomBox::steps()
{
    static const QList<int> values{50, 75, 100, 125, 150, 200, 300, 400};
    return values;
}

// A zoom within half a percent of a step counts as on it, so 99.7 larger gives 125 and 100 smaller
// gives 75. Past either end the zoom comes back unchanged, so 450 larger stays 450.
double TSRZoomBox::nextStep(double percent, bool larger)
{
    const QList<int> &s = steps();
    if (larger) {
        for (int v : s)
            if (v > percent + 0.5)
                return v;
        return std::max(percent, double(s.last()));
    }
    for (auto it = s.crbegin(); it != s.crend(); ++it)
        if (*it < percent - 0.5)
            return *it;
    return std::min(percent, double(s.first()));
}

double TSRZoomBox::parsePercent(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*(\\d+(?:\\.\\d+)?)\\s*%?\\s*$"));
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

TSRZoomBox::TSRZoomBox(QWidget *parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("SRZoomBox"));
    setToolTip(QStringLiteral("显示比例"));
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // "30" typed stays 30, never completed to "300%".
    setCompleter(nullptr);
    setFocusPolicy(Qt::ClickFocus);
    setMaxVisibleItems(12);
    for (int v : steps())
        addItem(QStringLiteral("%1%").arg(v), v);
    addItem(QStringLiteral("页宽"), int(PageWidthItem));
    addItem(QStringLiteral("整页"), int(FullPageItem));
    connect(this, &QComboBox::activated, this, &TSRZoomBox::onActivated);
    connect(lineEdit(), &QLineEdit::returnPressed, this, &TSRZoomBox::onTyped);
    showPercent(100);
}

void TSRZoomBox::showPercent(double percent)
{
    // Blocks signals so that resetting the index and text emits nothing; index −1 leaves no list
    // entry selected, and 133.4 shows as "133%".
    const QSignalBlocker block(this);
    setCurrentIndex(-1);
    setEditText(QStringLiteral("%1%").arg(qRound(percent)));
}

void TSRZoomBox::onActivated(int index)
{
    const int value = itemData(index).toInt();
    if (value == PageWidthItem)
        Q_EMIT pageWidthChosen();
    else if (value == FullPageItem)
        Q_EMIT fullPageChosen();
    else if (value > 0)
        Q_EMIT percentChosen(value);
}

void TSRZoomBox::onTyped()
{
    // Text with no number, or with 0, emits nothing; a typed 30 is clamped up to 50.
    const double typed = parsePercent(currentText());
    if (typed > 0)
        Q_EMIT percentChosen(std::clamp(typed, MinPercent, MaxPercent));
}
