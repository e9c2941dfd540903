#pragma once
// Preview builds. Stand-in until the preview issue lands: none runs, so
// stopping them completes at once.

#include <QCoro/QCoroTask>

class PreviewLifecycleHelper {
public:
    static QCoro::Task<void> stopAllPreviewBuilds();

    PreviewLifecycleHelper() = delete;
};
