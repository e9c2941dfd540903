/*
 * Drives the presence controller through whole sessions with a manual clock and a store that
 * records what it is asked to do, then checks the edit rights given by the editor lock. The
 * fixture starts sessions as the user me; the test then advances time, pushes member lists into
 * the recorded streams and reads back writes, leaves and open streams. A write can be held
 * pending, which lets a test place a stop or a second start in the middle of a first one.
 * Coroutines are started with startTask and moved on by drainEvents, so a finished flag is read
 * after draining.
 */
#include "controller/project_editor_lock_controller/controller_project_editor_lock.h"
#include "controller/project_editor_presence_controller/controller_project_editor_presence.h"
#include "model/project/project_model.h"
#include "orvane/platform/firebase/document_store.h"
#include "support/fake_clock.h"
#include "support/message_capture.h"
#include "support/pending_result.h"
#include "support/start_task.h"
#include "services/project/project_editor_presence_helper.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <map>

using namespace std::chrono_literals;
using Members = ProjectEditorPresenceHelper::Members;

namespace {

// The arguments of one upsertPresence call, in call order, so a test can check both how often and
// with what the controller wrote.
struct Write {
    QString displayName;
    bool isSupport;
    ProjectEditorPresenceMode mode;
    QString projectId;
    QString uid;
};

// Records writes and deletes; streams are fed by the test.
class RecordingPresenceStore final : public ProjectEditorPresenceHelper {
public:
    // Shared by the streams map and the Registration handed to the controller. The map's share
    // keeps the record readable after the controller has dropped its subscription.
    struct Stream {
        std::function<void(const Members&)> onData;
        std::function<void(const QString&)> onError;
        bool removed = false;
    };

    QList<Write> writes;
    QStringList leaves;
    // Keyed by project id and kept in sorted order, which is why openStreams lists ids
    // alphabetically. Opening a stream again for the same id replaces the earlier record.
    std::map<QString, std::shared_ptr<Stream>> streams;
    // While set, a new write waits for this result and returns it. While null, writes answer true
    // at once.
    std::shared_ptr<PendingResult<bool>> hangWrite;

    // The strings are taken by value because a coroutine keeps its parameters across a suspension,
    // and a reference could outlive the caller's string.
    QCoro::Task<bool> upsertPresence(QString displayName, bool isSupport, ProjectEditorPresenceMode mode,
                                     QString projectId, QString uid) override
    {
        // Recorded before the wait, so a hanging write already counts in writes.
        writes << Write{displayName, isSupport, mode, projectId, uid};
        if (hangWrite) {
            // hangWrite is read once, before the suspension. A test may reset it while this write
            // waits, and later writes then answer at once.
            auto waiting = hangWrite->get();
            co_return co_await waiting;
        }
        co_return true;
    }
    QCoro::Task<void> leavePresence(QString projectId, QString uid) override
    {
        leaves << projectId + "/" + uid;
        co_return;
    }
    Subscription streamPresence(const QString& projectId, std::function<void(const Members&)> onData,
                                std::function<void(const QString&)> onError, QObject*) override
    {
        auto stream = std::make_shared<Stream>(Stream{std::move(onData), std::move(onError)});
        streams[projectId] = stream;
        return std::make_unique<Registration>(stream);
    }

