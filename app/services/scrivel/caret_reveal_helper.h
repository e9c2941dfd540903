#pragma once
// Whether a selection change should scroll the caret into view.

#include "services/scrivel/text_selection.h"

class ScrivelCaretRevealHelper {
public:
    // False while the viewport is held or the reveal was suppressed once;
    // false for a select-all (the caret at the end would jump the view).
    static bool shouldScrollToCaret(
        qint64 documentLength, const TextSelection& selection, bool suppressNextReveal, bool preserveViewport);

    ScrivelCaretRevealHelper() = delete;
};
