#pragma once
// The explorer's one-click Dart format and clean-up of a Flutter project:
// asks first, shows its progress in the task progress panel, and hands the
// formatted files to the assistant, the open editors and the explorer.

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class ControllerIdeTask;
class EditorControllers;
class QWidget;

namespace ProjectDartCleanupHelper {

// `context`: the view that asked; the run stops showing anything once it is gone.
// `controllers`: the session's folder, the open project and the assistant's files.
QCoro::Task<void> formatAndCleanupAllDartFiles(QWidget* context, std::shared_ptr<EditorControllers> controllers,
                                               std::function<void()> onProjectChanged);
// The progress of the current run (none between runs), as the panel shows it.
ControllerIdeTask& progress();

} // namespace ProjectDartCleanupHelper
