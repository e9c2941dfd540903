// A chat's working memory across turns: the lenient stored form, the merge
// with its caps, constraints and summary facts, the prompt section, the
// redacted edit details, the fallback summary and the edited-files store.

#include "infra/locale/get_storage_helper.h"
#include "model/ai/ai_context_working_memory.h"
#include "services/ai/context/ai_composer_context_chip.h"
#include "services/ai/tools/ai_context_last_touch_helper.h"
#include "services/ai/context/ai_context_working_memory_helper.h"
#include "services/ai/conversations/ai_conversation_edited_files_store.h"
#include "services/ai/tools/ai_cursor_what_changed_helper.h"
#include "services/ai/core/ai_turn_plan.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Memory = AiContextWorkingMemory;
namespace MemoryHelper = AiContextWorkingMemoryHelper;

// Both ends are included, so 'a' to 'i' gives nine entries.
QStringList letters(char from, char to)
{
    QStringList out;
    for (char c = from; c <= to; ++c)
        out << QString(QChar(c));
    return out;
}

// The tool is always "edit", so touches made here differ only by path and detail.
AiContextLastTouch touch(const QString& path, const QString& detail = {})
{
    return {path, QStringLiteral("edit"), detail};
}

} // namespace

TEST(WorkingMemory, TheStoredFormIsReadLeniently)
{
    // Stored data may be damaged, so each field is read on its own: blank and repeated paths go, a
    // touch without a path or of the wrong type is skipped, and facts that are not a list read as
    // none.
    const Memory memory = Memory::fromMap({
        {"activeGoal", " ship "},
        {"editedPaths", QVariantList{"lib/a.dart", " ", "lib/a.dart", "lib/b.dart"}},
        {"lastTouches", QVariantList{QVariantMap{{"path", "a"}, {"tool", "edit"}, {"detail", "x"}},
                                     QVariantMap{{"path", "a"}, {"tool", "write"}, {"detail", "x"}},
                                     QVariantMap{{"path", " "}}, "not a touch"}},
        {"facts", "not a list"},
        {"updatedAtMs", 3.6},
    });
    EXPECT_EQ(memory.editedPaths, (QStringList{"lib/a.dart", "lib/b.dart"}));
    ASSERT_EQ(memory.lastTouches.size(), 1) << "equal path and detail: the first stays";
    EXPECT_EQ(memory.lastTouches[0].tool, "edit");
    EXPECT_TRUE(memory.facts.isEmpty());
    // A fractional time is rounded, not cut off: 3.6 becomes 4.
    EXPECT_EQ(memory.updatedAtMs, 4);
    // Writing and reading again must change nothing, so the cleaning is done after one pass. Empty
    // fields are left out of the map altogether.
    EXPECT_EQ(Memory::fromMap(memory.toMap()).toMap(), memory.toMap());
    EXPECT_EQ(memory.toMap().value("activeGoal"), "ship");
    EXPECT_FALSE(memory.toMap().contains("facts"));
    EXPECT_TRUE(Memory::fromMap({}).isEmpty());
    // A time alone does not count as content; otherwise a memory holding nothing useful would
    // still look filled.
    EXPECT_TRUE(Memory::fromMap({{"activeGoal", "  "}, {"updatedAtMs", 9}}).isEmpty());
}

