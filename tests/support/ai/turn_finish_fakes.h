/*
 * Lets the end of a turn run without a workbench, billing or a prompt queue, and shows a test
 * which steps were reached. Calls are noted before a fake throws or writes, so a record means that
 * a step was asked for and not that it succeeded. Failures are switched on by flags and come out
 * of the coroutine when the caller awaits it. Disk is touched in one case, a persist with
 * writeRoot set. No coroutine here suspends, so each is done by the time its call returns.
 */
#pragma once
// Fakes of what the assistant's file copy and the end of a turn need of their
// neighbours: the workbench session, the project folder and source control,
// billing, the context after a turn, the prompt queue and the deferred share.
// Each records what it was asked, in order.

#include "support/ai/fake_deferred_share.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_session_neighbours.h"
#include "controller/ai_assistant_controller/context/ai_project_files_neighbours.h"
#include "controller/ai_assistant_controller/turn/ai_turn_finish_neighbours.h"
#include "controller/ai_assistant_controller/turn/ai_turn_road.h"
#include "services/ai/turn/ai_active_turn_session.h"
#include "services/project/project_workspace_helper.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

class FakeProjectFilesWorkspace final : public AiProjectFilesWorkspace {
public:
    std::optional<QString> root;
    bool sourceOfTruth = true;
    int revision = 1;
    // What aiDiffBaselines answers. It is live state and not a record: dismissing a path also
    // removes its entry here.
    QHash<QString, QString> diffBaselines;
    QStringList suppressed;
    QStringList localWrites;
    QStringList dismissed;
    QStringList notedChanges;

    std::optional<QString> diskRoot() const override { return root; }
    bool diskSourceOfTruth() const override { return sourceOfTruth; }
    int diskRevision() const override { return revision; }
    void suppressDiskWatchForPath(const QString& path) override { suppressed << path; }
    void notifyLocalDiskWrite(const QString& path) override { localWrites << path; }
    QHash<QString, QString> aiDiffBaselines() const override { return diffBaselines; }
    void dismissAiDiff(const QString& path) override
    {
        dismissed << path;
        // Removing the baseline makes the next aiDiffBaselines call agree with the dismissal. A
        // path without a baseline is still recorded, and the removal then does nothing.
        diffBaselines.remove(path);
    }
    void noteLocalPathChanged(const QString& path, const QString& projectId) override
    {
        // The project id comes first although it is the second argument: path "lib/a.txt" in
        // project "p1" gives "p1:lib/a.txt".
        notedChanges << projectId + ":" + path;
    }
};

// Counts cache invalidations alone; the other two calls are accepted and leave no trace.
class RecordingTurnContextCaches final : public AiTurnContextNeighbour {
public:
    int invalidations = 0;
    void invalidateContextCaches() override { ++invalidations; }
    void maybeBackfillArtifactsFromHistory() override {}
    void endTranscriptHydrate() override {}
};

class FakeTurnFinishWorkspace final : public AiTurnFinishWorkspace {
public:
    // Every call by name ("scrub", "relocate", "refreshUi", "tree", "sourceControl", "diskNotify", "persist").
    QStringList calls;
    // The paths the scrub answers with, set by the test. The scrub itself deletes nothing.
    QStringList scrubbed;
    QStringList relocated;
    // Assigned and not appended, so it holds the turn paths of the latest relocate call.
    QStringList relocateAskedFor;
    bool relocateThrows = false;
    bool autoSave = true;
    bool notedLocalChanges = false;
    QStringList persisted;
    std::optional<QString> openFile;
    // Writes the file under `writeRoot` when set.
    std::optional<QString> writeRoot;

    QCoro::Task<QStringList> scrubProjectArtifacts(QString projectRoot) override
    {
        calls << "scrub:" + projectRoot;
        co_return scrubbed;
    }
    QCoro::Task<void> refreshWorkspaceUi(QString projectRoot) override
    {
        calls << "refreshUi:" + projectRoot;
        co_return;
    }
    QCoro::Task<QStringList> removeLegacyLayoutMistakes(QString projectRoot, QStringList turnPaths) override
    {
        calls << "relocate:" + projectRoot;
        relocateAskedFor = turnPaths;
        // Comes after both records, so a test of the failure can still check the folder and the
        // paths asked for. The exception is stored in the task and rethrown where the caller
        // awaits it.
        if (relocateThrows)
            throw std::runtime_error("layout repair failed");
        co_return relocated;
    }
    // The paths share one line: "a" and "b" give "tree:a,b", and an empty list gives "tree:".
    void notifyProjectTreeChanged(const QStringList& paths) override { calls << "tree:" + paths.join(","); }
    void refreshSourceControl() override { calls << "sourceControl"; }
    // One flag answers for whatever argument is passed, so a test cannot set different answers
    // side by side.
    bool hasNotedLocalChanges(const QString&) override { return notedLocalChanges; }
    bool cloudAutoSaveEnabled() override { return autoSave; }
    void flushPendingDiskRevisionNotify() override { calls << "diskNotify"; }
    std::optional<QString> openEditorFilePath() override { return openFile; }
    QCoro::Task<bool> persistFileToDisk(FileModel file, QString) override
    {
        calls << "persist:" + file.path;
        // Added before the write, so a path whose write fails is listed too.
        persisted << file.path;
        // With a root the answer is the real write's own result, so a failed write reaches the
        // caller as false. Without one nothing is written and the answer is true.
        if (writeRoot)
            co_return ProjectWorkspaceHelper::writeFileSync(*writeRoot, file.path, file.content, true, true);
        co_return true;
    }
};

class FakeTurnFinishBilling final : public AiTurnFinishBilling {
public:
    QStringList flushed;
    // Counts the clears without touching the session, so its pending billing state stays as it
    // was.
    int cleared = 0;
    QCoro::Task<void> flushActiveLegBilling(QString chatId) override
    {
        flushed << chatId;
        co_return;
    }
    void clearPendingTurnBilling(AiActiveTurnSession&) override { ++cleared; }
};

class FakeTurnContextAfterTurn final : public AiTurnContextAfterTurn {
public:
    QStringList prepared;
    int chipRefreshes = 0;
    std::optional<QVariantMap> memory;
    std::optional<AiTurnMemoryInput> memoryInput;
    bool prepareThrows = false;
    QCoro::Task<void> prepareContextCompactionForSend(QString chatId) override
    {
        prepared << chatId;
        // Thrown after the chat id is recorded, so a test can tell a failed preparation from one
        // that was never asked for.
        if (prepareThrows)
            throw std::runtime_error("compaction failed");
        co_return;
    }
    void refreshUsageChipSnapshot() override { ++chipRefreshes; }
    std::optional<QVariantMap> workingMemoryAfterTurn(const AiTurnMemoryInput& input) override
    {
        // Keeps the latest input for the test to inspect. The answer comes from memory whatever
        // the input holds.
        memoryInput = input;
        return memory;
    }
    FileBaselines persistedFileBaselines(const AiActiveTurnSession& session, const QString&) override
    {
        // Hands back the session's own stream baselines, so no stored baselines are involved.
        return session.streamBaselineFiles();
    }
};

class FakePromptQueueDrain final : public AiPromptQueueDrain {
public:
    QStringList asked;
    std::function<void(const QString&)> onAsk;
    void processNextQueuedPrompt(const QString& chatId) override
    {
        // Recorded before the callback, so code in onAsk already finds the chat in asked, also
        // when it leads to another request.
        asked << chatId;
        // Calling an empty std::function throws, so a test that needs no callback can leave onAsk
        // unset.
        if (onAsk)
            onAsk(chatId);
    }
};