    // Streams stay in the map after removal, so open means present and not marked as removed.
    QStringList openStreams() const
    {
        QStringList open;
        for (const auto& [id, stream] : streams)
            if (!stream->removed)
                open << id;
        return open;
    }
    // at() throws when no stream was ever opened for the project, so a push to a wrong id fails
    // the test instead of passing unnoticed. The removed flag is not consulted.
    void push(const QString& projectId, const Members& members) { streams.at(projectId)->onData(members); }

private:
    // Removal also happens on destruction, so the controller closes a stream just by letting its
    // Subscription go. Removing twice is harmless, as it only sets a flag.
    struct Registration final : orvane::platform::firebase::ListenerRegistration {
        explicit Registration(std::shared_ptr<Stream> stream) : stream(std::move(stream)) {}
        ~Registration() override { remove(); }
        void remove() override { stream->removed = true; }
        std::shared_ptr<Stream> stream;
    };
};

// One user for each kind of role: an owner, an editor and a viewer. Other uids, such as stranger,
// are not members.
ProjectModel presenceProject(const QString& id)
{
    ProjectModel model;
    model.uid = id;
    model.ownerUid = "owner";
    model.memberUids = {"owner", "editor", "viewer"};
    model.memberRoles = {{"owner", "owner"}, {"editor", "edit"}, {"viewer", "view"}};
    return model;
}

class PresenceSession : public ::testing::Test {
protected:
    // The age counts back from the fake clock's present time, so an entry built after an advance
    // is still secondsAgo old. The name is the uid in capitals, bo becoming BO.
    ProjectEditorPresenceModel other(const QString& uid, qint64 secondsAgo)
    {
        ProjectEditorPresenceModel model;
        model.uid = uid;
        model.displayName = uid.toUpper();
        model.heartbeatAt = clock.nowUtc().addSecs(-secondsAgo).toLocalTime();
        return model;
    }
    // Expects the start to finish within one drain, so it cannot be used while hangWrite is set:
    // the start waits for its first write. A failed ASSERT leaves this helper but not the calling
    // test.
    void start(const QString& projectId, bool canEdit = false, const QString& name = "Ana")
    {
        auto started = startTask(presence.startSession(name, canEdit, false, QString("me"), presenceProject(projectId)));
        drainEvents();
        ASSERT_TRUE(*started);
    }
    QStringList uidsIn(const QString& projectId) const
    {
        QStringList out;
        for (const auto& member : presence.membersFor(projectId))
            out << member.uid;
        return out;
    }

    // The order of these members matters. They are destroyed in reverse, so the controller goes
    // first, while the store it points to and the clock are still there.
    FakeClock clock;
    FakeClockScope scope{clock};
    RecordingPresenceStore store;
    ControllerProjectEditorPresence presence{&store};
};

} // namespace

TEST_F(PresenceSession, AnnouncesAtStartThenEvery30SecondsUntilPaused)
{
    start("p1");
    ASSERT_EQ(store.writes.size(), 1);
    EXPECT_EQ(store.writes[0].mode, ProjectEditorPresenceMode::view);
    EXPECT_EQ(store.writes[0].uid, "me");
    EXPECT_EQ(store.writes[0].projectId, "p1");
    // Counted before the first stream event arrives.
    EXPECT_EQ(presence.countFor("p1"), 1);

    // Nothing is written at 29 seconds and the second write comes at exactly 30, then the third at
    // 60.
    clock.advance(29s);
    EXPECT_EQ(store.writes.size(), 1);
    clock.advance(1s);
    EXPECT_EQ(store.writes.size(), 2);
    clock.advance(30s);
    EXPECT_EQ(store.writes.size(), 3);

    // The 120 seconds would hold four heartbeats if the timer were still running.
    presence.onAppLifecyclePaused();
    clock.advance(120s);
    EXPECT_EQ(store.writes.size(), 3);

    auto resumed = startTask(presence.onAppLifecycleResumed());
    drainEvents();
    EXPECT_TRUE(*resumed);
    EXPECT_EQ(store.writes.size(), 4) << "one heartbeat at once on resume";
    // The interval counts anew from the resume, so the next write follows 30 seconds after the
    // immediate one.
    clock.advance(30s);
    EXPECT_EQ(store.writes.size(), 5);

    auto stopped = startTask(presence.stopSession());
    drainEvents();
    EXPECT_TRUE(*stopped);
    // Stopping deletes the own entry and closes the stream as well as ending the heartbeat. The 60
    // seconds below would show two more writes from a timer left running.
    EXPECT_EQ(store.leaves, QStringList{"p1/me"});
    EXPECT_FALSE(presence.heartbeatRunning());
    EXPECT_TRUE(store.openStreams().isEmpty());
    clock.advance(60s);
    EXPECT_EQ(store.writes.size(), 5);
}

