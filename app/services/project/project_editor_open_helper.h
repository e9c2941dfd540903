#pragma once
// Opening an existing project for the editor, from a dashboard card or from
// the support desk: toolchain, resume check, selection, the member's local
// workspace, skills. Git's attach and the cache warm-up start on the way and
// run on behind the editor: the open does not wait for them, what they gate
// does. One flow; the two entries differ in the support access, the
// membership the workspace needs and what a closed screen means after the
// workspace step.
//
// The client's support decision only chooses what to ask for: every read and
// write goes through the backend, whose staff rule decides.

#include "model/project/create_project_resume_args.h"
#include "services/project/project_editor_open_neighbours.h"

#include <QObject>
#include <QPointer>

#include <memory>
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
    static inline const QString refusedMessage = QStringLiteral("You do not have permission to open this project.");

    // Everything the open needs of the rest of the application
    // (project_editor_open_neighbours.h).
    struct Neighbours {
        std::shared_ptr<ProjectMember> member;
        std::shared_ptr<ProjectOpenSelection> selection;
        std::shared_ptr<ProjectOpenWorkspace> workspace;
        std::shared_ptr<ProjectOpenSourceControl> sourceControl;
        std::shared_ptr<ProjectOpenPreparation> preparation;
        std::shared_ptr<ProjectTaskProgress> progress;
    };

    // Both entries; the dashboard turns the outcome into its snack bar or
    // navigation, the support desk gets it as is.
    static QCoro::Task<ProjectEditorOpenOutcome> open(Neighbours neighbours, QPointer<QObject> context,
                                                      ProjectModel project, ProjectEditorOpenEntry entry);
    static QCoro::Task<ProjectEditorOpenOutcome> openExistingProject(Neighbours neighbours, QPointer<QObject> context,
                                                                     ProjectModel project);

    ProjectEditorOpenHelper() = delete;
};
