// The application's side of turn billing: the account controller's user and
// wallet, the billing client, the remote configuration's prices and the
// network controller's status.

#include "controller/ai_assistant_controller/billing/ai_assistant_billing_neighbours.h"
#include "controller/ai_assistant_controller/chats/ai_turn_binding.h"

#include "services/ai/agent/cursor_agent_runtime.h"
#include "controller/account_controller/controller_account.h"
#include "controller/ai_assistant_controller/context/ai_assistant_context_window.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_parts.h"
#include "controller/app_controllers/app_controllers.h"
#include "remote/services/services.h"
#include "controller/config_controller/controller_config.h"
#include "controller/network_controller/controller_network.h"
#include "infra/clock/app_clock.h"
#include "services/ai/models/ai_model_pricing.h"
#include "services/ai/billing/ai_access_helper.h"

namespace {

class ApplicationBillingAccount final : public AiBillingAccount {
public:
    QString signedInUid() const override
    {
        const auto& user = account().userModel();
        return user ? user->uid() : QString();
    }
    qint64 tokenBalance() const override
    {
        const auto& user = account().userModel();
        return user ? user->tokenBalance : 0;
    }
    bool hasActiveAiAccess() const override
    {
        const auto& user = account().userModel();
        return AiAccessHelper::hasActiveAiAccess(AppClock::instance().nowUtc(), user ? &*user : nullptr);
    }
    bool usesPersonalAgentKey() const override
    {
        const auto& user = account().userModel();
        return user && personalCursorApiKeyIsSet(user->personalCursorApiKey);
    }
    void applyTokenBalance(qint64 balance) override { account().applyTokenBalance(balance); }

private:
    static ControllerAccount& account() { return appContainer().read(controllerAccount); }
};

class ApplicationBillingClient final : public AiTurnBillingClient {
public:
    QCoro::Task<UserTokenBillingResult> beginAiTurnSession(QString chatId, qint64 estimateBillableFloor,
                                                           std::optional<QString> messageId,
                                                           std::optional<QString> modelTier, QString projectId,
                                                           qint64 tokenPerCent) override
    {
        return UserTokenBillingHelper::beginAiTurnSession(appContainer().read(backendServices), std::move(chatId), estimateBillableFloor,
                                                          std::move(messageId), std::move(modelTier),
                                                          std::move(projectId), tokenPerCent);
    }
    QCoro::Task<UserTokenBillingResult> debitForAiTurn(QString turnId, qint64 billingAmount, qint64 contextTokens,
                                                       QString note, QString idempotencyKey) override
    {
        return UserTokenBillingHelper::debitForAiTurn(appContainer().read(backendServices), std::move(turnId), billingAmount, contextTokens,
                                                      std::move(note), std::move(idempotencyKey));
    }
    QCoro::Task<UserTokenBillingResult> settleAiTurnSession(QString turnId, qint64 targetBillable,
                                                            bool hadBillableWork, qint64 contextTokens) override
    {
        return UserTokenBillingHelper::settleAiTurnSession(appContainer().read(backendServices), std::move(turnId), targetBillable, hadBillableWork,
                                                           contextTokens);
    }
    QCoro::Task<void> recoverAiTurnSessions(bool knownOffline) override
    {
        return UserTokenBillingHelper::recoverAiTurnSessions(appContainer().read(backendServices), knownOffline);
    }
};

} // namespace

// A friend of the assistant (its context window is one of its pieces).
class ApplicationBillingEnvironment final : public AiBillingEnvironment {
public:
    explicit ApplicationBillingEnvironment(AiAssistantContextParts& contextParts) : m_contextParts(contextParts) {}
    AiBillingSettings billingSettings() const override
    {
        return AiBillingSettings::fromRemoteConfig(appContainer().read(configController).remoteConfig());
    }
    bool knownOffline() const override { return appContainer().read(networkController).blocksPointer(); }
    qint64 estimateOutgoingContextTokens(const QString& text) override
    {
        return m_contextParts.contextWindow().estimateOutgoingContextTokens(text);
    }

private:
    // The assistant that owns the billing; its context window is asked at call time.
    AiAssistantContextParts& m_contextParts;
};

namespace {

class ApplicationMetaGenerator final : public AiMetaGenerator {
public:
    QCoro::Task<CursorMetaGenerateResult> generate(QString agentMode, QString modelId, QString projectFolder,
                                                   QString instructions, AiCursorTurnModelParams modelParams,
                                                   QString content, std::optional<QString> apiKey,
                                                   std::optional<QString> runToken) override
    {
        return appContainer().read(cursorAgentRuntime).metaGenerate().generate(std::move(agentMode), std::move(modelId),
                                                              std::move(projectFolder), std::move(instructions),
                                                              std::move(modelParams), std::move(content),
                                                              std::move(apiKey), std::move(runToken));
    }
};

} // namespace

QCoro::Task<void> AiTurnStreamStopperRelay::stopStreaming(AiTurnContext context, QString failureMessage)
{
    if (m_target) {
        auto stopping = m_target->stopStreaming(std::move(context), std::move(failureMessage));
        co_await stopping;
    }
}

AiBillingNeighbours applicationBillingNeighbours(std::shared_ptr<AiTurnStreamStopper> stopper,
                                                 AiAssistantContextParts& contextParts)
{
    return {std::make_shared<ApplicationBillingAccount>(), std::make_shared<ApplicationBillingClient>(),
            std::make_shared<ApplicationBillingEnvironment>(contextParts), std::move(stopper),
            std::make_shared<ApplicationMetaGenerator>()};
}
