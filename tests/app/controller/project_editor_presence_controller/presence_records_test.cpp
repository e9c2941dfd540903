/*
 * Checks how presence entries are filtered, parsed, merged and labelled, first on plain lists in
 * memory and then through a document store. The list tests build their input with entry(), which
 * counts ages back from one fixed instant, and compare results by uid, so order matters as well as
 * content. The store tests share a fixture that seeds and reads documents, runs the helper's
 * coroutines to their end and supplies the clock used for server times. Each presence document
 * sits under its project's EditorPresence collection and is named by the uid.
 */
#include "app/remote/firebase/crud_firestore/crud_fixture.h"
#include "model/project/project_editor_presence_model.h"
#include "orvane/platform/firebase/field_value.h"
#include "services/project/project_editor_presence_helper.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Members = ProjectEditorPresenceHelper::Members;

namespace {

// A fixed instant makes ages exact to the second. activeMembers takes the present time as an
// argument, so the list tests need no clock.
const QDateTime now(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);

// Leaving out secondsAgo leaves heartbeatAt unset, the state of an entry whose server time is
// still pending. A set heartbeat is converted to local time, so the code under test has to compare
// instants: an age of 120 is 09:58 UTC, whatever the machine's zone.
ProjectEditorPresenceModel entry(const QString& uid, std::optional<qint64> secondsAgo, const QString& name = "N")
{
    ProjectEditorPresenceModel model;
    model.uid = uid;
    model.displayName = name;
    if (secondsAgo)
        model.heartbeatAt = now.addSecs(-*secondsAgo).toLocalTime();
    return model;
}

// Keeps the input order, so a comparison with a list of uids also checks the order of the result.
QStringList uids(const Members& members)
{
    QStringList out;
    for (const auto& member : members)
        out << member.uid;
    return out;
}

} // namespace

TEST(EditorPresenceRecords, ActiveMembersKeepEntriesUpTo120SecondsInclusive)
{
    // The ages sit on both sides of the limit: 119 and 120 seconds stay, 121 goes. The pending
    // entry goes because it has no heartbeat, and the empty uid goes although its heartbeat is
    // fresh.
    const Members members{entry("fresh", 0),     entry("edge", 120),   entry("late", 121),
                          entry("pending", {}), entry("", 0),          entry("half", 119)};
    EXPECT_EQ(uids(ProjectEditorPresenceHelper::activeMembers(members, now)), (QStringList{"fresh", "edge", "half"}));
}

TEST(EditorPresenceRecords, ReadsOnlyWellFormedValuesFromAStoredDocument)
{
    const QVariantMap stored{{"uid", "u1"},
                             {"displayName", "Ana"},
                             {"isSupport", true},
                             {"mode", "edit"},
                             {"heartbeatAt", now}};
    const auto model = ProjectEditorPresenceModel::fromMap(stored);
    EXPECT_EQ(model.uid, "u1");
    EXPECT_TRUE(model.isSupport);
    EXPECT_EQ(model.mode, ProjectEditorPresenceMode::edit);
    ASSERT_TRUE(model.heartbeatAt);
    EXPECT_EQ(model.heartbeatAt->toUTC(), now);
    // A round trip through toMap has to give an equal model, so a field written in a form that
    // fromMap does not accept would show up here.
    EXPECT_EQ(ProjectEditorPresenceModel::fromMap(model.toMap()), model);

    // Loose values fall back rather than being read as true, edit or a time.
    const auto loose = ProjectEditorPresenceModel::fromMap(
        {{"isSupport", "true"}, {"mode", "EDIT"}, {"heartbeatAt", orvane::platform::firebase::FieldValue::serverTimestamp()}});
    // The loose map has no uid or displayName, and missing text reads as empty.
    EXPECT_EQ(loose.uid, "");
    EXPECT_EQ(loose.displayName, "");
    EXPECT_FALSE(loose.isSupport);
    EXPECT_EQ(loose.mode, ProjectEditorPresenceMode::view);
    EXPECT_FALSE(loose.heartbeatAt);
    // Even a valid ISO time is refused when it is stored as text, because a heartbeat has to be a
    // real date value.
    EXPECT_FALSE(ProjectEditorPresenceModel::fromMap({{"heartbeatAt", "2026-03-01T10:00:00Z"}}).heartbeatAt);
}

TEST(EditorPresenceRecords, PendingServerTimestampsKeepThePreviousHeartbeat)
{
    const Members previous{entry("me", 30, "Me"), entry("other", 10, "Bo")};
    // The pending entry has an empty name but a new mode, so the checks below can tell which
    // fields are borrowed and which are taken from the incoming entry.
    ProjectEditorPresenceModel ownPending = entry("me", {}, "");
    ownPending.mode = ProjectEditorPresenceMode::edit;
    const Members incoming{entry("new", {}, "Cy"), ownPending, entry("other", 5, "")};

    const Members merged = ProjectEditorPresenceHelper::coalescePendingHeartbeats(incoming, previous);
    // The result follows the incoming order, with the new member first, and not the order of the
    // previous list.
    ASSERT_EQ(uids(merged), (QStringList{"new", "me", "other"}));
    EXPECT_FALSE(merged[0].heartbeatAt) << "no previous entry to borrow from";
    EXPECT_EQ(merged[1].heartbeatAt, previous[0].heartbeatAt);
    // The name is borrowed because the pending one is empty, while the mode stays the incoming
    // one: a change of mode must show before the server time arrives.
    EXPECT_EQ(merged[1].displayName, "Me");
    EXPECT_EQ(merged[1].mode, ProjectEditorPresenceMode::edit);
    EXPECT_EQ(merged[2], incoming[2]) << "a resolved heartbeat is taken as it comes";
    // Without the borrowed heartbeat, 30 seconds old, the own entry would drop out here as the new
    // member does.
    EXPECT_EQ(uids(ProjectEditorPresenceHelper::activeMembers(merged, now)), (QStringList{"me", "other"}));

    EXPECT_EQ(ProjectEditorPresenceHelper::coalescePendingHeartbeats(incoming, {}), incoming);
}

