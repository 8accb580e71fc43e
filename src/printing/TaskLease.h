#pragma once

#include <QString>

class TADOConnection;

// One print run per task, whichever program runs it: a run holds a lease on its task in the
// database, naming its process and host. A lease whose process is gone (on this host), or that
// has not been renewed for a long time (on another), is stale and taken over.
class TTaskLease
{
public:
    TTaskLease() = default;
    ~TTaskLease();
    TTaskLease(const TTaskLease &) = delete;
    TTaskLease &operator=(const TTaskLease &) = delete;

    // Takes the task's lease on `con`; false with the reason ("该任务正在打印") while another
    // run holds it.
    [[nodiscard]] bool take(TADOConnection &con, int taskXH, QString *error);
    // Tells other hosts the run is still alive.
    void renew();
    // Gives the lease back; also done when the object goes.
    void release();
    bool held() const { return m_con != nullptr; }

    static QString BusyText();
    // True while some run, in any program, holds a lease that is not stale.
    static bool AnyHeld(TADOConnection &con);

private:
    TADOConnection *m_con = nullptr;
    int m_taskXH = 0;
};
