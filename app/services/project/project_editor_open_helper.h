#pragma once
// Opening an existing project for the editor, from a dashboard card or from
// the support desk: toolchain, resume check, selection, the member's local
// workspace, git, skills, cache warm-up. One flow; the two entries differ in
// the support access, the membership the workspace needs, what a closed
// screen means after the workspace step, and the warm-up time-out line.
//
// The client's support decision only chooses what to ask for: every read and
// write goes through the backend, whose staff rule decides.

#include "model/account/user_role.h"
#include "model/project/create_project_resume_args.h"
#include "services/project/create_project_resume_helper.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

struct ProjectEditorOpenOutcome {
    bool opened = false;
    std::optional<CreateProjectResumeArgs> resumeArgs;
    std::optional<QString> message;

    static ProjectEditorOpenOutcome refused();
    static ProjectEditorOpenOutcome openedOutcome() { return {true, std::nullopt, std::nullopt}; }
    static ProjectEditorOpenOutcome notOpened() { return {}; }
};

enum class ProjectEditorOpenEntry { dashboard, supportDesk };

class ProjectEditorOpenHelper {
public:
    static constexpr std::chrono::seconds warmupLimit{30};
    static inline const QString refusedMessage = QStringLiteral("You do not have permission to open this project.");

    struct Neighbours {
        std::function<QString()> memberUid; // empty: nobody signed in
        std::function<std::optional<UserRole>()> userRole;
        std::function<QCoro::Task<bool>(QPointer<QObject> context, QString typeId)> ensureToolchain;
        std::function<QCoro::Task<CreateProjectResumeDecision>(QString uid, ProjectModel project)> resolveResume;
        std::function<QCoro::Task<void>(ProjectModel project, bool openedAsSupport)> selectProject;
        std::function<void(const QString& projectId)> markUncleanEditorSession;
        std::function<QCoro::Task<std::optional<QString>>(QString uid, ProjectModel project, bool requireMembership)>
            ensureLocalWorkspace;
        std::function<void(const QString& folder)> enableDiskSourceOfTruth;
        std::function<QCoro::Task<void>(QString projectId, std::optional<QString> folder)> attachGit;
        std::function<void()> fetchRemotesInBackground;
        std::function<bool(const QString& projectId)> skillsEnabled;
        std::function<QCoro::Task<bool>(QString projectId, QString typeId)> waitForSkills;
        std::function<std::optional<QString>()> sessionFolder;
        std::function<int()> diskRevision;
        std::function<QCoro::Task<std::optional<QString>>(std::optional<QString> localDiskPath, QString projectId)>
            resolveManagedProjectPath;
        std::function<QCoro::Task<void>(std::optional<QString> localDiskPath, QString projectId)>
            restoreProjectPathIfExists;
        std::function<QCoro::Task<void>(int revision, std::function<void(double, const QString&)> onProgress,
                                        ProjectModel project, QString folder)>
            warmupForEditor;
    };
    static Neighbours applicationNeighbours();
    static void setNeighbours(std::optional<Neighbours> neighbours);

    // Both entries; the dashboard turns the outcome into its snack bar or
    // navigation, the support desk gets it as is.
    static QCoro::Task<ProjectEditorOpenOutcome> open(QPointer<QObject> context, ProjectModel project,
                                                      ProjectEditorOpenEntry entry);
    static QCoro::Task<ProjectEditorOpenOutcome> openExistingProject(QPointer<QObject> context, ProjectModel project);

    static QString warmupTimeoutLine(ProjectEditorOpenEntry entry);

    ProjectEditorOpenHelper() = delete;
};
