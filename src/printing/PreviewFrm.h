#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TPagePreview;
class TRichPrint;

// "打印预览": pages of a laid-out document as they will print, paging, zoom and printing.
class TfrmPreview : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmPreview(QWidget *parent = nullptr);
    ~TfrmPreview() override;

    // Shows the print object's pages from the first one; the print object stays the caller's.
    void Attach(TRichPrint *print, const QString &title);

    QComboBox *cmb;
    QPushButton *Button1; // 第一页
    QPushButton *Button2; // 上一页
    QPushButton *Button3; // 下一页
    QPushButton *Button4; // 最后一页
    QPushButton *Button5; // 打印
    QLabel *Label1;
    QCheckBox *chkHand; // 手写效果: shown for letters written by hand, off shows the plain text
    TPagePreview *rvpp;

    TRichPrint *FSRVPrint = nullptr;
    QString FPrintTitle;

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void cmbExit();
    void ApplyZoom();
    void rvppZoomChanged();
    void chkHandClick(bool on);
    void FormCreate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updatePageLabel();
};

// Opens the preview window modally on the print object and destroys it when it closes.
void ShowPreview(TRichPrint *print, const QString &title);