TEST(WorkingMemory, ATurnMergesIntoBoundedLists)
{
    // The scope keeps the fake clock in place while the turn is merged, so updatedAtMs can be
    // compared exactly.
    FakeClock clock;
    FakeClockScope scope(clock);
    Memory previous;
    // Eight paths are already the most the list keeps, and twelve touches, f0 to f11, fill theirs
    // too. Any new entry must push an old one out.
    previous.editedPaths = letters('a', 'h');
    for (int i = 0; i < 12; ++i)
        previous.lastTouches << touch(QStringLiteral("f%1").arg(i));
    previous.facts = QStringList(1, QStringLiteral("old fact"));
    previous.activeGoal = QStringLiteral("old goal");

    AiComposerContextChip pathChip;
    pathChip.label = QStringLiteral("main");
    pathChip.path = QStringLiteral("lib/main.dart");
    AiComposerContextChip labelChip;
    labelChip.label = QStringLiteral(" Whole project ");

    MemoryHelper::TurnOutcome turn;
    turn.assistantSummary = QString(500, u's');
    // Eight of these nine paths repeat stored ones and only "i" is new. The joined list a to i is
    // one too long, so "a" drops out.
    turn.chatEditedPaths = letters('a', 'i');
    // f11 repeats a stored touch and f12 is new, so thirteen remain after the merge and f0 goes.
    turn.turnTouches = {touch("f11"), touch("f12")};
    turn.composerChips = {pathChip, labelChip};
    turn.openFilePath = QStringLiteral(" lib/open.dart ");
    turn.userMessage = QStringLiteral("never touch the theme");
    const Memory next = MemoryHelper::updateFromTurn(previous, turn);

    EXPECT_EQ(next.editedPaths, letters('b', 'i')) << "a repeat keeps its first place, so the oldest drops out";
    ASSERT_EQ(next.lastTouches.size(), 12);
    EXPECT_EQ(next.lastTouches.first().path, "f1") << "a thirteenth touch pushes out the oldest";
    EXPECT_EQ(next.lastTouches.last().path, "f12");
    // A chip with a path is kept by its path, and one without by its trimmed label.
    EXPECT_EQ(next.composerTargets, (QStringList{"lib/main.dart", "Whole project"}));
    EXPECT_EQ(next.constraints, QStringList{"never touch the theme"});
    ASSERT_EQ(next.facts.size(), 2);
    // The 500 characters are cut to 397 and one ellipsis character, 398 in all, so the result
    // stays within the cap.
    EXPECT_EQ(next.facts[1], QString(397, u's') + QChar(0x2026)) << "a fact is capped at 400 characters";
    // Without a plan the earlier goal stays, even though this turn has a user message that could
    // have supplied one.
    EXPECT_EQ(next.activeGoal, "old goal");
    EXPECT_EQ(next.openFilePath, "lib/open.dart");
    EXPECT_EQ(next.updatedAtMs, clock.nowUtc().toMSecsSinceEpoch());

    AiTurnPlan plan;
    plan.goal = QStringLiteral(" Darker header ");
    MemoryHelper::TurnOutcome planned;
    // The outcome holds a pointer to the plan, so the plan must live until the merge is done.
    planned.plan = &plan;
    Memory many;
    // Thirty facts and the new goal fact make 31, and 24 are kept. The goal fact is added last, so
    // it survives while seven others go.
    for (int i = 0; i < 30; ++i)
        many.facts << QStringLiteral("fact %1").arg(i);
    const Memory withPlan = MemoryHelper::updateFromTurn(many, planned);
    EXPECT_EQ(withPlan.activeGoal, "Darker header");
    EXPECT_EQ(withPlan.facts.size(), 24);
    EXPECT_EQ(withPlan.facts.last(), "Turn goal: Darker header");

    MemoryHelper::TurnOutcome inferred;
    // With neither a plan nor an earlier goal, the goal comes from the user message: trimmed,
    // first line only, and 200 characters cut to 157 and an ellipsis.
    inferred.userMessage = QStringLiteral("  ") + QString(200, u'g') + QStringLiteral("\nsecond line");
    EXPECT_EQ(MemoryHelper::updateFromTurn({}, inferred).activeGoal, QString(157, u'g') + QChar(0x2026));
}

TEST(WorkingMemory, ConstraintsAndSummaryFacts)
{
    // The last row guards against matching "don't" too loosely, since "donut" must not count, and
    // "KEEP" shows that case does not matter. A matching message yields one constraint.
    const std::pair<const char*, bool> constraints[] = {
        {"never touch the theme", true}, {"make it blue", false},  {"Don't use Provider", true},
        {"only the header", true},       {"KEEP the API stable", true}, {"the donut shop", false},
    };
    for (const auto& [message, isConstraint] : constraints)
        EXPECT_EQ(MemoryHelper::constraintsOfUserMessage(message).size(), isConstraint ? 1 : 0) << message;

    // Text under the summary heading is returned with its blank line and second paragraph intact,
    // and what stands before the heading is dropped.
    const QString rest = QStringLiteral("Made the header blue.\n\nAlso ") + QString(500, u'x');
    EXPECT_EQ(MemoryHelper::summarizeAssistantForMemory(QStringLiteral("Work log\n### User-facing summary\n\n") + rest), rest)
        << "the whole rest, however long";
    // Without the heading only the first paragraph counts, and a line with just a space ends it
    // too. Its 300 characters become 237 and an ellipsis.
    EXPECT_EQ(MemoryHelper::summarizeAssistantForMemory(QString(300, u'p') + QStringLiteral("\n \nsecond")),
              QString(237, u'p') + QChar(0x2026));
    EXPECT_EQ(MemoryHelper::summarizeAssistantForMemory(QStringLiteral("  ")), QString());
}

