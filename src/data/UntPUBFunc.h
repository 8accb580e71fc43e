#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QDateTimeEdit;
class QWidget;

// The edit mode handed to the editor dialogs.
enum class TOption { OptionAdd, OptionModify, OptionCopy, OptionDel, OptionView };

// The button a question's Enter presses. Questions that delete, clear, restore or reprint keep
// No, so Enter never does the damage; a question that keeps work (saving) offers Yes.
enum class TMsgDefault { No, Yes };

// The program's message boxes and order-status names. The boxes are virtual so that tests
// can answer them.
class TPubFunc
{
public:
    TPubFunc() = default;
    virtual ~TPubFunc() = default;

    // Information box "提示"; every "|" starts a new line.
    virtual void ShowMsg(const QString &AText);
    // Question "询问？" with Yes and No; true for Yes.
    virtual bool QMsg(const QString &AText, TMsgDefault ADefault = TMsgDefault::No);
    // Question "询问？" with a button per caption; the index chosen, -1 when the box was closed.
    virtual int QChoose(const QString &AText, const QStringList &AButtons, int ADefault);
    // The general error box: an error that escaped a user action.
    virtual void ShowError(const QString &AText);
    // Chinese label of a shop platform's order-status code; empty for unknown codes.
    QString ChangeStatus(const QString &AStatus) const;

    // The text as the boxes show it: "|" becomes a line break.
    static QString MessageText(const QString &AText);
    // Parent window of the boxes: the active window, else the main window.
    static QWidget *dialogParent();
};

// The shared instance; tests replace it with a scripted one.
extern TPubFunc *PubFunc;

// The answer to "内容已修改，是否保存？".
enum class TSaveAnswer { Save, Discard, Cancel };
// Asks with 是 / 否 / 取消. 取消 is what Enter, Escape and the close box answer: a slip of a
// key never throws a letter away.
TSaveAnswer AskSaveChanges();

// The period presets shared by the task list and the task clean-up.
namespace DatePresets {

QStringList items();
// Index of "指定时间段", the only preset whose pickers the user edits.
constexpr int CustomIndex = 5;
// Days back from now for a preset ("最近一月" is 30 days, "指定时间段" starts as one day).
int daysBack(int index);
struct Range
{
    QDateTime start;
    QDateTime end;
};
Range rangeFor(int index, const QDateTime &now);

// Fills a box with the presets, the first selected.
void fillBox(QComboBox *CBoxDate);
// The change handler's work: pickers enabled only for "指定时间段", values set to the preset's range.
void CBoxDateChange(QComboBox *CBoxDate, QDateTimeEdit *dtpStart, QDateTimeEdit *dtpEnd);

} // namespace DatePresets

// Runs a user action; an error escaping it ends the action and shows the general error box.
void HandleErrors(const std::function<void()> &action);
