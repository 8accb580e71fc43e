#pragma once

#include <QString>

class QLabel;
class QProgressBar;
class TDataGrid;

bool ReadOrderSheet(const QString &fileName, TDataGrid *gridClient, QLabel *progressLabel, QProgressBar *progressBar);
