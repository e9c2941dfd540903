#pragma once
// Formatting and cleaning up every Dart file of a project. Least form until
// the Dart format and clean-up lands: nothing is formatted; the explorer's
// tree is reloaded, as after any project change.

#include <QCoro/QCoroTask>

#include <functional>

namespace ProjectDartCleanupHelper {

QCoro::Task<void> formatAndCleanupAllDartFiles(std::function<void()> onProjectChanged);

} // namespace ProjectDartCleanupHelper
