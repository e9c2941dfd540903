#include "services/project/preview_lifecycle_helper.h"

QCoro::Task<void> PreviewLifecycleHelper::stopAllPreviewBuilds()
{
    co_return;
}

QCoro::Task<void> PreviewLifecycleHelper::stopAllPreviews()
{
    co_return;
}