TEST(WorkingMemory, ThePromptSection)
{
    Memory onlyFile;
    onlyFile.openFilePath = QStringLiteral("lib/a.dart");
    // The open file follows the introduction after a single newline, while the blocks of the
    // fuller memory below are set apart by blank lines.
    EXPECT_EQ(MemoryHelper::formatPromptSection(onlyFile),
              QStringLiteral("## Working memory (this Orvane chat \u2014 binding)\n"
                             "Carry these facts forward. Follow-ups refer to this thread.\n"
                             "Open file: lib/a.dart"));
    EXPECT_EQ(MemoryHelper::formatPromptSection({}), QString());

    Memory full;
    full.activeGoal = QStringLiteral("Goal");
    full.editedPaths = {"lib/a.dart"};
    // The touch with a blank path must not leave an empty bullet under the last edits.
    full.lastTouches = {touch("lib/a.dart", "renamed"), touch(" ")};
    full.constraints = {"only blue"};
    full.facts = {"fact"};
    EXPECT_EQ(MemoryHelper::formatPromptSection(full),
              QStringLiteral("## Working memory (this Orvane chat \u2014 binding)\n"
                             "Carry these facts forward. Follow-ups refer to this thread.\n\n"
                             "Active goal: Goal\n\n"
                             "Recently edited in this chat:\n- lib/a.dart\n\n"
                             "Last edits (structured \u2014 prefer for follow-ups):\n- lib/a.dart \u2014 renamed\n\n"
                             "User constraints:\n- only blue\n\n"
                             "Decisions / facts:\n- fact"));
}

TEST(WorkingMemory, EditDetailsAreRedactedBeforeTheyAreKept)
{
    // With no arguments to read, the detail comes from the second parameter. The word Bearer
    // stays, so the reader still sees what kind of value was removed.
    EXPECT_EQ(AiContextLastTouchHelper::extractDetail({}, QStringLiteral("sent Bearer abc.DEF-123 to the api")),
              "sent Bearer [redacted] to the api");
    // This line is only 54 characters long, so it is not shortened, and the key's absence from the
    // result comes from the redaction alone.
    const QString secret = QStringLiteral("const key = \"AIza") + QString(35, u'k') + QStringLiteral("\";");
    const QString detail = AiContextLastTouchHelper::extractDetail(
        QVariantMap{{"new_string", secret}, {"old_string", QString(500, u'o')}}, std::nullopt);
    // The old text comes first although a QVariantMap sorts new_string before old_string, so the
    // order does not come from walking the map. The 500 characters are cut to 77 and an ellipsis.
    EXPECT_EQ(detail, QStringLiteral("old_string: ") + QString(77, u'o') + QChar(0x2026)
                          + QStringLiteral("; new_string: const key = \"[redacted key]\";"));
}

TEST(WorkingMemory, TheFallbackSummary)
{
    EXPECT_EQ(AiCursorWhatChangedHelper::buildFallbackSummary({}, {}),
              QStringLiteral("### User-facing summary\n\nCompleted tool work, but no file edits were recorded. Ask me "
                             "to clarify what changed if something looks missing."));
    // The paths are trimmed, freed of repeats and sorted: b is given first but listed second. A
    // touch with a detail shows it after a colon, and one without names its tool instead.
    EXPECT_EQ(AiCursorWhatChangedHelper::buildFallbackSummary({"lib/b.dart", " lib/a.dart", "lib/b.dart"},
                                                              {touch("lib/a.dart", "renamed"), touch("lib/b.dart")}),
              QStringLiteral("### User-facing summary\n\nUpdated the following:\n- `lib/a.dart`\n- `lib/b.dart`\n\n"
                             "Why / how:\n- `lib/a.dart`: renamed\n- `lib/b.dart` via edit"));
}

TEST(WorkingMemory, TheEditedFilesStore)
{
    // The folder is declared before the storage, so it is removed only after the storage is gone.
    QTemporaryDir folder;
    GetStorageHelper storage(folder.path());
    runTask(storage.init());
    ASSERT_TRUE(storage.isReady());
    const QString key = AiConversationEditedFilesStore::keyPrefix + QStringLiteral("c1");

    // The id is trimmed before the key is built, so " c1 " and "c1" share one entry. The raw read
    // shows that the list is cleaned when saved, not just when loaded.
    AiConversationEditedFilesStore::save(storage, QStringLiteral(" c1 "), {"lib/a.dart", " ", "lib/a.dart", "lib/b.dart"});
    EXPECT_EQ(storage.getStorage().read(key).toStringList(), (QStringList{"lib/a.dart", "lib/b.dart"}));
    EXPECT_EQ(AiConversationEditedFilesStore::load(storage, QStringLiteral("c1")), (QStringList{"lib/a.dart", "lib/b.dart"}));

    AiConversationEditedFilesStore::save(storage, QStringLiteral("c1"), {" ", ""});
    EXPECT_FALSE(storage.getStorage().read(key).isValid()) << "only blanks remove the key";

    // Written past the store's own save, to get a value of the wrong type under the key. Loading
    // reads it as no files, and clear still removes it.
    storage.getStorage().write(key, QStringLiteral("lib/a.dart"));
    EXPECT_TRUE(AiConversationEditedFilesStore::load(storage, QStringLiteral("c1")).isEmpty()) << "a value that is not a list";
    AiConversationEditedFilesStore::clear(storage, QStringLiteral("c1"));
    EXPECT_FALSE(storage.getStorage().read(key).isValid());
    EXPECT_TRUE(AiConversationEditedFilesStore::load(storage, QString()).isEmpty());
}
