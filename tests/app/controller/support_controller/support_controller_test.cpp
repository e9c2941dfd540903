/*
 * Drives ControllerSupport and ControllerRoadmap against a hand-fed document store and session, so
 * live queries can be answered at a moment the test picks. A test calls a watch method, looks up
 * the query this opened in the store, and pushes documents or errors through the callbacks kept
 * with it. It then compares the controller's state, the number of changed signals and the queries
 * still open. Pausing and resuming is done by calling the hooks the session recorded.
 */
#include "controller/roadmap_controller/controller_roadmap.h"
#include "controller/support_controller/controller_support.h"

#include "support/message_capture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Live queries held by a test: each open query keeps its conditions and
// callbacks until the controller drops its registration.
class ManualDocumentStore final : public SupportDocumentStore {
public:
    // Owned jointly by the store's list and the Handle, so it outlives the registration. A test
    // can therefore still call onData on a closed query to play a late answer. `open` comes last
    // because stream() fills the fields in order and leaves this one at its default.
    struct Query {
        QString collection;
        QList<QueryCondition> conditions;
        std::optional<int> limit;
        Documents onData;
        Failure onError;
        bool open = true;
    };
    class Handle final : public orvane::platform::firebase::ListenerRegistration {
    public:
        explicit Handle(std::shared_ptr<Query> query) : m_query(std::move(query)) {}
        // Destroying the registration counts as dropping it, so a controller that merely resets
        // its Subscription closes the query too. Removing first and destroying later is harmless,
        // since both only set the flag to false.
        ~Handle() override { remove(); }
        void remove() override { m_query->open = false; }

    private:
        std::shared_ptr<Query> m_query;
    };

    // Delivers nothing by itself: the callbacks wait in the Query until the test invokes them,
    // which lets a test look at the state between opening a query and its first answer.
    Subscription stream(const QString& collectionPath, const QList<QueryCondition>& conditions,
                        std::optional<int> limit, Documents onData, Failure onError) override
    {
        auto query =
            std::make_shared<Query>(Query{collectionPath, conditions, limit, std::move(onData), std::move(onError)});
        // Closed queries stay in this list, so its size counts each one ever opened. An unchanged
        // size proves that a repeated watch did not even open and close something in between.
        queries.append(query);
        return std::make_unique<Handle>(query);
    }

    // Builds a new list in the order of opening, so first() is the oldest query still open.
    QList<std::shared_ptr<Query>> open() const
    {
        QList<std::shared_ptr<Query>> found;
        for (const auto& query : queries)
            if (query->open)
                found.append(query);
        return found;
    }
    // The open query whose first condition is on `field`.
    std::shared_ptr<Query> on(const QString& field) const
    {
        // With several matches the oldest open query wins, and null means there is none. A query
        // without conditions can't be found this way; tests reach it through open() instead.
        for (const auto& query : open())
            if (!query->conditions.isEmpty() && query->conditions.first().field == field)
                return query;
        return nullptr;
    }

    QList<std::shared_ptr<Query>> queries;
};

class ManualSupportSession final : public SupportSession {
public:
    UserRole signedInRole() override { return role; }
    // Hooks are stored and never run by the session itself. Their number shows how often the
    // controller registered, which the tests use to check that it does so once.
    void addPauseHook(std::function<void()> onPause) override { pauseHooks.push_back(std::move(onPause)); }
    void addResumeHook(std::function<void()> onResume) override { resumeHooks.push_back(std::move(onResume)); }

    UserRole role = UserRole::member;
    std::vector<std::function<void()>> pauseHooks;
    std::vector<std::function<void()>> resumeHooks;
};

QString describe(const QueryCondition& condition)
{
    // Types other than isEqualTo all print as ">=". An isEqualTo on ownerUid with the value u1
    // becomes "ownerUid == u1".
    const char* op = condition.queryType == QueryType::isEqualTo ? "==" : ">=";
    return condition.field + QLatin1Char(' ') + QLatin1String(op) + QLatin1Char(' ') + condition.value.toString();
}

// Keeps the order of the conditions, so comparing the texts also pins which condition comes first;
// on() depends on that.
QStringList describe(const QList<QueryCondition>& conditions)
{
    QStringList texts;
    for (const QueryCondition& condition : conditions)
        texts << describe(condition);
    return texts;
}

