// Mode ids and notices, and the order of the routing rules.

#include "services/ai/turn/ai_turn_mode_router.h"

#include <gtest/gtest.h>

namespace {

using M = AiAgentMode;
using Sticky = std::optional<AiAgentMode>;

// Feeds literal inputs to the mode helpers and the router and compares the results with exact
// values. The routing table sends analyzer errors, composer mode, attachments, sticky mode and
// text through AiTurnModeRouter::route, then checks the mode, the reason and the flags. The reason
// string tells which rule answered, so a changed rule order shows up even where two rules would
// pick the same mode. The last test calls the fast path by itself, where an empty optional means
// that no quick rule matched. The tests share no state and can run in any order.
TEST(AgentModes, IdsAreStrictAndEffectiveIdsLenient)
{
    EXPECT_EQ(AiAgentModeX::fromId(QStringLiteral("plan")), M::plan);
    // The strict lookup neither folds case nor trims: "Plan" and " plan" both fall back to
    // autoMode, the same result as a missing id.
    EXPECT_EQ(AiAgentModeX::fromId(QStringLiteral("Plan")), M::autoMode);
    EXPECT_EQ(AiAgentModeX::fromId(QStringLiteral(" plan")), M::autoMode);
    EXPECT_EQ(AiAgentModeX::fromId(std::nullopt), M::autoMode);
    // Unlike fromId, this lookup falls back to agent, so neither the auto id nor an empty one
    // yields autoMode here.
    EXPECT_EQ(AiAgentModeX::fromEffectiveId(QStringLiteral("  AUTO ")), M::agent);
    EXPECT_EQ(AiAgentModeX::fromEffectiveId(QStringLiteral("")), M::agent);
    EXPECT_EQ(AiAgentModeX::fromEffectiveId(QStringLiteral("plan")), M::plan);
    // Leniency stops short of matching a mode id in another case: "Debug" ends as agent, not as
    // debug.
    EXPECT_EQ(AiAgentModeX::fromEffectiveId(QStringLiteral("Debug")), M::agent);
    // A mode whose id fromId did not know would come back as autoMode, so the round trip catches a
    // new or renamed id that was changed on one side alone.
    for (M mode : {M::autoMode, M::agent, M::plan, M::debug, M::multitask, M::ask})
        EXPECT_EQ(AiAgentModeX::fromId(AiAgentModeX::id(mode)), mode);
}

TEST(AgentModes, Notices)
{
    // With the first argument true the text names the target mode. With it false the target
    // decides the wording: ask gives the skipped text, plan gives the switched text.
    EXPECT_EQ(AiAgentModeX::autoSwitchNotice(true, M::agent, M::debug), QStringLiteral("Auto → Debug"));
    EXPECT_EQ(AiAgentModeX::autoSwitchNotice(false, M::agent, M::ask), QStringLiteral("Skipped switch to Agent Mode"));
    EXPECT_EQ(AiAgentModeX::autoSwitchNotice(false, M::agent, M::plan), QStringLiteral("Switched to Plan Mode"));
    EXPECT_EQ(AiAgentModeX::modeSuggestionNotice(), QStringLiteral("Agent suggests Plan mode"));
}

// The fields from errors to message follow the argument order of route, and the expected outcome
// comes after them.
struct RouteCase {
    const char* name;
    bool errors;
    M composer;
    bool attachments;
    // An empty value, written {} in the rows, means that the chat has no earlier mode to continue.
    Sticky sticky;
    QString message;
    M expected;
    QString reason;
    // Last and defaulted, so that rows can leave it out; the "errors dirty" row sets it to false.
    bool replyDirectly = true;
};

TEST(TurnModeRouter, RuleOrderAndReasons)
{
    // 280 letters and the question mark make 281 characters. That is too long for the
    // pure-question fast path, so the heuristic fallback answers; both give ask, and the reason
    // alone tells them apart.
    const QString longQuestion = QString(280, u'a') + u'?';
    // Several rows make two rules compete. "ask pinned" has errors and the word "crash" yet stays
    // ask, because a pinned mode comes first. "What changed?" is also a question, but the status
    // rule takes it. "ok" after sticky ask becomes agent, while "make the header blue" after
    // sticky ask stays ask. With errors, "ok" goes to debug although the sticky mode is agent.
    const RouteCase cases[] = {
        {"plan pinned", false, M::plan, false, M::agent, "fix everything", M::plan, "Pinned Plan mode"},
        {"ask pinned", true, M::ask, false, {}, "crash", M::ask, "Pinned Ask mode"},
        {"multitask pinned", false, M::multitask, false, {}, "thanks!", M::multitask,
         "Pinned Multitask — Native harness — pinned composer mode"},
        {"debug pinned", false, M::debug, false, {}, "", M::debug, "Pinned Debug — Native harness — pinned composer mode"},
        {"thanks", false, M::autoMode, false, M::debug, "thanks!", M::ask, "Fast-path: thanks-only → Ask"},
        {"ok sticky", false, M::autoMode, false, M::multitask, "ok", M::multitask, "Fast-path: confirmation → direct Multitask"},
        {"ok sticky ask", false, M::autoMode, false, M::ask, "ok", M::agent, "Fast-path: confirmation → direct Agent"},
        {"ok errors", true, M::autoMode, false, M::agent, "ok", M::debug, "Fast-path: confirmation → direct Debug"},
        {"loose confirmation", false, M::autoMode, false, {}, "sure, go ahead and do it", M::agent,
         "Fast-path: confirmation → direct Agent"},
        {"negated confirmation", false, M::autoMode, false, {}, "don't go ahead", M::agent,
         "Router fallback — direct Agent reply"},
        {"status before question", false, M::autoMode, false, {}, "What changed?", M::ask, "Fast-path: status check → Ask"},
        {"pure question", false, M::autoMode, false, {}, "How do I add a splash screen?", M::ask,
         "Fast-path: pure question → Ask"},
        {"question with errors falls back", true, M::autoMode, false, {}, "How do I add a splash screen?", M::ask,
         "Heuristic fallback — question → Ask"},
        {"question with errors and sticky", true, M::autoMode, false, M::agent, "How do I add a splash screen?",
         M::agent, "Fast-path: short sticky follow-up → direct Agent"},
        {"imperative question", false, M::autoMode, false, M::agent, "add a settings page?", M::agent,
         "Fast-path: short sticky follow-up → direct Agent"},
        {"281 chars", false, M::autoMode, false, {}, longQuestion, M::ask, "Heuristic fallback — question → Ask"},
        {"attachment only", false, M::autoMode, true, M::debug, "  ", M::debug, "Fast-path: attachment-only → direct Agent"},
        {"attachment only new chat", false, M::autoMode, true, {}, "", M::agent,
         "Fast-path: attachment-only → direct Agent"},
        {"empty without attachment", false, M::autoMode, false, M::plan, "", M::plan,
         "Router fallback — direct Agent reply"},
        {"sticky ask kept", false, M::autoMode, false, M::ask, "make the header blue", M::ask,
         "Router fallback — direct Agent reply"},
        {"errors short fix", true, M::autoMode, false, {}, "fix the crash in login", M::debug,
         "Fast-path: analyzer errors + short fix → Debug"},
        {"errors sticky fix", true, M::autoMode, false, M::agent, "fix the crash in login", M::debug,
         "Fast-path: short sticky follow-up → direct Debug"},
        {"new feature skips sticky", false, M::autoMode, false, M::agent, "build a new screen for billing", M::agent,
         "Router fallback — direct Agent reply"},
        {"errors dirty", true, M::autoMode, false, {}, "rework the billing flow", M::debug,
         "Heuristic fallback — analyzer dirty → Debug", false},
    };
    for (const RouteCase& c : cases) {
        // The checks below are shared by all rows, so a failure would not show its row without
        // this name.
        SCOPED_TRACE(c.name);
        const auto outcome =
            AiTurnModeRouter::route(c.errors, c.composer, c.attachments, c.sticky, c.message);
        EXPECT_EQ(outcome.route.effectiveMode, c.expected);
        EXPECT_EQ(outcome.route.reason, c.reason);
        EXPECT_EQ(outcome.route.replyDirectly, c.replyDirectly);
        EXPECT_FALSE(outcome.route.needsTurnPlan);
        // Holds for every row, including those with no sticky mode, so it does not tell whether
        // the chat has earlier work.
        EXPECT_TRUE(outcome.route.continuesPriorWork);
        // No row reports usage, not even those answered by a fallback rule.
        EXPECT_TRUE(outcome.usage.isEmpty());
    }
}

TEST(TurnModeRouter, FastPathGuardAndPreviewAndText)
{
    // The composer input guard's call: a short phrase is recognised, a request is not.
    EXPECT_TRUE(AiTurnCostFastPath::tryRoute(false, M::autoMode, false, {}, "thx").has_value());
    // An empty optional is not an error: route goes on to its later rules, as the "sticky ask
    // kept" row shows for the same text.
    EXPECT_FALSE(AiTurnCostFastPath::tryRoute(false, M::autoMode, false, {}, "make the header blue").has_value());
    // 161 letters plus " bug" make 165 characters, and no fast rule takes them despite the
    // analyzer errors. The 22 characters of "fix the crash in login" do match in the table above.
    EXPECT_FALSE(AiTurnCostFastPath::tryRoute(true, M::autoMode, false, {}, QString(161, u'x') + " bug").has_value());

    // A pinned composer mode wins over the sticky one; the sticky mode counts when the composer is
    // on auto.
    EXPECT_EQ(AiTurnCostFastPath::previewEffectiveMode(M::ask, M::agent), M::ask);
    EXPECT_EQ(AiTurnCostFastPath::previewEffectiveMode(M::debug, M::agent), M::debug);
    EXPECT_EQ(AiTurnCostFastPath::previewEffectiveMode(M::autoMode, M::plan), M::plan);
    // A sticky autoMode is treated like a missing one and previews as agent, so the preview does
    // not end on auto.
    EXPECT_EQ(AiTurnCostFastPath::previewEffectiveMode(M::autoMode, M::autoMode), M::agent);
    EXPECT_EQ(AiTurnCostFastPath::previewEffectiveMode(M::autoMode, std::nullopt), M::agent);

    // Compared as one string, so the key order and the absence of spaces are part of the expected
    // form, not just the values.
    EXPECT_EQ(AiTurnModeRouteResult::pinned(M::ask).toString(),
              QStringLiteral(R"({"effectiveMode":"ask","needsTurnPlan":false,"replyDirectly":true,)"
                             R"("continuesPriorWork":true,"reason":"Pinned Ask mode"})"));
}

} // namespace
