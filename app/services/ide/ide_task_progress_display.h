#pragma once
// Where IdeTaskProgressHelper puts what the progress panel shows: every state
// of the shown run, and the end of the last run. The task controller is the
// application's display.

#include "model/ide/ide_task_progress_snapshot.h"

class IdeTaskProgressDisplay {
public:
    virtual ~IdeTaskProgressDisplay() = default;
    // A task is active and shows `snapshot`.
    virtual void bind(const IdeTaskProgressSnapshot& snapshot) = 0;
    // No task is active any more.
    virtual void clear() = 0;
};
