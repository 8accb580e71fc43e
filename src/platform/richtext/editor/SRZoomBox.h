#pragma once

#include <QComboBox>
#include <QList>

// The zoom box of the editor's menu bar: fixed steps, page width and full page, or a typed
// percentage. It shows the zoom the editor has, whichever way it was set.
class TSRZoomBox : public QComboBox
{
    Q_OBJECT
public:
    // Percentages offered in the list and used by zoom in / zoom out.
    static const QList<int> &steps();
    static constexpr double MinPercent = 50.0;
    static constexpr double MaxPercent = 400.0;
    // The step after (or before) the given zoom; the zoom itself at either end.
    static double nextStep(double percent, bool larger);
    // The percentage in a typed text such as "130", "130%" or "130 %"; 0 when there is none.
    static double parsePercent(const QString &text);

    explicit TSRZoomBox(QWidget *parent = nullptr);
    // Shows a zoom without asking for it.
    void showPercent(double percent);

Q_SIGNALS:
    void percentChosen(double percent);
    void pageWidthChosen();
    void fullPageChosen();

private:
    void onActivated(int index);
    void onTyped();
};
