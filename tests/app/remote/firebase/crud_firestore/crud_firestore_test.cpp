#include "crud_fixture.h"

using namespace crud_test;
using namespace std::chrono_literals;

using CrudFirestoreReads = CrudFixture;

TEST_F(CrudFirestoreReads, EveryReadCarriesTheDocumentIdAsUid)
{
    put("Items/a", {{"uid", "stale"}, {"n", 1}});
    put("Items/b", {{"n", 2}});

    EXPECT_EQ(runTask(CRUDFirestore::getDocument("Items", "a"))->value("uid"), QVariant("a"));
    EXPECT_EQ(uids(*runTask(CRUDFirestore::getDocuments("Items"))), (QStringList{"a", "b"}));
    EXPECT_EQ(uids(*runTask(CRUDFirestore::getDocumentsWhere("Items", "n", 1))), QStringList{"a"});
    auto page = runTask(CRUDFirestore::getDocumentsConditionsPage("Items", {{"n", 1, QueryType::isEqualTo}}, 5));
    EXPECT_EQ(uids(page->documents), QStringList{"a"});

    QVariantMap streamed;
    auto subscription = CRUDFirestore::streamDocument("Items", "a", [&](const QVariantMap& document) { streamed = document; });
    drainEvents();
    EXPECT_EQ(streamed.value("uid"), QVariant("a"));
    EXPECT_EQ(streamed.value("n"), QVariant(qint64(1)));
}

TEST_F(CrudFirestoreReads, ReadDocumentTellsMissingFromFailed)
{
    put("Items/a", {{"n", 1}});
    backend->injectFault({StoreOperation::Get, "Items/broken", StoreErrorCode::Unavailable, 0ms, 2});

    const auto present = runTask(CRUDFirestore::readDocument("Items", "a"));
    const auto missing = runTask(CRUDFirestore::readDocument("Items", "none"));
    const auto failed = runTask(CRUDFirestore::readDocument("Items", "broken"));
    EXPECT_EQ(present.status, FirestoreDocumentRead::Status::exists);
    EXPECT_EQ(present.document.value("uid"), QVariant("a"));
    EXPECT_EQ(missing.status, FirestoreDocumentRead::Status::missing);
    EXPECT_FALSE(missing.error.has_value());
    EXPECT_EQ(failed.status, FirestoreDocumentRead::Status::failed);
    ASSERT_TRUE(failed.error.has_value());
    EXPECT_EQ(failed.error->code, StoreErrorCode::Unavailable);

    // getDocument keeps its single none for both, printing only the failure.
    EXPECT_FALSE(runTask(CRUDFirestore::getDocument("Items", "none")).has_value());
    EXPECT_FALSE(runTask(CRUDFirestore::getDocument("Items", "broken")).has_value());
    EXPECT_EQ(linesStartingWith("CRUDFirestore.readDocument: [document-store/unavailable]").size(), 1);
    EXPECT_EQ(linesStartingWith("CRUDFirestore.getDocument: [document-store/unavailable]").size(), 1);
}

TEST_F(CrudFirestoreReads, FailuresPrintAndReturnTheFailureValue)
{
    backend->injectFault({StoreOperation::Write, {}, StoreErrorCode::PermissionDenied, 0ms, 2});
    EXPECT_FALSE(runTask(CRUDFirestore::setDocument("Items", {{"n", 1}}, "a")).has_value());
    EXPECT_FALSE(runTask(CRUDFirestore::deleteSubcollectionDocument("s1", "p1")));
    EXPECT_FALSE(runTask(CRUDFirestore::updateDocument("Items", {{"n", 2}}, "missing")));
    EXPECT_FALSE(runTask(CRUDFirestore::getDocumentsWhere("Items", "a..b", 1)).has_value());
    EXPECT_EQ(console, (QStringList{
                           "CRUDFirestore.setDocument: [document-store/permission-denied] Injected fault: permission-denied.",
                           "CRUDFirestore.deleteSubcollectionDocument: [document-store/permission-denied] Injected "
                           "fault: permission-denied.",
                           "CRUDFirestore.updateDocument: [document-store/not-found] No document to update: Items/missing",
                           "CRUDFirestore.getDocumentsWhere: [document-store/invalid-argument] Invalid field path \"a..b\".",
                       }));
}

