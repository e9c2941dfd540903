// The open editor session as the branch and discard operations use it.

#include "controller/app_wiring/controller_project_git_app_neighbours.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"

namespace {

// Passes the version operations' requests to the open IDE session and adds no checks or state. The
// two tasks must be awaited: until the flush has finished, pending edits may not be on disk yet,
// and a Git operation would work on older files.
class AppProjectGitVersionsEditor final : public ProjectGitVersionsEditor {
public:
    QCoro::Task<void> flushPendingDiskSaves() override { return session().flushPendingDiskSaves(); }
    QCoro::Task<void> refreshFromDisk(bool force) override { return session().refreshFromDisk(force); }
    void clearPendingDiskSave(const QString& path) override { session().clearPendingDiskSave(path); }
    void suppressDiskWatchForPath(const QString& path) override { session().suppressDiskWatchForPath(path); }
    void reloadPathsFromDisk(const QStringList& paths) override { session().reloadPathsFromDisk(paths); }
    QStringList dirtyPaths() const override { return session().dirtyPaths(); }
    void discardUnsavedEditsAndRefreshFromDisk() override { session().discardUnsavedEditsAndRefreshFromDisk(); }
    bool hasVisibleUnsavedEdits() const override { return session().hasVisibleUnsavedEdits(); }

private:
    // Looked up on each call and not kept as a member, so making the adapter does not touch the
    // session. Being static, it gives the const methods a non-const session too.
    static ControllerIdeSession& session() { return appContainer().read(ideSessionController); }
};

} // namespace

std::shared_ptr<ProjectGitVersionsEditor> projectGitVersionsAppEditor()
{
    // Adapters made by separate calls are interchangeable, as they all reach the same session.
    return std::make_shared<AppProjectGitVersionsEditor>();
}
