// What only the cloud store has: a Listen stream that is lost and made again,
// a service that cannot be reached, and the wire form of writes and queries
// as the service expects it (the test server shares the client's codec, so
// these shapes are checked against the protocol's rules here).

#include "firebase/firestore/cloud_document_library.h"
#include "firebase/firestore/firestore_codec.h"
#include "store_fixture.h"
#include "support/message_capture.h"

#include "google/firestore/v1/firestore.grpc.pb.h"

#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/status.h>

#include <future>

#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>

using namespace store_test;
using namespace orvane::platform::firebase::firestore;
using namespace std::chrono_literals;

namespace {

// Parses protobuf text into a message. ASSERT_TRUE cannot be used in a function that returns a
// value, so a bad text marks the test as failed and the function still returns whatever was
// parsed.
template <class Message>
Message fromText(const char* text)
{
    Message message;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message)) << text;
    return message;
}

template <class Message>
void expectWire(const Message& actual, const char* expectedText)
{
    const Message expected = fromText<Message>(expectedText);
    // Equivalent takes an unset field and one set to its default as the same, so "before: false"
    // in an expected text also matches a cursor that leaves it out. The order of repeated fields
    // such as masks and transforms does count.
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equivalent(actual, expected))
        << "got:\n" << actual.DebugString() << "want:\n" << expected.DebugString();
}

// A token that the service may refuse; a forced refresh hands out `fresh`.
class RefreshingTokens final : public FirebaseIdTokenSource {
public:
    QString current;
    QString fresh;
    int forced = 0;

    bool hasCurrentUser() const override { return true; }
    QCoro::Task<QString> idToken(bool forceRefresh) override
    {
        if (forceRefresh) {
            // Counts forced refreshes alone; plain requests leave it as it is, so a test can tell
            // how often a renewal was asked for.
            ++forced;
            current = fresh;
        }
        co_return QString(current);
    }
};

} // namespace

using CloudDocumentStore = StoreContract;
// The alias gives the shared fixture a second suite name. Tests written under that name run for
// the cloud kind alone, whatever kinds StoreContract itself is instantiated with.
INSTANTIATE_TEST_SUITE_P(Stores, CloudDocumentStore, ::testing::Values(StoreKind::Cloud), storeKindName);

TEST_P(CloudDocumentStore, AListenerSurvivesALostStreamWithOneSnapshotPerChange)
{
    put("Things/t1", {{"v", 1}});
    QList<StoreResult<DocumentSnapshot>> events;
    auto registration =
        service->listenDocument("Things/t1", [&](const StoreResult<DocumentSnapshot>& event) { events.append(event); });
    settle([&] { return events.size() >= 1; });
    ASSERT_EQ(events.size(), 1);
    // The waits below count Listen calls from this one: the second call means the client is back
    // after the first loss, the third after the second.
    ASSERT_EQ(server->listenCalls(), 1);

    // Lost, then changed before the client is back: the change arrives once.
    server->dropListenStreams();
    put("Things/t1", {{"v", 2}});
    // The condition also drives the wait: each pass moves the clock on by the first reconnect
    // delay, so the retry comes due without real time passing. Should a delay be longer, the
    // passes add up until it is reached.
    processEventsWhile([&] {
        clock.advance(CloudDocumentStoreLimits::firstReconnectDelay);
        return server->listenCalls() < 2 || events.size() < 2;
    });
    // Settling once more gives a surplus snapshot time to arrive; without it, the exact count
    // below could pass too early.
    settle();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events.at(1).value().data.value("v"), QVariant(qint64(2)));

    // Lost again with nothing changed: the state sent anew is no new snapshot.
    server->dropListenStreams();
    // No new event is expected here, so the loop can wait for the third Listen call alone. The
    // settle after it is what gives an unwanted snapshot the chance to show up.
    processEventsWhile([&] {
        clock.advance(CloudDocumentStoreLimits::firstReconnectDelay);
        return server->listenCalls() < 3;
    });
    settle();
    EXPECT_EQ(events.size(), 2);

    // Giving up the registration ends the listening, so the write that follows must leave the
    // count at 2.
    registration.reset();
    put("Things/t1", {{"v", 3}});
    settle();
    EXPECT_EQ(events.size(), 2);
}

