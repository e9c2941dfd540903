/*
 * Fields set by the test supply the answers, so billing can run with no real account, server or
 * model behind it. The client notes a call before it produces the reply, so a debit that is still
 * waiting or that gets a failure is already in its list. Begin and settle hand out the same reply
 * each time, while debits use up their queue. The fakes are not linked to one another: a debit
 * leaves the account's balance alone until applyTokenBalance is called on it.
 */
#pragma once
// Fakes of turn billing's neighbours (ai_assistant_billing_neighbours.h). The
// client records every call and answers from a queue of scripted results
// (success when the queue is empty); a closed gate holds debits until opened.

#include "controller/ai_assistant_controller/billing/ai_assistant_billing_neighbours.h"
#include "controller/ai_assistant_controller/chats/ai_turn_binding.h"
#include "infra/async/shared_future.h"
#include "services/ai/models/ai_model_pricing.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

namespace billing_test {

class FakeBillingAccount final : public AiBillingAccount {
public:
    QString uid = QStringLiteral("user-1");
    qint64 balance = 100000;
    bool aiAccess = true;
    bool personalKey = false;
    QList<qint64> appliedBalances;

    QString signedInUid() const override { return uid; }
    qint64 tokenBalance() const override { return balance; }
    bool hasActiveAiAccess() const override { return aiAccess; }
    bool usesPersonalAgentKey() const override { return personalKey; }
    void applyTokenBalance(qint64 value) override
    {
        // Later tokenBalance() calls return the new value, while appliedBalances keeps order and
        // repeats: applying 900 twice leaves a balance of 900 and two entries.
        balance = value;
        appliedBalances << value;
    }
};

class FakeBillingClient final : public AiTurnBillingClient {
public:
    struct Begin {
        QString chatId;
        qint64 floor = 0;
        std::optional<QString> messageId;
        std::optional<QString> modelTier;
        QString projectId;
        qint64 tokenPerCent = 0;
    };
    struct Debit {
        QString turnId;
        qint64 amount = 0;
        qint64 contextTokens = 0;
        QString note;
        QString key;
    };
    struct Settle {
        QString turnId;
        qint64 target = 0;
        bool hadBillableWork = false;
        qint64 contextTokens = 0;
    };

    QList<Begin> begins;
    QList<Debit> debits;
    QList<Settle> settles;
    QList<bool> recoveries; // the knownOffline flag of each call

    // The begin's answer; by default a turn that reserved nothing.
    UserTokenBillingResult beginReply = begun(0);
    // Handed out in the order debits get past the gate, which need not be the order in which they
    // were noted in debits.
    std::deque<UserTokenBillingResult> debitReplies;
    UserTokenBillingResult settleReply = UserTokenBillingResult::success();
    // Looked at when a debit starts. Clearing or replacing it later does not free a debit that
    // already waits on the earlier gate.
    std::optional<SharedFuture<bool>> debitGate;

    // begun(500) is a success for "turn-1" with 500 reserved. The run token and the key are the
    // same for every turn, so a second turn differs only by the id and the amount passed here.
    static UserTokenBillingResult begun(qint64 reserved, QString turnId = QStringLiteral("turn-1"))
    {
        UserTokenBillingResult result = UserTokenBillingResult::success(std::nullopt);
        result.turnId = std::move(turnId);
        result.runToken = QStringLiteral("run-token-secret");
        result.cursorApiKey = QStringLiteral("agent-key-secret");
        result.reservedBillable = reserved;
        return result;
    }

    QCoro::Task<UserTokenBillingResult> beginAiTurnSession(QString chatId, qint64 floor, std::optional<QString> messageId,
                                                           std::optional<QString> modelTier, QString projectId,
                                                           qint64 tokenPerCent) override
    {
        begins.append({chatId, floor, messageId, modelTier, projectId, tokenPerCent});
        const UserTokenBillingResult reply = beginReply; // a copy: the member stays
        co_return reply;
    }
    QCoro::Task<UserTokenBillingResult> debitForAiTurn(QString turnId, qint64 amount, qint64 contextTokens,
                                                       QString note, QString key) override
    {
        // Noted ahead of the gate, so a test can see that the debit was made while its reply is
        // still held back.
        debits.append({turnId, amount, contextTokens, note, key});
        if (debitGate) {
            // The coroutine keeps its own copy, so a test may reset debitGate while this debit is
            // suspended.
            const SharedFuture<bool> gate = *debitGate;
            auto waiting = gate.wait();
            // The value the gate yields is ignored: true and false both let the debit go on.
            co_await waiting;
        }
        // Checked only after the wait, so a reply queued while the gate was closed is still used.
        if (debitReplies.empty())
            co_return UserTokenBillingResult::success();
        // Copied out first, because pop_front() destroys the element that front() refers to.
        UserTokenBillingResult reply = debitReplies.front();
        debitReplies.pop_front();
        co_return reply;
    }
    QCoro::Task<UserTokenBillingResult> settleAiTurnSession(QString turnId, qint64 target, bool hadBillableWork,
                                                            qint64 contextTokens) override
    {
        settles.append({turnId, target, hadBillableWork, contextTokens});
        const UserTokenBillingResult reply = settleReply;
        co_return reply;
    }
    QCoro::Task<void> recoverAiTurnSessions(bool knownOffline) override
    {
        recoveries << knownOffline;
        co_return;
    }
};

class FakeBillingEnvironment final : public AiBillingEnvironment {
public:
    AiBillingSettings settings{25, 0, 0};
    bool offline = false;
    qint64 outgoingTokens = 1000;

    AiBillingSettings billingSettings() const override { return settings; }
    bool knownOffline() const override { return offline; }
    // The text plays no part, so expected amounts do not depend on a prompt's wording.
    qint64 estimateOutgoingContextTokens(const QString&) override { return outgoingTokens; }
};

class FakeStreamStopper final : public AiTurnStreamStopper {
public:
    QStringList stops; // "chat: message"

    // No stream is touched and the task finishes at once. Context "chat-1" with the message "Out
    // of tokens" leaves "chat-1: Out of tokens".
    QCoro::Task<void> stopStreaming(AiTurnContext context, QString failureMessage) override
    {
        stops << context.chatId + QStringLiteral(": ") + failureMessage;
        co_return;
    }
};

class FakeMetaGenerator final : public AiMetaGenerator {
public:
    // The spaces around the text show whether a caller trims the answer before using it.
    CursorMetaGenerateResult answer{QStringLiteral(" Better prompt "), AiVertexUsage{1000, 500, 0}};
    QStringList calls; // "mode model folder | instructions | content | key"
    QStringList runTokens; // of each call, "no token" when none

    QCoro::Task<CursorMetaGenerateResult> generate(QString agentMode, QString modelId, QString projectFolder,
                                                   QString instructions, AiCursorTurnModelParams, QString content,
                                                   std::optional<QString> apiKey, std::optional<QString> runToken) override
    {
        // Mode "ask", model "m1", folder "/p", instructions "Improve", content "hi" and no key
        // give "ask m1 /p | Improve | hi | no key". A key that is present but empty ends the line
        // with nothing, so it stays distinct from a missing one. The model parameters are not
        // noted.
        calls << agentMode + " " + modelId + " " + projectFolder + " | " + instructions + " | " + content + " | " +
                     apiKey.value_or(QStringLiteral("no key"));
        // Appended together with calls, so the same index in both lists belongs to the same
        // request.
        runTokens << runToken.value_or(QStringLiteral("no token"));
        const CursorMetaGenerateResult reply = answer;
        co_return reply;
    }
};

} // namespace billing_test
