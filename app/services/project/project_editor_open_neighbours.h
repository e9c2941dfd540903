#pragma once
// What opening a project for the editor needs of the rest of the
// application, grouped by the neighbour each part stands for. The real
// implementations read the application's controllers and live above the
// services (controller/app_wiring/project_application_neighbours.h);
// tests use fakes (tests/support/project_open_fakes.h).

#include "model/project/project_model.h"
#include "services/project/create_project_resume_helper.h"
#include "services/project/project_member.h"
#include "services/project/project_task_progress.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// The project about to open: whether it resumes an unfinished setup, its
// selection as the current project, and the mark of an editor session that
// has not ended cleanly.
class ProjectOpenSelection {
public:
    virtual ~ProjectOpenSelection() = default;
    virtual QCoro::Task<CreateProjectResumeDecision> resolveResume(QString uid, ProjectModel project) = 0;
    virtual QCoro::Task<void> selectProject(ProjectModel project, bool openedAsSupport) = 0;
    virtual void markUncleanEditorSession(const QString& projectId) = 0;
};

// The project's folder on this computer and the editor session bound to it.
class ProjectOpenWorkspace {
public:
    virtual ~ProjectOpenWorkspace() = default;
    // The member's folder for the project, made when missing; none when it
    // cannot be had.
    virtual QCoro::Task<std::optional<QString>> ensureLocalWorkspace(QString uid, ProjectModel project,
                                                                     bool requireMembership) = 0;
    virtual void enableDiskSourceOfTruth(const QString& folder) = 0;
    // The session's project folder, when it has one.
    virtual std::optional<QString> sessionFolder() = 0;
    virtual int diskRevision() = 0;
    virtual QCoro::Task<std::optional<QString>> resolveManagedProjectPath(std::optional<QString> localDiskPath,
                                                                          QString projectId) = 0;
    virtual QCoro::Task<void> restoreProjectPathIfExists(std::optional<QString> localDiskPath, QString projectId) = 0;
};

// Source control of the project.
class ProjectOpenSourceControl {
public:
    virtual ~ProjectOpenSourceControl() = default;
    virtual QCoro::Task<void> attachGit(QString projectId, std::optional<QString> folder) = 0;
    virtual void fetchRemotesInBackground() = 0;
};

// What the editor wants ready before it shows: the preview tools, the
// assistant's skills and the warm caches.
class ProjectOpenPreparation {
public:
    virtual ~ProjectOpenPreparation() = default;
    // False: the tools are not there and the user did not wait for them.
    virtual QCoro::Task<bool> ensureToolchain(QPointer<QObject> context, QString typeId) = 0;
    virtual bool skillsEnabled(const QString& projectId) = 0;
    virtual QCoro::Task<bool> waitForSkills(QString projectId, QString typeId) = 0;
    virtual QCoro::Task<void> warmupForEditor(int diskRevision, std::function<void(double, const QString&)> onProgress,
                                              ProjectModel project, QString folder) = 0;
};
