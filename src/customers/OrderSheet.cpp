#include "customers/OrderSheet.h"

bool ReadOrderSheet(const QString &fileName, TDataGrid *gridClient, QLabel *progressLabel, QProgressBar *progressBar)
{
    Q_UNUSED(fileName)
    Q_UNUSED(gridClient)
    Q_UNUSED(progressLabel)
    Q_UNUSED(progressBar)
    return false;
}
