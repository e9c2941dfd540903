/*
 * Runs the message persistence helper against the fixture's document store: saving with overflow
 * chains, merged loading, cascading deletes, paged listing and progressive display. The tests seed
 * documents with put or saveMessage, run the helper's tasks to their end with runTask and compare
 * the ids and messages that result. The recording object adds batch sizes and the number of
 * queries, which the stored documents alone cannot show. The last test checks how the Firestore
 * paths are built from ids.
 */
#include "app/remote/firebase/crud_firestore/crud_fixture.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_paths.h"
#include "services/message/message_firestore_overflow_helper.h"
#include "services/message/message_firestore_persistence_helper.h"

namespace {

using Persistence = MessageFirestorePersistenceHelper;
using namespace crud_test;

const QString messagesPath = "Projects/p/Chats/c/Messages";
const QDateTime startTime(QDate(2026, 2, 1), QTime(9, 0), Qt::UTC);

MessageModel message(const QString& id, const QString& content, int minute = 0)
{
    MessageModel m;
    m.uid = id;
    m.projectId = "p";
    m.chatId = "c";
    m.content = content;
    m.createdAt = startTime.addSecs(60 * minute);
    return m;
}

class MessagePersistence : public CrudFixture {
protected:
    // Queries the collection without a filter, so overflow parts show up beside the primaries.
    QStringList storedIds()
    {
        auto page = runTask(service->runQuery(Query(messagesPath)));
        return ids(page);
    }
};

} // namespace

TEST_F(MessagePersistence, SaveWritesTheChainAndResavesReplaceIt)
{
    const QString longContent(1000000, QChar('z'));
    const auto first = runTask(Persistence::saveMessage(messagesPath, message("m1", longContent)));
    EXPECT_TRUE(first.written);
    EXPECT_EQ(first.overflowNextPartId, "m1_ov0");
    // 1,000,000 characters make three pieces of 256,000 and one of 232,000, which gives the
    // primary and three overflow documents. The four go out in a single batch, so the chain is
    // written together with the primary that points to it.
    EXPECT_EQ(storedIds(), (QStringList{"m1", "m1_ov0", "m1_ov1", "m1_ov2"}));
    EXPECT_EQ(recording->batchSizes, QList<int>{4});

    const QVariantMap primary = read(messagesPath + "/m1");
    const MessageModel loaded = runTask(Persistence::loadMergedMessage(messagesPath, primary));
    EXPECT_EQ(loaded.content, longContent);

    // The same chain head again: nothing is deleted.
    const auto again = runTask(Persistence::saveMessage(messagesPath, message("m1", longContent), "m1_ov0"));
    EXPECT_EQ(again.overflowNextPartId, "m1_ov0");
    EXPECT_EQ(storedIds(), (QStringList{"m1", "m1_ov0", "m1_ov1", "m1_ov2"}));

    // Now it fits in one document: the old chain goes.
    const auto small = runTask(Persistence::saveMessage(messagesPath, message("m1", "short"), "m1_ov0"));
    // The third argument names the chain head of the earlier save. The new version has no chain,
    // so the three parts reached from that head are deleted and the primary alone is left.
    EXPECT_TRUE(small.written);
    EXPECT_FALSE(small.overflowNextPartId);
    EXPECT_EQ(storedIds(), QStringList{"m1"});
}

TEST_F(MessagePersistence, UnpackableMessageWritesNothing)
{
    // The attachment names alone come to 2,000 x 500 = 1,000,000 characters. Content of that
    // length can be cut into pieces, but this attachment list cannot be packed. The error has to
    // come before the first batch, or a half-saved message would stay behind.
    MessageModel huge = message("m1", "x");
    for (int i = 0; i < 2000; ++i)
        huge.attachments << MessageAttachmentModel{QString::number(i), QString(500, 'n'), "a/b", 1, "u", "p"};
    EXPECT_THROW(runTask(Persistence::saveMessage(messagesPath, huge)), MessageFirestoreOverflowError);
    EXPECT_TRUE(storedIds().isEmpty());
    EXPECT_TRUE(recording->batchSizes.isEmpty());
}

