// The composer's stores and texts: drafts, the prompt queue's stored form,
// the gibberish guard, chip tokens, mention compaction, attachment limits
// and the bounded attachment byte cache.

#include "services/ai/conversations/ai_attachment_byte_cache.h"
#include "services/ai/context/ai_composer_context_chip.h"
#include "services/ai/composer/ai_composer_draft_store.h"
#include "services/ai/turn/ai_composer_input_guard.h"
#include "services/ai/context/ai_composer_mention_formatter.h"
#include "services/ai/composer/ai_prompt_queue_store.h"
#include "services/ai/conversations/chat_attachment_helper.h"
#include "support/ai/composer_fakes.h"
#include "support/fake_clock.h"
#include "support/temp_tree.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Category = AiComposerSlashCategory;

// The name is the part of the path after the last slash. Type and size are fixed values and say
// nothing about a real file.
ChatPendingAttachmentModel attachmentAt(const QString& path, const QString& id = "a1")
{
    return ChatPendingAttachmentModel{id, path.section('/', -1), "image/png", 3, path};
}

// A file of exactly `size` bytes (sparse, so large sizes cost nothing).
QString fileOfSize(const QTemporaryDir& dir, const QString& name, qint64 size)
{
    const QString path = dir.filePath(name);
    // The file is closed when this object goes out of scope at the return, so callers can open the
    // path at once. The file itself lives as long as the caller's temporary folder.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(file.resize(size));
    return path;
}

} // namespace

TEST(AiComposerDraftStore, KeepsOnlyNonEmptyDraftsByChat)
{
    AiComposerDraftStore store;
    store.save("c1", "hello", {}, {});
    // An empty chat id is ignored when saving and gives an empty draft when loading, so text typed
    // before a chat exists cannot turn up in another one.
    store.save("", "ignored", {}, {});
    EXPECT_EQ(store.load("c1").text, "hello");
    EXPECT_TRUE(store.load("").isEmpty());

    store.save("c1", " ", {}, {}); // a blank is still a draft
    EXPECT_TRUE(store.contains("c1"));
    // Saving a draft with nothing in it removes the stored entry, so clearing the composer needs
    // no separate call.
    store.save("c1", "", {}, {});
    EXPECT_FALSE(store.contains("c1"));
    EXPECT_EQ(store.load("unknown"), AiComposerDraft());

    // An attachment alone is enough to keep a draft, even with empty text.
    store.save("c2", "", {}, {attachmentAt("/x/a.png")});
    EXPECT_TRUE(store.contains("c2"));
    store.clearAll();
    EXPECT_FALSE(store.contains("c2"));
}

