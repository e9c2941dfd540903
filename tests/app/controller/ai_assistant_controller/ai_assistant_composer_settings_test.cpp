// The composer's model settings: the mode and its chat, MAX and the automatic
// model for staff only, the capability gates of effort, thinking and fast,
// member tiers, recent models, the budget reconciliation and the mode notice.

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "infra/locale/get_storage_helper.h"
#include "services/ai/models/ai_model_catalog.h"
#include "support/ai/composer_fakes.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/assistant_pieces.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace std::chrono_literals;

// These keys are removed before and after each test, because the store belongs to the application
// container and outlives the fixture. A setting that is missing here would carry over from one
// test into the next.
const char* const storedKeys[] = {"ai_agent_mode", "ai_agent_mode_legacy_agent_default_v1", "ai_selected_model_id",
                                  "ai_auto_model", "ai_max_mode", "ai_fast_mode", "ai_thinking_enabled",
                                  "ai_model_effort", "ai_recent_model_ids", "ai_extra_model_ids",
                                  "ai_recent_models_customized"};

// Finds a model by what it can do, so the tests do not depend on catalog names. It returns the
// first chat model that fits, in catalog order, or an empty string, which callers have to check
// where a match is not certain.
QString modelWhere(const std::function<bool(const QString&)>& wanted)
{
    for (const AiModelOption& option : AiModelCatalog::models()) {
        if (option.supportsChat && wanted(option.id))
            return option.id;
    }
    return {};
}

class ComposerSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store has to be ready and emptied before the controller is made, since making it
        // loads the settings. In another order the composer would start with leftovers.
        runTask(storage.init());
        ASSERT_TRUE(storage.isReady());
        clearStore();
        controller = makeController(UserRole::dev);
    }
    void TearDown() override { clearStore(); }
    void clearStore()
    {
        for (const char* key : storedKeys)
            storage.getStorage().remove(key);
    }
    // The role decides what the composer allows: a role of `dev` is staff, and no role at all is a
    // member. The settings are loaded before the neighbours are set, so nothing that happens
    // during loading shows up in the records of the fake.
    std::unique_ptr<ControllerAiAssistant> makeController(std::optional<UserRole> role)
    {
        auto made = std::make_unique<ControllerAiAssistant>();
        made->setSelectedProjectSource([] { return std::optional<ProjectModel>(); });
        made->setUserRoleSource([role] { return role; });
        piecesOf(*made).composer().loadSettings();
        piecesOf(*made).composer().setSettingsNeighbours(&neighbours);
        return made;
    }
    ChatSessionModel chat(const QString& id, const QString& modeId, qint64 budget = 0)
    {
        ChatSessionModel made;
        made.uid = id;
        made.agentModeId = modeId;
        made.contextTokenBudget = budget;
        return made;
    }
    AiAssistantComposer& composer() { return piecesOf(*controller).composer(); }

    // The controller is declared last and so destroyed first, while the neighbours it points to
    // and the fake clock still exist.
    FakeClock clock;
    FakeClockScope clockScope{clock};
    GetStorageHelper& storage = appContainer().read(localKeyValueStore);
    FakeComposerSettingsNeighbours neighbours;
    std::unique_ptr<ControllerAiAssistant> controller;
};

} // namespace

