#pragma once
// What the current-project controller reads from and tells to other features,
// grouped by the neighbour each stands for. The application's implementations
// are in controller/app_wiring; tests pass fakes
// (tests/support/current_project_fakes.h).

#include "model/project/project_model.h"
#include "services/project/project_member.h"

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The project documents in the document store.
class CurrentProjectDocuments {
public:
    virtual ~CurrentProjectDocuments() = default;
    virtual QCoro::Task<bool> updateProject(QString projectId, QVariantMap fields) = 0;
    virtual QCoro::Task<std::optional<QVariantMap>> readProject(QString projectId) = 0;
};

// The dashboard's list.
class CurrentProjectDashboard {
public:
    virtual ~CurrentProjectDashboard() = default;
    // A project the dashboard has loaded, when it has.
    virtual std::optional<ProjectModel> knownProject(QString projectId) = 0;
    virtual void recordProjectOpened(QString projectId) = 0;
};

// The IDE session.
class CurrentProjectEditor {
public:
    virtual ~CurrentProjectEditor() = default;
    // Writes pending saves (bounded) before the editor state goes.
    virtual QCoro::Task<void> resetEditorState() = 0;
    virtual void setLastExportPath(QString folder, bool watchDisk) = 0;
    virtual QCoro::Task<void> restoreProjectPathIfExists(std::optional<QString> folder, QString projectId,
                                                         bool watchDisk) = 0;
    virtual void restoreOpenEditorFiles(QString projectId) = 0;
};

// The assistant's project switch, then its skill settings.
class CurrentProjectAssistant {
public:
    virtual ~CurrentProjectAssistant() = default;
    virtual QCoro::Task<void> prepareForProjectSwitch() = 0;
    virtual void syncSkillsForProject() = 0;
};

// The project's folder on this machine.
class CurrentProjectFolders {
public:
    virtual ~CurrentProjectFolders() = default;
    // The per-machine folder of a member (the member disk-path key).
    virtual void saveMemberDiskPath(QString folder, QString memberUid, QString projectId) = 0;
    // Scaffolds of new projects: the root, or none.
    virtual QCoro::Task<std::optional<QString>> createWebProject(QString name, QString projectId, QString typeId) = 0;
    virtual QCoro::Task<std::optional<QString>> createFlutterProject(QString packageName, QString projectId,
                                                                     QString name, QString typeId) = 0;
};

struct CurrentProjectNeighbours {
    std::shared_ptr<ProjectMember> member;
    std::shared_ptr<CurrentProjectDocuments> documents;
    std::shared_ptr<CurrentProjectDashboard> dashboard;
    std::shared_ptr<CurrentProjectEditor> editor;
    // None: the assistant has nothing to prepare.
    std::shared_ptr<CurrentProjectAssistant> assistant;
    std::shared_ptr<CurrentProjectFolders> folders;
};
