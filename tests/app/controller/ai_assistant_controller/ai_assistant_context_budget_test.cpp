// A chat's context budget against fakes of the usage report and the chat
// documents: choosing a budget among the model's presets, keeping it across a
// model change, the final check before the agent starts (with its two
// refusal texts), and the last usage kept on the chat.

#include "controller/ai_assistant_controller/context/ai_assistant_context_budget.h"
#include "controller/app_controllers/app_controllers.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "services/ai/context/ai_cursor_context_estimator.h"
#include "support/ai/turn_start_fakes.h"
#include "support/console_capture.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/qt_printers.h"
#include "support/assistant_pieces.h"
#include "infra/locale/get_storage_helper.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace turn_start_test;

namespace {

const QString budgetChat = QStringLiteral("c");

// The turn being checked: a trim brings the chat's skill prompt down to `trimmedTokens`.
class FakeTurnSide final : public AiTurnBudgetSide {
public:
    explicit FakeTurnSide(AiAssistantContextBudget& budget) : m_budget(budget) {}
    int trims = 0;
    int trimmedTokens = 100;
    bool subagents = true;

    bool includesSubagentDefinitions(const AiTurnContext&) override { return subagents; }
    // Writes to the same budget object that runs the check, which therefore has to read the skill
    // tokens again after the trim. The context is taken by value, so it stays valid for as long as
    // the coroutine runs.
    QCoro::Task<void> trimSkillsToFitBudget(AiTurnContext context, QString) override
    {
        ++trims;
        m_budget.setSkillPromptTokens(context.chatId, trimmedTokens);
        co_return;
    }

private:
    AiAssistantContextBudget& m_budget;
};

// The total is given separately and is not the sum of the segments. A test can thus put the whole
// turn over the budget while the conversation itself stays small.
AiContextUsageReport report(int budget, int total, int conversation)
{
    AiContextUsageReport out;
    out.budget = budget;
    out.totalTokens = total;
    out.segments = {{QStringLiteral("conversation"), QStringLiteral("Conversation"), conversation, 0}};
    return out;
}

class ContextBudget : public ::testing::Test {
protected:
    void SetUp() override
    {
        controller.setSelectedProjectSource([] {
            ProjectModel project;
            project.uid = "p";
            return std::optional(project);
        });
        // The chat has to be listed before it is selected, because the budget is read from the
        // listed record. The turn is created last, since it holds the error text that a refused
        // check leaves behind.
        ChatSessionModel record;
        record.uid = budgetChat;
        record.projectId = "p";
        AiAssistantChats::Testing(piecesOf(controller).chats()).chatList() << record;
        piecesOf(controller).chats().setSelectedChatId(budgetChat);
        useModel("claude-opus-5");
        piecesOf(controller).turns().ensureTurn(budgetChat);
    }
    // Sets the fields directly. The public setters would reconcile the budget on their own and mix
    // their writes with those the tests count. The automatic model is turned off so that the given
    // id is the one in use.
    void useModel(const QString& id, bool max = false)
    {
        AiAssistantComposer::Testing composer(piecesOf(controller).composer());
        composer.selectedModelId() = id;
        composer.autoModel() = false;
        composer.maxMode() = max;
    }
    qint64 stored() const { return controller.chatSessionById(budgetChat)->contextTokenBudget; }
    // Changes a copy of the list and hands it back whole. The first entry is the one chat of this
    // fixture, and nothing is written to the documents, so `updates` stays free of setup work.
    void store(qint64 tokens)
    {
        QList<ChatSessionModel> list = piecesOf(controller).chats().chatList();
        list[0].contextTokenBudget = tokens;
        piecesOf(controller).chats().setChatList(list);
    }
    bool check() { return runTask(budget.finalizeContextBudgetForCursorSend({budgetChat}, "/work/p", turn)); }
    std::optional<QString> composerError() { return piecesOf(controller).turns().ensureTurn(budgetChat).composerError(); }

    // Declared in the order of dependence: the budget is built from the controller and the two
    // fakes, and the turn from the budget. Destruction runs the other way, so nothing outlives
    // what it refers to.
    FakeClock clock;
    FakeClockScope clockScope{clock};
    ControllerAiAssistant controller;
    FakeContextUsage usage;
    FakeChatDocuments documents;
    AiAssistantContextBudget budget{{controller, piecesOf(controller).chats(), piecesOf(controller).turns(), piecesOf(controller).composer()}, usage,
                                    documents};
    FakeTurnSide turn{budget};
};

} // namespace

