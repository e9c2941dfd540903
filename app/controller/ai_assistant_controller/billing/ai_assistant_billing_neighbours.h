#pragma once
// What turn billing needs of the rest of the application, as small
// interfaces: the signed-in account and its wallet, the backend's billing
// client, the billing environment (prices, connectivity, the outgoing
// context estimate), the stop of a turn's stream and the model answers of
// billed side calls. The application's
// implementations are in ai_assistant_billing_neighbours.cpp; tests use the
// fakes of tests/support/ai_billing_fakes.h.

#include "services/ai/agent/cursor_meta_generate_service.h"
#include "services/ai/billing/user_token_billing_helper.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <memory>
#include <optional>

class AiAssistantTurns;
class AiAssistantContextParts;
struct AiBillingSettings;
struct AiTurnContext;

class AiBillingAccount {
public:
    virtual ~AiBillingAccount() = default;
    // Empty while nobody is signed in.
    virtual QString signedInUid() const = 0;
    virtual qint64 tokenBalance() const = 0;
    virtual bool hasActiveAiAccess() const = 0;
    // The user's own agent key pays for the user's turns.
    virtual bool usesPersonalAgentKey() const = 0;
    virtual void applyTokenBalance(qint64 balance) = 0;
};

// The backend's billing endpoints (UserTokenBillingHelper).
class AiTurnBillingClient {
public:
    virtual ~AiTurnBillingClient() = default;
    virtual QCoro::Task<UserTokenBillingResult> beginAiTurnSession(QString chatId, qint64 estimateBillableFloor,
                                                                   std::optional<QString> messageId,
                                                                   std::optional<QString> modelTier,
                                                                   QString projectId, qint64 tokenPerCent) = 0;
    // `billingAmount` is an increment; `idempotencyKey` names this one debit.
    virtual QCoro::Task<UserTokenBillingResult> debitForAiTurn(QString turnId, qint64 billingAmount,
                                                               qint64 contextTokens, QString note,
                                                               QString idempotencyKey) = 0;
    virtual QCoro::Task<UserTokenBillingResult> settleAiTurnSession(QString turnId, qint64 targetBillable,
                                                                    bool hadBillableWork, qint64 contextTokens) = 0;
    virtual QCoro::Task<void> recoverAiTurnSessions(bool knownOffline) = 0;
};

class AiBillingEnvironment {
public:
    virtual ~AiBillingEnvironment() = default;
    // Built anew from the current remote configuration.
    virtual AiBillingSettings billingSettings() const = 0;
    // A connectivity status is known and it is not connected.
    virtual bool knownOffline() const = 0;
    // The model tokens a message would send with its full context.
    virtual qint64 estimateOutgoingContextTokens(const QString& text) = 0;
};

// Stops a turn's stream with a failure message.
class AiTurnStreamStopper {
public:
    virtual ~AiTurnStreamStopper() = default;
    virtual QCoro::Task<void> stopStreaming(AiTurnContext context, QString failureMessage) = 0;
};

// One model answer for a side call (CursorMetaGenerateService).
class AiMetaGenerator {
public:
    virtual ~AiMetaGenerator() = default;
    virtual QCoro::Task<CursorMetaGenerateResult> generate(QString agentMode, QString modelId, QString projectFolder,
                                                           QString instructions, AiCursorTurnModelParams modelParams,
                                                           QString content, std::optional<QString> apiKey,
                                                           std::optional<QString> runToken) = 0;
};

struct AiBillingNeighbours {
    std::shared_ptr<AiBillingAccount> account;
    std::shared_ptr<AiTurnBillingClient> client;
    std::shared_ptr<AiBillingEnvironment> environment;
    std::shared_ptr<AiTurnStreamStopper> stopper;
    std::shared_ptr<AiMetaGenerator> metaGenerator;
};

// Hands a billing halt to the stop path, which is made after the billing;
// before it is set a halt has nothing to stop.
class AiTurnStreamStopperRelay final : public AiTurnStreamStopper {
public:
    void setTarget(AiTurnStreamStopper* target) { m_target = target; }
    QCoro::Task<void> stopStreaming(AiTurnContext context, QString failureMessage) override;

private:
    AiTurnStreamStopper* m_target = nullptr;
};

// The running application's neighbours, the stop through `stopper`.
AiBillingNeighbours applicationBillingNeighbours(std::shared_ptr<AiTurnStreamStopper> stopper,
                                                 AiAssistantContextParts& contextParts);