TEST_P(CloudDocumentStore, AQueryListenerResumesWithWhatChangedMeanwhile)
{
    put("Items/a", {{"n", 1}});
    put("Items/b", {{"n", 2}});
    QList<QStringList> seen;
    auto registration = service->listenQuery(Query("Items").orderBy("n"), [&](const StoreResult<QuerySnapshot>& event) {
        seen.append(ids(event));
    });
    settle([&] { return seen.size() >= 1; });

    // The stream goes down before both changes. The client therefore has to learn of a document
    // that is gone as well as one that is new: {a, b} becomes {c, b}, as c has n = 0 and b has n =
    // 2.
    server->dropListenStreams();
    ASSERT_TRUE(runTask(service->deleteDocument("Items/a")).ok());
    put("Items/c", {{"n", 0}});
    // Waiting for a second snapshot would not be enough, since that one may show a state between
    // the two changes; the loop goes on until the last one is {c, b}.
    processEventsWhile([&] {
        clock.advance(CloudDocumentStoreLimits::firstReconnectDelay);
        return server->listenCalls() < 2 || seen.size() < 2 || seen.last() != QStringList{"c", "b"};
    });
    settle();
    // Each snapshot is a state the collection had; the last one is now's.
    EXPECT_EQ(seen.first(), (QStringList{"a", "b"}));
    EXPECT_EQ(seen.last(), (QStringList{"c", "b"}));
    // Three at most: {a, b}, then {b} if the client is back between the delete and the put, then
    // {c, b}.
    EXPECT_LE(seen.size(), 3);
}

// The store orders ties by id ascending; a query whose final order is the
// name descending (as other clients send with a descending order) gets its
// ties, cursor and limit in that order from the server.
TEST_P(CloudDocumentStore, TheServerOrdersTiesByNameDescendingWhenAsked)
{
    // a, b and c tie at n = 1, while d stands apart with n = 2.
    for (const char* id : {"a", "b", "c", "d"})
        put(QStringLiteral("Ties/%1").arg(QLatin1String(id)), {{"n", QString(QLatin1String(id)) == "d" ? 2 : 1}});
    // A bare stub talks to the server here, because the store's own queries end in an ascending
    // name order.
    auto stub = google::firestore::v1::Firestore::NewStub(
        grpc::CreateChannel(server->address().toStdString(), grpc::InsecureChannelCredentials()));
    const auto run = [&](const char* text) {
        auto request = fromText<google::firestore::v1::RunQueryRequest>(text);
        request.set_parent("projects/demo-orvane/databases/(default)/documents");
        // Read and Finish block, so the call gets a thread of its own while this one keeps
        // processing events. The request is copied into the thread; the stub is held by reference,
        // which holds good because run waits for the reply before it returns.
        auto reply = std::async(std::launch::async, [&stub, request] {
            grpc::ClientContext context;
            context.AddMetadata("authorization", "Bearer owner");
            auto reader = stub->RunQuery(&context, request);
            QStringList ids;
            google::firestore::v1::RunQueryResponse response;
            while (reader->Read(&response))
                if (response.has_document())
                    ids << QString::fromStdString(response.document().name()).section(QLatin1Char('/'), -1);
            // A failed call yields {"error"} rather than the names read so far, so it cannot be
            // mistaken for a short or empty result.
            return reader->Finish().ok() ? ids : QStringList{"error"};
        });
        processEventsWhile([&] { return reply.wait_for(0s) != std::future_status::ready; });
        return reply.get();
    };
    // n descending puts d first, then the tie follows by name downwards as c, b, a; the limit of 3
    // cuts off a.
    EXPECT_EQ(run(R"(structured_query { from { collection_id: "Ties" }
        order_by { field { field_path: "n" } direction: DESCENDING }
        order_by { field { field_path: "__name__" } direction: DESCENDING } limit { value: 3 } })"),
              (QStringList{"d", "c", "b"}));
    // The cursor stands at n = 1 and name c, and "before: false" places it just after that
    // document. d and c lie ahead of it in this order, which leaves b and a.
    EXPECT_EQ(run(R"(structured_query { from { collection_id: "Ties" }
        order_by { field { field_path: "n" } direction: DESCENDING }
        order_by { field { field_path: "__name__" } direction: DESCENDING }
        start_at { values { integer_value: 1 }
                   values { reference_value: "projects/demo-orvane/databases/(default)/documents/Ties/c" } before: false } })"),
              (QStringList{"b", "a"}));
}

