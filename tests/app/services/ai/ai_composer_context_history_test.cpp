/*
 * Checks the lists a composer keeps for each user: the recently picked context rows and the pinned
 * projects. The history objects work on a shared key-value store, so two of them over one store
 * show how users are kept apart, and a raw write to the store shows how damaged data is read. The
 * store must be initialised first; until then reads come back empty. The tests also cover the
 * handover of lists saved without a user and the signed-out case.
 */
#include "infra/locale/get_storage_helper.h"
#include "services/ai/composer/ai_composer_context_history.h"
#include "support/coro_test.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Category = AiComposerSlashCategory;

// Makes a row that qualifies for recording: a category other than commands and a sentence that
// isn't blank. Tests change single fields of it to reach the other cases.
AiComposerSlashItem fileRow(const QString& path)
{
    AiComposerSlashItem item;
    item.id = QStringLiteral("file:") + path;
    item.category = Category::files;
    item.label = path.section(QLatin1Char('/'), -1);
    item.insertText = AiComposerContextInjection::file(path);
    item.path = path;
    return item;
}

// Reads the list anew on each call and keeps its order, so comparing two results also shows
// whether a pick moved.
QStringList recentIds(const AiComposerContextHistory& history)
{
    QStringList ids;
    for (const AiComposerContextHistoryEntry& entry : history.recentEntries())
        ids.append(entry.id);
    return ids;
}

class AiComposerContextHistoryTest : public ::testing::Test {
protected:
    // Initialisation is a coroutine, so it is run to its end here. On a store that isn't ready the
    // history drops writes silently, and the tests would fail far from the cause.
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        runTask(m_store.init());
        ASSERT_TRUE(m_store.isReady());
    }

    // The folder must be declared before the store: members are built in this order and the
    // store's initialiser reads the folder's path. Destruction runs the other way, so the folder
    // is removed after the store is gone.
    QTemporaryDir m_folder;
    GetStorageHelper m_store{m_folder.path()};
};

} // namespace

TEST_F(AiComposerContextHistoryTest, RecentPicksAreNewestFirstUniqueAndAtMostTwelve)
{
    const AiComposerContextHistory history(m_store, QStringLiteral("u1"));
    // Thirteen picks are one more than the list holds, so f12 comes first and f0 drops out.
    for (int i = 0; i < 13; ++i)
        history.recordPick(fileRow(QStringLiteral("lib/f%1.dart").arg(i)), std::nullopt);
    QStringList ids = recentIds(history);
    ASSERT_EQ(ids.size(), AiComposerContextHistory::maxRecent);
    EXPECT_EQ(ids.first(), QStringLiteral("file:lib/f12.dart"));
    EXPECT_FALSE(ids.contains(QStringLiteral("file:lib/f0.dart"))); // the oldest went

    // The same file again, picked from the recent section and given with the
    // project's absolute path: one entry, first.
    AiComposerSlashItem again = fileRow(m_folder.path() + QStringLiteral("/lib/f5.dart"));
    // Id and sentence now both differ from the stored entry, so a plain comparison of either would
    // miss the duplicate. The absolute path is cut to lib/f5.dart against the project folder given
    // with the pick.
    again.id = QStringLiteral("recent:file:lib/f5.dart");
    again.insertText = QStringLiteral("another sentence");
    history.recordPick(again, m_folder.path());
    ids = recentIds(history);
    EXPECT_EQ(ids.first(), QStringLiteral("recent:file:lib/f5.dart"));
    EXPECT_EQ(history.recentEntries().first().path, QStringLiteral("lib/f5.dart"));
    // The new pick replaces the old entry and brings its own id along, so the count stays at
    // twelve and no other row is pushed out.
    EXPECT_FALSE(ids.contains(QStringLiteral("file:lib/f5.dart")));
    EXPECT_EQ(ids.size(), AiComposerContextHistory::maxRecent);

    // Commands and rows without a context sentence are not recorded.
    AiComposerSlashItem command;
    // The command does have text to insert, so it is its category that keeps it out. The second
    // row has the right category and is refused for a sentence of spaces.
    command.id = QStringLiteral("cmd:polish");
    command.category = Category::commands;
    command.insertText = QStringLiteral("Polish the visual design and UX of ");
    history.recordPick(command, std::nullopt);
    AiComposerSlashItem blank = fileRow(QStringLiteral("lib/x.dart"));
    blank.insertText = QStringLiteral("  ");
    history.recordPick(blank, std::nullopt);
    // Comparing the whole list shows that a refused pick neither adds an entry nor changes the
    // order.
    EXPECT_EQ(recentIds(history), ids);
}