TEST_F(CrudFirestoreReads, PagedQueryReportsMoreForAFullPageAndNoneAfterTheLast)
{
    for (int i = 0; i < 20; ++i)
        put(QStringLiteral("Tickets/t%1").arg(i, 2, 10, QLatin1Char('0')), {{"state", "open"}, {"rank", i}});
    put("Tickets/closed", {{"state", "closed"}, {"rank", 99}});
    const QList<QueryCondition> open{{"state", "open", QueryType::isEqualTo}};

    auto first = runTask(CRUDFirestore::getDocumentsConditionsPage("Tickets", open, 20, {"rank", {}, std::nullopt}));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->documents.size(), 20);
    EXPECT_TRUE(first->hasMore);
    EXPECT_EQ(first->documents.first().value("uid"), QVariant("t19")); // orderByField runs descending
    EXPECT_EQ(first->lastDocument.id, "t00");
    EXPECT_FALSE(runTask(CRUDFirestore::getDocumentsConditionsPage("Tickets", open, 20, {"rank", {}, first->lastDocument}))
                     .has_value());

    // Orderings win over orderByField; a short page has no more.
    auto ascending = runTask(CRUDFirestore::getDocumentsConditionsPage(
        "Tickets", open, 15, {"rank", {{"rank", false}}, std::nullopt}));
    auto rest = runTask(CRUDFirestore::getDocumentsConditionsPage("Tickets", open, 15,
                                                                  {"rank", {{"rank", false}}, ascending->lastDocument}));
    EXPECT_EQ(ascending->documents.first().value("uid"), QVariant("t00"));
    EXPECT_TRUE(ascending->hasMore);
    EXPECT_EQ(rest->documents.size(), 5);
    EXPECT_FALSE(rest->hasMore);
}

TEST_F(CrudFirestoreReads, ProjectsByIdsRunOneQueryPer30DistinctIds)
{
    QStringList ids;
    for (int i = 0; i < 61; ++i) {
        ids << QStringLiteral("p%1").arg(i);
        if (i % 2 == 0)
            put("Projects/" + ids.last(), {{"name", ids.last()}});
    }
    QStringList withDuplicates = ids;
    withDuplicates << "p0" << "p1" << "p60";

    const QList<QVariantMap> found = runTask(CRUDFirestore::getProjectDocumentsByIds(withDuplicates));
    EXPECT_EQ(recording->idQuerySizes, (QList<int>{30, 30, 1}));
    EXPECT_EQ(found.size(), 31);
    EXPECT_EQ(found.last().value("uid"), QVariant("p60"));
    EXPECT_TRUE(runTask(CRUDFirestore::getProjectDocumentsByIds({})).isEmpty());
    EXPECT_EQ(recording->idQuerySizes.size(), 3); // an empty list asks nothing

    // A failure in a later chunk loses the chunks that had succeeded.
    backend->injectFault({StoreOperation::Query, "Projects", std::nullopt, 0ms, 1});
    backend->injectFault({StoreOperation::Query, "Projects", StoreErrorCode::Unavailable, 0ms, 1});
    EXPECT_TRUE(runTask(CRUDFirestore::getProjectDocumentsByIds(ids)).isEmpty());
    EXPECT_EQ(linesStartingWith("CRUDFirestore.getProjectDocumentsByIds: ").size(), 1);
}

TEST_F(CrudFirestoreReads, ReadableProjectsSkipRefusedIdsQuietly)
{
    put("Projects/p1", {{"name", "one"}});
    put("Projects/p2", {{"name", "two"}});
    put("Projects/p3", {{"name", "three"}});
    put("Projects/empty", {});
    backend->injectFault({StoreOperation::Get, "Projects/p3", StoreErrorCode::PermissionDenied, 0ms, 1});

    auto found = runTask(CRUDFirestore::getReadableProjectDocumentsByIds({"p1", "p1", " p2 ", "", "p3", "gone", "empty"}));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(uids(*found), (QStringList{"p1", "p2"}));
    EXPECT_EQ(recording->documentReads.count("Projects/p1"), 1);
    EXPECT_TRUE(console.isEmpty());

    backend->injectFault({StoreOperation::Get, "Projects/p2", StoreErrorCode::Unavailable, 0ms, 1});
    EXPECT_FALSE(runTask(CRUDFirestore::getReadableProjectDocumentsByIds({"p1", "p2", "p3"})).has_value());
    ASSERT_EQ(console.size(), 1);
    EXPECT_TRUE(console.first().startsWith("CRUDFirestore.getReadableProjectDocumentsByIds(p2): "));
}

