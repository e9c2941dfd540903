/*
 * Plays eight neighbour interfaces of the create screen with one object, so calls made through
 * different interfaces land in one `events` list in the order they happened. A test sets the
 * answers, hands `neighbours()` to the view state and reads the lists and counters afterwards. Its
 * coroutines finish without suspending, except `provision`, which can stop at `provisionGate` so
 * that a test can act, for instance cancel, in the middle of a run.
 */
#pragma once
// A fake of every neighbour of the create screen
// (view/create_project_view/create_project_view_neighbours.h): it records what
// it was asked and answers from fields the test sets. The neighbours it hands
// out do not own it; it outlives the state that uses them.

#include "support/firebase_setup_dialog_fakes.h"
#include "support/pending_result.h"
#include "view/create_project_view/create_project_view_state.h"

#include <QStringList>

#include <memory>

class FakeCreateProjectNeighbours final : public CreateProjectRuntimes,
                                          public CreateProjectProjects,
                                          public CreateProjectCloudSync,
                                          public CreateProjectSourceControl,
                                          public CreateProjectEditor,
                                          public CreateProjectFirebase,
                                          public CreateProjectAccount,
                                          public CreateProjectScreen {
public:
    bool runtimesDone = false;
    // Counts only while `failedRuntimes` is empty; otherwise the check answers false whatever this
    // holds.
    bool runtimesReady = true;
    // Reported by the runtime check, which then answers not ready.
    std::optional<OrvaneRuntimeBootstrapState> failedRuntimes;
    std::optional<ProjectModel> created;
    CreateProjectProvisionResult provisionResult;
    // Read once per `provision` call, after the first progress report. Clearing it later does not
    // release a run that already waits; only completing `provisionGate` does.
    bool holdProvision = false;
    PendingResult<int> provisionGate;
    // The token of the latest `provision` call, shared with the running flow, so a test can act on
    // the same token while the run is held.
    std::shared_ptr<CreateProjectFlowCancelToken> lastToken;
    std::optional<QString> shareFailure;
    bool firebaseConnected = false;
    QStringList firebaseRoots; // the project folders the Firebase step asked about
    bool canImport = false;
    // Type ids that `canCreate` refuses; while the list is empty every type is allowed.
    QStringList uncreatableTypes;

    int createCalls = 0, abortCalls = 0, shareCalls = 0, leaves = 0, editors = 0, installCancels = 0;
    QStringList snacks, notices;
    // The action of the latest notice; each `showNotice` overwrites it, also with an empty
    // function, so check it before calling.
    std::function<void()> retry;
    std::optional<ProjectModel> selected;
    QStringList events;

    // Each call makes new handles to this same object, so two states built from one fake share its
    // answers and counters.
    CreateProjectViewState::Neighbours neighbours()
    {
        return {unowned<CreateProjectRuntimes>(), unowned<CreateProjectProjects>(),
                unowned<CreateProjectCloudSync>(), unowned<CreateProjectSourceControl>(),
                unowned<CreateProjectEditor>(),   unowned<CreateProjectFirebase>(),
                unowned<CreateProjectAccount>(),  unowned<CreateProjectScreen>()};
    }

    // The preview runtimes.
    bool completedForProfile(const QString&) override { return runtimesDone; }
    QCoro::Task<bool> ensureRuntimesInline(std::function<void(const OrvaneRuntimeBootstrapState&)> onState,
                                           QString) override
    {
        OrvaneRuntimeBootstrapState state;
        state.overallProgress = 0.5;
        state.detail = QStringLiteral("Installing Node.js…");
        // `onState` must hold a function, since calling an empty std::function throws. A failing
        // check gives two reports, this one at 0.5 and then `failedRuntimes`, and lines logged by
        // the first callback come before "runtime".
        onState(state);
        events << "runtime";
        if (failedRuntimes) {
            onState(*failedRuntimes);
            co_return false;
        }
        co_return runtimesReady;
    }
    void cancelActiveInstall() override { ++installCancels; }

    // The project.
    QCoro::Task<std::optional<ProjectModel>> createProject(QString name, QString, QString typeId) override
    {
        ++createCalls;
        // Recorded even when `created` is empty. Name Shop with type web_x gives "create Shop
        // web_x".
        events << "create " + name + " " + typeId;
        co_return created;
    }
    QCoro::Task<CreateProjectProvisionResult> provision(ProjectModel, std::shared_ptr<CreateProjectFlowCancelToken> token,
                                                        CreateProjectFlowHelper::Progress onProgress,
                                                        std::optional<QString>, CreateProjectProvisionOptions) override
    {
        // Stored before the progress callback runs, so the callback can already reach this run's
        // token through `lastToken`.
        lastToken = token;
        onProgress(0.5, QStringLiteral("Setting up web project…"));
        if (holdProvision) {
            auto holding = provisionGate.get();
            co_await holding;
        }
        // Checked after the gate, so a cancellation made while the run was held is noticed before
        // `provisionResult` is handed over.
        token->checkCancelled();
        co_return provisionResult;
    }
    QCoro::Task<void> abortProvisioning(ProjectModel, std::function<void(const QString&)> onProgress,
                                        std::shared_ptr<CreateProjectFlowCancelToken>) override
    {
        ++abortCalls;
        // An empty callback is accepted here and skipped; calling it would throw.
        if (onProgress)
            onProgress(QStringLiteral("Removing local project files…"));
        co_return;
    }
    QCoro::Task<std::optional<ProjectModel>> importProjectFromDisk(QString, QString, std::optional<QString>,
                                                                   QString) override
    {
        co_return std::nullopt;
    }
    void upsertProjectLocally(const ProjectModel&) override { events << "upsert"; }
    bool canCreate(const QString& typeId) override { return !uncreatableTypes.contains(typeId); }

    // Cloud sync.
    void beginProvisioningCloudInit(const QString& id) override { events << "begin " + id; }
    void endProvisioningCloudInit(const QString& id) override { events << "end " + id; }
    bool wasEverSynced(const QString&) override { return false; }
    void markUncleanEditorSession(const QString& id) override { events << "unclean " + id; }

    // Source control.
    void deleteProjectGitDir(const QString&) override { events << "deleteGit"; }
    QCoro::Task<std::optional<QString>> shareFirstVersion(QString, QString) override
    {
        ++shareCalls;
        co_return shareFailure;
    }
    void attachGit(const QString&, const QString&) override { events << "attachGit"; }

    // The editor.
    bool ensureReadyForEditor(const QString&, const QString&) override { return true; }
    QCoro::Task<void> selectProject(ProjectModel project, bool) override
    {
        selected = project;
        co_return;
    }
    QCoro::Task<void> warmupForEditor(ProjectModel, QString,
                                      std::function<void(double, const QString&)> onProgress) override
    {
        onProgress(1.0, QStringLiteral("Editor ready"));
        co_return;
    }
    void enableDiskSourceOfTruth(const QString&) override { events << "sourceOfTruth"; }

    // Firebase.
    QCoro::Task<bool> isFirebaseConnected(QString, QString root) override
    {
        firebaseRoots << root;
        co_return firebaseConnected;
    }
    QCoro::Task<void> cancelFirebaseLogin() override { co_return; }
    // Hands out the same scripted setup each time, so what a test scripts in `firebaseSetup`
    // beforehand is what the dialog meets.
    std::shared_ptr<FirebaseSetupDialogNeighbours> setupDialog() override { return firebaseSetup; }
    std::shared_ptr<ScriptedFirebaseSetup> firebaseSetup = std::make_shared<ScriptedFirebaseSetup>();

    // The account.
    bool isSignedIn() override { return true; }
    bool canLoadExistingProject() override { return canImport; }

    // The screen.
    void goToEditor() override { ++editors; }
    void leaveScreen() override { ++leaves; }
    void showSnackBar(const QString& text, std::optional<std::chrono::milliseconds>) override { snacks << text; }
    void showNotice(const QString& text, std::function<void()> action) override
    {
        notices << text;
        retry = action;
    }
    QCoro::Task<std::optional<QString>> pickProjectDirectory() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> pickImageFile() override { co_return QStringLiteral("/icons/a.png"); }

private:
    template <class Interface>
    std::shared_ptr<Interface> unowned()
    {
        // The aliasing constructor pairs an empty owner with a raw pointer, so dropping the last
        // copy deletes nothing. The cast matters because each base interface sits at its own
        // address inside this object.
        return std::shared_ptr<Interface>(std::shared_ptr<void>(), static_cast<Interface*>(this));
    }
};
