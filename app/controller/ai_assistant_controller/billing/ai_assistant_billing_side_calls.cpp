// Billed side calls, which use the agent outside a turn's own work: their
// prices and composer texts, and one model answer whose usage is billed to
// the chat's running turn, or, with no turn running, to a turn of its own.

#include "controller/ai_assistant_controller/billing/ai_assistant_billing.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "model/ai/ai_vertex_usage.h"
#include "services/ai/core/ai_cursor_mode_contract.h"
#include "services/ai/models/ai_model_catalog.h"
#include "services/ai/models/ai_model_pricing.h"
#include "services/ai/context/conversation_context_helper.h"
#include "services/ai/models/cursor_model_thinking_helper.h"
#include "services/ai/billing/ai_turn_billing_settlement_helper.h"
#include "orvane/platform/ai_usage_billing.h"

#include <QDebug>
#include <QUuid>

namespace {

// The price of one side call before it is made. A rate below 1 means that the model has no price
// in that direction; the estimate then stays 0, which the callers read as "no price known" and not
// as "free".
struct SideCallPrice {
    qint64 inputRate = 0;
    qint64 outputRate = 0;
    qint64 modelTokens = 0; // input plus assumed output
    qint64 estimate = 0;
};

// Takes the input from both texts and the output from the billing's assumption, as no answer
// exists yet. With 400 input tokens and an assumed output of 100, modelTokens is 500, and the
// estimate prices the 400 and the 100 each at its own rate.
SideCallPrice priceOf(const AiAssistantBilling& billing, const ConversationContextHelper& tokens, const QString& first,
                      const QString& second)
{
    const AiModelOption model = billing.billingExecutionModel();
    const AiBillingSettings settings = billing.billingSettings();
    SideCallPrice price;
    price.inputRate = AiModelCatalog::effectiveInputTokenPerCentForModel(settings, model);
    price.outputRate = AiModelCatalog::effectiveOutputTokenPerCentForModel(settings, model);
    const qint64 input = tokens.estimateTokens(second) + tokens.estimateTokens(first);
    const qint64 output = billing.assumedOutputContextTokens(input);
    price.modelTokens = input + output;
    if (price.inputRate >= 1 && price.outputRate >= 1)
        price.estimate = UserTokenBillingHelper::billingTokensForVertexUsage(input, output, price.inputRate,
                                                                             price.outputRate);
    return price;
}

// The answer's reported usage, or its estimate from the texts sent and the text received.
AiVertexUsage usageOf(const ConversationContextHelper& tokens, const CursorMetaGenerateResult& answer,
                      const QString& first, const QString& second, const QString& text)
{
    // A report that is present but empty is treated like a missing one. The estimate counts no
    // cache reads, since the texts alone cannot show any.
    const AiVertexUsage reported = answer.usage.value_or(AiVertexUsage{});
    if (!reported.isEmpty())
        return reported;
    return AiVertexUsage{tokens.estimateTokens(second) + tokens.estimateTokens(first), tokens.estimateTokens(text), 0};
}

} // namespace

qint64 AiAssistantBilling::estimatePromptOptimizationBillingTokens(const QString& first, const QString& second)
{
    return priceOf(*this, m_composer.contextTokens(), first, second).estimate;
}

QString AiAssistantBilling::promptOptimizationCostBadge() const
{
    return AiModelCatalog::formatCostMultiplier(
        AiModelPricing::costMultiplierFor(billingExecutionModel(), billingSettings().assumedOutputRatioPercent));
}

QString AiAssistantBilling::promptOptimizationChargeSummary(const QString& first, const QString& second)
{
    // Priced anew on each call, so the text follows the current draft, model and configuration.
    // Without an estimate a general sentence is given, since a charge of "up to 0 tokens" would
    // mislead.
    const SideCallPrice price = priceOf(*this, m_composer.contextTokens(), first, second);
    const QString balance = formatGroupedNumber(m_neighbours.account->tokenBalance());
    if (price.estimate < 1)
        return QStringLiteral("Orvane AI will charge tokens from your balance (%1 remaining) based on input and output "
                              "usage.")
            .arg(balance);
    return QStringLiteral("Orvane AI will rewrite your draft and charge tokens from your balance. You have %1 tokens. "
                          "Estimated charge: up to %2 tokens (~%3 at %4).")
        .arg(balance, formatGroupedNumber(price.estimate), formatGroupedNumber(price.modelTokens),
             promptOptimizationCostBadge());
}

