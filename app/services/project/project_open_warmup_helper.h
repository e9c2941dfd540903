#pragma once
// Before the editor shows a project: whether its folder can be opened at
// all, and the warm-up that fills the disk caches and starts the codebase
// index and the language services, so the editor's first frames find them.

#include "model/project/project_model.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <functional>

namespace ProjectOpenReadinessHelper {
bool ensureReadyForEditor(const QString& folder, const QString& typeId);
} // namespace ProjectOpenReadinessHelper

namespace ProjectOpenWarmupHelper {

using Progress = std::function<void(double fraction, const QString& detail)>;

// Errors reach the caller, who bounds the warm-up in time.
QCoro::Task<void> warmupForEditor(int diskRevision, Progress onProgress, ProjectModel project, QString projectId,
                                  QString folder);

} // namespace ProjectOpenWarmupHelper