TEST(AiPromptQueueStore, RoundTripsAndDropsWhatCannotBeSent)
{
    FakeClock clock;
    // The scope is declared after the clock it installs, so it is destroyed first and never
    // outlives it.
    FakeClockScope clockScope(clock);
    QTemporaryDir dir;
    const QString kept = dir.filePath("kept.png");
    const QString vanishing = dir.filePath("gone.png");
    writeTreeFile(kept);
    writeTreeFile(vanishing);

    InMemoryPromptQueueStorage storage;
    // The store works on a pointer to the storage, which must therefore be declared first. Reading
    // storage.values directly shows the stored form and not just what load makes of it.
    AiPromptQueueStore store(&storage);
    // The time is a whole number of milliseconds, so it survives being stored as milliseconds
    // without loss.
    const QDateTime created = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    // The items cover the ways to be kept or dropped: q1 has text and a file, q2 only a file, q3
    // only blanks and a blank path, q4 has text but a blank chat id, and q5 has nothing at all.
    const AiPromptQueues queues{
        {"chat-a",
         {AiPromptQueueItem{"q1", "chat-a", "  first  ", created, {attachmentAt(kept, "k")}},
          AiPromptQueueItem{"q2", "chat-a", "", created, {attachmentAt(vanishing, "v")}},
          AiPromptQueueItem{"q3", "chat-a", "   ", created, {attachmentAt("  ", "blank")}}}},
        {" ", {AiPromptQueueItem{"q4", " ", "no chat", created, {}}}},
        {"chat-b", {AiPromptQueueItem{"q5", "chat-b", "", created, {}}}}};
    // The project id is trimmed before it becomes part of the storage key, so " p1 " is saved and
    // "p1" is loaded below.
    store.save(" p1 ", queues);
    const QVariantMap stored = storage.values.value("ai_prompt_queues_v1_p1").toMap();
    EXPECT_EQ(stored.keys(), QStringList{"chat-a"}) << "blank chats and chats without items are left out";
    EXPECT_EQ(stored.value("chat-a").toList().size(), 2) << "an item of blanks without a stored attachment is left out";

    // Removing the file between save and load shows that attachments are checked again on loading.
    // q2 was worth storing, but without its file it has nothing left to send.
    QFile::remove(vanishing);
    const AiPromptQueues loaded = store.load("p1");
    ASSERT_EQ(loaded.value("chat-a").size(), 1) << "q2 lost its only attachment with its file";
    const AiPromptQueueItem item = loaded.value("chat-a").first();
    // Blanks around the text only matter when deciding whether an item is empty. The text itself
    // is stored and returned untrimmed.
    EXPECT_EQ(item.text, "  first  ");
    EXPECT_EQ(item.createdAt, created);
    EXPECT_EQ(item.attachments, (QList<ChatPendingAttachmentModel>{attachmentAt(kept, "k")}));

    // Nothing left to store removes the key.
    store.save("p1", {{"chat-a", {AiPromptQueueItem{"q9", "chat-a", " ", created, {}}}}});
    EXPECT_FALSE(storage.values.contains("ai_prompt_queues_v1_p1"));
    // The key is filled again first, because the save before has already removed it and the next
    // check would otherwise pass without doing anything.
    store.save("p1", queues);
    store.save("p1", {});
    EXPECT_FALSE(storage.values.contains("ai_prompt_queues_v1_p1"));
}

TEST(AiPromptQueueStore, DecodesMalformedDataElementByElement)
{
    FakeClock clock;
    // Items without a usable creation time get the current one, so the clock has to be a
    // controlled one for the comparisons below to be exact.
    FakeClockScope clockScope(clock);
    QTemporaryDir dir;
    const QString file = dir.filePath("f.txt");
    writeTreeFile(file);
    InMemoryPromptQueueStorage storage;
    AiPromptQueueStore store(&storage);

    // A stored value of the wrong type counts as an empty queue and raises no error.
    storage.values.insert("ai_prompt_queues_v1_p", QStringLiteral("not an object"));
    EXPECT_TRUE(store.load("p").isEmpty());
    EXPECT_TRUE(store.load(" ").isEmpty());

    // This attachment is usable but untidy: its id has outer blanks, its size is a fraction, and
    // its type is missing.
    const QVariantMap attachment{{"id", " a "}, {"fileName", "f.txt"}, {"localPath", file}, {"sizeBytes", 12.6}};
    // One bad element must not cost its neighbours. In "member" three of six entries survive:
    // "zero", "late" and "files". The others have a blank id, only blank text, or are no map. The
    // other chats vanish whole, since one holds only an item without content, one is no list, and
    // one has a blank name.
    storage.values.insert(
        "ai_prompt_queues_v1_p",
        QVariantMap{
            {"member",
             QVariantList{
                 QVariantMap{{"id", "zero"}, {"text", "t"}, {"createdAtMs", 0}},     // no chat id: the member's
                 QVariantMap{{"id", "late"}, {"text", "t"}, {"createdAtMs", "soon"}, {"chatId", " other "}},
                 QVariantMap{{"id", " "}, {"text", "no id"}},
                 QVariantMap{{"id", "blank"}, {"text", "  "}},
                 QVariantMap{{"id", "files"},
                             {"attachments", QVariantList{attachment, QVariantMap{{"id", "x"}, {"fileName", "y"}}, 7}}},
                 QStringLiteral("not an item")}},
            {"empty", QVariantList{QVariantMap{{"id", "e"}}}},
            {"scalar", 5},
            {" ", QVariantList{QVariantMap{{"id", "i"}, {"text", "t"}}}}});
    const AiPromptQueues loaded = store.load("p");
    EXPECT_EQ(loaded.keys(), QStringList{"member"});
    const QList<AiPromptQueueItem> items = loaded.value("member");
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].chatId, "member");
    EXPECT_EQ(items[0].createdAt.toMSecsSinceEpoch(), clock.nowUtc().toMSecsSinceEpoch()) << "createdAtMs below 1";
    // The item names another chat than the list it is stored in. It keeps that name, trimmed, but
    // stays in the list of "member".
    EXPECT_EQ(items[1].chatId, "other");
    EXPECT_EQ(items[1].createdAt.toMSecsSinceEpoch(), clock.nowUtc().toMSecsSinceEpoch()) << "not a number";
    // Of three attachments one is left: the second has no local path and the third is a plain
    // number. The item has no text, so this one attachment is what keeps it.
    ASSERT_EQ(items[2].attachments.size(), 1);
    EXPECT_EQ(items[2].attachments[0].id, "a");
    // 12.6 is rounded to the nearest whole byte count, not cut to 12.
    EXPECT_EQ(items[2].attachments[0].sizeBytes, 13);
    EXPECT_EQ(items[2].attachments[0].mimeType, "");
}

