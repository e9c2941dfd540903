// The composer's prompt rewrite: its guards, the preflight's charge warning,
// the billed call and the cleaning of its answer, over fake neighbours.

#include "controller/ai_assistant_controller/skills/ai_prompt_optimization.h"

#include "services/ai/turn/ai_prompt_regeneration_helper.h"
#include "support/coro_test.h"

#include <gtest/gtest.h>

namespace {

// Answers from plain fields whose defaults pass all the guards, so a test changes just the one
// condition it is about. The draft lives in text, which a successful rewrite overwrites through
// setPromptText.
class FakeOptimization final : public AiPromptOptimizationNeighbours {
public:
    bool openTab = true;
    bool busy = false;
    bool signedIn = true;
    QString text = QStringLiteral("fix the login");
    std::optional<QString> lowBalance;
    std::optional<QString> billingError;
    QString answer = QStringLiteral("Fix the login form");
    // The space in the name is deliberate: a mention of this path has to be put in quotes.
    QStringList paths{QStringLiteral("lib/view/login view.dart")};
    int calls = 0;
    QStringList sent;
    QList<bool> optimizingSeen;
    AiPromptOptimization* owner = nullptr;

    bool hasOpenChatTab() const override { return openTab; }
    bool isSelectedChatBusy() const override { return busy; }
    bool isSignedInUser() const override { return signedIn; }
    QString promptText() const override { return text; }
    void setPromptText(const QString& next) override { text = next; }
    AiAgentMode agentMode() const override { return AiAgentMode::plan; }
    bool includeWorkspaceContext() const override { return true; }
    QStringList projectPaths() const override { return paths; }
    QStringList openTabPaths() const override { return {}; }
    std::optional<QString> activeFilePath() const override { return std::nullopt; }
    QStringList attachmentFileNames() const override { return {}; }
    std::optional<QString> insufficientTokensMessage(const QString&, const QString&) override { return lowBalance; }
    // Gives a summary only when the instruction text arrives as the first argument. Swapped
    // arguments would yield an empty string and fail the check on the warning.
    QString chargeSummary(const QString& first, const QString&) override
    {
        return first.startsWith(QLatin1String("You optimize")) ? QStringLiteral("About 3 tokens") : QString();
    }
    // The parameters come in the reverse order of chargeSummary, user text before instructions.
    // They are stored turned round, so sent[0] holds the instructions and sent[1] the user text.
    QCoro::Task<std::pair<std::optional<QString>, QString>> billedCall(QString second, QString first) override
    {
        ++calls;
        sent = {first, second};
        // Sampled inside the call because the flag is down again once regenerate has finished.
        optimizingSeen << owner->isOptimizing();
        if (billingError)
            co_return std::pair<std::optional<QString>, QString>{billingError, QString()};
        co_return std::pair<std::optional<QString>, QString>{std::nullopt, answer};
    }
    void notifyUi() override {}
};

// The optimization is built on a reference to neighbours, so neighbours must be declared first.
// The pointer back is set in the constructor, and a copy of this struct would still point at the
// original's optimization.
struct Optimizer {
    FakeOptimization neighbours;
    AiPromptOptimization optimization{neighbours};
    Optimizer() { neighbours.owner = &optimization; }
};

} // namespace

TEST(AiPromptOptimization, GuardsRefuseOrDoNothingWithoutACall)
{
    struct Case {
        const char* name;
        std::function<void(FakeOptimization&)> set;
        std::optional<QString> result;
    };
    // A busy chat returns nullopt, the same result as a successful rewrite, so for that case only
    // the call count and the unchanged text show that nothing ran.
    const QList<Case> cases{
        {"no chat", [](FakeOptimization& f) { f.openTab = false; }, AiPromptOptimization::noChatText},
        {"blank", [](FakeOptimization& f) { f.text = QStringLiteral("  \n "); }, AiPromptOptimization::emptyDraftText},
        {"busy chat", [](FakeOptimization& f) { f.busy = true; }, std::nullopt},
        {"signed out", [](FakeOptimization& f) { f.signedIn = false; }, AiPromptOptimization::signInText},
        {"low balance", [](FakeOptimization& f) { f.lowBalance = QStringLiteral("Not enough tokens."); },
         QStringLiteral("Not enough tokens.")},
    };
    for (const Case& c : cases) {
        Optimizer o;
        c.set(o.neighbours);
        // Taken after the case is applied, since the blank case itself replaces the draft.
        const QString before = o.neighbours.text;
        EXPECT_EQ(runTask(o.optimization.regenerate()), c.result) << c.name;
        EXPECT_EQ(o.neighbours.calls, 0) << c.name;
        EXPECT_EQ(o.neighbours.text, before) << c.name;
        EXPECT_FALSE(o.optimization.isOptimizing()) << c.name;
        // The preflight has to stop for the same reason as the rewrite, and without a charge
        // warning, so no cost is announced for a call that will not happen.
        const AiPromptOptimization::Preflight preflight = runTask(o.optimization.preflight(o.neighbours.text));
        EXPECT_EQ(preflight.error, c.result) << c.name;
        EXPECT_FALSE(preflight.warningMessage) << c.name;
    }
}

