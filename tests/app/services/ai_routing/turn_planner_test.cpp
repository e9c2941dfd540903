// The plan made from a message, its todo rules and the reference-lookup merge.

#include "services/ai/core/ai_turn_plan.h"

#include <gtest/gtest.h>

namespace {

const QString exploreStep = QStringLiteral("Explore existing code related to the request");
const QString verifyStep = QStringLiteral("Run stack verify (analyze / tests)");

TEST(TurnPlanner, EmptyMessageGivesTheEmptyPlan)
{
    // White space alone counts as empty. The reason is still filled in, so isEmpty does not mean
    // that every field is blank.
    const AiTurnPlan plan = AiTurnPlanner::fallbackPlanFromUserMessage(AiAgentMode::agent, QStringLiteral(" \n\t "));
    EXPECT_EQ(plan.reason, QStringLiteral("empty user message"));
    EXPECT_EQ(plan.intent, AiTurnIntent::unknown);
    EXPECT_FALSE(plan.isUsable());
    EXPECT_TRUE(plan.isEmpty());
}

TEST(TurnPlanner, IntentOrder)
{
    struct Case {
        AiAgentMode mode;
        const char* message;
        AiTurnIntent intent;
        bool designBrief;
    };
    // The rows show which signal wins when several are present. Ask mode makes "fix the crash" a
    // question, and a question outranks the word "crash", even without a question mark as in "Any
    // idea about the crash". Debug mode turns "add a button" into a bugfix. "scaffold a store and
    // polish the ui" is a scaffold, not a polish, but still requires a design brief.
    const Case cases[] = {
        {AiAgentMode::ask, "fix the crash", AiTurnIntent::question, false},
        {AiAgentMode::agent, "Why does the build fail?", AiTurnIntent::question, false},
        {AiAgentMode::agent, "Any idea about the crash", AiTurnIntent::question, false},
        {AiAgentMode::debug, "add a button", AiTurnIntent::bugfix, false},
        {AiAgentMode::agent, "Fix the login crash", AiTurnIntent::bugfix, false},
        {AiAgentMode::agent, "scaffold a store and polish the ui", AiTurnIntent::scaffold, true},
        {AiAgentMode::agent, "polish the settings layout", AiTurnIntent::uiPolish, true},
        {AiAgentMode::agent, "mirror the onboarding from the web app", AiTurnIntent::newFeature, true},
        {AiAgentMode::agent, "rename the user model", AiTurnIntent::edit, false},
        // Whole words only: "fixture" and "stylesheet" are no signals.
        {AiAgentMode::agent, "update the fixture stylesheet", AiTurnIntent::edit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const AiTurnPlan plan = AiTurnPlanner::fallbackPlanFromUserMessage(c.mode, QString::fromUtf8(c.message));
        EXPECT_EQ(plan.intent, c.intent);
        EXPECT_EQ(plan.designBriefRequired, c.designBrief);
        EXPECT_EQ(plan.reason, QStringLiteral("deterministic fallback"));
        EXPECT_TRUE(plan.isUsable());
    }
}

TEST(TurnPlanner, GoalAndTodos)
{
    const AiTurnPlan fix = AiTurnPlanner::fallbackPlanFromUserMessage(AiAgentMode::agent, QStringLiteral("fix the login crash"));
    // The goal is placed in the middle step, between exploring and verifying. A question, checked
    // next, gets no steps at all.
    EXPECT_EQ(fix.todo, QStringList({exploreStep, QStringLiteral("Implement: fix the login crash"), verifyStep}));
    EXPECT_TRUE(AiTurnPlanner::fallbackPlanFromUserMessage(AiAgentMode::agent, QStringLiteral("Why does it fail?")).todo.isEmpty());

    const QString longLine = QString(200, u'a');
    const AiTurnPlan longPlan = AiTurnPlanner::fallbackPlanFromUserMessage(AiAgentMode::agent, longLine);
    // The limit of 160 includes the ellipsis: 159 letters are kept and the ellipsis takes the last
    // place. It is a single UTF-16 unit, so size() counts it as one.
    EXPECT_EQ(longPlan.goal, QString(159, u'a') + QStringLiteral("…"));
    EXPECT_EQ(longPlan.goal.size(), 160);
    EXPECT_EQ(longPlan.todo.at(1), QStringLiteral("Implement: ") + QString(95, u'a') + QStringLiteral("…"));

    // The goal is the first non-blank line with its white space collapsed.
    const AiTurnPlan multi =
        AiTurnPlanner::fallbackPlanFromUserMessage(AiAgentMode::agent, QStringLiteral("\n   \n  add   a\theader  \nmore"));
    // The blank and space-only lines are skipped, the tab and the runs of spaces become single
    // spaces, and "more" is left out because it stands on a later line.
    EXPECT_EQ(multi.goal, QStringLiteral("add a header"));

    EXPECT_EQ(AiTurnPlanner::todosFromUserMessage(QStringLiteral("Do this:\n- add a header\n  2) add a footer\n-   "),
                                             AiTurnIntent::edit),
              QStringList({QStringLiteral("add a header"), QStringLiteral("add a footer")}));
    // One bullet is not a list: the default three apply.
    const QStringList single = AiTurnPlanner::todosFromUserMessage(QStringLiteral("- add a header"), AiTurnIntent::edit);
    // The dash stays in the text because the message is used here as a plain goal line, not as a
    // parsed bullet.
    EXPECT_EQ(single, QStringList({exploreStep, QStringLiteral("Implement: - add a header"), verifyStep}));
    // Bullets win even for a question; more than eight are cut.
    QString many;
    // One arg call fills both places, since QString::arg replaces every occurrence of the
    // lowest-numbered marker. The lines run from "1. step 1" to "10. step 10".
    for (int i = 1; i <= 10; ++i)
        many += QStringLiteral("%1. step %1\n").arg(i);
    const QStringList cut = AiTurnPlanner::todosFromUserMessage(many, AiTurnIntent::question);
    // Stops the test on a wrong size, because last() must not be called on an empty list.
    ASSERT_EQ(cut.size(), 8);
    EXPECT_EQ(cut.last(), QStringLiteral("step 8"));
}

TEST(TurnPlanner, JsonForm)
{
    const AiTurnPlan plan = AiTurnPlanner::fallbackPlanFromUserMessage(AiAgentMode::ask, QStringLiteral("what is \"x\"?"));
    // Empty lists are written as [] instead of being left out, and the keys keep this order.
    EXPECT_EQ(plan.toString(),
              QStringLiteral(R"({"goal":"what is \"x\"?","intent":"question","files":[],"skills":[],"todo":[],)"
                             R"("acceptance":[],"designBriefRequired":false,"source":"deterministicFallback",)"
                             R"("reason":"deterministic fallback"})"));
    EXPECT_FALSE(AiTurnPlan::empty().isUsable());
    // The ids passed as second argument are not used to fill the gap when the plan names no
    // skills. A null plan is accepted and gives the same empty result.
    EXPECT_TRUE(AiTurnPlanner::skillIdsFromPlan(&plan, {QStringLiteral("flutter_skill")}).isEmpty());
    EXPECT_TRUE(AiTurnPlanner::skillIdsFromPlan(nullptr, {QStringLiteral("flutter_skill")}).isEmpty());
}

TEST(TurnPlanner, ReferenceLookupMerge)
{
    const AiTurnPlan base = AiTurnPlanner::fallbackPlanFromUserMessage(AiAgentMode::agent, QStringLiteral("wire the events plugin"));
    // The merge results below are spelled out from these three default steps, so going on with
    // another base would only produce misleading failures.
    ASSERT_EQ(base.todo.size(), 3);
    EXPECT_TRUE(base.designBriefRequired == false);

    // Nothing to apply: unchanged.
    EXPECT_EQ(AiTurnPlanner::applyReferenceLookup(base, {}, {}, false).toString(), base.toString());

    // Overlap in either direction drops the plan's todo (case-insensitive).
    const AiTurnPlan merged = AiTurnPlanner::applyReferenceLookup(
        base, {QStringLiteral("Hint A")}, {QStringLiteral("Mirror verified pattern from orvane_web"),
                                           QStringLiteral("run STACK verify")}, false);
    EXPECT_EQ(merged.todo, QStringList({QStringLiteral("Mirror verified pattern from orvane_web"),
                                        QStringLiteral("run STACK verify"), exploreStep,
                                        QStringLiteral("Implement: wire the events plugin")}));
    EXPECT_EQ(merged.acceptance, QStringList({QStringLiteral("Hint A")}));
    EXPECT_EQ(merged.intent, base.intent);
    EXPECT_EQ(merged.reason, base.reason);

    // Cap of eight on the merge, none on clarification todos.
    QStringList nine;
    for (int i = 0; i < 9; ++i)
        nine.append(QStringLiteral("preferred %1").arg(i));
    EXPECT_EQ(AiTurnPlanner::applyReferenceLookup(base, {}, nine, false).todo, nine.mid(0, 8));
    // A layout polish requires a design brief, so the flag starts as true and the check below can
    // see it being cleared.
    AiTurnPlan brief = AiTurnPlanner::fallbackPlanFromUserMessage(AiAgentMode::agent, QStringLiteral("polish the layout"));
    // "hint a" differs from the incoming hint by case alone and sets up a duplicate; the second
    // entry has no counterpart and must survive.
    brief.acceptance = {QStringLiteral("hint a"), QStringLiteral("keep tests green")};
    const AiTurnPlan asked = AiTurnPlanner::applyReferenceLookup(brief, {QStringLiteral("Hint A")}, nine, true);
    EXPECT_EQ(asked.todo, nine);
    EXPECT_EQ(asked.intent, AiTurnIntent::question);
    EXPECT_FALSE(asked.designBriefRequired);
    EXPECT_EQ(asked.reason, QStringLiteral("reference lookup requires clarification"));
    // Of the two spellings the incoming "Hint A" is kept, and it comes before the plan's remaining
    // entry.
    EXPECT_EQ(asked.acceptance, QStringList({QStringLiteral("Hint A"), QStringLiteral("keep tests green")}));
    EXPECT_EQ(asked.goal, brief.goal);
}

} // namespace
