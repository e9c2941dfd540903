#pragma once
// Turns a freshly created project document into a working project folder:
// the managed folder, a staged template or a scaffold, the project's name,
// icon, title, bundle identifier and brand identity, the link to the document
// and the readiness check. Progress goes out as a fraction and a text.
//
// Cancelling is cooperative: the token is tested at every checkpoint, and a
// set token ends the run with CreateProjectFlowCancelledException. A step that
// fails in any other way ends the run with the step's name and the error; it
// never escapes as an exception. Either way the caller runs
// abortProvisioning once, which first waits until the running pipeline has
// reached its next checkpoint, so it never deletes under a running step.

#include "model/project/create_project_provision_options.h"
#include "model/project/project_model.h"
#include "services/project/project_member.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class GetStorageHelper;

class CreateProjectFlowCancelledException : public std::exception {
public:
    const char* what() const noexcept override { return "create project flow cancelled"; }
};

// Set once, never cleared. Also tracks whether a pipeline is running under it.
class CreateProjectFlowCancelToken : public QObject {
    Q_OBJECT
public:
    bool isCancelled() const { return m_cancelled; }
    void cancel() { m_cancelled = true; }
    // Throws CreateProjectFlowCancelledException when set.
    void checkCancelled() const;

    bool isRunning() const { return m_running > 0; }
    void beginRun() { ++m_running; }
    void endRun();
    // Completes when no pipeline runs under this token.
    QCoro::Task<void> waitUntilStopped();

Q_SIGNALS:
    void stopped();

private:
    bool m_cancelled = false;
    int m_running = 0;
};

struct CreateProjectProvisionResult {
    std::optional<QString> root;
    // For a failure: the step that failed ("Applying project name") and why.
    QString failedStep;
    QString error;
};

// The current project and its folder in the editor session.
class CreateProjectFlowCurrentProject {
public:
    virtual ~CreateProjectFlowCurrentProject() = default;
    // The scaffolded root, or none and the failure's text.
    virtual QCoro::Task<std::pair<std::optional<QString>, QString>> scaffoldNewProject(QString description,
                                                                                      QString packageName,
                                                                                      QString projectId,
                                                                                      QString projectName,
                                                                                      QString typeId) = 0;
    virtual QCoro::Task<void> linkProjectFromDisk(QString description, QString root, QString name, QString projectId,
                                                  QString typeId, bool watchDisk) = 0;
    virtual void clearProjectIfCurrent(const QString& projectId) = 0;
    virtual void setLastExportPath(const QString& folder, bool watchDisk) = 0;
};

// The member's list of projects and the projects' cloud documents.
class CreateProjectFlowProjectList {
public:
    virtual ~CreateProjectFlowProjectList() = default;
    virtual void upsertProjectLocally(const ProjectModel& project) = 0;
    virtual void removeProjectLocally(const QString& projectId) = 0;
    virtual QCoro::Task<bool> deleteRemoteProject(QString projectId) = 0;
};

class CreateProjectFlowHelper {
public:
    using Progress = std::function<void(double fraction, const QString& detail)>;

    // What the pipeline reads from and tells to other features. The real
    // ones read the application's controllers
    // (controller/app_wiring/project_application_neighbours.h).
    struct Neighbours {
        std::shared_ptr<ProjectMember> member;
        std::shared_ptr<CreateProjectFlowCurrentProject> currentProject;
        std::shared_ptr<CreateProjectFlowProjectList> projects;
        // Where the member's folder of the new project is remembered (the
        // program's local store); none remembers nothing.
        GetStorageHelper* localStore = nullptr;
    };

    static QCoro::Task<CreateProjectProvisionResult> provisionNewProject(
        Neighbours neighbours, ProjectModel project, std::shared_ptr<CreateProjectFlowCancelToken> token,
        Progress onProgress, std::optional<QString> iconPath, CreateProjectProvisionOptions options);

    static QCoro::Task<void> abortProvisioning(Neighbours neighbours, ProjectModel project,
                                               std::function<void(const QString&)> onProgress = {},
                                               std::shared_ptr<CreateProjectFlowCancelToken> token = {});

    static bool hasRequiredMarkers(const QString& root, const QString& typeId);
    // Whether this build can lay out a new project of the type: the web
    // scaffold writes every web type, the Flutter export every Flutter type.
    static bool canProvision(const QString& typeId);

    CreateProjectFlowHelper() = delete;
};
