/*
 * Accepts text with at least one non-space character, except the marker, tested first.
 */
#include "kernels/diff/diff_baseline_helper.h"

bool DiffBaselineHelper::isUsableBaselineText(QStringView text)
{
    if (text == u"\u0001")
        return false;
    for (const QChar c : text)
        if (!c.isSpace())
            return true;
    return false;
}
