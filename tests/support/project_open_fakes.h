#pragma once
// A fake of the neighbours of opening a project for the editor
// (services/project/project_editor_open_neighbours.h): it records what it was
// asked and answers from fields the test sets. The progress goes to the IDE's
// real task panel. The neighbours it hands out do not own it; it outlives the
// opens that use them.

#include "controller/app_wiring/project_application_neighbours.h"
#include "support/pending_result.h"
#include "services/project/project_editor_open_helper.h"

#include <QObject>
#include <QStringList>

#include <memory>

class FakeProjectOpenNeighbours final : public ProjectMember,
                                        public ProjectOpenSelection,
                                        public ProjectOpenWorkspace,
                                        public ProjectOpenSourceControl,
                                        public ProjectOpenPreparation {
public:
    QString uid = "member";
    std::optional<UserRole> role = UserRole::member;
    bool toolchainReady = true;
    CreateProjectResumeDecision decision;
    bool holdWarmup = false;
    PendingResult<int> warmupGate;
    bool holdGit = false;
    PendingResult<int> gitGate;
    // Deleted once the workspace step ran: the screen closes there.
    QObject* closeAfterWorkspace = nullptr;

    std::optional<bool> selectedAsSupport;
    // The folder the selected project names.
    std::optional<QString> selectedFolder;
    std::optional<bool> workspaceRequiredMembership;
    QStringList events;

    ProjectEditorOpenHelper::Neighbours neighbours()
    {
        return {unowned<ProjectMember>(),           unowned<ProjectOpenSelection>(),
                unowned<ProjectOpenWorkspace>(),    unowned<ProjectOpenSourceControl>(),
                unowned<ProjectOpenPreparation>(), ProjectApplicationNeighbours::taskProgress()};
    }

    // The signed-in user.
    QString memberUid() override { return uid; }
    std::optional<UserRole> userRole() override { return role; }

    // The selection.
    QCoro::Task<CreateProjectResumeDecision> resolveResume(QString, ProjectModel) override { co_return decision; }
    QCoro::Task<void> selectProject(ProjectModel project, bool support) override
    {
        selectedAsSupport = support;
        selectedFolder = project.localDiskPath;
        co_return;
    }
    void markUncleanEditorSession(const QString&) override { events << "unclean"; }

    // The workspace.
    QCoro::Task<std::optional<QString>> ensureLocalWorkspace(QString, ProjectModel, bool required) override
    {
        workspaceRequiredMembership = required;
        if (closeAfterWorkspace)
            delete closeAfterWorkspace;
        co_return QString("/managed/p1");
    }
    void enableDiskSourceOfTruth(const QString&) override { events << "sourceOfTruth"; }
    std::optional<QString> sessionFolder() override { return QString("/managed/p1"); }
    int diskRevision() override { return 3; }
    QCoro::Task<std::optional<QString>> resolveManagedProjectPath(std::optional<QString>, QString) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<void> restoreProjectPathIfExists(std::optional<QString>, QString) override
    {
        events << "restore";
        co_return;
    }

    // Source control.
    QCoro::Task<void> attachGit(QString, std::optional<QString>) override
    {
        events << "git";
        if (holdGit) {
            auto holding = gitGate.get();
            co_await holding;
        }
    }
    void fetchRemotesInBackground() override { events << "fetch"; }

    // The preparation.
    QCoro::Task<bool> ensureToolchain(QPointer<QObject>, QString) override { co_return toolchainReady; }
    bool skillsEnabled(const QString&) override { return true; }
    QCoro::Task<bool> waitForSkills(QString, QString) override
    {
        events << "skills";
        co_return true;
    }
    QCoro::Task<void> warmupForEditor(int, std::function<void(double, const QString&)> progress, ProjectModel,
                                      QString) override
    {
        events << "warmup";
        progress(0.5, "Indexing…");
        if (holdWarmup) {
            auto holding = warmupGate.get();
            co_await holding;
        }
    }

private:
    template <class Interface>
    std::shared_ptr<Interface> unowned()
    {
        return std::shared_ptr<Interface>(std::shared_ptr<void>(), static_cast<Interface*>(this));
    }
};