TEST_F(ContextBudget, AChosenBudgetIsTheNearestPresetStoredOnce)
{
    EXPECT_EQ(budget.contextBudgetPresets(), (QList<int>{32000, 128000, 200000}));
    struct Row {
        qint64 before;
        int requested;
        qint64 after;
    };
    // Traced: 80000 is 48000 away from both 32000 and 128000, and the smaller wins. 150000 is
    // 22000 from 128000 but 50000 from 200000, so it becomes 128000. Requests beyond either end
    // land on the last or the first preset.
    const QList<Row> rows = {
        {0, 0, 32000},          // the default preset, which differs from "none stored"
        {32000, 80000, 32000},  // halfway between 32000 and 128000: the smaller; unchanged, so nothing is stored
        {32000, 150000, 128000}, {32000, 999999, 200000}, {200000, 1, 32000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.before << " -> " << row.requested);
        store(row.before);
        // The records are emptied after the budget is set up and before the call, so each row
        // counts its own writes.
        documents.updates.clear();
        usage.calls.clear();
        runTask(budget.setContextTokenBudget(row.requested));
        EXPECT_EQ(stored(), row.after);
        const bool changed = row.before != row.after;
        ASSERT_EQ(documents.updates.size(), changed ? 1 : 0);
        if (!changed)
            continue;
        EXPECT_EQ(documents.updates.first().contextTokenBudget, row.after);
        // The order is part of the check: the report made for the old budget is dropped and
        // invalidated before the chip is refreshed. The quick refresh comes first, and the full
        // one follows after the exclusions are synced.
        EXPECT_EQ(usage.calls, (QStringList{"drop report", "invalidate", "revision", "chip now", "sync exclusions",
                                            "chip later full"}));
    }

    // Tier names are matched without regard to case, and the id reads back in lower case. Medium
    // is the middle preset, 128000.
    budget.setContextBudgetTier("Medium");
    EXPECT_EQ(stored(), 128000);
    EXPECT_EQ(budget.selectedContextBudgetTierId(), "medium");
    budget.setContextBudgetTier("huge");
    EXPECT_EQ(stored(), 128000) << "an id of no tier does nothing";

    // The stored 128000 is left as it is; MAX overrides it when the budget is read. A caller that
    // needs the effective number has to ask the budget and not the chat record.
    useModel("claude-opus-5", true);
    EXPECT_EQ(budget.contextTokenBudget(), 200000) << "MAX uses the full context whatever the chat stores";

    useModel("deepseek-v3.2-maas");
    EXPECT_FALSE(budget.canConfigureContextBudget());
    documents.updates.clear();
    runTask(budget.setContextTokenBudget(32000));
    EXPECT_TRUE(documents.updates.isEmpty()) << "a single preset is not configurable";
}

TEST_F(ContextBudget, AModelChangeKeepsTheBudgetSensible)
{
    store(128000);
    useModel("claude-opus-5", true);
    // The arguments describe the state before the change: automatic model, MAX, model id and
    // stored budget. The new state is read from the composer, so the model has to be switched
    // before this call.
    runTask(budget.reconcileContextBudgetAfterModelChange(false, false, "claude-opus-5", 128000));
    ASSERT_EQ(documents.updates.size(), 1);
    EXPECT_EQ(documents.updates.last().contextTokenBudget, 200000) << "MAX turned on: the full context";

    store(200000);
    useModel("claude-opus-5", false);
    // The full 200000 came with MAX and is not kept as if the user had chosen it. With MAX gone
    // the chat falls back to the default preset.
    runTask(budget.reconcileContextBudgetAfterModelChange(false, true, "claude-opus-5", 200000));
    EXPECT_EQ(documents.updates.last().contextTokenBudget, 32000) << "MAX turned off: the default budget";

    store(128000);
    documents.updates.clear();
    runTask(budget.reconcileContextBudgetAfterModelChange(false, false, "claude-sonnet-5", 128000));
    EXPECT_TRUE(documents.updates.isEmpty()) << "the same tier on a model with the same presets: nothing to store";
}