class SupportControllerTest : public ::testing::Test {
protected:
    std::shared_ptr<ManualDocumentStore> store = std::make_shared<ManualDocumentStore>();
    std::shared_ptr<ManualSupportSession> session = std::make_shared<ManualSupportSession>();
    // Must stay below store and session: members are initialised in the order of declaration, and
    // this one is built from the other two.
    ControllerSupport controller{SupportNeighbours{store, session}};
};

TEST_F(SupportControllerTest, TheOwnerPartAsksForOneOwnTicketWithUnreadMessagesAndTurnsTheBadgeOnAndOff)
{
    QSignalSpy changed(&controller, &ControllerSupport::changed);
    controller.watchSupportUnreadBadge(QStringLiteral("u1"));
    ASSERT_EQ(store->open().size(), 1); // a member has no staff part
    const auto owner = store->on(QStringLiteral("ownerUid"));
    ASSERT_TRUE(owner);
    EXPECT_EQ(describe(owner->conditions), (QStringList{"ownerUid == u1", "ownerUnreadCount >= 1"}));
    // The badge is only on or off, so a single matching ticket is enough to decide it.
    EXPECT_EQ(owner->limit, 1);
    EXPECT_FALSE(controller.hasSupportUnread());

    owner->onData({{{"uid", "k1"}}});
    EXPECT_TRUE(controller.hasSupportUnread());
    // The signal marks a change of the badge, not the arrival of an answer: off to on counts once
    // here, and the repeated answer below adds nothing.
    EXPECT_EQ(changed.count(), 1);
    owner->onData({{{"uid", "k1"}}}); // still on: nobody is told again
    EXPECT_EQ(changed.count(), 1);

    // The same user again changes nothing; the hooks are added once.
    controller.watchSupportUnreadBadge(QStringLiteral("u1"));
    controller.watchSupportUnreadBadge(QString());
    // An empty user id leaves the running watch alone as well. Had it cancelled the watch, the
    // open query would be missing when the cancel below expects its notice.
    EXPECT_EQ(store->queries.size(), 1);
    EXPECT_EQ(session->pauseHooks.size(), 1u);

    controller.cancelSupportUnreadBadgeWatch();
    EXPECT_TRUE(store->open().isEmpty());
    EXPECT_FALSE(controller.hasSupportUnread());
    // The second notice comes from the badge going from on to off through the cancel.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(controller.watchedBadgeUid().isEmpty());
    controller.cancelSupportUnreadBadgeWatch(); // off already: no notice
    EXPECT_EQ(changed.count(), 2);

    controller.watchSupportUnreadBadge(QStringLiteral("u2"));
    // The hooks outlive a cancelled watch, so watching the next user must not add a second pair.
    EXPECT_EQ(session->pauseHooks.size(), 1u);
}

TEST_F(SupportControllerTest, StaffRolesAlsoWatchEveryTicketAndOtherRolesDropThatPart)
{
    const std::pair<UserRole, bool> roles[] = {{UserRole::dev, true},         {UserRole::admin, true},
                                               {UserRole::superAdmin, true},  {UserRole::accountant, false},
                                               {UserRole::salesManager, false}, {UserRole::member, false}};
    int uid = 0;
    for (const auto& [role, staff] : roles) {
        session->role = role;
        // Each round needs a new user id (user1, user2 and so on), because watching the same id
        // again changes nothing and the new role would have no effect.
        controller.watchSupportUnreadBadge(QStringLiteral("user%1").arg(++uid));
        const auto part = store->on(QStringLiteral("unreadCount"));
        // For the accountant round this also proves that the super admin's staff query was closed;
        // otherwise on() would still find it.
        EXPECT_EQ(part != nullptr, staff) << userRoleText(role).toStdString();
        if (!part)
            continue;
        EXPECT_EQ(describe(part->conditions), QStringList{"unreadCount >= 1"});
        EXPECT_EQ(part->limit, 1);
        part->onData({{{"uid", "k9"}}});
        EXPECT_TRUE(controller.hasSupportUnread());
        // An empty answer turns the badge off. The owner part is never answered in this test, so
        // the badge follows the staff part alone.
        part->onData({});
        EXPECT_FALSE(controller.hasSupportUnread());
    }
}

