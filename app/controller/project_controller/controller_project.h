#pragma once
// The one project open in the editor. It keeps that project's document in
// step with its folder on disk and with the assistant's skill choice. The
// dashboard, the support desk and the create wizard make a project current;
// the editor screen, deletion and an aborted creation clear it.
//
// Writes of the project document are bounded by 20 s; a failure or time-out
// is printed and the in-memory state stays.

#include "controller/project_controller/current_project_neighbours.h"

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
    using Dependencies = CurrentProjectNeighbours;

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
};