std::optional<QString> AiAssistantBilling::insufficientTokensMessageForPromptOptimization(const QString& first,
                                                                                         const QString& second)
{
    const SideCallPrice price = priceOf(*this, m_composer.contextTokens(), first, second);
    const qint64 balance = m_neighbours.account->tokenBalance();
    // No message means that the call may go ahead. That includes a model without prices, for which
    // no need can be stated. With an estimate of 1000, a balance of 1000 is enough and 900 gives
    // the message.
    if (price.inputRate < 1 || price.outputRate < 1 || price.estimate < 1 || balance >= price.estimate)
        return std::nullopt;
    return QStringLiteral("Insufficient tokens. Prompt optimization needs %1 tokens (~%2 at %3), but you have %4.")
        .arg(formatGroupedNumber(price.estimate), formatGroupedNumber(price.modelTokens), promptOptimizationCostBadge(),
             formatGroupedNumber(balance));
}

// Asks the model once and bills the usage. If the bound turn has credentials, or the user's own
// key is in use, the call runs on these and its usage is added to the chat's turn; otherwise
// metaGenerateInOwnTurn takes over. The result can hold both a text and a billing error, when the
// answer came but the charge did not succeed.
QCoro::Task<AiBilledMetaAnswer> AiAssistantBilling::cursorMetaGenerateBilled(QString note, QString first,
                                                                            QString second)
{
    const std::optional<ProjectModel> project = m_host.selectedProject();
    const QString root = project ? project->localDiskPath.value_or(QString()).trimmed() : QString();
    // The agent needs a folder to run in, so this is checked before anything is reserved or sent.
    if (root.isEmpty())
        co_return AiBilledMetaAnswer{projectFolderNotReadyText, std::nullopt};
    const AiModelOption model = billingExecutionModel();
    // A reference into the turn store, valid only up to the first suspension. After the answer the
    // chat's turn is looked up again by its id.
    AiActiveTurnSession& bound = m_turns.turn();
    const AiAgentMode mode = m_composer.modeForTurn(bound);
    // The resolver takes no part of the analyzer's state; none is asked.
    const AiCursorTurnModelParams params = AiCursorTurnModelParamsResolver::resolve(
        false, AiAgentModeX::id(mode), m_composer.fastMode(), m_composer.maxMode(), model.firebaseModelId,
        bound.activeTurnPlan() ? bound.activeTurnPlan()->goal : QString(), m_composer.modelEffort(), second,
        m_composer.thinkingEnabled());
    // The agent service knows the modes it runs ("agent", "plan", "ask"), not
    // the composer's choices such as Auto: the call names the mode a turn of
    // the same choice would run in.
    const QString sdkMode = AiCursorModeContract::forEffectiveMode(mode).sdkMode;
    // A credential made of blanks counts as missing; otherwise the call would go out with a token
    // that cannot work.
    const auto hasText = [](const std::optional<QString>& value) { return value && !value->trimmed().isEmpty(); };
    if (!hasText(bound.m_billing.runToken) && !hasText(bound.m_billing.turnAgentKey) && !m_neighbours.account->usesPersonalAgentKey()) {
        // No turn is running to carry the call: it is begun at the backend as
        // a small turn of its own, which issues the run token.
        auto ownTurn = metaGenerateInOwnTurn(std::move(note), std::move(first), std::move(second), root, sdkMode,
                                              params);
        co_return co_await ownTurn;
    }
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto generating = m_neighbours.metaGenerator->generate(sdkMode, model.firebaseModelId, root, first, params, second,
                                                           bound.m_billing.turnAgentKey, bound.m_billing.runToken);
    const CursorMetaGenerateResult answer = co_await generating;
    if (!alive)
        co_return AiBilledMetaAnswer{};
    // An answer without text ends here, before any billing, so a failed call costs the user
    // nothing on this path.
    const QString text = answer.text.value_or(QString()).trimmed();
    if (text.isEmpty())
        co_return AiBilledMetaAnswer{};
    // Read after the answer, so that the prices in force at the time of billing apply.
    const AiBillingSettings settings = billingSettings();
    if (AiModelCatalog::effectiveInputTokenPerCentForModel(settings, model) < 1 ||
        AiModelCatalog::effectiveOutputTokenPerCentForModel(settings, model) < 1)
        co_return AiBilledMetaAnswer{std::nullopt, text}; // a model without prices is not charged
    // The chat on screen goes first; the streaming one is used when none is selected. The same
    // choice is made for a call with a turn of its own.
    const std::optional<QString> chatId = m_chats.selectedChatId() ? m_chats.selectedChatId() : m_turns.streamingChatId();
    // The rates are bound before the usage is billed below, so the turn carries the prices of the
    // model that gave this answer.
    if (chatId && !chatId->isEmpty())
        bindTurnBillingRates(*chatId, model);
    // The account can be signed out while the model works. The text is returned along with the
    // error, and the caller decides whether to use it.
    if (m_neighbours.account->signedInUid().isEmpty())
        co_return AiBilledMetaAnswer{signInText, text};
    const AiVertexUsage usage = usageOf(m_composer.contextTokens(), answer, first, second, text);
    if (usage.isEmpty())
        co_return AiBilledMetaAnswer{std::nullopt, text};
    // The project or the chat may have gone during the call. There is then no turn to carry the
    // charge, and the answer is returned without one.
    if (!m_host.selectedProject() || !chatId || chatId->isEmpty())
        co_return AiBilledMetaAnswer{std::nullopt, text};
    const QString billedChat = *chatId;
    const QString runId = answer.runId.value_or(QString());
    // The values are captured by copy, since the billing may suspend and run on after this point.
    auto billingUsage = m_turns.runWithTurn(billedChat, [this, usage, note, runId](AiTurnContext context) {
        return billCursorVertexUsage(context, TurnBillingCategory::meta, usage, note, runId);
    });
    co_await billingUsage;
    if (!alive)
        co_return AiBilledMetaAnswer{std::nullopt, text};
    // The billing task hands back no result, so a failed charge is seen by the halt flag on the
    // session. The composer's own error text is preferred, as it can be more exact than the
    // general one.
    const AiActiveTurnSession* billed = m_turns.turnOrNull(billedChat);
    if (billed && billed->m_billing.streamBillingHalted)
        co_return AiBilledMetaAnswer{billed->composerError().value_or(chargeFailedText), text};
    co_return AiBilledMetaAnswer{std::nullopt, text};
}

