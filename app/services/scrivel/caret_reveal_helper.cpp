// Whether a selection change should scroll the caret into view.
#include "services/scrivel/caret_reveal_helper.h"

bool ScrivelCaretRevealHelper::shouldScrollToCaret(
    qint64 documentLength, const TextSelection& selection, bool suppressNextReveal, bool preserveViewport)
{
    if (preserveViewport || suppressNextReveal)
        return false;
    if (documentLength <= 0)
        return true;
    if (!selection.isCollapsed() && selection.start() == ScalarOffset(0) && selection.end() >= ScalarOffset(documentLength))
        return false;
    return true;
}