TEST_F(ContextBudget, TheFinalCheckRefusesWhatCannotFit)
{
    QTemporaryDir project;
    ASSERT_TRUE(project.isValid());
    usage.root = project.path();
    store(32000);

    usage.report = report(32000, 20000, 5000);
    EXPECT_TRUE(check());
    // Compaction runs before the report is invalidated, so the numbers that are checked afterwards
    // describe the shortened chat.
    EXPECT_EQ(usage.calls.mid(0, 2), (QStringList{"compaction", "invalidate"}));
    EXPECT_EQ(turn.trims, 0);

    // The skills alone, at 40000, exceed the budget of 32000. One trim brings them down to 100,
    // and the check then passes with the same report of 20000 tokens.
    budget.setSkillPromptTokens(budgetChat, 40000);
    EXPECT_TRUE(check()) << "skills over the budget are trimmed until the turn fits";
    EXPECT_EQ(turn.trims, 1);

    // 33000 is 1000 over the budget, so the check syncs the exclusions and looks at the report
    // again. That one says 40000, still too much, and the turn is refused with the text about a
    // full context.
    usage.report = report(32000, 33000, 5000);
    usage.reportAfterSync = report(32000, 40000, 5000);
    EXPECT_FALSE(check());
    EXPECT_EQ(composerError(),
              "Context is full. Older chat was summarized to stay within 32K tokens. Shorten the prompt or raise the "
              "context budget before sending.");
    EXPECT_TRUE(usage.calls.contains("sync exclusions"));

    QFile rules(project.filePath("AGENTS.md"));
    ASSERT_TRUE(rules.open(QIODevice::WriteOnly));
    // A rules file this large pushes the fixed overhead over the budget by itself. It has to be
    // closed before the estimate, so that its whole content is on disk when it is read.
    rules.write(QByteArray(400000, 'r'));
    rules.close();
    // Uses the state the check will see, including the 100 skill tokens left by the trim above, so
    // that the number in the expected text matches exactly.
    const int overhead = AiCursorContextEstimator::estimateFixedOverheadTokens(appContainer().read(localKeyValueStore), piecesOf(controller).composer().contextTokens(), {}, 100,
                                                                               project.path(), true);
    ASSERT_GE(overhead, 32000);
    // The report is still over the budget as well, yet the text now speaks of rules, skills and
    // tools. The fixed overhead is therefore judged before the chat history, which no summary
    // could make small enough here.
    EXPECT_FALSE(check());
    EXPECT_EQ(composerError(), "Project rules, skills, and tools use ~" + formatCompactNumber(overhead) +
                                   " of 32K tokens before chat history. Raise the context budget or trim AGENTS.md / "
                                   "project rules.");
}

TEST_F(ContextBudget, TheLastUsageIsKeptOnTheChat)
{
    // The first four counts are zero, and the 7 in the last field does not make the usage worth
    // storing. Tool names and skill tokens are still written in the same merge.
    budget.setLastCursorUsage(budgetChat, AiCursorUsage{0, 0, 0, 0, 7});
    budget.setAgentToolNames(budgetChat, {"read", "edit"});
    budget.setSkillPromptTokens(budgetChat, 900);
    runTask(budget.persistContextUsageForChat(budgetChat));
    ASSERT_EQ(documents.merges.size(), 1);
    EXPECT_FALSE(documents.merges.first().contains("lastCursorUsage")) << "a usage of zero counts is not written";
    EXPECT_EQ(documents.merges.first().value("lastCursorToolNames").toStringList(), (QStringList{"read", "edit"}));
    EXPECT_EQ(piecesOf(controller).chats().chatSessionById(budgetChat)->lastOrvaneSkillPromptTokens, 900);

    // What is held in memory is compared with the chat record. The unwritten zero usage does not
    // count as a difference, or each call would write again.
    runTask(budget.persistContextUsageForChat(budgetChat));
    EXPECT_EQ(documents.merges.size(), 1) << "nothing changed, nothing written";

    budget.setLastCursorUsage(budgetChat, AiCursorUsage{1200, 300, 0, 0, 0});
    // The failure is logged and the chat record stays without the usage. That gap is what makes
    // the next call see a difference, so the record must not be updated before the write has
    // succeeded.
    documents.mergeFailure = "offline";
    ConsoleCapture console;
    runTask(budget.persistContextUsageForChat(budgetChat));
    EXPECT_TRUE(console.contains("ControllerAiAssistant._persistContextUsageForChat: offline"));
    EXPECT_FALSE(piecesOf(controller).chats().chatSessionById(budgetChat)->lastCursorUsage) << "the next turn tries again";

    documents.mergeFailure.reset();
    // The usage is not set again: it stayed in memory through the failed write, and this call
    // stores it.
    runTask(budget.persistContextUsageForChat(budgetChat));
    EXPECT_EQ(piecesOf(controller).chats().chatSessionById(budgetChat)->lastCursorUsage, (AiCursorUsage{1200, 300, 0, 0, 0}));

    // Copies the record under a new id, so what is found for "d" afterwards must have come from
    // the document. The tool names are set beforehand and the copy's list is emptied, to show that
    // the names in memory survive.
    ChatSessionModel reopened = *piecesOf(controller).chats().chatSessionById(budgetChat);
    reopened.uid = "d";
    reopened.lastCursorToolNames = {};
    budget.setAgentToolNames("d", {"kept"});
    budget.hydrateContextUsageFromChat(reopened);
    EXPECT_EQ(budget.lastCursorUsage("d"), (AiCursorUsage{1200, 300, 0, 0, 0}));
    EXPECT_EQ(budget.skillPromptTokens("d"), 900);
    EXPECT_EQ(budget.agentToolNames("d"), QStringList{"kept"}) << "an empty list on the document clears nothing";
}