TEST_F(AiComposerContextHistoryTest, MalformedStoredEntriesAreSkipped)
{
    // Of the five stored values two survive: the complete one, and the one whose numeric id is
    // read as the text "7". A missing sentence, a null label and a bare string in place of a map
    // each drop their own entry without spoiling the rest.
    const QVariantMap good{{"id", "a"}, {"label", "a.dart"}, {"insertText", "Use a"}, {"path", "lib/a.dart"}};
    const QVariantMap noText{{"id", "b"}, {"label", "b.dart"}};
    const QVariantMap nullLabel{{"id", "c"}, {"label", QVariant()}, {"insertText", "Use c"}};
    const QVariantMap number{{"id", 7}, {"label", "seven"}, {"insertText", "Use 7"}};
    // The write goes past the history to the key that ends in the user's id, as recordPick would
    // never store such entries.
    m_store.getUserStorage().write(QStringLiteral("ai_composer_context_recent_v1/u1"),
                                   QVariantList{good, noText, "text", nullLabel, number});
    const AiComposerContextHistory history(m_store, QStringLiteral("u1"));
    EXPECT_EQ(recentIds(history), (QStringList{"a", "7"}));
    // Writing an entry out again gives the map it was read from, so loading and saving the list
    // loses no field of it.
    EXPECT_EQ(history.recentEntries().first().toJson(), good);
    const AiComposerSlashItem row = history.recentEntries().first().toSlashItem();
    EXPECT_EQ(row.id, QStringLiteral("recent:a"));
    EXPECT_EQ(row.category, Category::recent);

    // A string where a list belongs reads as no pins, not as a list of one.
    m_store.getUserStorage().write(QStringLiteral("ai_composer_pinned_projects_v1/u1"), QStringLiteral("p1"));
    EXPECT_TRUE(history.pinnedProjectIds().isEmpty());
}

// A toggle adds a missing project at the end and removes one that is present, so pins keep the
// order they were made in, unlike recent picks, where the newest comes first.
TEST_F(AiComposerContextHistoryTest, PinsToggleAndAppend)
{
    const AiComposerContextHistory history(m_store, QStringLiteral("u1"));
    history.togglePinnedProject(QStringLiteral("p1"));
    history.togglePinnedProject(QStringLiteral("p2"));
    EXPECT_EQ(history.pinnedProjectIds(), (QStringList{"p1", "p2"}));
    history.togglePinnedProject(QStringLiteral("p1"));
    EXPECT_EQ(history.pinnedProjectIds(), QStringList{"p2"});
    EXPECT_FALSE(history.isPinned(QStringLiteral("p1")));
}

TEST_F(AiComposerContextHistoryTest, EachUserKeepsOwnListsAndInstallationListsMoveToTheFirstReader)
{
    // What an older build kept for the whole installation.
    m_store.setByKey(QStringLiteral("ai_composer_pinned_projects_v1"), QVariantList{"shared"});
    m_store.setByKey(QStringLiteral("ai_composer_context_recent_v1"),
                     QVariantList{QVariantMap{{"id", "old"}, {"label", "old"}, {"insertText", "Use old"}}});

    const AiComposerContextHistory first(m_store, QStringLiteral("u1"));
    const AiComposerContextHistory second(m_store, QStringLiteral("u2"));
    // The order of these reads matters: u1 reads first and takes the lists over, so u2 finds
    // nothing. Asking u2 first would turn the result round.
    EXPECT_EQ(first.pinnedProjectIds(), QStringList{"shared"});
    EXPECT_EQ(recentIds(first), QStringList{"old"});
    EXPECT_TRUE(second.pinnedProjectIds().isEmpty());
    EXPECT_TRUE(second.recentEntries().isEmpty());
    // The old key is gone after the move. If it stayed, the next user to read would receive the
    // same pins.
    EXPECT_FALSE(m_store.getByKey(QStringLiteral("ai_composer_pinned_projects_v1")).isValid());

    // Writing for u2 must leave the lists of u1 as they were, including the ones just moved.
    second.togglePinnedProject(QStringLiteral("mine"));
    second.recordPick(fileRow(QStringLiteral("lib/b.dart")), std::nullopt);
    EXPECT_EQ(first.pinnedProjectIds(), QStringList{"shared"});
    EXPECT_EQ(recentIds(first), QStringList{"old"});
    EXPECT_EQ(second.pinnedProjectIds(), QStringList{"mine"});

    // Signed out: nothing is read and nothing written.
    const AiComposerContextHistory nobody(m_store, std::nullopt);
    // Without a user there is no key to write under, so both calls return without effect and the
    // lists of u1 stay unchanged.
    nobody.togglePinnedProject(QStringLiteral("p"));
    nobody.recordPick(fileRow(QStringLiteral("lib/c.dart")), std::nullopt);
    EXPECT_TRUE(nobody.pinnedProjectIds().isEmpty());
    EXPECT_TRUE(nobody.recentEntries().isEmpty());
    EXPECT_EQ(first.pinnedProjectIds(), QStringList{"shared"});
}

TEST(AiComposerContextHistory, AStoreThatIsNotReadyReadsEmptyAndWritesNothing)
{
    // init() is never run on this store, so the toggle has to pass without effect and the read has
    // to give an empty list.
    GetStorageHelper store(QStringLiteral("/nonexistent-never-opened"));
    const AiComposerContextHistory history(store, QStringLiteral("u1"));
    history.togglePinnedProject(QStringLiteral("p"));
    EXPECT_TRUE(history.pinnedProjectIds().isEmpty());
}
