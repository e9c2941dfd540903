/*
 * The three fakes are independent: they share no state, so a test keeps message ids and busy flags
 * consistent between them itself. Queries read the public fields at the moment of the call, and
 * setting a field emits nothing. The order is therefore to set the fields first and then call
 * notify(), which makes listeners read the new values. Actions are written to a log and leave the
 * state that the queries report untouched.
 */
#pragma once
// Neighbours of the message rows for tests: a chat shown with its messages,
// the delivery state and actions of its messages (recording what was asked),
// and a running turn, each set by the test; `changed()` tells the rows.

#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_message_host.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_streaming_turn_source.h"

#include <QHash>
#include <QSet>
#include <QStringList>

class FakeChatMessageDisplaySource final : public AiChatMessageDisplaySource {
public:
    QList<MessageModel> messages;
    std::optional<QString> projectTypeId = QStringLiteral("flutter_app");
    bool busy = false;

    QList<MessageModel> selectedChatMessages() const override { return messages; }
    std::optional<QString> selectedProjectTypeId() const override { return projectTypeId; }
    // Hands back the baselines the message already carries, so a test sets them on the message in
    // `messages`.
    FileBaselines fileBaselinesForDisplayCache(const MessageModel& message) const override
    {
        return message.fileBaselines;
    }
    bool isSelectedChatTurnBusy() const override { return busy; }
    void notify() { Q_EMIT changed(); }
};

class FakeChatMessageActionsHost final : public AiChatMessageActionsHost {
public:
    QHash<QString, AiUserMessageDeliveryUi> deliveries;
    QSet<QString> answered;
    QHash<QString, QString> precedingUser; // answer id -> user message id
    QSet<QString> excluded;
    QSet<QString> superseded;
    bool showActions = true;
    std::optional<QString> forkResult;
    // One value answers retry, edit and delete alike; set it between calls to make them differ.
    std::optional<QString> refusal;
    QStringList calls;

    // An id without an entry gets a default-constructed delivery state.
    AiUserMessageDeliveryUi userMessageDeliveryUi(const QString& id) const override { return deliveries.value(id); }
    bool hasAssistantReplyAfterUserMessage(const QString& id) const override { return answered.contains(id); }
    std::optional<QString> userMessageIdPrecedingAssistant(const QString& id) const override
    {
        // Looks the key up first, so an answer with no known user message gives nullopt and not an
        // empty id.
        return precedingUser.contains(id) ? std::optional<QString>(precedingUser.value(id)) : std::nullopt;
    }
    bool isMessageExcludedFromContext(const QString& id) const override { return excluded.contains(id); }
    bool isSupersededAssistantDuringActiveTurn(const QString& id) const override { return superseded.contains(id); }
    bool shouldShowCompletedAssistantActions(const QString&) const override { return showActions; }
    // Does not touch `excluded`, so isMessageExcludedFromContext keeps its answer until the test
    // edits the set and calls notify().
    void toggleMessageInContext(const QString& id) override { calls << QStringLiteral("toggle:") + id; }
    QCoro::Task<std::optional<QString>> forkChatFromMessage(QString id) override
    {
        // Actions share one log in call order, as verb and id: forking m1 adds "fork:m1".
        calls << QStringLiteral("fork:") + id;
        co_return forkResult;
    }
    QCoro::Task<std::optional<QString>> retryAssistantResponse(QString id) override
    {
        calls << QStringLiteral("retry:") + id;
        co_return refusal;
    }
    QCoro::Task<std::optional<QString>> editFailedUserMessage(QString id) override
    {
        calls << QStringLiteral("edit:") + id;
        co_return refusal;
    }
    QCoro::Task<std::optional<QString>> deleteFailedUserMessage(QString id) override
    {
        calls << QStringLiteral("delete:") + id;
        co_return refusal;
    }
    void notify() { Q_EMIT changed(); }
};

// Start time, live command sessions and critic result are fixed to none; the other queries follow
// the fields.
class FakeStreamingTurnSource final : public AiStreamingTurnSource {
public:
    bool busy = false;
    bool finishing = false;
    std::optional<ParsedAiChatDisplay> display;
    std::optional<QString> statusLabel;
    bool internalPhase = false;
    std::optional<AiTurnPlan> plan;

    bool isSelectedChatTurnBusy() const override { return busy; }
    bool isSelectedChatTurnFinishing() const override { return finishing; }
    std::optional<ParsedAiChatDisplay> streamDisplay() const override { return display; }
    std::optional<QString> streamingStatusLabel() const override { return statusLabel; }
    bool isInternalTurnPhase() const override { return internalPhase; }
    std::optional<QDateTime> streamStartedAt() const override { return std::nullopt; }
    QHash<QString, AiLiveCommandSession> liveCommandSessions() const override { return {}; }
    std::optional<AiTurnPlan> activeTurnPlan() const override { return plan; }
    std::optional<AiTurnCriticResult> activeTurnCriticResult() const override { return std::nullopt; }
    void notify() { Q_EMIT changed(); }
    // A separate signal from notify(), so a test can drive a surface refresh without announcing a
    // changed turn.
    void refreshSurface() { Q_EMIT surfaceChanged(); }
};
