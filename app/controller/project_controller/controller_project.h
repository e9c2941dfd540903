#pragma once
// The one project open in the editor. It keeps that project's document in
// step with its folder on disk and with the assistant's skill choice. The
// dashboard, the support desk and the create wizard make a project current;
// the editor screen, deletion and an aborted creation clear it.
//
// Writes of the project document are bounded by 20 s; a failure or time-out
// is printed and the in-memory state stays.

#include "model/account/user_role.h"
#include "model/project/project_model.h"

#include <QObject>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class ControllerProject : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds documentWriteLimit{20};

    // What the controller reads from and tells to other features.
    struct Dependencies {
        std::function<QString()> memberUid; // empty: nobody signed in
        std::function<QCoro::Task<bool>(QString projectId, QVariantMap fields)> updateProject;
        std::function<QCoro::Task<std::optional<QVariantMap>>(QString projectId)> readProject;
        // A project the dashboard has loaded, when it has.
        std::function<std::optional<ProjectModel>(QString projectId)> knownProject;
        std::function<void(QString projectId)> recordProjectOpened;
        // The IDE session.
        // Writes pending saves (bounded) before the editor state goes.
        std::function<QCoro::Task<void>()> resetEditorState;
        std::function<void(QString folder, bool watchDisk)> setLastExportPath;
        std::function<QCoro::Task<void>(std::optional<QString> folder, QString projectId, bool watchDisk)>
            restoreProjectPathIfExists;
        std::function<void(QString projectId)> restoreOpenEditorFiles;
        // The assistant's project switch, then its skill settings.
        std::function<QCoro::Task<void>()> prepareForProjectSwitch;
        std::function<void()> syncSkillsForProject;
        // The per-machine folder of a member (the member disk-path key).
        std::function<void(QString folder, QString memberUid, QString projectId)> saveMemberDiskPath;
        // Scaffolds of new projects.
        std::function<QCoro::Task<std::optional<QString>>(QString name, QString projectId, QString typeId)>
            createWebProject;
        std::function<QCoro::Task<std::optional<QString>>(QString packageName, QString projectId, QString name,
                                                          QString typeId)>
            createFlutterProject;
    };
    static Dependencies defaultDependencies();

    ControllerProject();
    explicit ControllerProject(Dependencies dependencies);
    ~ControllerProject() override;

    const std::optional<ProjectModel>& selectedProject() const { return m_selectedProject; }
    bool openedAsSupport() const { return m_openedAsSupport; }

    QCoro::Task<void> selectProject(ProjectModel project, bool openedAsSupport = false, bool watchDisk = true);
    void clearProject();
    QCoro::Task<void> markSkillChanged(QString projectId);
    // Links a folder and the project's details. The document is written only
    // for the owner and editors (a view member or a stranger keeps the link on
    // this machine alone); the folder always goes to the member's
    // per-machine key.
    QCoro::Task<void> linkProjectFromDisk(QString description, QString localDiskPath, QString name, QString projectId,
                                          QString typeId, QString iconEmoji = {}, bool watchDisk = true);
    QCoro::Task<std::optional<ProjectModel>> fetchProjectById(QString projectId);
    void applyRemoteCollaborationFields(const ProjectModel& project);
    // The root of a freshly scaffolded project folder, or none on any failure
    // with the failure's text (never shown as is; the wizard names the step).
    struct ScaffoldOutcome {
        std::optional<QString> root;
        QString failure;
    };
    QCoro::Task<ScaffoldOutcome> scaffoldNewProject(QString description, QString packageName, QString projectId,
                                                    QString projectName, QString typeId);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> boundedUpdate(QString projectId, QVariantMap fields, QString timeoutLine, QString errorPrefix);

    Dependencies m_deps;
    std::optional<ProjectModel> m_selectedProject;
    bool m_openedAsSupport = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