TEST_F(ComposerSettings, TheModeFollowsTheMenuAndTheSelectedChat)
{
    neighbours.chats = {chat("c1", "auto"), chat("old", "agent"), chat("planned", "plan"), chat("odd", "bogus")};
    neighbours.selected = "c1";

    composer().setAgentMode(AiAgentMode::autoMode); // already shown: nothing, nothing written
    EXPECT_FALSE(storage.getByKey("ai_agent_mode").isValid());
    EXPECT_TRUE(neighbours.modeWrites.isEmpty());

    // A real change reaches four places at once: the shown mode, the default for later chats, the
    // store, and the selected chat, whose write is recorded as "c1=plan".
    composer().setAgentMode(AiAgentMode::plan);
    EXPECT_EQ(composer().agentMode(), AiAgentMode::plan);
    EXPECT_EQ(composer().defaultAgentMode(), AiAgentMode::plan);
    EXPECT_EQ(composer().effectiveAgentMode(), AiAgentMode::plan);
    EXPECT_EQ(storage.getByKey("ai_agent_mode").toString(), "plan");
    EXPECT_EQ(neighbours.modeWrites, QStringList{"c1=plan"});
    for (const char* key : {"ai_selected_model_id", "ai_auto_model", "ai_max_mode", "ai_fast_mode",
                            "ai_thinking_enabled", "ai_model_effort", "ai_recent_model_ids",
                            "ai_recent_models_customized"})
        EXPECT_TRUE(storage.getByKey(key).isValid()) << key << " is written with the rest";

    composer().setAgentMode(AiAgentMode::autoMode);
    EXPECT_EQ(composer().effectiveAgentMode(), AiAgentMode::autoMode);

    // A chat stored with "agent" while the preferred mode is auto shows auto,
    // in force its last routed mode (auto without one).
    composer().setAgentMode(AiAgentMode::debug);
    // The detour through debug makes this a real change, since setting the mode already shown does
    // nothing. It leaves auto as the preferred mode.
    composer().setAgentMode(AiAgentMode::autoMode);
    // Stores the last routed mode of "old" without showing that chat. It comes into force further
    // down, once the chat shows auto.
    composer().setRouteModeForChat("old", AiAgentMode::ask);
    composer().setAgentMode(AiAgentMode::agent);
    composer().applyAgentModeForChat("old");
    EXPECT_EQ(composer().agentMode(), AiAgentMode::agent) << "the preferred mode is agent now: agent stays agent";
    composer().setAgentMode(AiAgentMode::autoMode);
    // Showing a chat must not change the preferred mode. If "plan" were taken over here, "old"
    // would no longer be shown as auto two steps later.
    composer().applyAgentModeForChat("planned");
    EXPECT_EQ(composer().agentMode(), AiAgentMode::plan);
    composer().applyAgentModeForChat("old");
    EXPECT_EQ(composer().agentMode(), AiAgentMode::autoMode);
    // The shown mode and the mode in force differ here: the menu says auto, while the chat acts in
    // ask, the mode recorded for it above.
    EXPECT_EQ(composer().effectiveAgentMode(), AiAgentMode::ask);
    composer().applyAgentModeForChat("odd");
    EXPECT_EQ(composer().agentMode(), AiAgentMode::autoMode) << "an unknown id reads as auto";
    composer().applyAgentModeForChat("not listed");
    EXPECT_EQ(composer().agentMode(), AiAgentMode::autoMode);
}

TEST_F(ComposerSettings, EffortThinkingAndFastActOnlyBehindTheirCapability)
{
    // One row for each gated setting. `change` has to alter the value whenever it is let through,
    // so two of the rows invert the present value, and a blocked call can be recognised by the
    // stored value staying the same.
    struct Gate {
        const char* name;
        std::function<bool(const QString&)> offered; // by the model, MAX off
        std::function<void(AiAssistantComposer&)> change;
        std::function<QVariant()> stored;
    };
    const Gate gates[] = {
        {"effort", [](const QString& id) { return AiModelCatalog::supportsEffortFor(false, id); },
         [](AiAssistantComposer& c) { c.setModelEffort(AiModelEffort::high); },
         [&] { return storage.getByKey("ai_model_effort"); }},
        {"thinking", [](const QString& id) { return AiModelCatalog::supportsThinkingToggleFor(false, id); },
         [](AiAssistantComposer& c) { c.setThinkingEnabled(!AiAssistantComposer::Testing(c).thinkingEnabled()); },
         [&] { return storage.getByKey("ai_thinking_enabled"); }},
        {"fast", [](const QString& id) { return AiModelCatalog::supportsFastFor(false, id); },
         [](AiAssistantComposer& c) { c.setFastMode(!c.fastMode()); },
         [&] { return storage.getByKey("ai_fast_mode"); }},
    };
    for (const Gate& gate : gates) {
        SCOPED_TRACE(gate.name);
        const QString offering = modelWhere(gate.offered);
        const QString lacking = modelWhere([&](const QString& id) { return !gate.offered(id); });
        ASSERT_FALSE(offering.isEmpty());

        // The catalog may hold no chat model that lacks the capability, and then this step is
        // skipped. A model that offers it is required, or the row would test nothing.
        if (!lacking.isEmpty()) {
            composer().setSelectedModelId(lacking);
            const QVariant before = gate.stored();
            gate.change(composer());
            EXPECT_EQ(gate.stored(), before) << "the model does not offer it";
        }
        composer().setSelectedModelId(offering);
        composer().setMaxMode(true);
        // Taken after MAX is on, so a difference can come only from the gated change and not from
        // switching MAX. The snapshot after MAX goes off is taken anew for the same reason.
        const QVariant underMax = gate.stored();
        gate.change(composer());
        EXPECT_EQ(gate.stored(), underMax) << "ignored while MAX mode is on";
        composer().setMaxMode(false);
        const QVariant before = gate.stored();
        gate.change(composer());
        EXPECT_NE(gate.stored(), before);
    }
}