// Runs a complete small turn: begin, which reserves the estimate and yields credentials; generate
// with these; debit the real cost; settle. Once the answer is in, the settlement is sent whether
// or not there was a text or the debit succeeded, so that the reservation does not stay open.
QCoro::Task<AiBilledMetaAnswer> AiAssistantBilling::metaGenerateInOwnTurn(QString note, QString first, QString second,
                                                                         QString root, QString agentMode,
                                                                         AiCursorTurnModelParams params)
{
    AiBillingAccount& account = *m_neighbours.account;
    if (account.signedInUid().isEmpty())
        co_return AiBilledMetaAnswer{signInText, std::nullopt};
    const AiModelOption model = billingExecutionModel();
    const AiBillingSettings settings = billingSettings();
    const SideCallPrice price = priceOf(*this, m_composer.contextTokens(), first, second);
    // The backend begins no turn without a price: without one there is no
    // run token, so no model can be asked.
    if (price.estimate < 1)
        co_return AiBilledMetaAnswer{ratesMissingText, std::nullopt};
    const std::optional<QString> chatId = m_chats.selectedChatId() ? m_chats.selectedChatId() : m_turns.streamingChatId();
    const std::optional<ProjectModel> project = m_host.selectedProject();
    const qint64 tokenPerCent = AiModelCatalog::effectiveTokenPerCentForModel(settings, model);
    const std::shared_ptr<AiTurnBillingClient> client = m_neighbours.client;
    const LifetimeGuard::Token alive = m_lifetime.token();
    // There is no chat message behind this call, so none is named, and the chat id may be empty.
    // The model's combined rate is sent if it is at least 1, otherwise the input rate, which is
    // known to be at least 1 because the estimate is.
    auto beginning = client->beginAiTurnSession(chatId.value_or(QString()), price.estimate, std::nullopt,
                                                model.firebaseModelId, project ? project->uid : QString(),
                                                tokenPerCent >= 1 ? tokenPerCent : price.inputRate);
    const UserTokenBillingResult begun = co_await beginning;
    if (!alive)
        co_return AiBilledMetaAnswer{};
    // A success without a turn id is treated as a failure too: neither the debit nor the
    // settlement could be addressed without it.
    if (!begun.ok || !begun.turnId)
        co_return AiBilledMetaAnswer{begun.error.value_or(startFailedText), std::nullopt};
    if (begun.balanceAfter)
        account.applyTokenBalance(*begun.balanceAfter);
    const QString turnId = begun.turnId->trimmed();

    // The credentials come from the turn just begun and not from a chat's session, which had none
    // to offer.
    auto generating = m_neighbours.metaGenerator->generate(agentMode, model.firebaseModelId, root, first, params, second,
                                                           begun.cursorApiKey, begun.runToken);
    const CursorMetaGenerateResult answer = co_await generating;
    if (!alive)
        co_return AiBilledMetaAnswer{};
    const QString text = answer.text.value_or(QString()).trimmed();
    const AiVertexUsage usage = usageOf(m_composer.contextTokens(), answer, first, second, text);
    // Nothing is charged for a call that gave no text.
    const qint64 cost = text.isEmpty() ? 0
                                       : UserTokenBillingHelper::billingTokensForVertexUsage(
                                             usage.inputTokens, usage.outputTokens, price.inputRate, price.outputRate,
                                             usage.cacheReadTokens,
                                             AiModelCatalog::effectiveCacheReadTokenPerCentForModel(settings, model));
    // Cache reads are included: 400 input, 100 output and 50 read from the cache give 550. This is
    // the count of model tokens, separate from the cost charged to the balance.
    const qint64 modelTokens = usage.inputTokens + usage.outputTokens + usage.cacheReadTokens;
    std::optional<QString> error;
    // Stays 0 until the debit is confirmed. The settlement reports this value and not the cost, so
    // an amount that was not charged is not presented as billed.
    qint64 billed = 0;
    if (cost > 0) {
        // The usage is reported before the settlement, so a settlement that
        // never arrives still leaves it to the backend's own recovery. It goes
        // under the run's key, which the agent's own report of it carries too.
        const QString runKey = orvane::platform::AiUsageBilling::runUsageKey(answer.runId.value_or(QString()));
        // Without a run key a random one is made, once and before the retries, so that repeated
        // attempts of this debit are still recognised as one.
        const QString key = runKey.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : runKey;
        auto debiting = AiTurnBillingSettlementHelper::debitWithRetry([client, turnId, cost, modelTokens, note, key]() {
            return client->debitForAiTurn(turnId, cost, modelTokens, note, key);
        });
        const UserTokenBillingResult debit = co_await debiting;
        if (!alive)
            co_return AiBilledMetaAnswer{};
        if (debit.ok) {
            billed = cost;
            if (debit.balanceAfter)
                account.applyTokenBalance(*debit.balanceAfter);
        } else {
            // Kept for the end and not returned at once, because the turn still has to be settled.
            error = debit.error.value_or(chargeFailedText);
        }
    }
    // The settlement returns what the reservation held beyond the charge.
    auto settling = client->settleAiTurnSession(turnId, billed, billed > 0, billed > 0 ? modelTokens : 0);
    // With 1000 reserved and a cost of 600, the settlement names 600 as the target and 400 go
    // back. After a failed debit or an empty answer it names 0 with no billable work.
    const UserTokenBillingResult settled = co_await settling;
    if (!alive)
        co_return AiBilledMetaAnswer{};
    if (settled.ok && settled.balanceAfter)
        account.applyTokenBalance(*settled.balanceAfter);
    // A failed settlement is only logged. The user has the answer and the debit is already
    // decided, so it does not become an error of the call.
    if (!settled.ok)
        qWarning().noquote() << QStringLiteral("ControllerAiAssistant._cursorMetaGenerateBilled: ") +
                                    settled.error.value_or(QString());
    // Checked only after the settlement, so that an empty answer still releases its reservation.
    if (text.isEmpty())
        co_return AiBilledMetaAnswer{};
    co_return AiBilledMetaAnswer{error, text};
}

// Takes the two texts in the opposite order to cursorMetaGenerateBilled, so they change places in
// the call below. Mixing them up would compile without complaint, as both are strings.
QCoro::Task<std::pair<std::optional<QString>, QString>> AiAssistantBilling::billedPromptOptimizationCall(QString second,
                                                                                                         QString first)
{
    auto generating = cursorMetaGenerateBilled(promptOptimizationNote, first, second);
    const AiBilledMetaAnswer answer = co_await generating;
    // A billing error wins over the text: an answer that could not be charged is withheld, and the
    // caller receives either an error or a text. The text is empty when the model gave none.
    if (answer.billingError)
        co_return std::pair<std::optional<QString>, QString>{answer.billingError, QString()};
    co_return std::pair<std::optional<QString>, QString>{std::nullopt, answer.text.value_or(QString())};
}