TEST_F(SupportControllerTest, ErrorsArePrintedWithThePartTheyCameFrom)
{
    // An administrator has both parts open, so each can fail separately and its label, owner or
    // staff, can be told apart in the output.
    session->role = UserRole::admin;
    MessageCapture messages;
    controller.watchSupportUnreadBadge(QStringLiteral("u1"));
    store->on(QStringLiteral("ownerUid"))->onError(QStringLiteral("[document-store/permission-denied] no"));
    store->on(QStringLiteral("unreadCount"))->onError(QStringLiteral("[document-store/unavailable] busy"));
    EXPECT_TRUE(messages.messages().contains("ControllerSupport.watchSupportUnreadBadge owner: [document-store/permission-denied] no"));
    EXPECT_TRUE(messages.messages().contains("ControllerSupport.watchSupportUnreadBadge staff: [document-store/unavailable] busy"));
}

TEST_F(SupportControllerTest, TheDeskListsTheModesTicketsNarrowsToAProjectAndStartsOverOnAModeChange)
{
    controller.watchTickets(QStringLiteral("u1"));
    // The badge's owner query also starts with ownerUid, so this lookup finds the desk's list only
    // because no badge is being watched here.
    auto desk = store->on(QStringLiteral("ownerUid"));
    ASSERT_TRUE(desk);
    EXPECT_EQ(describe(desk->conditions), QStringList{"ownerUid == u1"});
    desk->onData({{{"uid", "old"}, {"projectId", "p1"}, {"updatedAt", QDateTime(QDate(2026, 1, 1), QTime(9, 0))}},
                  {{"uid", "new"}, {"projectId", "p2"}, {"updatedAt", QDateTime(QDate(2026, 2, 1), QTime(9, 0))}}});
    ASSERT_EQ(controller.visibleTickets().size(), 2);
    // The answer held the January ticket first; the list puts the latest updatedAt on top, so the
    // February one leads.
    EXPECT_EQ(controller.visibleTickets().first().id, "new");
    // The project id is trimmed before it is compared: " p1 " selects p1, which leaves only the
    // ticket "old".
    controller.selectProject(QStringLiteral(" p1 "));
    ASSERT_EQ(controller.visibleTickets().size(), 1);
    EXPECT_EQ(controller.visibleTickets().first().id, "old");
    controller.selectTicket(QStringLiteral("old"));

    QSignalSpy changed(&controller, &ControllerSupport::changed);
    controller.setAccessMode(SupportAccessMode::client); // the same mode: nothing
    EXPECT_EQ(changed.count(), 0);
    controller.setAccessMode(SupportAccessMode::staff);
    // One notice covers the whole reset: the ticket, the project, the list and the query are all
    // gone by the time it is counted.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(controller.selectedTicketId());
    EXPECT_FALSE(controller.selectedProjectId());
    EXPECT_TRUE(controller.visibleTickets().isEmpty());
    // Changing the mode closes the old query without opening a new one. The desk stays empty until
    // watchTickets is called again.
    EXPECT_TRUE(store->open().isEmpty());

    // Staff see every ticket; a late answer of the old query is dropped.
    desk->onData({{{"uid", "late"}}});
    EXPECT_TRUE(controller.visibleTickets().isEmpty());
    controller.watchTickets(QStringLiteral("u1"));
    ASSERT_EQ(store->open().size(), 1);
    EXPECT_TRUE(store->open().first()->conditions.isEmpty());
}

TEST_F(SupportControllerTest, ThePauseHookStopsTheDesksListAndResumeStartsItAgain)
{
    controller.watchTickets(QStringLiteral("u1"));
    controller.watchSupportUnreadBadge(QStringLiteral("u1"));
    ASSERT_EQ(session->pauseHooks.size(), 1u);
    // One query is the desk's list and the other the member's badge. Both start with ownerUid, so
    // this test counts open queries instead of looking them up by field.
    ASSERT_EQ(store->open().size(), 2);

    session->pauseHooks.front()();
    EXPECT_EQ(store->open().size(), 1); // the badge keeps listening
    controller.watchTickets(QStringLiteral("u1")); // paused: waits for the resume
    EXPECT_EQ(store->open().size(), 1);
    session->resumeHooks.front()();
    // The list from before the pause and the request made during it end in a single query: two
    // open means the badge plus one list, not two lists.
    EXPECT_EQ(store->open().size(), 2);
}

class RoadmapControllerTest : public ::testing::Test {
protected:
    std::shared_ptr<ManualDocumentStore> store = std::make_shared<ManualDocumentStore>();
    std::shared_ptr<ManualSupportSession> session = std::make_shared<ManualSupportSession>();
    ControllerRoadmap roadmap{SupportNeighbours{store, session}};
};

