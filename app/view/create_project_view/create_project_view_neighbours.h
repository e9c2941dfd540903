#pragma once
// What the create screen needs of the rest of the application, grouped by the
// neighbour each part stands for. The real implementations are in
// create_project_view_neighbours.cpp; tests use fakes
// (tests/support/create_project_fakes.h).

#include "model/project/create_project_provision_options.h"
#include "model/project/project_model.h"
#include "services/project/create_project_flow_helper.h"
#include "services/runtime/orvane_runtime_bootstrap_state.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The preview runtimes a project type needs.
class CreateProjectRuntimes {
public:
    virtual ~CreateProjectRuntimes() = default;
    // Whether the runtimes of the type were set up on this computer.
    virtual bool completedForProfile(const QString& typeId) = 0;
    // Sets them up inside the screen, telling each state; false when they are
    // not ready.
    virtual QCoro::Task<bool> ensureRuntimesInline(std::function<void(const OrvaneRuntimeBootstrapState&)> onState,
                                                   QString typeId) = 0;
    virtual void cancelActiveInstall() = 0;
};

// The project itself: its document, its folder's setup and clean-up, and its
// place in the member's project list.
class CreateProjectProjects {
public:
    virtual ~CreateProjectProjects() = default;
    virtual QCoro::Task<std::optional<ProjectModel>> createProject(QString name, QString description,
                                                                   QString typeId) = 0;
    virtual QCoro::Task<CreateProjectProvisionResult> provision(ProjectModel project,
                                                                std::shared_ptr<CreateProjectFlowCancelToken> token,
                                                                CreateProjectFlowHelper::Progress onProgress,
                                                                std::optional<QString> iconPath,
                                                                CreateProjectProvisionOptions options) = 0;
    virtual QCoro::Task<void> abortProvisioning(ProjectModel project, std::function<void(const QString&)> onProgress,
                                                std::shared_ptr<CreateProjectFlowCancelToken> token) = 0;
    virtual QCoro::Task<std::optional<ProjectModel>> importProjectFromDisk(QString description, QString folder,
                                                                           std::optional<QString> name,
                                                                           QString typeId) = 0;
    virtual void upsertProjectLocally(const ProjectModel& project) = 0;
    // Whether a new project of the type can be created on this computer now.
    virtual bool canCreate(const QString& typeId) = 0;
};

// The project's cloud sync.
class CreateProjectCloudSync {
public:
    virtual ~CreateProjectCloudSync() = default;
    virtual void beginProvisioningCloudInit(const QString& projectId) = 0;
    virtual void endProvisioningCloudInit(const QString& projectId) = 0;
    virtual bool wasEverSynced(const QString& projectId) = 0;
    virtual void markUncleanEditorSession(const QString& projectId) = 0;
};

// Source control of the new project.
class CreateProjectSourceControl {
public:
    virtual ~CreateProjectSourceControl() = default;
    virtual void deleteProjectGitDir(const QString& folder) = 0;
    // The failure's text, none when the first version was saved.
    virtual QCoro::Task<std::optional<QString>> shareFirstVersion(QString projectId, QString folder) = 0;
    virtual void attachGit(const QString& projectId, const QString& folder) = 0;
};

// The editor the finished project opens in: the current project and the
// editor session bound to its folder.
class CreateProjectEditor {
public:
    virtual ~CreateProjectEditor() = default;
    virtual bool ensureReadyForEditor(const QString& folder, const QString& typeId) = 0;
    virtual QCoro::Task<void> selectProject(ProjectModel project, bool watchDisk) = 0;
    virtual QCoro::Task<void> warmupForEditor(ProjectModel project, QString folder,
                                              std::function<void(double, const QString&)> onProgress) = 0;
    virtual void enableDiskSourceOfTruth(const QString& folder) = 0;
};

// The Firebase step.
class FirebaseSetupDialogNeighbours;

class CreateProjectFirebase {
public:
    virtual ~CreateProjectFirebase() = default;
    virtual QCoro::Task<bool> isFirebaseConnected(QString projectId, QString projectRoot) = 0;
    virtual QCoro::Task<void> cancelFirebaseLogin() = 0;
    // What the embedded Connect Firebase dialog runs on.
    virtual std::shared_ptr<FirebaseSetupDialogNeighbours> setupDialog() = 0;
};

// The signed-in user.
class CreateProjectAccount {
public:
    virtual ~CreateProjectAccount() = default;
    virtual bool isSignedIn() = 0;
    // Whether the user may open a folder that is already a project.
    virtual bool canLoadExistingProject() = 0;
};

// The screen: navigation, messages and the pickers.
class CreateProjectScreen {
public:
    virtual ~CreateProjectScreen() = default;
    virtual void goToEditor() = 0;
    virtual void leaveScreen() = 0;
    virtual void showSnackBar(const QString& text, std::optional<std::chrono::milliseconds> duration) = 0;
    // A notice that stays with a "Retry" action; outlives the screen.
    virtual void showNotice(const QString& text, std::function<void()> retry) = 0;
    virtual QCoro::Task<std::optional<QString>> pickProjectDirectory() = 0;
    virtual QCoro::Task<std::optional<QString>> pickImageFile() = 0;
};