TEST_F(PresenceSession, HeartbeatsDoNotOverlapWhileAWriteHangs)
{
    start("p1");
    // Set after the start, so the announcement goes through and the heartbeat at 30 seconds is the
    // write that hangs. The tick at 60 seconds finds it unfinished and writes nothing.
    store.hangWrite = std::make_shared<PendingResult<bool>>();
    clock.advance(30s);
    clock.advance(30s);
    EXPECT_EQ(store.writes.size(), 2) << "the second tick is skipped while the first write runs";
    // The hanging write ends with false, and the reset lets the tick at 90 seconds answer at once.
    store.hangWrite->complete(false);
    store.hangWrite.reset();
    drainEvents();
    clock.advance(30s);
    EXPECT_EQ(store.writes.size(), 3) << "a failed heartbeat is simply repeated on the next tick";
}

TEST_F(PresenceSession, AStartOvertakenDuringItsFirstWriteStartsNoHeartbeat)
{
    // The test keeps its own pointer so that it can still complete this write after the store's
    // pointer has been reset for the second start.
    auto firstWrite = std::make_shared<PendingResult<bool>>();
    store.hangWrite = firstWrite;
    auto overtaken = startTask(presence.startSession("Ana", true, false, QString("me"), presenceProject("p1")));
    drainEvents();
    ASSERT_FALSE(*overtaken);
    // The stop has to finish although the first write is still unanswered.
    auto stopped = startTask(presence.stopSession());
    drainEvents();
    ASSERT_TRUE(*stopped);
    EXPECT_FALSE(presence.heartbeatRunning());

    // The user comes back; this start's heartbeat runs from t = 0.
    store.hangWrite.reset();
    start("p1", true);
    ASSERT_EQ(store.writes.size(), 2);
    // The second start's heartbeat is due at 30 seconds. The old write completes at 20, and the 10
    // seconds further on must bring the third write. If the old start had restarted the timer, the
    // next beat would come at 50 and the count would still be 2.
    clock.advance(20s);
    firstWrite->complete(true);
    drainEvents();
    EXPECT_TRUE(*overtaken);
    clock.advance(10s);
    EXPECT_EQ(store.writes.size(), 3) << "the overtaken start must not restart the running heartbeat";
}

TEST_F(PresenceSession, StartingAgainForTheSameProjectOnlyChangesTheMode)
{
    start("p1", false, "Ana");
    // The second write comes from the change from view to edit. The new name is ignored: the
    // session keeps the one it began with, and neither leaves nor joins again.
    start("p1", true, "Renamed");
    ASSERT_EQ(store.writes.size(), 2);
    EXPECT_EQ(store.writes[1].mode, ProjectEditorPresenceMode::edit);
    EXPECT_EQ(store.writes[1].displayName, "Ana");
    EXPECT_TRUE(store.leaves.isEmpty());
    start("p1", true, "Ana");
    EXPECT_EQ(store.writes.size(), 2) << "same mode: nothing written";

    // A different project ends the old session first: its entry is deleted and its stream closed
    // before p2 remains as the one open stream.
    start("p2");
    EXPECT_EQ(store.leaves, QStringList{"p1/me"});
    EXPECT_EQ(store.openStreams(), QStringList{"p2"});
}

TEST_F(PresenceSession, ListsPresentMembersAndKeepsOwnPendingEntryPresent)
{
    start("p1", true);
    // The same limit as for plain lists: 121 seconds is too old, 120 still counts as present.
    store.push("p1", {other("bo", 121), other("cy", 120), other("me", 0)});
    EXPECT_EQ(uidsIn("p1"), (QStringList{"cy", "me"}));

    // Our own write comes back before its server time is resolved.
    ProjectEditorPresenceModel pending = other("me", 0);
    // The missing heartbeat is borrowed from the list pushed before. Without that, the user would
    // vanish from the own list after each write until the server time came back.
    pending.heartbeatAt.reset();
    store.push("p1", {pending, other("cy", 10)});
    EXPECT_EQ(uidsIn("p1"), (QStringList{"cy", "me"}));
    EXPECT_EQ(presence.countFor("p1"), 2);
    // other() sets no mode; the edit expected here matches the session, which was started with
    // canEdit true.
    EXPECT_EQ(presence.membersFor("p1").last().mode, ProjectEditorPresenceMode::edit);

    MessageCapture messages;
    store.streams.at("p1")->onError("permission-denied");
    EXPECT_EQ(uidsIn("p1"), (QStringList{"cy", "me"})) << "the last list stays in use";
    EXPECT_EQ(messages.startingWith("ControllerProjectEditorPresence.stream p1: "), QStringList{"ControllerProjectEditorPresence.stream p1: permission-denied"});
}