TEST_F(ComposerSettings, ModelChoiceRecentModelsAndLabels)
{
    // Six models are one more than the recent list holds, so choosing them all pushes the first
    // one out.
    QStringList ids;
    for (const AiModelOption& option : AiModelCatalog::chatModels()) {
        if (ids.size() < 6)
            ids << option.id;
    }
    ASSERT_EQ(ids.size(), 6);

    composer().setMaxMode(true);
    EXPECT_TRUE(composer().autoModel());
    EXPECT_EQ(composer().modelDisplayLabel(), "Auto · MAX");
    for (const QString& id : ids)
        composer().setSelectedModelId(id);
    EXPECT_TRUE(composer().maxMode()) << "choosing a model keeps MAX";
    EXPECT_FALSE(composer().autoModel());
    EXPECT_EQ(composer().recentModelIds().size(), 5);
    EXPECT_FALSE(composer().recentModelIds().contains(ids.first()));
    EXPECT_EQ(composer().recentModelIds().first(), ids.last());
    // Choosing a recent model again moves it and does not add it twice. By position in `ids` the
    // list goes from 5, 4, 3, 2, 1 to 3, 5, 4, 2, 1 and keeps its length of five.
    composer().setSelectedModelId(ids[3]);
    EXPECT_EQ(composer().recentModelIds().first(), ids[3]);
    EXPECT_EQ(composer().recentModelIds().size(), 5);
    // An id the catalog does not know is still selected, but it stays out of the recent models, so
    // the menu list holds known models.
    composer().setSelectedModelId("not-in-the-catalog");
    EXPECT_EQ(composer().selectedModelId(), "not-in-the-catalog") << "stored unchanged";
    EXPECT_FALSE(composer().recentModelIds().contains("not-in-the-catalog"));
    EXPECT_EQ(storage.getByKey("ai_recent_model_ids").toList().size(), 5);
    EXPECT_TRUE(composer().recentModelsCustomized());

    // A model chosen under MAX takes its own defaults, not what MAX hides in the panel.
    const QString thinking = modelWhere([](const QString& id) { return AiModelCatalog::supportsThinkingToggleFor(false, id); });
    // Written straight to the field because the setter is ignored while MAX is on. If choosing the
    // model did not apply its defaults, this false would reappear once MAX is switched off.
    AiAssistantComposer::Testing(composer()).thinkingEnabled() = false;
    composer().setSelectedModelId(thinking);
    composer().setMaxMode(false);
    EXPECT_TRUE(AiAssistantComposer::Testing(composer()).thinkingEnabled());

    // A member: MAX and the automatic model are not theirs; tiers choose the model.
    auto member = makeController(std::nullopt);
    AiAssistantComposer& memberComposer = piecesOf(*member).composer();
    memberComposer.setMaxMode(true);
    memberComposer.setAutoModel(true);
    EXPECT_FALSE(memberComposer.maxMode());
    EXPECT_FALSE(memberComposer.autoModel());
    memberComposer.setMemberModelTier(AiMemberModelTier::mini);
    // The tier's model id is normalised before the comparison, since the composer stores the
    // normalised form. The label, on the other hand, shows the name of the tier and not the model.
    EXPECT_EQ(memberComposer.selectedModelId(),
              AiModelCatalog::normalizeSelectedModelId(AiMemberModelTierCatalog::modelIdFor(AiMemberModelTier::mini)));
    EXPECT_EQ(memberComposer.memberModelTier(), AiMemberModelTier::mini);
    EXPECT_EQ(memberComposer.modelDisplayLabel(), "mini");
}

