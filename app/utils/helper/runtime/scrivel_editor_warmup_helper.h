#pragma once
// The editor's warm-up, shared by every caller. Stand-in until the editor
// issue lands: it completes at once.

#include <QCoro/QCoroTask>

class ScrivelEditorWarmupHelper {
public:
    static QCoro::Task<void> warmup();

    ScrivelEditorWarmupHelper() = delete;
};
