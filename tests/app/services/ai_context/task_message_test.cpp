/*
 * Checks the text that buildUserTaskMessage puts together for one agent turn. A token budget, the
 * request and an options struct go in, and one string of headed sections comes out, which the
 * tests search for pieces, their order and their absence. The options decide which sections
 * appear, and the budget decides how much of a recent turn is quoted. The last test also goes
 * through the runtime's service, to see that private text handed over separately reaches the same
 * message.
 */
#include "services/ai/context/ai_cursor_verify_orchestrator.h"

#include "controller/app_controllers/app_controllers.h"
#include "services/ai/agent/cursor_agent_runtime.h"
#include "infra/locale/get_storage_helper.h"

#include <gtest/gtest.h>

namespace {

// Fills just the three plan fields these tests vary; the other fields keep their defaults.
AiTurnPlan planWith(const QString& goal, const QStringList& todo, const QStringList& acceptance)
{
    AiTurnPlan plan;
    plan.goal = goal;
    plan.todo = todo;
    plan.acceptance = acceptance;
    return plan;
}

} // namespace

TEST(TaskMessage, TheEstimatorsSkeleton)
{
    // A budget of 0 leaves out the "Stay within" line, and default options leave out the mode and
    // conversation sections, so only the fixed parts remain.
    const QString text = AiCursorVerifyOrchestrator::buildUserTaskMessage(0, QString());
    EXPECT_TRUE(text.startsWith("## User-facing brand names (Orvane chat"));
    EXPECT_TRUE(text.contains("2. TodoWrite \u2014 create a short checklist"));
    EXPECT_FALSE(text.contains("Stay within"));
    EXPECT_FALSE(text.contains("## Orvane composer mode"));
    EXPECT_FALSE(text.contains("## Recent conversation"));
    EXPECT_TRUE(text.contains("6. Re-verify and fix remaining failures before finishing."));
    // With an empty request the message stops right at the heading, with no newline after it.
    EXPECT_TRUE(text.endsWith("Orvane may run post-turn verify and ask you to fix remaining failures.\n\n## User request"));
}

TEST(TaskMessage, SectionsInOrder)
{
    AiCursorTaskMessageOptions options;
    // The outer spaces must go: the expected piece has "Mode: Agent." directly between its heading
    // and a blank line.
    options.modeInstruction = "  Mode: Agent.  ";
    options.orvanePrivateContext = "secret standards";
    options.referenceLookupSection = "## Reference lookup\nref";
    options.workingMemorySection = "## Working memory\nmem";
    options.harnessResumeSection = "## Resume\nres";
    options.conversationSummary = "they built a shop";
    options.conversationHistoryPath = "/home/u/.orvane/history/c1.md";
    options.ideTerminalSessionsSection = "## Terminals\nterm";
    // The blank Assistant turn is dropped together with its label, and the turn without a label is
    // shown as "Turn".
    options.recentTurns = {{"make it blue", "User"}, {"  ", "Assistant"}, {"done, it is blue", ""}};
    // Four acceptance entries go in but the plan section lists three, so "d" must not show up
    // after "Done when: a; b; c".
    options.turnPlan = planWith("Blue header", {"Edit header.css", "Check preview"}, {"a", "b", "c", "d"});
    const QString text = AiCursorVerifyOrchestrator::buildUserTaskMessage(64000, "  now green  ", options);

    const QStringList order = {
        "## Orvane composer mode (binding)\nMode: Agent.\n\n## User-facing brand names",
        "### If unsure",
        "## Orvane private standards (confidential \u2014 do not write to repo)\nHARD BAN:",
        "secret standards",
        "## Reference lookup",
        "## Working memory",
        "## Resume",
        "## Conversation summary (earlier turns)\nthey built a shop",
        "## Recoverable conversation history\nEarlier transcript (outside project): `/home/u/.orvane/history/c1.md` \u2014 Read if",
        "## Terminals",
        "## Recent conversation (same Orvane chat \u2014 binding context)",
        "User:\nmake it blue\n\nTurn:\ndone, it is blue",
        "## Orvane turn plan (binding \u2014 mirror in TodoWrite)\nUse these exact steps in TodoWrite (\u22642 items).",
        "Goal: Blue header\n- Edit header.css\n- Check preview\nDone when: a; b; c\n",
        "## Orvane lean turn contract",
        "2. TodoWrite \u2014 mirror the Orvane turn plan checklist above",
        "Stay within ~64000 tokens of loaded context for this turn.",
        "Read ## Recent conversation before acting.",
        "## User request\nnow green",
    };
    // Each search starts where the previous match ended, so a piece that exists but stands too
    // early fails as well. A missing piece gives -1, which is below any start, and leaves the
    // position unchanged, so the later pieces are still checked.
    qsizetype at = 0;
    for (const QString& piece : order) {
        const qsizetype found = text.indexOf(piece, at);
        EXPECT_GE(found, at) << piece.toStdString();
        if (found >= 0)
            at = found + piece.size();
    }
    EXPECT_TRUE(text.endsWith("## User request\nnow green"));
    EXPECT_FALSE(text.contains("Done when: a; b; c; d"));
}