TEST(EditorPresenceRecords, LocalMemberIsAddedOnceAndLabelsFallBack)
{
    const Members streamed{entry("a", 0), entry("me", 0, "Streamed")};
    // On a shared uid the streamed entry wins: the result keeps the name Streamed and gains no
    // second entry for me.
    EXPECT_EQ(ProjectEditorPresenceHelper::withLocalMember(entry("me", 0, "Local"), streamed), streamed);
    EXPECT_EQ(uids(ProjectEditorPresenceHelper::withLocalMember(entry("b", 0), streamed)),
              (QStringList{"a", "me", "b"}));
    EXPECT_EQ(ProjectEditorPresenceHelper::withLocalMember(std::nullopt, streamed), streamed);
    // An empty uid counts as no local member, just like the missing one above.
    EXPECT_EQ(ProjectEditorPresenceHelper::withLocalMember(entry("", 0), streamed), streamed);

    // The label is trimmed before it is tested for emptiness, so a name made of spaces also gets
    // the fallback.
    EXPECT_EQ(ProjectEditorPresenceHelper::personLabel(entry("a", 0, "  Ana  ")), "Ana");
    EXPECT_EQ(ProjectEditorPresenceHelper::personLabel(entry("a", 0, "   ")), "Collaborator");
}

class EditorPresenceStore : public crud_test::CrudFixture {
protected:
    ProjectEditorPresenceHelper& helper() { return m_helper; }

private:
    ProjectEditorPresenceHelper m_helper;
};

TEST_F(EditorPresenceStore, WritesMergesWithTheServerTimeAndDeletes)
{
    // The field seeded here is unknown to the helper. It survives only if the write merges into
    // the document instead of replacing it.
    put("Projects/p1/EditorPresence/u1", {{"extra", "kept"}});
    ASSERT_TRUE(runTask(helper().upsertPresence("Ana", true, ProjectEditorPresenceMode::edit, "p1", "u1")));
    const QVariantMap stored = read("Projects/p1/EditorPresence/u1");
    EXPECT_EQ(stored.value("extra"), QVariant("kept"));
    EXPECT_EQ(stored.value("mode"), QVariant("edit"));
    EXPECT_EQ(stored.value("isSupport"), QVariant(true));
    // The stored time equals the fixture's clock, which shows that the server timestamp was
    // resolved when the write was made.
    EXPECT_EQ(stored.value("heartbeatAt").toDateTime(), clock.nowUtc());

    QList<Members> events;
    // The subscription is held in a variable to the end of the test because the same listener must
    // also report the delete below.
    auto subscription = helper().streamPresence("p1", [&](const Members& members) { events << members; }, {});
    drainEvents();
    ASSERT_EQ(events.size(), 1);
    ASSERT_EQ(events[0].size(), 1);
    EXPECT_EQ(events[0][0].uid, "u1");
    EXPECT_EQ(events[0][0].displayName, "Ana");

    runTask(helper().leavePresence("p1", "u1"));
    drainEvents();
    EXPECT_FALSE(exists("Projects/p1/EditorPresence/u1"));
    // Deleting the last member arrives as a second event with an empty list, so a watcher learns
    // that nobody is left.
    ASSERT_EQ(events.size(), 2);
    EXPECT_TRUE(events[1].isEmpty());
}

TEST_F(EditorPresenceStore, WritesNothingWithoutAProjectOrUid)
{
    // Either id alone is not enough to name a document, so the call answers false without writing.
    EXPECT_FALSE(runTask(helper().upsertPresence("Ana", false, ProjectEditorPresenceMode::view, "p1", "")));
    EXPECT_FALSE(runTask(helper().upsertPresence("Ana", false, ProjectEditorPresenceMode::view, "", "u1")));
    EXPECT_FALSE(exists("Projects/p1/EditorPresence/u1"));
}

TEST_F(EditorPresenceStore, AFailedWriteIsReportedAsFalseAndPrinted)
{
    // The signed-in user is neither owner nor member of the seeded project, so the store refuses
    // the write. The helper turns that failure into false and one printed line instead of letting
    // it reach the caller.
    backend->setSignedInUid("stranger");
    useStore(backend->signedInStore());
    put("Projects/p1", {{"ownerUid", "u1"}, {"memberUids", QStringList{"u1"}}});
    EXPECT_FALSE(runTask(helper().upsertPresence("Ana", false, ProjectEditorPresenceMode::view, "p1", "stranger")));
    EXPECT_EQ(linesStartingWith("ProjectEditorPresenceHelper.upsertPresence: ").size(), 1);
}