TEST(AiComposerInputGuard, AnswersAccidentalMessagesLocally)
{
    // local is true where the message is to be answered without calling the agent.
    struct Case {
        const char* text;
        bool local;
    };
    // The cases mark the border on both sides. A repeated letter counts as accidental even if it
    // is a vowel, as in "aaaa", while short answers such as "ok", "y" and "?" must get through.
    // "asdfgh" also gets through, although its keys are neighbours, and so do empty and blank
    // texts.
    const Case cases[] = {
        {"k", true},      {"zzz", true},       {"qwrtp", true},     {"zxcvb", true},  {"aaaa", true},
        {"ok", false},    {"y", false},        {"what?", false},    {"?", false},     {"hello", false},
        {"asdfgh", false}, {"refactor", false}, {"fixit", false},   {"", false},      {"   ", false},
        {"make", false},  {"show-me", false},  {"two words", false}, {"abcdefghijklmnopqrstuvwxy", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AiComposerInputGuard::shouldShortCircuitBeforeAgent(false, false, c.text), c.local) << c.text;
    // Either of the two flags switches the guard off, even for texts that it would catch
    // otherwise.
    EXPECT_FALSE(AiComposerInputGuard::shouldShortCircuitBeforeAgent(true, false, "zzz"));
    EXPECT_FALSE(AiComposerInputGuard::shouldShortCircuitBeforeAgent(false, true, "k"));

    // A single letter gets a fixed answer that neither quotes it nor repeats the earlier text.
    // Longer input is quoted after trimming, followed by the earlier text.
    EXPECT_EQ(AiComposerInputGuard::replyFor(QString("earlier"), " k "),
              "Looks like that message got cut off — what did you want to do next?");
    EXPECT_EQ(AiComposerInputGuard::replyFor(QString("I changed the header."), " zzz "),
              "`zzz` doesn't read as a real request — likely a stray keystroke or a message that didn't finish."
              "\n\nI changed the header.\n\nWhat do you want next?");
    // Earlier text of blanks only is left out together with its paragraph break, so no gap appears
    // in the reply.
    EXPECT_EQ(AiComposerInputGuard::replyFor(QString("  "), "qwrtp"),
              "`qwrtp` doesn't read as a real request — likely a stray keystroke or a message that didn't finish."
              "\n\nWhat do you want next?");
}

TEST(AiComposerContextChip, TokensKeysAndLabelsByCategory)
{
    // Builds a chip from just the fields a case is about. The default label "L" would show up in a
    // token if the label were used where a path should be.
    const auto chip = [](Category category, std::optional<QString> path, QString label = "L",
                         std::optional<QString> slashItemId = std::nullopt,
                         std::optional<QString> projectName = std::nullopt) {
        AiComposerContextChip made;
        made.category = category;
        made.path = std::move(path);
        made.label = std::move(label);
        made.slashItemId = std::move(slashItemId);
        made.projectName = std::move(projectName);
        return made;
    };
    struct Case {
        AiComposerContextChip chip;
        QString token;
    };
    // Paths get forward slashes, and a folder gets a trailing one. Without a path, a file falls
    // back to its label behind "@", while a page or another project yields the bare label. Project
    // scopes are chosen by the slash item id, and an unknown id gives an empty token, as a command
    // does. A page path that already starts with "/" does not get a second one.
    const Case cases[] = {
        {chip(Category::files, QString("lib/main.dart")), "@lib/main.dart"},
        {chip(Category::files, QString("lib\\my file.dart")), "@\"lib/my file.dart\""},
        {chip(Category::files, std::nullopt, "notes.md"), "@notes.md"},
        {chip(Category::recent, QString("a.dart"), "L", std::nullopt, QString("My App")), "@\"My App:a.dart\""},
        {chip(Category::folders, QString("lib\\view")), "@lib/view/"},
        {chip(Category::folders, QString(""), ""), ""},
        {chip(Category::pages, QString("/lib/home.dart")), "/lib/home.dart"},
        {chip(Category::pages, std::nullopt, "Home"), "Home"},
        {chip(Category::project, std::nullopt, "x", QString("project:all")), "/this-project"},
        {chip(Category::project, std::nullopt, "x", QString("project:active")), "/active-file"},
        {chip(Category::project, std::nullopt, "x", QString("project:tabs")), "/open-tabs"},
        {chip(Category::project, std::nullopt, "x", QString("project:other")), ""},
        {chip(Category::pinnedProjects, std::nullopt, "L", std::nullopt, QString("Shop")), "/Shop"},
        {chip(Category::otherProjects, QString("lib/a.dart"), "L", std::nullopt, QString("Shop")), "@Shop:lib/a.dart"},
        {chip(Category::otherProjects, std::nullopt, "Label"), "Label"},
        {chip(Category::commands, std::nullopt, "polish"), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.chip.contextToken(), c.token) << qPrintable(c.chip.label) << " " << qPrintable(c.chip.path.value_or("-"));

    // The explorer's folder chip from a Windows-style path.
    const AiComposerContextChip folder = AiComposerContextChip::fromExplorer(
        Category::folders, AiComposerContextInjection::folder("lib/view"), "lib\\view");
    // The label keeps the whole path, while the display label is only the last folder name without
    // its slash.
    EXPECT_EQ(folder.label, "lib/view/");
    EXPECT_EQ(folder.displayLabel(), "view");
    EXPECT_EQ(folder.contextToken(), "@lib/view/");
    EXPECT_EQ(folder.insertText, "Use all files under `lib/view/` as context when responding.");

    // An explorer chip and a menu chip of one file have different keys.
    AiComposerSlashItem row;
    row.id = "file:lib/main.dart";
    row.category = Category::files;
    row.label = "main.dart";
    row.path = "lib/main.dart";
    const AiComposerContextChip fromMenu = AiComposerContextChip::fromSlashItem(row);
    const AiComposerContextChip fromExplorer = AiComposerContextChip::fromExplorer(
        Category::files, AiComposerContextInjection::file("lib/main.dart"), "lib/main.dart");
    // The key is built from the best identity a chip has: the menu item's id comes first, then the
    // path, then the label. The menu chip has a path as well, but its id wins, so adding the same
    // file from both places gives two chips.
    EXPECT_EQ(fromMenu.dedupeKey(), "slash:file:lib/main.dart");
    EXPECT_EQ(fromExplorer.dedupeKey(), "path:files:null:null:lib/main.dart");
    // A chip made from a menu row puts "@" before the row's label.
    EXPECT_EQ(fromMenu.label, "@main.dart");
    EXPECT_EQ(chip(Category::pages, std::nullopt, "Home").dedupeKey(), "label:pages:Home");
}

TEST(AiComposerMentionFormatter, QuotesBodiesWithBlanksAndCompactsSpacedQuotes)
{
    EXPECT_EQ(AiComposerMentionFormatter::atTokenFor("my file.png"), "@\"my file.png\"");
    // A no-break space counts as white space too, so the body is quoted and the character itself
    // is kept.
    EXPECT_EQ(AiComposerMentionFormatter::atTokenFor("a\u00A0b"), "@\"a\u00A0b\"") << "script white space";
    // The leading slash of the path serves as the sigil and is not doubled.
    EXPECT_EQ(AiComposerMentionFormatter::slashTokenFor("/lib/a_view.dart"), "/lib/a_view.dart");
    // Blanks and tabs are removed only between a sigil and an opening quote. The "@" before
    // "plain" has no quote after it and keeps its blank.
    EXPECT_EQ(AiComposerMentionFormatter::compactMentionText("see @  \"my file\" and /\t\"x y\" or @ plain"),
              "see @\"my file\" and /\"x y\" or @ plain");
}

TEST(ChatAttachmentHelper, RefusesFilesOverTenMegabytes)
{
    QTemporaryDir dir;
    const qint64 limit = ChatAttachmentHelper::maxAttachmentBytes;
    const QString atLimit = fileOfSize(dir, "at_limit.PNG", limit);
    // One byte over the limit is enough to be refused, while a file of exactly the limit is
    // accepted.
    const QString overLimit = fileOfSize(dir, "over.mov", limit + 1);
    const QList<ChatPickedFile> files =
        ChatAttachmentHelper::pickedFilesFromPaths({" " + atLimit + " ", overLimit, dir.filePath("missing"), "", dir.path()});
    // Only the first of five paths remains, found after trimming. The file that is too large, the
    // missing one, the empty path and the folder are skipped without an error, so a caller must
    // compare counts to notice a refusal.
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].name, "at_limit.PNG");
    // The extension is matched without regard to case, so "PNG" gives the same type as "png".
    EXPECT_EQ(files[0].mimeType, "image/png");
    EXPECT_EQ(files[0].sizeBytes, limit);

    EXPECT_EQ(ChatAttachmentHelper::readLocalBytes(atLimit)->size(), limit);
    // Reading checks the size on its own and does not rely on the earlier selection. A refusal is
    // an absent value, which differs from the empty bytes of an empty file.
    EXPECT_FALSE(ChatAttachmentHelper::readLocalBytes(overLimit));
    EXPECT_FALSE(ChatAttachmentHelper::readLocalBytes(dir.filePath("missing")));

    EXPECT_TRUE(ChatAttachmentMime::isImageMime("image/webp"));
    // SVG does not count as an image here although its type starts with "image/", so a test on
    // that prefix would not do.
    EXPECT_FALSE(ChatAttachmentMime::isImageMime("image/svg+xml"));
    EXPECT_EQ(ChatAttachmentMime::mimeTypeFromFileName("clip.MOV"), "video/quicktime");
    // A name without an extension gets the general type for binary data and not an empty string.
    EXPECT_EQ(ChatAttachmentMime::mimeTypeFromFileName("no_extension"), "application/octet-stream");
}

