/*
 * Runs the given callback at once, if there is one, and finishes without suspending.
 */
#include "services/project/project_dart_cleanup_least.h"

namespace ProjectDartCleanupHelper {

QCoro::Task<void> formatAndCleanupAllDartFiles(std::function<void()> onProjectChanged)
{
    if (onProjectChanged)
        onProjectChanged();
    co_return;
}

} // namespace ProjectDartCleanupHelper
