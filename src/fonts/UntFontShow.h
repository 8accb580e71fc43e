#pragma once

#include <QDialog>

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QToolBar;
class QToolButton;

// The font sample window: a short greeting set in the family to judge, with its size and
// weight to try out.
class TfrmFontShow : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmFontShow(QWidget *parent = nullptr);
    ~TfrmFontShow() override;

    // Applies the family (several families, one per line: the first one available is used).
    void SetFontName(const QString &AFontName);

    QToolBar *ToolBar1 = nullptr;
    QComboBox *CBoxFontSize = nullptr;
    QToolButton *btnBtnBold = nullptr;
    QPlainTextEdit *mmo1 = nullptr;
    QPushButton *btnExit = nullptr;

public Q_SLOTS:
    void btnBtnBoldClick();
    void CBoxFontSizeChange();
};

void ShowFontSample(const QString &AFontName, QWidget *parent = nullptr);
