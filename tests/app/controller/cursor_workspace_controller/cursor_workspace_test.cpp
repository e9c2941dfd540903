/*
 * Runs the workspace index controller against a fake agent service and a fake clock, checking its
 * phase, percentage, labels and the text that holds back chat sends. SlowIndex parks the scan
 * request on the service's thread, so a test can look at a run half-way, overtake it or let it
 * time out. Between such steps pumpUntil turns the Qt event loop on the test's thread, which is
 * how the run moves on. The preference flags live in a key-value store shared through the app
 * container, so they are cleared before each test and written before a controller is built.
 */
#include "app/remote/cursor/cursor_client_fixture.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/cursor_workspace_controller/controller_cursor_workspace.h"
#include "infra/locale/get_storage_helper.h"
#include "infra/crash/guarded_scope.h"
#include "services/runtime/bundled_node_helper.h"

#include <QElapsedTimer>

#include <condition_variable>
#include <mutex>

namespace {

// An IndexWorkspace that holds the call until released, like a scan of a
// large project.
class SlowIndex {
public:
    // The handler captures this, so the object has to outlive the calls it holds; the destructor
    // sees to that. A call that comes in after release() finds the flag set and answers at once.
    explicit SlowIndex(FakeAgentService& service, int files = 12)
    {
        service.on("IndexWorkspace", [this, files](const QVariantMap&) {
            // A unique_lock, because wait() must give the mutex back while it sleeps; otherwise
            // release() and started() could not get in.
            std::unique_lock lock(m_mutex);
            ++m_started;
            // Testing the flag covers a release that came before the call as well as a wake-up
            // without cause.
            m_wake.wait(lock, [this] { return m_released; });
            ++m_finished;
            m_wake.notify_all();
            return QVariantMap{{"fileCount", files}, {"symbolEntryCount", 340}};
        });
    }
    // Waits for every handler it let go: they run on the service's thread and
    // touch this object until they return.
    ~SlowIndex()
    {
        // Goes first: a test that stopped at a failed ASSERT may have left a handler parked, and
        // the wait below would then never end.
        release();
        std::unique_lock lock(m_mutex);
        // With no call made, 0 equals 0 and this returns at once.
        m_wake.wait(lock, [this] { return m_finished == m_started; });
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        // Parked handlers and the destructor wait on the same condition variable, so waking just
        // one could pick the wrong one.
        m_wake.notify_all();
    }
    int started() const
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }
    int finished() const
    {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }

private:
    // Mutable so that the const counters can lock it; handlers change the counts on another
    // thread.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    // Is not set back: one release lets go the parked calls and those still to come.
    bool m_released = false;
    int m_started = 0;
    int m_finished = 0;
};

// Turns the event loop until done() holds or 10 seconds of real time have gone by, so a run that
// hangs fails the test instead of blocking it. QElapsedTimer does not follow the fake clock, which
// means waiting here moves no timeout of the controller.
template <class Pred>
bool pumpUntil(Pred done)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked once more, so a condition met in the last turn still counts.
    return done();
}

} // namespace

class CursorWorkspace : public CursorClientTest {
protected:
    void SetUp() override
    {
        runTask(appContainer().read(localKeyValueStore).init());
        // A flag left by an earlier test would change the defaults checked here. The preferences
        // test, for one, ends with auto-index on and ignore files off, while the run test expects
        // respectIgnore to be true.
        for (const char* key : {ControllerCursorWorkspace::autoIndexKey, ControllerCursorWorkspace::respectIgnoreKey})
            appContainer().read(localKeyValueStore).getStorage().remove(key);
    }

    void TearDown() override
    {
        // A test that fixed the Node.js candidates leaves the next one the machine's.
        BundledNodeHelper::setFixedCandidatesForTesting(std::nullopt);
        // The cached probe result belongs to the fixed candidates, so it has to go with them.
        BundledNodeHelper::clearProbeCacheForTesting();
    }

    // Stores the flag before building the controller, so that the new one starts with it.
    std::unique_ptr<ControllerCursorWorkspace> make(bool autoIndex = false)
    {
        appContainer().read(localKeyValueStore).setByKey(ControllerCursorWorkspace::autoIndexKey, autoIndex);
        return std::make_unique<ControllerCursorWorkspace>();
    }
};

