/*
 * Checks what document and query listeners deliver, in which order, and what ends them. The
 * parameterised tests wait with settle() until a condition holds, while the LocalStoreListeners
 * test moves the fixture's clock by hand and so can say at which step a delivery happens. The
 * callbacks append to a list local to the test, which then compares the count as well as the
 * content, so a surplus event fails too.
 */
#include "store_fixture.h"

#include <QProcess>

using namespace store_test;
using namespace std::chrono_literals;

namespace {

struct DocumentEvents {
    QList<StoreResult<DocumentSnapshot>> events;
    DocumentListener listener()
    {
        // The callback holds this object's address, so the object must stay in place and outlive
        // the registration; the tests declare it first for that reason.
        return [this](const StoreResult<DocumentSnapshot>& event) { events.append(event); };
    }
};

} // namespace

using DocumentStoreListeners = StoreContract;
STORE_CONTRACT_SUITE(DocumentStoreListeners);
using LocalStoreListeners = StoreFixture;

TEST_P(DocumentStoreListeners, DocumentListenerGetsCurrentStateThenChangesThenDeletion)
{
    put("Things/t1", {{"v", 1}});
    DocumentEvents seen;
    auto registration = service->listenDocument("Things/t1", seen.listener());
    EXPECT_TRUE(seen.events.isEmpty()); // delivered from the event loop, not inside the call
    settle([&] { return seen.events.size() >= 1; });
    ASSERT_EQ(seen.events.size(), 1);
    EXPECT_EQ(seen.events.at(0).value().data.value("v"), QVariant(qint64(1)));
    EXPECT_FALSE(seen.events.at(0).value().isFromCache);

    put("Things/other", {{"v", 9}}); // not this document
    put("Things/t1", {{"v", 2}});
    settle([&] { return seen.events.size() >= 2; });
    // The wait above ends as soon as two events are in; this further one gives a stray event for
    // Things/other time to show up before the exact count is checked.
    settle();
    ASSERT_EQ(seen.events.size(), 2);
    EXPECT_EQ(seen.events.at(1).value().data.value("v"), QVariant(qint64(2)));

    ASSERT_TRUE(runTask(service->deleteDocument("Things/t1")).ok());
    settle([&] { return seen.events.size() >= 3; });
    ASSERT_EQ(seen.events.size(), 3);
    ASSERT_TRUE(seen.events.at(2).ok());
    // A deletion arrives as a successful event whose snapshot says the document does not exist,
    // not as an error.
    EXPECT_FALSE(seen.events.at(2).value().exists);
    EXPECT_TRUE(seen.events.at(2).value().data.isEmpty());

    registration.reset();
    put("Things/t1", {{"v", 3}});
    settle();
    EXPECT_EQ(seen.events.size(), 3);
    if (GetParam() == StoreKind::Embedded) {
        EXPECT_EQ(clock.activeTimers(), 0); // no polling without listeners
    }
}

TEST_P(DocumentStoreListeners, QueryListenerFollowsItsCollectionUntilItsContextGoes)
{
    put("Items/a", {{"n", 1}});
    QList<QStringList> seen;
    // Destroyed below while the registration is still held, which shows that the end of the
    // context alone stops delivery.
    auto context = std::make_unique<QObject>();
    auto registration = service->listenQuery(
        Query("Items").orderBy("n"),
        [&](const StoreResult<QuerySnapshot>& event) { seen.append(ids(event)); }, context.get());
    settle([&] { return seen.size() >= 1; });
    put("Items/b", {{"n", 0}});
    put("Elsewhere/c", {{"n", 0}});
    settle([&] { return seen.size() >= 2; });
    settle();
    // The new b has n = 0 and sorts ahead of a with n = 1; the write to Elsewhere adds no third
    // entry.
    EXPECT_EQ(seen, (QList<QStringList>{{"a"}, {"b", "a"}}));

    context.reset();
    put("Items/c", {{"n", 2}});
    settle();
    EXPECT_EQ(seen.size(), 2);
}

TEST_P(DocumentStoreListeners, RefusedListenerGetsOneErrorAndStops)
{
    put("Users/u2", {{"displayName", "B"}});
    DocumentEvents seen;
    auto registration = storeFor(ActingUser::user("u1"))->listenDocument("Users/u2", seen.listener());
    settle([&] { return seen.events.size() >= 1; });
    put("Users/u2", {{"displayName", "C"}});
    settle();
    ASSERT_EQ(seen.events.size(), 1);
    ASSERT_FALSE(seen.events.at(0).ok());
    EXPECT_EQ(seen.events.at(0).error().code, StoreErrorCode::PermissionDenied);
}

TEST_F(LocalStoreListeners, ListenerSeesAWriteOfAnotherProcess)
{
    DocumentEvents seen;
    auto registration = service->listenDocument("Shared/doc", seen.listener());
    drainEvents();
    ASSERT_EQ(seen.events.size(), 1);
    EXPECT_FALSE(seen.events.at(0).value().exists);

    QProcess writer;
    writer.start(QStringLiteral(STORE_WRITER_HELPER),
                 {backend->filePath(), "Shared/doc", "text", "from the other process"});
    ASSERT_TRUE(writer.waitForFinished(30000));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().constData();

    drainEvents();
    EXPECT_EQ(seen.events.size(), 1); // found only by polling
    // Nothing drains the event loop between this and the next check, so the poll and its delivery
    // must both happen inside advance().
    clock.advance(LocalDocumentBackend::pollInterval);
    ASSERT_EQ(seen.events.size(), 2);
    EXPECT_EQ(seen.events.at(1).value().data.value("text").toString(), "from the other process");

    clock.advance(LocalDocumentBackend::pollInterval * 4); // nothing new: nothing delivered
    EXPECT_EQ(seen.events.size(), 2);
}