TEST_F(PresenceSession, TheSupportWatchSetOpensAndPrunesStreams)
{
    start("p1");
    // Attached after the start, so it counts the signals of the watch calls and not those of the
    // session.
    QSignalSpy notified(&presence, &ControllerProjectEditorPresence::changed);
    // Ids are trimmed and the empty one is dropped. p1 is already open for the session and gets no
    // second entry, and the whole set brings one signal rather than one per stream.
    presence.watchProjectIds({" a ", "b", "", "p1"});
    EXPECT_EQ(store.openStreams(), (QStringList{"a", "b", "p1"}));
    EXPECT_EQ(notified.size(), 1);
    store.push("a", {other("x", 1)});
    EXPECT_EQ(presence.countFor("a"), 1);

    notified.clear();
    // The ids come in another order, which does not make a different set.
    presence.watchProjectIds({"b", "a", "p1"});
    EXPECT_EQ(notified.size(), 0) << "the same set again changes nothing";

    presence.watchProjectIds({"b"});
    EXPECT_EQ(store.openStreams(), (QStringList{"b", "p1"})) << "the session keeps its own stream";
    EXPECT_EQ(presence.countFor("a"), 0) << "a pruned stream's list is dropped";

    // Ending the watch closes b but leaves p1, which belongs to the session. Stopping the session
    // then closes that too.
    presence.unwatch();
    EXPECT_EQ(store.openStreams(), QStringList{"p1"});
    auto stopped = startTask(presence.stopSession());
    drainEvents();
    EXPECT_TRUE(store.openStreams().isEmpty());
}

TEST_F(PresenceSession, NothingIsAnnouncedWithoutAUser)
{
    // A missing and an empty user id are treated alike: the start finishes normally, with no
    // write, no stream and no local member in the count.
    auto started = startTask(presence.startSession("Ana", true, false, std::nullopt, presenceProject("p1")));
    auto startedEmpty = startTask(presence.startSession("Ana", true, false, QString(), presenceProject("p1")));
    drainEvents();
    EXPECT_TRUE(*started && *startedEmpty);
    EXPECT_TRUE(store.writes.isEmpty());
    EXPECT_TRUE(store.openStreams().isEmpty());
    EXPECT_EQ(presence.countFor("p1"), 0);
}

TEST(EditorLock, CanEditFollowsTheRoleUnlessOpenedAsSupport)
{
    struct Case {
        std::optional<QString> user;
        bool support;
        bool canEdit;
    };
    // Without support, the role decides, and a stranger has no edit right. With support, a viewer
    // and even a stranger may edit, but a missing user may not, since support needs a signed-in
    // user too.
    const std::vector<Case> cases{
        {QString("owner"), false, true},    {QString("editor"), false, true}, {QString("viewer"), false, false},
        {QString("stranger"), false, false}, {QString("viewer"), true, true}, {QString("stranger"), true, true},
        {std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, as the expectations below are the same lines for
        // each case.
        SCOPED_TRACE((c.user.value_or("(none)") + (c.support ? " as support" : "")).toStdString());
        // A new lock for each case, so no role or support flag carries over from the one before.
        ControllerProjectEditorLock lock;
        auto started = startTask(lock.startSession(c.user, presenceProject("p1"), c.support));
        drainEvents();
        ASSERT_TRUE(*started);
        EXPECT_EQ(lock.canEditProject(), c.canEdit);
        auto stopped = startTask(lock.stopSession());
        drainEvents();
        // After the stop, the lock falls back to view with no edit right, also for the owner and
        // for support.
        EXPECT_FALSE(lock.canEditProject());
        EXPECT_EQ(lock.role(), ProjectRole::view);
    }
}