TEST_F(MessagePersistence, ChainDeletesFollowOnlyTheMessagesOwnLinks)
{
    put(messagesPath + "/m1_ov0", {{"isOverflowPart", true}, {"overflowNextPartId", "m1_ov1"}});
    put(messagesPath + "/m1_ov1", {{"isOverflowPart", true}, {"overflowNextPartId", "m1_ov0"}}); // a cycle
    put(messagesPath + "/m2_ov0", {{"isOverflowPart", true}, {"overflowNextPartId", "m2"}});
    put(messagesPath + "/m2", {{"content", "another message"}});
    // Both parts of m1 go although their links form a loop, so the walk must not follow the link
    // back forever. m2_ov0 stays because it is another message's part.
    runTask(Persistence::deleteOverflowChain(messagesPath, "m1", "m1_ov0"));
    EXPECT_EQ(storedIds(), (QStringList{"m2", "m2_ov0"}));

    // A damaged link pointing at another message's documents deletes nothing of it.
    put(messagesPath + "/m3", {{"content", "x"}});
    put(messagesPath + "/m3_ov0", {{"isOverflowPart", true}, {"overflowNextPartId", "m2_ov0"}});
    // The blanks around the head id are ignored, and m3 and m3_ov0 are deleted. The walk ends at
    // m2_ov0 because that id is not built from m3, and the log line checked below is left behind.
    EXPECT_TRUE(runTask(Persistence::deleteMessageCascade(messagesPath, "m3", " m3_ov0 ")));
    EXPECT_EQ(storedIds(), (QStringList{"m2", "m2_ov0"}));
    EXPECT_FALSE(linesStartingWith("MessageFirestorePersistenceHelper.deleteOverflowChain: ").isEmpty());
    // The message's own id is not an overflow id, so nothing is deleted, not even the message
    // itself.
    runTask(Persistence::deleteOverflowChain(messagesPath, "m2", "m2"));
    EXPECT_EQ(storedIds(), (QStringList{"m2", "m2_ov0"}));
}

TEST_F(MessagePersistence, ListingHandsOnTheNewestPageBeforeReadingTheRest)
{
    const auto id = [](int i) { return QStringLiteral("m%1").arg(i, 4, 10, QLatin1Char('0')); };
    for (int i = 0; i < 1060; ++i)
        put(messagesPath + "/" + id(i), message(id(i), "x", i).toMap(MessageModel::Form::store));
    // Neither of these two may be listed: the first is an overflow part, and the second lacks the
    // flag, which a Firestore filter on that field does not match.
    put(messagesPath + "/m0000_ov0", {{"isOverflowPart", true}, {"createdAt", startTime}});
    put(messagesPath + "/legacy", {{"content", "no overflow flag"}, {"createdAt", startTime}}); // not listed by the query
    recording->queries = 0;
    QStringList firstPage;
    // Stays at -1 if the callback never runs. The callback copies the query counter at the moment
    // it is called, which shows how many reads came before the first page was handed on.
    int queriesAtFirstPage = -1;
    const QList<QVariantMap> docs =
        runTask(Persistence::fetchAllPrimaryMessageDocsDesc(messagesPath, true, [&](const QList<QVariantMap>& newest) {
            for (const QVariantMap& map : newest)
                firstPage << map.value("uid").toString();
            queriesAtFirstPage = recording->queries;
        }));
    // The newest 50 come after one read; then 1000 and the last 10.
    EXPECT_EQ(queriesAtFirstPage, 1);
    ASSERT_EQ(firstPage.size(), 50);
    EXPECT_EQ(firstPage.first(), id(1059));
    EXPECT_EQ(firstPage.last(), id(1010));
    EXPECT_EQ(recording->queries, 3);
    ASSERT_EQ(docs.size(), 1060);
    EXPECT_EQ(docs.first().value("uid").toString(), id(1059));
    EXPECT_EQ(docs.last().value("uid").toString(), id(0));

    // A chat within one page, or a listing without the time order, has no
    // first page of its own.
    const QString small = "Projects/p/Chats/small/Messages";
    for (int i = 0; i < 3; ++i)
        put(small + "/" + id(i), message(id(i), "x", i).toMap(MessageModel::Form::store));
    int calls = 0;
    const auto count = [&](const QList<QVariantMap>&) { ++calls; };
    EXPECT_EQ(runTask(Persistence::fetchAllPrimaryMessageDocsDesc(small, true, count)).size(), 3);
    // This path holds more than one page, so here it is the false flag and not the size that keeps
    // the callback from running. The full list is still returned.
    EXPECT_EQ(runTask(Persistence::fetchAllPrimaryMessageDocsDesc(messagesPath, false, count)).size(), 1060);
    EXPECT_EQ(calls, 0);
}