TEST_P(CloudDocumentStore, ARefusedTokenIsRenewedOnceAndTheCallMadeAgain)
{
    put("Things/t1", {{"v", 1}});
    server->refuseToken("expired");
    auto tokens = std::make_shared<RefreshingTokens>();
    tokens->current = "expired";
    tokens->fresh = "owner";
    auto store = cloudStoreWith(tokens);

    // The first attempt carries "expired" and is refused; the forced refresh then makes "owner"
    // current and the repeated call succeeds, all within this one task.
    auto first = runTask(store->getDocument("Things/t1"));
    ASSERT_TRUE(first.ok()) << qPrintable(first.error().toString());
    EXPECT_EQ(tokens->forced, 1);
    ASSERT_TRUE(runTask(store->runQuery(Query("Things"))).ok());
    EXPECT_EQ(tokens->forced, 1); // the renewed token serves on

    // Putting the refused token back makes the listener go through the same renewal as the single
    // call above, which brings the count to 2.
    tokens->current = "expired";
    QList<StoreResult<DocumentSnapshot>> events;
    auto registration =
        store->listenDocument("Things/t1", [&](const StoreResult<DocumentSnapshot>& event) { events.append(event); });
    settle([&] { return events.size() >= 1; });
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events.at(0).ok());
    EXPECT_EQ(tokens->forced, 2);

    // A token refused again after its renewal is the caller's error, asked for once.
    tokens->current = "expired";
    // Now the renewal hands out a refused token too, so the second attempt fails as well.
    tokens->fresh = "expired";
    auto refused = runTask(store->setDocument("Things/t1", {{"v", 2}}));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, StoreErrorCode::PermissionDenied);
    // One more than before: the second refusal does not set off another refresh, so a token that
    // stays bad cannot keep the call going round.
    EXPECT_EQ(tokens->forced, 3);
    // Read through the fixture rather than the refused store: v is still 1, so neither attempt
    // wrote anything.
    EXPECT_EQ(read("Things/t1").value("v"), QVariant(qint64(1)));
}

TEST_P(CloudDocumentStore, AServiceThatCannotBeReachedIsUnavailable)
{
    CloudDocumentStoreConfig config;
    config.projectId = QStringLiteral("demo-orvane");
    // The test depends on nothing listening at this port of the local machine.
    config.emulatorHost = QStringLiteral("127.0.0.1:1");
    config.clock = appStoreClock();
    auto store = createCloudDocumentStore(config);
    auto read = runTask(store->getDocument("Things/t1"));
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().code, StoreErrorCode::Unavailable);
    auto written = runTask(store->setDocument("Things/t1", {{"v", 1}}));
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().code, StoreErrorCode::Unavailable);
}

// Without its library the store still answers: every call, listeners
// included, fails as a store that cannot be reached does, naming the file, and
// the log says so once, when the store is made.
TEST(CloudDocumentLibrary, AStoreWhoseLibraryDoesNotLoadFailsEveryCallNamingTheFile)
{
    // Must exist before the store is made, since the message it is to catch is logged during that
    // step.
    MessageCapture capture;
    CloudDocumentStoreConfig config;
    config.projectId = QStringLiteral("demo-orvane");
    auto store = createCloudDocumentStoreFrom("orvane_no_such_library", config);
    ASSERT_TRUE(store);

    // The bare name given above is turned into a file name with "lib" in front and ".so" behind.
    // The leading slash asks that the error show a path and not just the name.
    const QString file = QStringLiteral("/liborvane_no_such_library.so");
    // Generic because the calls return results of different types. A failed ASSERT leaves just
    // this lambda, so the remaining calls are still checked, and the label tells which one went
    // wrong.
    const auto expectUnavailable = [&file](const auto& result, const char* call) {
        ASSERT_FALSE(result.ok()) << call;
        EXPECT_EQ(result.error().code, StoreErrorCode::Unavailable) << call;
        EXPECT_TRUE(result.error().message.contains(file)) << call << ": " << qPrintable(result.error().message);
    };
    expectUnavailable(runTask(store->getDocument("Things/t1")), "get");
    expectUnavailable(runTask(store->runQuery(Query("Things"))), "query");
    expectUnavailable(runTask(store->setDocument("Things/t1", {{"v", 1}})), "set");
    expectUnavailable(runTask(store->updateDocument("Things/t1", {{"v", 2}})), "update");
    expectUnavailable(runTask(store->deleteDocument("Things/t1")), "delete");
    WriteBatch batch;
    batch.set("Things/t2", {{"v", 1}});
    expectUnavailable(runTask(store->commitBatch(batch)), "batch");
    bool ran = false;
    // The body sets a flag so that the test can tell a transaction refused up front from one that
    // ran and failed afterwards.
    expectUnavailable(runTask(store->runTransaction([&ran](Transaction&) -> QCoro::Task<StoreResult<QVariant>> {
                          ran = true;
                          co_return QVariant();
                      })),
                      "transaction");
    EXPECT_FALSE(ran);

    QList<StoreResult<DocumentSnapshot>> heard;
    // The registration is kept in a variable because dropping it would end the listening before
    // the failure is delivered.
    auto listening = store->listenDocument("Things/t1", [&heard](const StoreResult<DocumentSnapshot>& event) {
        heard.append(event);
    });
    int removedHeard = 0;
    auto removed = store->listenQuery(Query("Things"), [&removedHeard](const StoreResult<QuerySnapshot>&) {
        ++removedHeard;
    });
    // Removed while its failure is still waiting for the event loop; the callback must then stay
    // silent, as the zero count after the drain shows.
    removed->remove();
    EXPECT_TRUE(heard.isEmpty()) << "a listener hears from the event loop, not inside listenDocument";
    drainEvents();
    ASSERT_EQ(heard.size(), 1);
    expectUnavailable(heard.first(), "listen");
    EXPECT_EQ(removedHeard, 0);

    // One message in all, although every call above failed: the log entry belongs to making the
    // store, not to using it.
    EXPECT_EQ(capture.startingWith(QStringLiteral("The cloud document store is unavailable")).size(), 1)
        << qPrintable(capture.messages().join(QLatin1Char('\n')));
}