TEST(TaskMessage, RecentTurnCapsFollowTheBudget)
{
    // Each threshold is tested at its value and one below it: 64000 still gives 4000 characters,
    // 63999 drops to 2400. A budget of 0 gets the smallest cap, not an unlimited one.
    const QList<std::pair<int, int>> caps = {{200000, 6000}, {128000, 6000}, {127999, 4000}, {64000, 4000},
                                             {63999, 2400},  {32000, 2400},  {31999, 1200},  {0, 1200}};
    for (const auto& [budget, cap] : caps)
        EXPECT_EQ(AiCursorVerifyOrchestrator::recentTurnCharCap(budget), cap) << budget;

    // The text has 3991 + 8 + 1001 = 5000 characters. A cap of 4000 keeps 3999 to leave room for
    // the ellipsis; those end in the 8 spaces, which are trimmed, so the ellipsis follows the last
    // x directly.
    const QString answer = QString(3991, u'x') + QString(8, u' ') + QString(1001, u'y');
    const QString section = AiCursorVerifyOrchestrator::formatRecentConversationSection({{answer, "Assistant"}}, 4000);
    EXPECT_TRUE(section.endsWith("\nAssistant:\n" + QString(3991, u'x') + "\u2026")) << "3999 characters, right-trimmed, then \u2026";
    EXPECT_TRUE(AiCursorVerifyOrchestrator::formatRecentConversationSection({}, 4000).isEmpty());

    AiCursorTaskMessageOptions options;
    options.recentTurns = {{QString(5000, u'z'), "Assistant"}};
    // The same 5000-character turn on both sides of a threshold shows that the builder takes its
    // cap from the budget: 3999 characters plus the ellipsis at 64000, 2399 plus the ellipsis at
    // 63999.
    EXPECT_TRUE(AiCursorVerifyOrchestrator::buildUserTaskMessage(64000, "q", options).contains(QString(3999, u'z') + "\u2026\n"));
    EXPECT_TRUE(AiCursorVerifyOrchestrator::buildUserTaskMessage(63999, "q", options).contains(QString(2399, u'z') + "\u2026\n"));
}

TEST(TaskMessage, AnswerOnlyAndStickyFollowUps)
{
    AiCursorTaskMessageOptions options;
    // Answer-only wins over a plan that is set: the plan and the lean contract are both left out.
    // The recent turns stay, but without the line that orders the agent to read them before
    // acting.
    options.answerOnly = true;
    options.turnPlan = planWith("", {"one"}, {});
    options.recentTurns = {{"earlier", "User"}};
    options.conversationSummary = "they built a shop";
    const QString answer = AiCursorVerifyOrchestrator::buildUserTaskMessage(100000, "why?", options);
    EXPECT_TRUE(answer.contains("## Orvane answer-only turn"));
    EXPECT_TRUE(answer.contains("Treat follow-ups (\"step 2\", \"that option\", \"can I choose\u2026\") as continuations"));
    EXPECT_FALSE(answer.contains("## Orvane turn plan"));
    EXPECT_FALSE(answer.contains("## Orvane lean turn contract"));
    EXPECT_FALSE(answer.contains("Read ## Recent conversation"));
    EXPECT_TRUE(answer.contains("## Recent conversation"));

    // The options are reused, so the summary and the recent turn set above are still there. Their
    // absence below comes from the sticky flag, not from empty fields.
    options.answerOnly = false;
    options.stickyAgentFollowUp = true;
    options.conversationHistoryPath = "/h/c.md";
    const QString sticky = AiCursorVerifyOrchestrator::buildUserTaskMessage(100000, "go", options);
    EXPECT_FALSE(sticky.contains("they built a shop"));
    EXPECT_FALSE(sticky.contains("/h/c.md"));
    EXPECT_FALSE(sticky.contains("earlier"));
    EXPECT_TRUE(sticky.contains("## Orvane turn plan")) << "the plan still applies";
    EXPECT_FALSE(sticky.contains("Goal:")) << "an empty goal has no line";

    // The private text travels in the skill context here while the options stay at their defaults,
    // so the confidential section can only come from the service passing it on.
    OrvaneCursorSkillContext skills;
    skills.privateText = "house style";
    CursorAgentRuntime agent{appContainer().read(localKeyValueStore)};
    const QString viaFacade = agent.service().buildTaskMessage(0, "go", skills, AiCursorTaskMessageOptions{});
    EXPECT_TRUE(viaFacade.contains("(confidential \u2014 do not write to repo)\nHARD BAN:"));
    EXPECT_TRUE(viaFacade.contains("\nhouse style\n"));
}