// Attaching trims blanks and turns backslashes into slashes before it compares roots, so the
// second call below counts as the same folder.
TEST_F(CursorWorkspace, AttachNormalisesAndIgnoresTheSameRoot)
{
    auto index = make(false);
    int notified = 0;
    QObject::connect(index.get(), &ControllerCursorWorkspace::changed, [&] { ++notified; });
    index->attachProject(QStringLiteral(" C:\\work\\shop "));
    EXPECT_EQ(index->projectRoot(), QStringLiteral("C:/work/shop"));
    EXPECT_EQ(notified, 1);
    index->attachProject(QStringLiteral("C:/work/shop"));
    EXPECT_EQ(notified, 1) << "the same root again changes nothing";
    EXPECT_EQ(index->phase(), CodebaseIndexPhase::idle);
    EXPECT_EQ(index->percentComplete(), 0);
    EXPECT_EQ(index->statusLabel(), "Not indexed");
    EXPECT_EQ(index->aiChatSendBlockReason(), QStringLiteral("Codebase indexing is still 0%. Please wait."));
    EXPECT_EQ(service.calls("IndexWorkspace"), 0) << "auto-index off starts no run";

    // Blanks trim to nothing, which leaves no root. The refresh that follows turns that into an
    // error with its own text.
    index->attachProject(QStringLiteral("   "));
    EXPECT_FALSE(index->projectRoot());
    runTask(index->refreshStatus());
    EXPECT_EQ(index->phase(), CodebaseIndexPhase::error);
    EXPECT_EQ(index->errorText(), QStringLiteral("No project folder"));
}

TEST_F(CursorWorkspace, ARunShowsItsStepsAndEndsReady)
{
    // Declared before the controller, so it is destroyed after it and can still wait for its
    // handlers.
    SlowIndex scan(service);
    auto index = make(true);
    QList<int> percents;
    QObject::connect(index.get(), &ControllerCursorWorkspace::changed, [&] { percents << index->percentComplete(); });
    index->attachProject(QStringLiteral("/work/shop"));
    // Once the handler has started, the run is parked at the scan, so the values below stand still
    // while they are checked.
    ASSERT_TRUE(pumpUntil([&] { return scan.started() == 1; })) << "auto-index starts a run on attach";
    EXPECT_EQ(index->phase(), CodebaseIndexPhase::indexing);
    EXPECT_EQ(index->statusLabel(), QString::fromUtf8("Scanning project files\u2026"));
    EXPECT_EQ(index->aiChatSendBlockReason(), QStringLiteral("Codebase indexing is still 40%. Please wait."));
    // attach (0 %), start at 0 of 100 (bounded to 5 %), 20 %, 40 %.
    EXPECT_EQ(percents, (QList<int>{0, 5, 20, 40}));
    EXPECT_EQ(service.requests("IndexWorkspace").first().value("cwd"), "/work/shop");
    EXPECT_EQ(service.requests("IndexWorkspace").first().value("respectIgnore"), true);

    scan.release();
    ASSERT_TRUE(pumpUntil([&] { return index->phase() == CodebaseIndexPhase::ready; }));
    // The four notices above came before the scan answered; the fifth belongs to the finish.
    pumpUntil([&] { return percents.size() == 5; });
    EXPECT_EQ(index->percentComplete(), 100);
    EXPECT_FALSE(index->aiChatSendBlockReason());
    EXPECT_EQ(index->fileCount(), 12);
    EXPECT_EQ(index->symbolEntryCount(), 340);
    EXPECT_EQ(index->statusLabel(), "12 files indexed");
    // Exact equality works because pumpUntil leaves the fake clock where it is.
    EXPECT_EQ(index->lastSynced(), clock.nowUtc());
    EXPECT_EQ(index->aiRuntimeVersionLabel(), "AI runtime v2.0.17");

    // Deleting drops the result but keeps the project attached, and the send gate closes again at
    // 0%.
    index->deleteIndex();
    EXPECT_EQ(index->phase(), CodebaseIndexPhase::idle);
    EXPECT_EQ(index->projectRoot(), QStringLiteral("/work/shop"));
    EXPECT_EQ(index->aiChatSendBlockReason(), QStringLiteral("Codebase indexing is still 0%. Please wait."));
}

