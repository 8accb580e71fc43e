/*
 * Shows a laid-out document's pages in a modal dialog with paging, zoom, printing and a
 * handwriting switch. The dialog holds a zoom box, four paging buttons, a page label, the
 * handwriting box and a print button above a TPagePreview. Attach must come before showing; it
 * hands the caller's print object to the preview and starts at 75% on the first page. Zoom typed
 * into the box is applied on activation, Enter or focus-out. Each zoom change of the preview is
 * written back into the box. ShowPreview runs the dialog and restores the print object's
 * handwriting setting afterwards.
 */
#include "printing/PreviewFrm.h"

#include "platform/richtext/PagePreview.h"
#include "platform/richtext/RichPrint.h"
#include "platform/ui/Prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

TfrmPreview::TfrmPreview(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(QStringLiteral("打印预览"));
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);
    resize(671, 456);
    setSizeGripEnabled(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    auto *bar = new QWidget(this);
    bar->setFixedHeight(38);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(6);

    cmb = new QComboBox(bar);
    cmb->setObjectName(QStringLiteral("cmb"));
    cmb->setEditable(true);
    // Typed zoom values are applied, never added to the list.
    cmb->setInsertPolicy(QComboBox::NoInsert);
    cmb->setMaxVisibleItems(20);
    cmb->addItems({QStringLiteral("200%"), QStringLiteral("150%"), QStringLiteral("100%"),
                   QStringLiteral("75%"), QStringLiteral("50%"), QStringLiteral("25%"), QStringLiteral("10%"),
                   QStringLiteral("页宽"), QStringLiteral("整页")});
    // Index 3 is "75%", the same zoom that Attach sets.
    cmb->setCurrentIndex(3);
    cmb->setEditText(QStringLiteral("75%"));
    cmb->setFixedWidth(90);
    row->addWidget(cmb);

    auto button = [&](QPushButton *&b, const char *name, const QString &text) {
        b = new QPushButton(text, bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(65, 25);
        // No button becomes the dialog's default, so Return in the zoom box is left to the event
        // filter.
        b->setAutoDefault(false);
        row->addWidget(b);
    };
    button(Button1, "Button1", QStringLiteral("第一页"));
    button(Button2, "Button2", QStringLiteral("上一页"));
    button(Button3, "Button3", QStringLiteral("下一页"));
    button(Button4, "Button4", QStringLiteral("最后一页"));
    Label1 = new QLabel(bar);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: blue"));
    row->addWidget(Label1);
    row->addStretch(1);
    chkHand = new QCheckBox(QStringLiteral("手写效果"), bar);
    chkHand->setObjectName(QStringLiteral("chkHand"));
    chkHand->setToolTip(QStringLiteral("取消勾选可与未加手写效果的信件对比"));
    // Hidden until Attach finds a document written by hand.
    chkHand->hide();
    row->addWidget(chkHand);
    button(Button5, "Button5", QStringLiteral("打印"));

    rvpp = new TPagePreview(this);
    rvpp->setObjectName(QStringLiteral("rvpp"));
    rvpp->WheelStep = 20;

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(bar);
    col->addWidget(rvpp, 1);

    connect(Button1, &QPushButton::clicked, this, &TfrmPreview::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmPreview::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TfrmPreview::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TfrmPreview::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TfrmPreview::Button5Click);
    connect(chkHand, &QCheckBox::toggled, this, &TfrmPreview::chkHandClick);
    // Only a choice the user makes reaches ApplyZoom, so the setEditText in rvppZoomChanged does
    // not trigger it again.
    connect(cmb, &QComboBox::activated, this, [this](int) { cmbExit(); });
    connect(rvpp, &TPagePreview::ZoomChanged, this, &TfrmPreview::rvppZoomChanged);
    connect(rvpp, &TPagePreview::PageChanged, this, &TfrmPreview::updatePageLabel);
    // An editable box takes its keys and focus in its line edit, so both are filtered.
    cmb->installEventFilter(this);
    cmb->lineEdit()->installEventFilter(this);

    FormCreate();
}

TfrmPreview::~TfrmPreview()
{
    // The children outlive this part of the object: no focus-out may reach ApplyZoom now.
    cmb->lineEdit()->removeEventFilter(this);
    cmb->removeEventFilter(this);
    disconnect(rvpp, nullptr, this, nullptr);
    disconnect(cmb, nullptr, this, nullptr);
}

void TfrmPreview::FormCreate()
{
    setWindowState(windowState() | Qt::WindowMaximized);
}

void TfrmPreview::Attach(TRichPrint *print, const QString &title)
{
    FPrintTitle = title;
    FSRVPrint = print;
    {
        // Blocked so that setChecked neither switches the print object nor redraws.
        const QSignalBlocker quiet(chkHand);
        // A null print object, or one without a source, hides the box.
        chkHand->setVisible(print && print->Source() && print->Source()->HandLevel() != THandLevel::None);
        chkHand->setChecked(print && print->HandEffectOn());
    }
    rvpp->SetPrint(print);
    // Opens at the zoom the box shows.
    const QSignalBlocker block(rvpp);
    rvpp->SetZoomPercent(75);
    Button1Click();
}

void TfrmPreview::updatePageLabel()
{
    // Without a print object the label reads zero pages.
    const int pages = FSRVPrint ? FSRVPrint->PageCount() : 0;
    Label1->setText(QStringLiteral("第%1页/共%2页").arg(rvpp->CurrentPage()).arg(pages));
}

void TfrmPreview::Button1Click()
{
    rvpp->First();
    updatePageLabel();
}

void TfrmPreview::Button2Click()
{
    rvpp->Prev();
    updatePageLabel();
}

void TfrmPreview::Button3Click()
{
    rvpp->Next();
    updatePageLabel();
}

void TfrmPreview::Button4Click()
{
    rvpp->Last();
    updatePageLabel();
}

void TfrmPreview::Button5Click()
{
    if (!FSRVPrint)
        return;
    QPrinter printer(QPrinter::HighResolution);
    if (!Prompts().setupPrinter(this, printer))
        return;
    FSRVPrint->Update();
    // Jobs printed from the preview always carry this title, whatever the caller's title.
    FSRVPrint->Print(printer, QStringLiteral("预览"), printer.copyCount(), printer.collateCopies());
}

void TfrmPreview::chkHandClick(bool on)
{
    if (!FSRVPrint)
        return;
    FSRVPrint->SetHandEffectOn(on);
    rvpp->Redraw();
}

void TfrmPreview::cmbExit()
{
    ApplyZoom();
}

void TfrmPreview::ApplyZoom()
{
    QString text = cmb->currentText().trimmed();
    // Both fit modes are matched on the trimmed text.
    if (text == QStringLiteral("页宽")) {
        rvpp->SetZoomMode(TPagePreview::Zoom::PageWidth);
    } else if (text == QStringLiteral("整页")) {
        rvpp->SetZoomMode(TPagePreview::Zoom::FullPage);
    } else {
        // Traced: "75%" becomes "75", so 75. "75 %" becomes "75 ", which holds a blank, so 0.
        // "abc" also gives 0.
        if (text.endsWith(u'%'))
            text.chop(1);
        // Not a number (blanks included) gives 0, which the control brings into its range.
        bool ok = false;
        int percent = text.toInt(&ok);
        if (!ok || text.contains(u' '))
            percent = 0;
        rvpp->SetZoomPercent(percent);
    }
}

void TfrmPreview::rvppZoomChanged()
{
    // The preview's zoom may be fractional, and in a fit mode the box shows a number: 66.7 shows
    // "67%".
    cmb->setEditText(QString::number(qRound(rvpp->ZoomPercent())) + u'%');
}

bool TfrmPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cmb || watched == cmb->lineEdit()) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                ApplyZoom();
                // Enter is consumed here, so the dialog never acts on it.
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && watched == cmb->lineEdit()) {
            // Focus-out is not consumed; the line edit still gets it.
            cmbExit();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ShowPreview(TRichPrint *print, const QString &title)
{
    // The unique_ptr deletes the window after exec, so closing it must not delete it a second
    // time.
    std::unique_ptr<TfrmPreview> window(new TfrmPreview(QApplication::activeWindow()));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->Attach(print, title);
    // Switching the handwriting off only compares: the caller's letters keep it.
    const bool handOn = !print || print->HandEffectOn();
    window->exec();
    if (print)
        print->SetHandEffectOn(handOn);
}
