#pragma once
// A fake of the provisioning pipeline's neighbours
// (services/project/create_project_flow_helper.h): it records what it was
// told and answers from fields the test sets. Its scaffold writes a real web
// or Flutter project (through whatever flutter is on PATH) into the managed folder, held at a gate when the test asks. The
// neighbours it hands out do not own it; it outlives the runs that use them.

#include "support/pending_result.h"
#include "controller/app_controllers/app_controllers.h"
#include "model/project/project_type.h"
#include "services/project/create_project_flow_helper.h"
#include "services/project/project_export_helper.h"
#include "infra/locale/get_storage_helper.h"

#include <QList>
#include <QStringList>

#include <memory>

class FakeCreateProjectFlowNeighbours final : public ProjectMember,
                                              public CreateProjectFlowCurrentProject,
                                              public CreateProjectFlowProjectList {
public:
    QString uid = "u1";
    QString scaffoldFailure;
    bool holdScaffold = false;
    PendingResult<int> scaffoldGate;

    QStringList linked, removed, cleared, remoteDeleted;
    QList<ProjectModel> upserted;
    bool linkWatched = true;
    QString sessionFolder;

    CreateProjectFlowHelper::Neighbours neighbours()
    {
        return {unowned<ProjectMember>(), unowned<CreateProjectFlowCurrentProject>(),
                unowned<CreateProjectFlowProjectList>(), &appContainer().read(localKeyValueStore)};
    }

    // The signed-in user.
    QString memberUid() override { return uid; }
    std::optional<UserRole> userRole() override { return UserRole::member; }

    // The current project.
    QCoro::Task<std::pair<std::optional<QString>, QString>> scaffoldNewProject(QString, QString packageName,
                                                                              QString id, QString name,
                                                                              QString typeId) override
    {
        if (holdScaffold) {
            auto holding = scaffoldGate.get();
            co_await holding;
        }
        if (!scaffoldFailure.isEmpty())
            co_return std::pair{std::optional<QString>(), scaffoldFailure};
        if (ProjectType::fromId(typeId).isFlutter) {
            auto exporting = ProjectExportHelper::createFlutterProject(packageName, id, name, typeId);
            const std::optional<ProjectExportResult> exported = co_await exporting;
            co_return std::pair{exported ? std::optional(exported->path) : std::nullopt, QString()};
        }
        auto creating =
            ProjectExportHelper::createWebProject(name, std::nullopt, ProjectExportLocation::managed, id, typeId);
        const ProjectExportResult result = co_await creating;
        co_return std::pair{std::optional(result.path), QString()};
    }
    QCoro::Task<void> linkProjectFromDisk(QString, QString root, QString, QString, QString, bool watch) override
    {
        linked << root;
        linkWatched = watch;
        co_return;
    }
    void clearProjectIfCurrent(const QString& id) override { cleared << id; }
    void setLastExportPath(const QString& folder, bool) override { sessionFolder = folder; }

    // The project list and the cloud documents.
    void upsertProjectLocally(const ProjectModel& project) override { upserted << project; }
    void removeProjectLocally(const QString& id) override { removed << id; }
    QCoro::Task<bool> deleteRemoteProject(QString id) override
    {
        remoteDeleted << id;
        co_return true;
    }

private:
    template <class Interface>
    std::shared_ptr<Interface> unowned()
    {
        return std::shared_ptr<Interface>(std::shared_ptr<void>(), static_cast<Interface*>(this));
    }
};