TEST(FirestoreWireForm, WritesCarryMasksPreconditionsAndTransforms)
{
    // These two names give the prefix "projects/p/databases/(default)/documents" that the expected
    // texts spell out.
    const ResourceNames names(QStringLiteral("p"), QStringLiteral("(default)"));
    struct Row {
        const char* name;
        WriteOperation operation;
        const char* wire;
    };
    // The last value of each operation asks for a merge. In the merging row, p.old is in the mask
    // but has no value, which deletes it, while n is left out of the mask because its increment
    // travels as a transform. In the first update row, "gone" is deleted in the same way, the
    // backquoted a.b stays one field name holding c, and the transforms come out in name order,
    // left before tags, though written the other way round.
    const Row rows[] = {
        {"a full set has no mask",
         {WriteOperation::Kind::Set, "Users/u1", {{"a", 1}, {"at", FieldValue::serverTimestamp()}}, false},
         R"(update { name: "projects/p/databases/(default)/documents/Users/u1"
                     fields { key: "a" value { integer_value: 1 } } }
            update_transforms { field_path: "at" set_to_server_value: REQUEST_TIME })"},
        {"a merging set masks its leaves, deletions included",
         {WriteOperation::Kind::Set, "Users/u1",
          {{"p", QVariantMap{{"city", "Oslo"}, {"old", FieldValue::deleteField()}}}, {"n", FieldValue::increment(qint64(2))}},
          true},
         R"(update { name: "projects/p/databases/(default)/documents/Users/u1"
                     fields { key: "p" value { map_value { fields { key: "city" value { string_value: "Oslo" } } } } } }
            update_mask { field_paths: "p.city" field_paths: "p.old" }
            update_transforms { field_path: "n" increment { integer_value: 2 } })"},
        {"an update needs the document and quotes odd field names",
         {WriteOperation::Kind::Update, "Users/u1",
          {{"`a.b`.c", "x"}, {"tags", FieldValue::arrayUnion({"t"})}, {"gone", FieldValue::deleteField()},
           {"left", FieldValue::arrayRemove({1})}},
          false},
         R"(update { name: "projects/p/databases/(default)/documents/Users/u1"
                     fields { key: "a.b" value { map_value { fields { key: "c" value { string_value: "x" } } } } } }
            update_mask { field_paths: "`a.b`.c" field_paths: "gone" }
            update_transforms { field_path: "left" remove_all_from_array { values { integer_value: 1 } } }
            update_transforms { field_path: "tags" append_missing_elements { values { string_value: "t" } } }
            current_document { exists: true })"},
        {"a map an update writes replaces the field, its write values as transforms",
         {WriteOperation::Kind::Update, "Users/u1", {{"p", QVariantMap{{"at", FieldValue::serverTimestamp()}, {"n", 1}}}}, false},
         R"(update { name: "projects/p/databases/(default)/documents/Users/u1"
                     fields { key: "p" value { map_value { fields { key: "n" value { integer_value: 1 } } } } } }
            update_mask { field_paths: "p" }
            update_transforms { field_path: "p.at" set_to_server_value: REQUEST_TIME }
            current_document { exists: true })"},
        {"a delete names the document",
         {WriteOperation::Kind::Delete, "Users/u1", {}, false},
         R"(delete: "projects/p/databases/(default)/documents/Users/u1")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto write = encodeWrite(names, row.operation);
        // ASSERT ends the test at the first write that does not encode, so value() is not read
        // from a failed result.
        ASSERT_TRUE(write.ok()) << qPrintable(write.error().toString());
        expectWire(write.value(), row.wire);
    }
}

