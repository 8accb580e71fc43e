#pragma once

#include <QDateTime>
#include <QObject>
#include <functional>

class QWidget;

// The commands of the menu "数据维护".
class TMaintenanceCommands : public QObject
{
    Q_OBJECT
public:
    // `reload` refreshes the work areas after the database changed under them (restore);
    // `reloadTasks` refreshes the task list after a clean-up.
    TMaintenanceCommands(QWidget *owner, std::function<void()> reload, std::function<void()> reloadTasks);

    // True when the file was compacted and put in place.
    bool CompactDataFile();
    void ClearTasks(const QDateTime &start, const QDateTime &end);
    // How many tasks the clean-up of this range deletes.
    static int TasksInRange(const QDateTime &start, const QDateTime &end);

public Q_SLOTS:
    void Fantasy1Click(); // backup
    void N4Click();       // restore
    void N7Click();       // compaction
    void N6Click();       // task clean-up

private:
    bool refuseWhilePrinting();

    QWidget *m_owner;
    std::function<void()> m_reload;
    std::function<void()> m_reloadTasks;
};