TEST_F(CursorWorkspace, EmptyIndexAndAnotherRuntimeVersion)
{
    service.on("IndexWorkspace", [](const QVariantMap&) { return QVariantMap{{"fileCount", 0}}; });
    service.on("Health", [](const QVariantMap&) { return QVariantMap{{"version", "2.0.9"}}; });
    // Node.js is the fixture's, its version read before the run: while a run
    // waits, the fake clock races ahead of any real process, so a probe made
    // then could time out and send the set-up to a download instead.
    BundledNodeHelper::setFixedCandidatesForTesting(QStringList{QStringLiteral(ORVANE_TEST_FIXTURES "/bin/node")});
    BundledNodeHelper::clearProbeCacheForTesting();
    // Fills the probe cache now, so that the run need not start a process of its own.
    ASSERT_TRUE(runTask(BundledNodeHelper::isAvailable()));
    auto index = make(false);
    index->attachProject(QStringLiteral("/work/empty"));
    run(index->sync());
    // The sidecar does not report the expected version, so the lifecycle sets
    // up ours, which tests do not ship: the run fails with the install's
    // text, and the label names both versions.
    EXPECT_EQ(index->phase(), CodebaseIndexPhase::error);
    EXPECT_EQ(index->errorText(), QStringLiteral("AI runtime source is missing from the app bundle."));
    EXPECT_EQ(index->aiRuntimeVersionLabel(), QString::fromUtf8("AI runtime v2.0.9 (updating to v2.0.17\u2026)"));

    // With the expected version reported, the same controller recovers from its error on the next
    // sync, without a new attach.
    service.on("Health", [](const QVariantMap&) { return QVariantMap{{"version", "2.0.17"}}; });
    run(index->sync());
    EXPECT_EQ(index->phase(), CodebaseIndexPhase::ready);
    // An index of 0 files reads "Ready" rather than giving a count, unlike the 12 files in the
    // test above.
    EXPECT_EQ(index->statusLabel(), "Ready");
    EXPECT_EQ(index->percentComplete(), 100);
}

TEST_F(CursorWorkspace, AScanOverTheLimitTimesOut)
{
    SlowIndex scan(service);
    auto index = make(false);
    index->attachProject(QStringLiteral("/work/big"));
    // Started but not awaited: the test itself has to move the clock while the scan is held.
    GuardedScope::start(index->sync());
    ASSERT_TRUE(pumpUntil([&] { return scan.started() == 1; }));
    // 119 seconds leave the run going, and one more makes the 120 at which it gives up, although
    // the scan has still not answered.
    clock.advance(std::chrono::seconds(119));
    EXPECT_EQ(index->phase(), CodebaseIndexPhase::indexing);
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(pumpUntil([&] { return index->phase() == CodebaseIndexPhase::error; }));
    EXPECT_EQ(index->errorText(), QStringLiteral("Workspace scan timed out. Try Sync again."));
    EXPECT_EQ(index->statusLabel(), "Index error");
    EXPECT_EQ(index->percentComplete(), 0);
    EXPECT_TRUE(index->aiChatSendBlockReason());
    pumpUntil([&] { return index->lastSynced().has_value(); });
}