TEST_F(RoadmapControllerTest, TheFeedbackBadgeFollowsOneOfTheAuthorsItemsWithAnUnreadAnswer)
{
    QSignalSpy changed(&roadmap, &ControllerRoadmap::changed);
    MessageCapture messages;
    // Without a user there is nothing to follow, so no query is opened at all.
    roadmap.watchFeedbackUnreadBadge(QString());
    EXPECT_TRUE(store->queries.isEmpty());
    roadmap.watchFeedbackUnreadBadge(QStringLiteral("u1"));
    roadmap.watchFeedbackUnreadBadge(QStringLiteral("u1"));
    ASSERT_EQ(store->queries.size(), 1);
    const auto query = store->queries.first();
    EXPECT_EQ(query->collection, "Product/roadmap/feedback");
    EXPECT_EQ(describe(query->conditions), (QStringList{"authorUid == u1", "authorUnreadCount >= 1"}));
    EXPECT_EQ(query->limit, 1);

    query->onData({{{"uid", "fb1"}}});
    EXPECT_TRUE(roadmap.hasFeedbackUnread());
    EXPECT_EQ(changed.count(), 1);
    query->onError(QStringLiteral("[document-store/unavailable] busy"));
    EXPECT_TRUE(messages.messages().contains("ControllerRoadmap.watchFeedbackUnreadBadge: [document-store/unavailable] busy"));

    roadmap.cancelFeedbackUnreadBadgeWatch();
    EXPECT_FALSE(roadmap.hasFeedbackUnread());
    // One notice for on and one for off. The error in between was printed but raised no notice of
    // its own.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(query->open);
    query->onData({{{"uid", "fb1"}}}); // a late answer of the cancelled watch
    EXPECT_FALSE(roadmap.hasFeedbackUnread());
}

TEST_F(RoadmapControllerTest, AVersionsEntryIsFoundByTrimmedVersionAmongTheFilteredEntries)
{
    roadmap.watchChangelog();
    ASSERT_EQ(store->open().size(), 1);
    EXPECT_EQ(store->open().first()->collection, "Product/roadmap/changelog");
    // Entry "a" carries spaces around its version and an upper-case kind, while "c" shares that
    // version and has no publishing date. All three must survive the reading.
    store->open().first()->onData({
        {{"uid", "a"}, {"title", "Faster saves"}, {"version", " 1.4.0 "}, {"kind", "BUG"},
         {"publishedAt", QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC)}},
        {{"uid", "b"}, {"title", "Themes"}, {"version", "1.5.0"}, {"publishedAt", QDateTime(QDate(2026, 4, 1), QTime(9, 0), Qt::UTC)}},
        {{"uid", "c"}, {"title", "Also 1.4"}, {"version", "1.4.0"}},
    });
    ASSERT_EQ(roadmap.filteredChangelog().size(), 3);
    EXPECT_EQ(roadmap.filteredChangelog().first().uid, "b"); // newest first
    EXPECT_EQ(roadmap.filteredChangelog().at(1).kind, ChangelogEntryKind::bug);
    // None of the documents names an author, so "Member" is the fallback.
    EXPECT_EQ(roadmap.filteredChangelog().at(1).authorDisplayName, "Member");

    // A null uid means that no entry may be found. "1.4.0" fits both "a", once its spaces are
    // trimmed, and "c"; "a" is expected. A blank version must match nothing.
    const std::pair<const char*, const char*> cases[] = {{"1.4.0", "a"}, {"  1.5.0\n", "b"}, {"", nullptr},
                                                        {"   ", nullptr}, {"2.0.0", nullptr}};
    for (const auto& [version, uid] : cases) {
        const auto found = roadmap.changelogEntryForVersion(QString::fromUtf8(version));
        EXPECT_EQ(found.has_value(), uid != nullptr) << version;
        // Both sides are checked so that a mismatch reported above doesn't lead to reading an
        // empty optional or a null text.
        if (found && uid) {
            EXPECT_EQ(found->uid, uid) << version;
        }
    }
    // The search ignores case, so "themes" keeps only "Themes". The lookup works on what is left,
    // which is why 1.4.0 is no longer found although its entries are still loaded.
    roadmap.setSearchQuery(QStringLiteral("themes"));
    EXPECT_FALSE(roadmap.changelogEntryForVersion(QStringLiteral("1.4.0")));
    EXPECT_EQ(roadmap.changelogEntryForVersion(QStringLiteral("1.5.0"))->uid, "b");
}

} // namespace
