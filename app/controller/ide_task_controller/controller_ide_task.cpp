/*
 * An explicit label wins, no fraction gives an empty string, and a fraction of 0.256 gives "26%".
 */
#include "controller/ide_task_controller/controller_ide_task.h"

#include <cmath>

QString IdeTaskProgressSnapshot::resolvedPercentLabel() const
{
    if (percentLabel)
        return *percentLabel;
    if (!fraction)
        return QString();
    return QString::number(std::lround(*fraction * 100)) + QLatin1Char('%');
}