TEST_F(ComposerSettings, BudgetsAreReconciledAfterTheLastToggleOnly)
{
    neighbours.chats = {chat("c1", "", 128000)};
    neighbours.selected = "c1";
    // Each toggle queues its own work, which compares the state before the toggle with the state
    // at the time it runs. The MAX-on work finds off before and off now and does nothing; MAX-off
    // finds on before and off now; the auto toggle finds auto before and a fixed model now. That
    // gives two reconciliations.
    composer().setMaxMode(true);
    composer().setMaxMode(false); // back before the deferred work ran
    composer().setAutoModel(false);
    EXPECT_TRUE(neighbours.reconciles.isEmpty()) << "deferred";
    // Read before the queue runs, so the difference of 2 counts the deferred work alone: one step
    // for each reconciliation.
    const qint64 revision = composer().contextRevision();
    drainEvents();
    ASSERT_EQ(neighbours.reconciles.size(), 2) << "the MAX-on run saw MAX off again and did nothing";
    EXPECT_TRUE(neighbours.reconciles[0].previousMaxMode);
    EXPECT_TRUE(neighbours.reconciles[1].previousAutoModel);
    EXPECT_EQ(neighbours.reconciles[1].chatBudget, 128000);
    EXPECT_EQ(composer().contextRevision(), revision + 2);

    // Choosing a model reconciles at once, with the remembered budget for a chat without one.
    neighbours.chats = {chat("c1", "")};
    // Both values are read before the choice, because choosing replaces the model id. No events
    // are drained afterwards, which shows that this path does not wait for the queue.
    const QString previous = composer().selectedModelId();
    const int remembered = composer().contextTokenBudget();
    composer().setSelectedModelId(modelWhere([&](const QString& id) { return id != previous; }));
    ASSERT_EQ(neighbours.reconciles.size(), 3);
    EXPECT_EQ(neighbours.reconciles[2].previousModelId, previous);
    EXPECT_EQ(neighbours.reconciles[2].chatBudget, remembered);
}

TEST_F(ComposerSettings, ANewerModeNoticeReplacesTheOlderForItsFullTime)
{
    // A notice lasts 3 seconds. The first would end at 3 s; the second appears at 2 s and lasts
    // until 5 s. It is still there at 4 s, so the older timer did not take it away, and it is gone
    // at 5 s.
    composer().showEffectiveModeNotice(true, AiAgentMode::autoMode, AiAgentMode::plan);
    EXPECT_EQ(composer().modeNotice(), "Auto → Plan");
    clock.advance(2s);
    composer().showEffectiveModeNotice(false, AiAgentMode::plan, AiAgentMode::ask);
    EXPECT_EQ(composer().modeNotice(), "Skipped switch to Plan Mode");
    clock.advance(2s);
    EXPECT_EQ(composer().modeNotice(), "Skipped switch to Plan Mode") << "the first timer is gone";
    clock.advance(1s);
    EXPECT_FALSE(composer().modeNotice());

    // The text depends on both modes and on the flags. Going from plan to ask reads as a skipped
    // plan and names the mode left behind, while going from agent to debug names the mode entered.
    // The extra argument below turns the text into a suggestion.
    composer().showEffectiveModeNotice(false, AiAgentMode::agent, AiAgentMode::debug);
    EXPECT_EQ(composer().modeNotice(), "Switched to Debug Mode");
    composer().showEffectiveModeNotice(false, AiAgentMode::agent, AiAgentMode::plan, true);
    EXPECT_EQ(composer().modeNotice(), "Agent suggests Plan mode");

    composer().showComposerNotice(); // no panel: nothing, no failure
    QStringList notices;
    // The sink refers to the local list, so no notice may be shown through it after this test body
    // has ended.
    composer().setNoticeSink([&notices](const QString& text) { notices << text; });
    composer().showComposerNotice();
    EXPECT_EQ(notices, QStringList{"Initialized git for parallel agent editing in this project."});
}