TEST_F(MessagePersistence, ProgressiveLoadPaintsTwelveThenAllThenAssembles)
{
    const QString longContent(1000000, QChar('q'));
    // Saved through the helper so that the newest message gets a real chain; the other 29 fit in
    // one document each and are put directly.
    runTask(Persistence::saveMessage(messagesPath, message("m029", longContent, 29)));
    for (int i = 0; i < 29; ++i)
        put(messagesPath + QStringLiteral("/m%1").arg(i, 3, 10, QLatin1Char('0')),
            message(QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')), "x", i).toMap(MessageModel::Form::store));
    // A number as content cannot be read as a message. Dated a minute before the others it comes
    // last, so 31 documents are listed but 30 messages are shown: twelve at first, then the 30
    // that could be read.
    put(messagesPath + "/broken", {{"content", 17}, {"isOverflowPart", false}, {"createdAt", startTime.addSecs(-60)}});

    const QList<QVariantMap> docs = runTask(Persistence::fetchAllPrimaryMessageDocsDesc(messagesPath));
    ASSERT_EQ(docs.size(), 31);
    QList<int> progressSizes;
    QString firstShown;
    const QList<MessageModel> messages =
        runTask(Persistence::loadMessagesProgressive(messagesPath, [&](const QList<MessageModel>& shown) {
            if (progressSizes.isEmpty())
                firstShown = shown.first().content;
            progressSizes << int(shown.size());
        }, docs));
    EXPECT_EQ(progressSizes, (QList<int>{12, 30}));
    // The newest message shows its first piece at once and its whole text at the end.
    EXPECT_EQ(firstShown.size(), 256000);
    ASSERT_EQ(messages.size(), 30);
    EXPECT_EQ(messages.first().content, longContent);
    EXPECT_EQ(messages.last().uid, "m000");
    EXPECT_FALSE(linesStartingWith("MessageFirestorePersistenceHelper.loadMessagesProgressive: skipping message broken")
                     .isEmpty());
    // The path still holds messages, so the empty result follows from the empty list handed in. An
    // empty callback is accepted too.
    EXPECT_TRUE(runTask(Persistence::loadMessagesProgressive(messagesPath, {}, {})).isEmpty());
}

TEST_F(MessagePersistence, SortPutsNewestFirstAndTreatsMissingTimesAsEqual)
{
    const QList<QVariantMap> maps = {{{"uid", "old"}, {"createdAt", startTime}},
                                     {{"uid", "none"}},
                                     {{"uid", "new"}, {"createdAt", startTime.addSecs(5)}}};
    QStringList order;
    // An entry without a time has no fixed place, so the checks cover the count and the order of
    // the two timed entries.
    for (const QVariantMap& map : Persistence::sortPrimaryMessageDocsByCreatedAtDesc(maps))
        order << map.value("uid").toString();
    // "none" equals both neighbours, so only old and new trade places around it when adjacent.
    EXPECT_EQ(order.size(), 3);
    EXPECT_LT(order.indexOf("new"), order.indexOf("old"));

    // With every time present: newest first, equal times in their given order,
    // and a list already in that order comes back as it was.
    const auto uidsOf = [](const QList<QVariantMap>& sorted) {
        QStringList uids;
        for (const QVariantMap& map : sorted)
            uids << map.value("uid").toString();
        return uids;
    };
    const auto at = [](const char* uid, int seconds) {
        return QVariantMap{{"uid", uid}, {"createdAt", startTime.addSecs(seconds)}};
    };
    const std::pair<QList<QVariantMap>, QStringList> rows[] = {
        {{at("b", 1), at("d", 3), at("a", 0), at("c1", 2), at("c2", 2)}, {"d", "c1", "c2", "b", "a"}},
        {{at("a", 0), at("b", 1), at("c", 2)}, {"c", "b", "a"}},
        {{at("y", 5), at("x1", 2), at("x2", 2)}, {"y", "x1", "x2"}},
    };
    for (const auto& [maps, expected] : rows)
        EXPECT_EQ(uidsOf(Persistence::sortPrimaryMessageDocsByCreatedAtDesc(maps)), expected);
}

TEST(AiAssistantPathsTest, PathsNeedEveryId)
{
    // A missing id gives an empty string from the two base functions and no value from
    // messagesPathForChat, not a path with a gap such as Projects//Chats. For the chat id, an
    // empty string and nullopt count the same.
    EXPECT_EQ(AiAssistantPaths::projectBasePath("p"), "Projects/p");
    EXPECT_EQ(AiAssistantPaths::projectBasePath(""), "");
    EXPECT_EQ(AiAssistantPaths::chatsPath("p"), "Projects/p/Chats");
    EXPECT_EQ(AiAssistantPaths::chatsPath(""), "");
    EXPECT_EQ(AiAssistantPaths::messagesPathForChat("p", QString("c")), "Projects/p/Chats/c/Messages");
    EXPECT_FALSE(AiAssistantPaths::messagesPathForChat("p", QString()));
    EXPECT_FALSE(AiAssistantPaths::messagesPathForChat("p", std::nullopt));
    EXPECT_FALSE(AiAssistantPaths::messagesPathForChat("", QString("c")));
}
