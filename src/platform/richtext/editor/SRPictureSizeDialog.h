#pragma once

#include <QDialog>
#include <QSizeF>

class QCheckBox;
class QDoubleSpinBox;
class TSRDocEdit;

// "图片大小…": width and height of the selected picture in millimetres, the aspect ratio kept
// unless the box is cleared. Sizes are 96 dpi pixels in the document.
class TSRPictureSizeDialog : public QDialog
{
    Q_OBJECT
public:
    TSRPictureSizeDialog(const QSizeF &currentPx, const QSizeF &naturalPx, QWidget *parent = nullptr);
    QSizeF sizePx() const;

    // Asks for the size of the editor's selected picture and applies it as one undo step.
    static void askFor(TSRDocEdit *edit);

    static double pxToMm(double px);
    static double mmToPx(double mm);

private:
    void widthEdited();
    void heightEdited();

    QDoubleSpinBox *m_width = nullptr;
    QDoubleSpinBox *m_height = nullptr;
    QCheckBox *m_keepRatio = nullptr;
    double m_ratio = 1.0; // width / height
    QSizeF m_natural;
    bool m_updating = false;
};
