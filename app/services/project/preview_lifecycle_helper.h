#pragma once
// Preview builds and previews. Stand-in until the preview issue lands: none
// runs, so stopping them completes at once.

#include <QCoro/QCoroTask>

class PreviewLifecycleHelper {
public:
    static QCoro::Task<void> stopAllPreviewBuilds();
    static QCoro::Task<void> stopAllPreviews();

    PreviewLifecycleHelper() = delete;
};