TEST(AiAttachmentByteCache, DropsTheLeastRecentlyUsedBeyondItsCapacity)
{
    EXPECT_EQ(AiAttachmentByteCache().capacityBytes(), 64LL * 1024 * 1024);

    // Ten bytes hold two entries of four bytes but not three, so the third put has to drop one.
    AiAttachmentByteCache cache(10);
    cache.put("a", "aaaa");
    cache.put("b", "bbbb");
    // This read is part of the setup, not just a check: without it "a" would be the oldest entry
    // and would be dropped in place of "b".
    ASSERT_TRUE(cache.get("a")); // a is now the most recent
    cache.put("c", "cccc");      // 12 bytes would not fit: b goes
    EXPECT_FALSE(cache.contains("b"));
    EXPECT_TRUE(cache.contains("a"));
    EXPECT_EQ(cache.sizeBytes(), 8);

    // The one new byte replaces the four old ones and "c" keeps its four, which makes 5. Adding
    // without subtracting the old size would give 9.
    cache.put("a", "A"); // a replacement counts its new size
    EXPECT_EQ(cache.sizeBytes(), 5);
    EXPECT_EQ(*cache.get("a"), "A");

    cache.put("huge", QByteArray(11, 'h')); // larger than the whole cache: not kept, nothing dropped for it
    EXPECT_FALSE(cache.contains("huge"));
    EXPECT_EQ(cache.sizeBytes(), 5);
    // Keeping the old bytes would be wrong here, since the caller has just replaced them. Only the
    // single byte of "a" is left.
    cache.put("c", QByteArray(11, 'c')); // a replacement too large drops the old entry
    EXPECT_FALSE(cache.contains("c"));
    EXPECT_EQ(cache.sizeBytes(), 1);
}
