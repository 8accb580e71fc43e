/*
 * Implements the program's message boxes, the order-status label table, the period presets and the
 * guard around user actions. ShowMsg, QMsg and QChoose pass their text through MessageText;
 * ShowError shows its text as given. All four boxes take their parent from dialogParent.
 * AskSaveChanges calls the shared PubFunc, so PubFunc must be set before it runs. HandleErrors
 * shows its box only when PubFunc is set. The presets turn a combo box index into a range that
 * ends at Clock::now.
 */
#include "data/UntPUBFunc.h"

#include "data/DatabaseError.h"
#include "platform/ui/Clock.h"
#include "platform/ui/UiLog.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QMessageBox>
#include <QPushButton>

TPubFunc *PubFunc = nullptr;

QString TPubFunc::MessageText(const QString &AText)
{
    QString text = AText;
    return text.replace(QLatin1Char('|'), QLatin1Char('\n'));
}

QWidget *TPubFunc::dialogParent()
{
    // The order of preference is a modal dialog already showing, then the active window, then the
    // top-level widget named "FrmMain". A nullptr result leaves the box without a parent.
    if (QWidget *active = QApplication::activeModalWidget())
        return active;
    if (QWidget *active = QApplication::activeWindow())
        return active;
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops) {
        if (w->objectName() == QLatin1String("FrmMain"))
            return w;
    }
    return nullptr;
}

void TPubFunc::ShowMsg(const QString &AText)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), MessageText(AText), QMessageBox::Ok,
                    dialogParent());
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

void TPubFunc::ShowError(const QString &AText)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"), AText, QMessageBox::Ok, dialogParent());
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

bool TPubFunc::QMsg(const QString &AText, TMsgDefault ADefault)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("询问？"), MessageText(AText),
                    QMessageBox::Yes | QMessageBox::No, dialogParent());
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    box.setDefaultButton(ADefault == TMsgDefault::Yes ? QMessageBox::Yes : QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

int TPubFunc::QChoose(const QString &AText, const QStringList &AButtons, int ADefault)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("询问？"), MessageText(AText), QMessageBox::NoButton,
                    dialogParent());
    // Buttons are kept in caption order, so the clicked button maps back to its caption's index.
    QList<QAbstractButton *> buttons;
    for (const QString &caption : AButtons)
        buttons << box.addButton(caption, QMessageBox::AcceptRole);
    // An out-of-range ADefault, such as -1, sets neither a default nor an escape button.
    if (ADefault >= 0 && ADefault < buttons.size()) {
        box.setDefaultButton(qobject_cast<QPushButton *>(buttons.at(ADefault)));
        // Escape and the close box answer like the default: the safe choice.
        box.setEscapeButton(buttons.at(ADefault));
    }
    box.exec();
    // A clicked button that is not in the list, or no button at all, makes indexOf return -1.
    return int(buttons.indexOf(box.clickedButton()));
}

TSaveAnswer AskSaveChanges()
{
    // Default index 2 is 取消, so Enter and Escape both answer Cancel. Any other result, -1
    // included, also falls to Cancel.
    switch (PubFunc->QChoose(QStringLiteral("内容已修改，是否保存？"),
                             {QStringLiteral("是(&Y)"), QStringLiteral("否(&N)"), QStringLiteral("取消")},
                             2)) {
    case 0:
        return TSaveAnswer::Save;
    case 1:
        return TSaveAnswer::Discard;
    default:
        return TSaveAnswer::Cancel;
    }
}

QString TPubFunc::ChangeStatus(const QString &AStatus) const
{
    // The table is built once, on the first call. A code that is not in it gets an empty string
    // from value().
    static const QHash<QString, QString> labels = [] {
        QHash<QString, QString> map;
        for (const char *code : {"TRADE_NO_CREATE_PAY", "WAIT_BUYER_PAY", "ALL_WAIT_PAY"})
            map.insert(QLatin1String(code), QStringLiteral("未付款"));
        map.insert(QStringLiteral("WAIT_SELLER_SEND_GOODS"), QStringLiteral("已付款"));
        for (const char *code :
             {"SELLER_CONSIGNED_PART", "WAIT_BUYER_CONFIRM_GOODS", "TRADE_BUYER_SIGNED",
              "DS_TIMEOUT_SELLER_RECEIVE", "STATE_COD_SHIP_OK", "DS_DEAL_SHIPPING_PREPARE"})
            map.insert(QLatin1String(code), QStringLiteral("已发货"));
        for (const char *code : {"TRADE_FINISHED", "TRADE_CLOSED", "TRADE_CLOSED_BY_TAOBAO", "ALL_CLOSED"})
            map.insert(QLatin1String(code), QStringLiteral("交易结束"));
        return map;
    }();
    return labels.value(AStatus);
}

namespace DatePresets {

QStringList items()
{
    return {QStringLiteral("最近一天"), QStringLiteral("最近两天"), QStringLiteral("最近三天"),
            QStringLiteral("最近一周"), QStringLiteral("最近一月"), QStringLiteral("指定时间段")};
}

int daysBack(int index)
{
    // Index 0, CustomIndex 5 and any out-of-range index all fall to one day. For example, index 3
    // gives 7.
    switch (index) {
    case 1:
        return 2;
    case 2:
        return 3;
    case 3:
        return 7;
    case 4:
        return 30;
    default:
        return 1;
    }
}

Range rangeFor(int index, const QDateTime &now)
{
    // Index 4 at now gives start = now minus 30 days and end = now. The time of day is kept on
    // both ends.
    return {now.addDays(-daysBack(index)), now};
}

void fillBox(QComboBox *CBoxDate)
{
    CBoxDate->setEditable(false);
    CBoxDate->clear();
    CBoxDate->addItems(items());
    CBoxDate->setCurrentIndex(0);
}

void CBoxDateChange(QComboBox *CBoxDate, QDateTimeEdit *dtpStart, QDateTimeEdit *dtpEnd)
{
    const int index = CBoxDate->currentIndex();
    // Choosing 指定时间段 also resets both pickers to the last day, because daysBack returns 1 for it;
    // the user then edits from there.
    const bool custom = index == CustomIndex;
    dtpStart->setEnabled(custom);
    dtpEnd->setEnabled(custom);
    const Range range = rangeFor(index, Clock::now());
    // The owner reloads once after the preset, not once per picker.
    const QSignalBlocker blockStart(dtpStart);
    // The blockers last until the function returns, so neither setDateTime emits a change signal.
    const QSignalBlocker blockEnd(dtpEnd);
    dtpEnd->setDateTime(range.end);
    dtpStart->setDateTime(range.start);
}

} // namespace DatePresets

void HandleErrors(const std::function<void()> &action)
{
    try {
        action();
    } catch (...) {
        // The warning is logged even when PubFunc is null and no box can be shown.
        const QString text = CaughtErrorText();
        qCWarning(lcUi) << "error escaped an action:" << text;
        if (PubFunc)
            PubFunc->ShowError(text);
    }
}
