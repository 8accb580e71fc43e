#pragma once

#include "printing/CupsJobs.h"
#include "printing/JobStore.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

class TADOConnection;

// One look at every stored job not yet settled: one Get-Jobs request per queue, from its oldest
// such job on. New states are stored and failed letters taken back (JobStore::Apply). Whoever
// runs calls it: a print run while it waits for room, `print-task` while it waits for its jobs,
// the window every few seconds.
namespace JobFollow {

struct TPoll
{
    bool changed = false;
    QMap<int, int> takenBack; // letters marked unprinted again, by task
    // The jobs still under way afterwards, by queue; a queue that could not be asked keeps its
    // jobs here.
    QHash<QString, QSet<int>> unsettled;
    QString error; // the database could not be read or written
};

bool Poll(TADOConnection &con, CupsJobs::TConnection &cups, TPoll *result);

} // namespace JobFollow
