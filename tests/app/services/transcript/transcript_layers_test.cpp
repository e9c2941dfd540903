/*
 * Checks the layers that keep a chat's messages at hand: the in-memory cache of recent chats, the
 * rules for choosing between a stored and a restored transcript, and the small stored record used
 * for the first paint. The cache and the rules are tested with plain lists, while the record goes
 * through a real storage in a temporary folder.
 */
#include "transcript_fixture.h"

#include "infra/locale/get_storage_helper.h"
#include "support/fake_clock.h"
#include "services/message/ai_chat_first_paint_store.h"
#include "services/message/ai_chat_message_snapshot_cache.h"
#include "services/ai/conversations/ai_chat_transcript_restore_helper.h"

using namespace transcript_test;

namespace {

// Builds messages m0, m1 and so on, one second apart, each with the given number of characters, so
// count and text length can be varied separately.
QList<MessageModel> listOf(int count, int contentLength = 1)
{
    QList<MessageModel> list;
    for (int i = 0; i < count; ++i)
        list << message(QStringLiteral("m%1").arg(i), MessageRole::user, QString(contentLength, 'x'), i);
    return list;
}

} // namespace

TEST(MessageSnapshotCache, KeepsTheTwentyFourMostRecentlyUsedChats)
{
    AiChatMessageSnapshotCache cache;
    // The limit is 24, so the 25th chat pushes out chat0, the one unused for longest.
    for (int i = 0; i < 25; ++i)
        cache.put(QStringLiteral("chat%1").arg(i), listOf(1));
    EXPECT_FALSE(cache.contains("chat0"));
    EXPECT_TRUE(cache.contains("chat1"));

    // Viewing a chat keeps it: the least recently used one goes instead.
    cache.view("chat1");
    cache.put("chat25", listOf(1));
    // The view made chat1 the most recent, which left chat2 as the oldest when chat25 came in.
    EXPECT_TRUE(cache.contains("chat1"));
    EXPECT_FALSE(cache.contains("chat2"));

    cache.appendMessage("chat1", message("m0", MessageRole::user, "again"));
    EXPECT_EQ(cache.view("chat1")->size(), 1) << "a held uid is not appended twice";
    cache.appendMessage("chat1", message("new", MessageRole::assistant, "reply"));
    EXPECT_EQ(cache.view("chat1")->size(), 2);
    cache.appendMessage("unknown", message("x", MessageRole::user, "x"));
    // Appending to a chat that is not held must not create it, or a single message would pass for
    // the whole chat.
    EXPECT_FALSE(cache.contains("unknown"));
    cache.removeMessage("chat1", "new");
    EXPECT_EQ(cache.view("chat1")->size(), 1);
    cache.put("empty", {});
    // An empty list counts as nothing held, so a caller never gets an empty transcript from the
    // cache.
    EXPECT_FALSE(cache.view("empty"));
    EXPECT_FALSE(cache.view(""));
}

TEST(TranscriptRestoreHelper, ReplaceRule)
{
    using AiChatTranscriptRestoreHelper::shouldReplaceLocalTranscript;
    struct Row {
        const char* name;
        std::optional<QList<MessageModel>> existing;
        QList<MessageModel> candidate;
        bool replace;
    };
    // The number of messages decides first and text length only on a tie: ten stored messages of 1
    // character beat nine of 500, while three of 4 characters (12 in all) are not replaced by
    // three of 3 (9). A full tie replaces, and an empty candidate never does.
    const Row rows[] = {
        {"empty candidate", listOf(1), {}, false},
        {"nothing stored", std::nullopt, listOf(1), true},
        {"empty stored", QList<MessageModel>(), listOf(1), true},
        {"fewer but longer", listOf(10), listOf(9, 500), false},
        {"more", listOf(9, 500), listOf(10), true},
        {"same count, same length", listOf(3, 4), listOf(3, 4), true},
        {"same count, shorter", listOf(3, 4), listOf(3, 3), false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(shouldReplaceLocalTranscript(row.existing, row.candidate), row.replace) << row.name;
    // The tail keeps the newest messages in order, so two out of m0 to m4 are m3 and m4. A list
    // shorter than the limit comes back whole.
    EXPECT_EQ(AiChatTranscriptRestoreHelper::firstPaintTail(listOf(5), 2).first().uid, "m3");
    EXPECT_EQ(AiChatTranscriptRestoreHelper::firstPaintTail(listOf(1), 2).size(), 1);
    const QList<MessageModel> mixed = {message("u", MessageRole::user, "q"), message("a", MessageRole::assistant, "r")};
    EXPECT_EQ(AiChatTranscriptRestoreHelper::ultraLightFirstPaint(mixed).first().uid, "u");
}

TEST(FirstPaintStore, KeepsASlimCopyOfTheLastUserMessage)
{
    QTemporaryDir folder;
    GetStorageHelper storage(folder.path());
    runTask(storage.init());
    ASSERT_TRUE(storage.isReady());

    MessageModel user = message("u1", MessageRole::user, QString(5000, 'q'));
    user.attachments << MessageAttachmentModel{"a", "f.png", "image/png", 1, "u", "p"};
    const QList<MessageModel> messages = {user, message("a1", MessageRole::assistant, "reply", 1)};
    const auto slim = AiChatFirstPaintStore::slimLastUser(messages);
    ASSERT_TRUE(slim);
    // The text is cut from 5000 to 2000 characters and the attachments are dropped, which keeps
    // the record small.
    EXPECT_EQ(slim->content.size(), 2000);
    EXPECT_TRUE(slim->attachments.isEmpty());
    EXPECT_FALSE(AiChatFirstPaintStore::slimLastUser({message("", MessageRole::user, "no id")}));

    AiChatFirstPaintStore::saveLastUser(storage, "c1", messages);
    EXPECT_FALSE(AiChatFirstPaintStore::loadLastUser(storage, "c1")) << "written after the current work";
    // The save is only queued by the call; running the event loop carries it out.
    drainEvents();
    const auto loaded = AiChatFirstPaintStore::loadLastUser(storage, "c1");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->uid, "u1");
    EXPECT_EQ(loaded->content, QString(2000, 'q'));

    // A record of another chat, or one that does not read, counts as none.
    storage.setByKey("AiChatFirstPaintStore.c2", user.toMap(MessageModel::Form::local));
    // The stored message names c1 as its chat, so it is refused under the key of c2.
    EXPECT_FALSE(AiChatFirstPaintStore::loadLastUser(storage, "c2"));
    storage.setByKey("AiChatFirstPaintStore.c3", QVariantMap{{"uid", 5}});
    // Here the uid is a number and the other fields are absent, so no message can be made of the
    // record.
    EXPECT_FALSE(AiChatFirstPaintStore::loadLastUser(storage, "c3"));
    AiChatFirstPaintStore::remove(storage, "c1");
    EXPECT_FALSE(AiChatFirstPaintStore::loadLastUser(storage, "c1"));
}
