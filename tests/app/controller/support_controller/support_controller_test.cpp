#include "controller/support_controller/controller_support.h"

#include "support/message_capture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Live queries held by a test: each open query keeps its conditions and
// callbacks until the controller drops its registration.
class ManualTicketStore final : public SupportTicketStore {
public:
    struct Query {
        QList<QueryCondition> conditions;
        std::optional<int> limit;
        Documents onData;
        Failure onError;
        bool open = true;
    };
    class Handle final : public orvane::platform::firebase::ListenerRegistration {
    public:
        explicit Handle(std::shared_ptr<Query> query) : m_query(std::move(query)) {}
        ~Handle() override { remove(); }
        void remove() override { m_query->open = false; }

    private:
        std::shared_ptr<Query> m_query;
    };

    Subscription streamTickets(const QList<QueryCondition>& conditions, std::optional<int> limit, Documents onData,
                               Failure onError) override
    {
        auto query = std::make_shared<Query>(Query{conditions, limit, std::move(onData), std::move(onError)});
        queries.append(query);
        return std::make_unique<Handle>(query);
    }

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
    void addPauseHook(std::function<void()> onPause) override { pauseHooks.push_back(std::move(onPause)); }
    void addResumeHook(std::function<void()> onResume) override { resumeHooks.push_back(std::move(onResume)); }

    UserRole role = UserRole::member;
    std::vector<std::function<void()>> pauseHooks;
    std::vector<std::function<void()>> resumeHooks;
};

QString describe(const QueryCondition& condition)
{
    const char* op = condition.queryType == QueryType::isEqualTo ? "==" : ">=";
    return condition.field + QLatin1Char(' ') + QLatin1String(op) + QLatin1Char(' ') + condition.value.toString();
}

QStringList describe(const QList<QueryCondition>& conditions)
{
    QStringList texts;
    for (const QueryCondition& condition : conditions)
        texts << describe(condition);
    return texts;
}

class SupportControllerTest : public ::testing::Test {
protected:
    std::shared_ptr<ManualTicketStore> store = std::make_shared<ManualTicketStore>();
    std::shared_ptr<ManualSupportSession> session = std::make_shared<ManualSupportSession>();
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
    EXPECT_EQ(owner->limit, 1);
    EXPECT_FALSE(controller.hasSupportUnread());

    owner->onData({{{"uid", "k1"}}});
    EXPECT_TRUE(controller.hasSupportUnread());
    EXPECT_EQ(changed.count(), 1);
    owner->onData({{{"uid", "k1"}}}); // still on: nobody is told again
    EXPECT_EQ(changed.count(), 1);

    // The same user again changes nothing; the hooks are added once.
    controller.watchSupportUnreadBadge(QStringLiteral("u1"));
    controller.watchSupportUnreadBadge(QString());
    EXPECT_EQ(store->queries.size(), 1);
    EXPECT_EQ(session->pauseHooks.size(), 1u);

    controller.cancelSupportUnreadBadgeWatch();
    EXPECT_TRUE(store->open().isEmpty());
    EXPECT_FALSE(controller.hasSupportUnread());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(controller.watchedBadgeUid().isEmpty());
    controller.cancelSupportUnreadBadgeWatch(); // off already: no notice
    EXPECT_EQ(changed.count(), 2);

    controller.watchSupportUnreadBadge(QStringLiteral("u2"));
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
        controller.watchSupportUnreadBadge(QStringLiteral("user%1").arg(++uid));
        const auto part = store->on(QStringLiteral("unreadCount"));
        EXPECT_EQ(part != nullptr, staff) << userRoleText(role).toStdString();
        if (!part)
            continue;
        EXPECT_EQ(describe(part->conditions), QStringList{"unreadCount >= 1"});
        EXPECT_EQ(part->limit, 1);
        part->onData({{{"uid", "k9"}}});
        EXPECT_TRUE(controller.hasSupportUnread());
        part->onData({});
        EXPECT_FALSE(controller.hasSupportUnread());
    }
}

TEST_F(SupportControllerTest, ErrorsArePrintedWithThePartTheyCameFrom)
{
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
    auto desk = store->on(QStringLiteral("ownerUid"));
    ASSERT_TRUE(desk);
    EXPECT_EQ(describe(desk->conditions), QStringList{"ownerUid == u1"});
    desk->onData({{{"uid", "old"}, {"projectId", "p1"}, {"updatedAt", QDateTime(QDate(2026, 1, 1), QTime(9, 0))}},
                  {{"uid", "new"}, {"projectId", "p2"}, {"updatedAt", QDateTime(QDate(2026, 2, 1), QTime(9, 0))}}});
    ASSERT_EQ(controller.visibleTickets().size(), 2);
    EXPECT_EQ(controller.visibleTickets().first().id, "new");
    controller.selectProject(QStringLiteral(" p1 "));
    ASSERT_EQ(controller.visibleTickets().size(), 1);
    EXPECT_EQ(controller.visibleTickets().first().id, "old");
    controller.selectTicket(QStringLiteral("old"));

    QSignalSpy changed(&controller, &ControllerSupport::changed);
    controller.setAccessMode(SupportAccessMode::client); // the same mode: nothing
    EXPECT_EQ(changed.count(), 0);
    controller.setAccessMode(SupportAccessMode::staff);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(controller.selectedTicketId());
    EXPECT_FALSE(controller.selectedProjectId());
    EXPECT_TRUE(controller.visibleTickets().isEmpty());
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
    ASSERT_EQ(store->open().size(), 2);

    session->pauseHooks.front()();
    EXPECT_EQ(store->open().size(), 1); // the badge keeps listening
    controller.watchTickets(QStringLiteral("u1")); // paused: waits for the resume
    EXPECT_EQ(store->open().size(), 1);
    session->resumeHooks.front()();
    EXPECT_EQ(store->open().size(), 2);
}

} // namespace