TEST(FirestoreWireForm, QueriesEndInANameOrderAndCursorsCarryTheName)
{
    const ResourceNames names(QStringLiteral("p"), QStringLiteral("(default)"));
    // Filled by hand with what the cursor is made from: "at" in the data supplies the value 5, and
    // the path supplies the document name that settles ties.
    DocumentSnapshot after;
    after.path = "Projects/p1/Chats/c7";
    after.id = "c7";
    after.data = {{"at", 5}};
    Query query("Projects/p1/Chats");
    // Comparing with an empty QVariant becomes a unary IS_NULL filter on the wire, not an EQUAL
    // with a null value.
    query.where("members", FilterOperator::ArrayContains, "u1").where("deleted", FilterOperator::Equal, QVariant());
    query.orderBy("at", true).limitTo(10).startAfter(after);
    // Plain values carry no document name, so this cursor covers just the first of the two orders.
    query.endAt({1});
    auto encoded = encodeQuery(names, query);
    ASSERT_TRUE(encoded.ok()) << qPrintable(encoded.error().toString());
    // The collection path is split at its last part: "Projects/p1/Chats" gives the parent document
    // Projects/p1 and the collection id "Chats".
    EXPECT_EQ(encoded.value().parent, "projects/p/databases/(default)/documents/Projects/p1");
    // The name order is added by the encoder and is ascending even though "at" is descending. With
    // "before: false" the start lies just after document c7, while the end lies just after at = 1,
    // so documents with that value still belong to the result.
    expectWire(encoded.value().query, R"(
        from { collection_id: "Chats" }
        where { composite_filter { op: AND
            filters { field_filter { field { field_path: "members" } op: ARRAY_CONTAINS value { string_value: "u1" } } }
            filters { unary_filter { op: IS_NULL field { field_path: "deleted" } } } } }
        order_by { field { field_path: "at" } direction: DESCENDING }
        order_by { field { field_path: "__name__" } direction: ASCENDING }
        start_at { values { integer_value: 5 }
                   values { reference_value: "projects/p/databases/(default)/documents/Projects/p1/Chats/c7" }
                   before: false }
        end_at { values { integer_value: 1 } before: false }
        limit { value: 10 })");
}

TEST(FirestoreWireForm, StatusesMapOntoTheStoreCodes)
{
    // Several statuses share one store code, so a caller cannot tell from the code alone whether
    // the token or the permission was at fault, or whether the service was down, out of quota or
    // failing inside.
    const std::pair<grpc::StatusCode, StoreErrorCode> rows[] = {
        {grpc::StatusCode::PERMISSION_DENIED, StoreErrorCode::PermissionDenied},
        {grpc::StatusCode::UNAUTHENTICATED, StoreErrorCode::PermissionDenied},
        {grpc::StatusCode::NOT_FOUND, StoreErrorCode::NotFound},
        {grpc::StatusCode::DEADLINE_EXCEEDED, StoreErrorCode::DeadlineExceeded},
        {grpc::StatusCode::ABORTED, StoreErrorCode::Aborted},
        {grpc::StatusCode::INVALID_ARGUMENT, StoreErrorCode::InvalidArgument},
        {grpc::StatusCode::FAILED_PRECONDITION, StoreErrorCode::InvalidArgument},
        {grpc::StatusCode::UNAVAILABLE, StoreErrorCode::Unavailable},
        {grpc::StatusCode::RESOURCE_EXHAUSTED, StoreErrorCode::Unavailable},
        {grpc::StatusCode::INTERNAL, StoreErrorCode::Unavailable},
    };
    // The status message is left empty, so the mapping has to rest on the status code; its number
    // is printed to identify a failing row.
    for (const auto& [status, code] : rows)
        EXPECT_EQ(errorOfStatus(grpc::Status(status, "")).code, code) << int(status);
}
