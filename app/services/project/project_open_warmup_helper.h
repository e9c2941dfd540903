#pragma once
// Before the editor shows a project: whether its folder can be opened at
// all, and the warm-up that fills the disk caches and starts the codebase
// index and the language services, so the editor's first frames find them.

#include "model/project/project_model.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <functional>
#include <memory>

namespace ProjectOpenReadinessHelper {
bool ensureReadyForEditor(const QString& folder, const QString& typeId);
} // namespace ProjectOpenReadinessHelper

// What the warm-up starts for the editor: the agent's codebase index and the
// language services.
class ProjectWarmupTargets {
public:
    virtual ~ProjectWarmupTargets() = default;
    // Whether the folder is still the one to start them for once the reads
    // ended (a warm-up that runs on behind the editor may outlive its project).
    virtual bool stillWanted(const QString& root) = 0;
    // The codebase index takes the folder, then its status is read again.
    virtual void attachCodebaseIndex(const QString& root) = 0;
    virtual QCoro::Task<void> refreshCodebaseIndex() = 0;
    // The language services analyse the folder as a project of the type,
    // once the folder exists.
    virtual void attachLanguageServices(const QString& root, const QString& typeId) = 0;
};

namespace ProjectOpenWarmupHelper {

using Progress = std::function<void(double fraction, const QString& detail)>;

// Errors reach the caller, who bounds the warm-up in time.
QCoro::Task<void> warmupForEditor(std::shared_ptr<ProjectWarmupTargets> targets, int diskRevision,
                                  Progress onProgress, ProjectModel project, QString projectId, QString folder);

} // namespace ProjectOpenWarmupHelper
