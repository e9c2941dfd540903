/*
 * Turns a progress fraction into percentage text unless a label is set: 0.125 gives "13%".
 */
#include "model/ide/ide_task_progress_snapshot.h"

#include <cmath>

QString IdeTaskProgressSnapshot::resolvedPercentLabel() const
{
    if (percentLabel)
        return *percentLabel;
    if (!fraction)
        return QString();
    return QString::number(std::lround(*fraction * 100)) + QLatin1Char('%');
}