TEST_F(CursorWorkspace, OnlyTheNewestRunWritesItsResult)
{
    // One way to overtake a run whose scan is still held.
    struct Case {
        const char* name;
        std::function<void(ControllerCursorWorkspace&)> overtake;
        // Phase expected after overtaking. With idle no run may take the first one's place; with
        // indexing a newer run does, and has to end ready.
        CodebaseIndexPhase phaseAfter;
    };
    const QList<Case> cases = {
        {"a second sync", [](ControllerCursorWorkspace& index) { GuardedScope::start(index.sync()); },
         CodebaseIndexPhase::indexing},
        {"attaching another project",
         [](ControllerCursorWorkspace& index) { index.attachProject(QStringLiteral("/work/other")); },
         CodebaseIndexPhase::idle},
        {"deleting the index", [](ControllerCursorWorkspace& index) { index.deleteIndex(); }, CodebaseIndexPhase::idle},
        {"a reset", [](ControllerCursorWorkspace& index) { index.reset(); }, CodebaseIndexPhase::idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new one each turn, which also replaces the handler: the last turn's points to an
        // object that is gone.
        SlowIndex scan(service);
        auto index = make(false);
        index->attachProject(QStringLiteral("/work/shop"));
        GuardedScope::start(index->sync());
        ASSERT_TRUE(pumpUntil([&] { return scan.started() == 1; }));
        c.overtake(*index);
        scan.release();
        // The first run's scan answers; its result must not land.
        if (c.phaseAfter == CodebaseIndexPhase::idle) {
            ASSERT_TRUE(pumpUntil([&] { return scan.finished() == 1; }));
            // finished() tells that the handler is through, not that its answer has reached the
            // controller. There is no event to wait for when nothing should happen, so a fixed 50
            // turns give a stale answer time to show up.
            for (int i = 0; i < 50; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            EXPECT_EQ(index->phase(), CodebaseIndexPhase::idle) << "a stale run opened the send gate";
            EXPECT_TRUE(index->aiChatSendBlockReason());
        } else {
            pumpUntil([&] { return index->phase() == CodebaseIndexPhase::ready; });
            // Two scans show that the second sync asked anew instead of joining the first.
            EXPECT_EQ(scan.started(), 2);
            EXPECT_EQ(index->phase(), CodebaseIndexPhase::ready) << "the newer run finishes";
        }
    }
}

TEST_F(CursorWorkspace, FriendlyErrorTable)
{
    const QString notReady =
        "AI runtime is not ready. Open Runtime setup, reinstall the AI assistant, then restart Orvane Rezidez.";
    // Known causes map to a fixed text. In the others, stacked prefixes such as "Bad state:
    // StateError: " are removed and paths are shortened: one inside a stored project keeps what
    // follows the project's id, as in lib/main.dart, and one in a home folder keeps what follows
    // the home folder.
    const QList<std::pair<QString, QString>> rows = {
        {"spawn cursor_sidecar ENOENT", notReady},
        {"Bad state: AI runtime did not start in 90s", notReady},
        {"TimeoutException after 0:00:30", "Workspace scan timed out. Try Sync again."},
        {"Workspace scan timed out after 120s. Try Sync again or narrow ignores in .gitignore.",
         "Workspace scan timed out. Try Sync again."},
        {"gRPC error 16: missing_api_key", "AI chat is temporarily unavailable. Try again in a moment."},
        {"Bad state: StateError: index broke", "index broke"},
        {"cannot read /home/ada/.local/share/orvane/projects/p1/lib/main.dart now", "cannot read lib/main.dart now"},
        {"EACCES: open '/Users/ada/work/keys.json'", "EACCES: open 'work/keys.json'"},
        // Only the user's and the app's folders are machine-specific.
        {"EACCES: open '/etc/secret/keys.json'", "EACCES: open '/etc/secret/keys.json'"},
    };
    for (const auto& [failure, friendly] : rows)
        EXPECT_EQ(ControllerCursorWorkspace::friendlyIndexError(failure), friendly) << failure.toStdString();
}

TEST_F(CursorWorkspace, PreferencesAreStoredAndRead)
{
    GetStorageHelper& storage = appContainer().read(localKeyValueStore);
    // The text "false", not a bool, so it must not be taken for a flag.
    storage.setByKey(ControllerCursorWorkspace::respectIgnoreKey, QStringLiteral("false"));
    storage.setByKey(ControllerCursorWorkspace::autoIndexKey, false);
    auto index = std::make_unique<ControllerCursorWorkspace>();
    EXPECT_FALSE(index->autoIndexEnabled());
    EXPECT_TRUE(index->respectIgnoreFiles()) << "a stored value that is not a flag keeps the default";

    service.on("IndexWorkspace", [](const QVariantMap&) { return QVariantMap{{"fileCount", 3}}; });
    index->attachProject(QStringLiteral("/work/shop"));
    // Counting starts after the attach, so its notice is left out.
    int notified = 0;
    QObject::connect(index.get(), &ControllerCursorWorkspace::changed, [&] { ++notified; });
    index->setRespectIgnoreFiles(false);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(storage.getByKey(ControllerCursorWorkspace::respectIgnoreKey), QVariant(false));
    index->setRespectIgnoreFiles(false);
    EXPECT_EQ(notified, 1) << "no change, no notice";
    EXPECT_EQ(index->phase(), CodebaseIndexPhase::idle) << "auto-index off: no run";

    // A project is attached and idle, so switching the flag on is enough to start a run. That run
    // sends the ignore flag changed above.
    index->setAutoIndexEnabled(true);
    EXPECT_EQ(storage.getByKey(ControllerCursorWorkspace::autoIndexKey), QVariant(true));
    ASSERT_TRUE(pumpUntil([&] { return index->phase() == CodebaseIndexPhase::ready; })) << "turning it on syncs";
    EXPECT_EQ(service.requests("IndexWorkspace").last().value("respectIgnore"), false);
    EXPECT_EQ(ControllerCursorWorkspace().respectIgnoreFiles(), false) << "a new controller reads the stored flag";
}
