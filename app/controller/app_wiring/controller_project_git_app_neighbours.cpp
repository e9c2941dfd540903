/*
 * Supplies the project git controller with what it needs from the IDE session, the account,
 * storage and git. Questions about saves and open files go to the live session at the time of the
 * call, so the answers can differ from one call to the next. The one piece held here is the helper
 * that imports the older cloud format.
 */
#include "controller/app_wiring/controller_project_git_app_neighbours.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "infra/analytics/product_analytics_helper.h"
#include "infra/disk_space/disk_space_notice_helper.h"
#include "remote/firebase/crud_firebase_storage/crud_firebase_storage.h"
#include "services/git/git_workflow_helper.h"
#include "services/project/project_cloud_sync_helper.h"

namespace {

class AppProjectGitNeighbours final : public ProjectGitNeighbours {
public:
    bool hasPendingDiskSaves() const override { return session().hasPendingDiskSaves(); }
    QStringList openFilePaths() const override { return session().openFilePaths(); }
    std::optional<QString> signedInUserId() const override
    {
        const auto& user = appContainer().read(controllerAccount).userModel();
        // A uid made only of spaces counts as signed out, and the id is returned trimmed: " ab "
        // gives "ab".
        if (!user || user->uid().trimmed().isEmpty())
            return std::nullopt;
        return user->uid().trimmed();
    }
    CRUDFirebaseStorage& cloudFiles() override { return appContainer().read(cloudFileStorage); }
    GitWorkflowHelper& git() override { return appContainer().read(gitWorkflow); }
    QCoro::Task<void> importLegacyOntoDisk(QString projectId, QString folder) override
    {
        // The import runs on the member m_cloudSync, so this object has to stay alive until the
        // task has finished.
        auto importing = m_cloudSync.importLegacyOntoDisk(cloudFiles(), std::move(projectId), std::move(folder));
        co_await importing;
    }
    void recordPush(bool success) override { ProductAnalyticsHelper::gitPush(success); }
    void noticeDiskFull() override { DiskSpaceNoticeHelper::maybeNotifyUser(); }

private:
    static ControllerIdeSession& session() { return appContainer().read(ideSessionController); }

    ProjectCloudSyncHelper m_cloudSync;
};

} // namespace

std::shared_ptr<ProjectGitNeighbours> projectGitAppNeighbours()
{
    return std::make_shared<AppProjectGitNeighbours>();
}