TEST(AiPromptOptimization, PreflightWarnsWithTheChargeAndTheRewriteIsBilledAndCleaned)
{
    Optimizer o;
    const AiPromptOptimization::Preflight preflight = runTask(o.optimization.preflight(QStringLiteral(" fix it ")));
    EXPECT_FALSE(preflight.error);
    EXPECT_EQ(preflight.warningMessage, "About 3 tokens");

    // The answer needs two repairs: the fence with its language tag comes off, and the project
    // path in backticks becomes an @ mention, quoted because of its space.
    o.neighbours.answer = QStringLiteral("```text\nUpdate `lib/view/login view.dart` so the button waits\n```");
    EXPECT_EQ(runTask(o.optimization.regenerate()), std::nullopt);
    EXPECT_EQ(o.neighbours.calls, 1);
    EXPECT_EQ(o.neighbours.optimizingSeen, QList<bool>{true});
    EXPECT_FALSE(o.optimization.isOptimizing());
    EXPECT_TRUE(o.neighbours.sent[0].contains("suited to Plan mode."));
    EXPECT_TRUE(o.neighbours.sent[1].startsWith("Mode: Plan\n\n## Workspace context for optimization"));
    // The draft closes the user text, after the mode line and the workspace context.
    EXPECT_TRUE(o.neighbours.sent[1].endsWith("Draft:\nfix the login\n"));
    EXPECT_EQ(o.neighbours.text, "Update @\"lib/view/login view.dart\" so the button waits");

    // A billing error or an answer that is an error leaves the text as it was.
    o.neighbours.text = QStringLiteral("keep me");
    // The call itself reports no billing error here; the answer's text alone marks the failure.
    o.neighbours.answer = QStringLiteral("Error: timeout");
    EXPECT_EQ(runTask(o.optimization.regenerate()), AiPromptOptimization::failedText);
    // The failing answer is still set, so this also shows that the billing error comes first and
    // is passed on word for word.
    o.neighbours.billingError = QStringLiteral("Insufficient balance");
    EXPECT_EQ(runTask(o.optimization.regenerate()), "Insufficient balance");
    // One check is enough for both failures, because neither may have written to the draft in
    // between.
    EXPECT_EQ(o.neighbours.text, "keep me");
}

TEST(AiPromptRegeneration, AnswersAreUnwrappedAndTheIndexShowsAtMost120Paths)
{
    // An answer with nothing usable in it gives nullopt. The pair of empty quotes shows that
    // emptiness counts after unwrapping too, not just on the raw text.
    for (const auto& [answer, cleaned] : QList<std::pair<QString, std::optional<QString>>>{
             {"```\nAdd a login screen\n```", QString("Add a login screen")},
             {"\"Fix it\"", QString("Fix it")},
             {"'Fix it'", QString("Fix it")},
             {"Error: timeout", std::nullopt},
             {"  ", std::nullopt},
             {"\"\"", std::nullopt}})
        EXPECT_EQ(AiPromptRegenerationHelper::parseOptimizedResponse(answer), cleaned) << answer.toStdString();

    QStringList paths;
    for (int i = 0; i < 300; ++i)
        paths << QStringLiteral("assets/file%1.png").arg(i);
    // Makes 301 paths: 120 are shown and 301 - 120 = 181 are reported as omitted. Being appended
    // last, this one would fall outside a list cut in input order, so the ranking has to come
    // before the cut.
    paths << QStringLiteral("lib/main.dart");
    const QString context = AiPromptRegenerationHelper::buildWorkspaceContext(QStringLiteral("add a logo"), {}, paths,
                                                                             std::nullopt);
    EXPECT_TRUE(context.contains("## Project file index (301 total, 120 shown)"));
    EXPECT_TRUE(context.contains("(181 more paths omitted)"));
    EXPECT_LT(context.indexOf("- lib/main.dart"), context.indexOf("- assets/file0.png")) << "lib dart files first";
    EXPECT_TRUE(AiPromptRegenerationHelper::buildWorkspaceContext("x", {}, {}, std::nullopt)
                    .contains("## Project file index\n(none — greenfield project)"));

    // The full path list is passed along, yet with the workspace switched off none of it reaches
    // the user text; the draft is trimmed as well.
    const PromptOptimizationRequest noProject =
        AiPromptRegenerationHelper::composeRequest(AiAgentMode::ask, false, QStringLiteral(" hi there "), {}, paths, {});
    EXPECT_EQ(noProject.userText, "Mode: Ask\n\nDraft:\nhi there\n");
}