TEST_F(CrudFirestoreReads, MemberProjectSearchMatchesNamePrefixesOnly)
{
    const QDateTime t0(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    put("Projects/a", {{"memberUids", QVariantList{"u1"}}, {"nameSortKey", "shop"}, {"updatedAt", t0}});
    put("Projects/b", {{"memberUids", QVariantList{"u1", "u2"}}, {"nameSortKey", "shopping list"}, {"updatedAt", t0.addDays(2)}});
    put("Projects/c", {{"memberUids", QVariantList{"u1"}}, {"nameSortKey", "my shop"}, {"updatedAt", t0.addDays(1)}});
    put("Projects/d", {{"memberUids", QVariantList{"u2"}}, {"nameSortKey", "shop two"}, {"updatedAt", t0}});

    auto page = runTask(CRUDFirestore::searchMemberProjectsByNamePage("u1", "shop", std::nullopt));
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(uids(page->documents), (QStringList{"a", "b"}));
    EXPECT_FALSE(page->hasMore);
    EXPECT_FALSE(runTask(CRUDFirestore::searchMemberProjectsByNamePage("u1", "shop", page->lastDocument)).has_value());

    auto recent = runTask(CRUDFirestore::getMemberProjectsRecentPage("u1", std::nullopt));
    EXPECT_EQ(uids(recent->documents), (QStringList{"b", "c", "a"}));
}

TEST_F(CrudFirestoreReads, DocumentStreamGivesAnEmptyMapWhenTheDocumentIsDeleted)
{
    put("Projects/p1/EditorPresence/s1", {{"mode", "edit"}});
    QList<QVariantMap> documentEvents;
    QList<QStringList> presenceEvents;
    auto document = CRUDFirestore::streamDocument("Projects/p1/EditorPresence", "s1",
                                                  [&](const QVariantMap& event) { documentEvents << event; });
    auto presence = CRUDFirestore::streamSubcollectionDocuments(
        "p1", [&](const QList<QVariantMap>& documents) { presenceEvents << uids(documents); });
    drainEvents();
    ASSERT_TRUE(runTask(CRUDFirestore::deleteSubcollectionDocument("s1", "p1")));
    drainEvents();

    ASSERT_EQ(documentEvents.size(), 2);
    EXPECT_EQ(documentEvents.at(0).value("mode"), QVariant("edit"));
    EXPECT_TRUE(documentEvents.at(1).isEmpty());
    EXPECT_EQ(presenceEvents, (QList<QStringList>{{"s1"}, {}}));
}

TEST_F(CrudFirestoreReads, StreamErrorsReachTheListener)
{
    put("Users/u2", {{"displayName", "B"}});
    backend->setSignedInUid("u1");
    useStore(backend->signedInStore());
    QList<StoreErrorCode> errors;
    int events = 0;
    // Another user's subscriptions are closed to u1, so the listen fails.
    auto subscription = CRUDFirestore::streamDocumentsWhere(
        "u2", [&](const QList<QVariantMap>&) { ++events; }, [&](const StoreError& error) { errors << error.code; });
    drainEvents();
    EXPECT_EQ(events, 0);
    EXPECT_EQ(errors, QList<StoreErrorCode>{StoreErrorCode::PermissionDenied});
}

TEST_F(CrudFirestoreReads, SnapshotStreamAppliesItsOrderingAndLimit)
{
    put("Items/a", {{"n", 1}});
    put("Items/b", {{"n", 3}});
    put("Items/c", {{"n", 2}});
    QList<QStringList> seen;
    QList<bool> fromCache;
    auto subscription = CRUDFirestore::streamDocumentSnapshots("Items", {"n", true, 2}, [&](const FirestoreSnapshotEvent& event) {
        seen << uids(event.documents);
        fromCache << event.isFromCache;
    });
    drainEvents();
    put("Items/d", {{"n", 4}});
    drainEvents();
    EXPECT_EQ(seen, (QList<QStringList>{{"b", "c"}, {"d", "b"}}));
    EXPECT_EQ(fromCache, (QList<bool>{false, false}));
}

TEST_F(CrudFirestoreReads, StreamsWithoutAStoreReportItToTheirErrorCallback)
{
    orvane::platform::PluginRegistry::instance().unregisterService<DocumentStore>();
    using Open = std::function<CRUDFirestore::Subscription(CRUDFirestore::ErrorCallback)>;
    const auto ignoreList = [](const QList<QVariantMap>&) {};
    const QList<std::pair<QString, Open>> streams = {
        {"streamDocument",
         [&](auto onError) { return CRUDFirestore::streamDocument("Items", "a", [](const QVariantMap&) {}, onError); }},
        {"streamDocumentSnapshots",
         [&](auto onError) {
             return CRUDFirestore::streamDocumentSnapshots("Items", {}, [](const FirestoreSnapshotEvent&) {}, onError);
         }},
        {"streamDocuments", [&](auto onError) { return CRUDFirestore::streamDocuments("Items", {}, ignoreList, onError); }},
        {"streamDocumentsConditions",
         [&](auto onError) { return CRUDFirestore::streamDocumentsConditions("Items", {}, {}, ignoreList, onError); }},
        {"streamSubcollectionDocuments",
         [&](auto onError) { return CRUDFirestore::streamSubcollectionDocuments("p1", ignoreList, onError); }},
        {"streamDocumentsWhere", [&](auto onError) { return CRUDFirestore::streamDocumentsWhere("u1", ignoreList, onError); }},
    };
    for (const auto& [name, open] : streams) {
        SCOPED_TRACE(name.toStdString());
        QList<StoreErrorCode> errors;
        auto subscription = open([&](const StoreError& error) { errors << error.code; });
        EXPECT_EQ(subscription, nullptr);
        EXPECT_EQ(errors, QList<StoreErrorCode>{StoreErrorCode::Unavailable});
        EXPECT_EQ(linesStartingWith("CRUDFirestore." + name + ": [document-store/unavailable]").size(), 1);
    }
}
