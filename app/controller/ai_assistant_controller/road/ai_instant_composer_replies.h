#pragma once
// A prompt that is plainly no request (a stray keystroke, a cut-off word)
// is answered here with a local assistant message instead of an agent turn,
// so it costs nothing: the input guard decides, the reply quotes the prompt
// and the chat's last substantial answer, and it completes the user's turn
// like an agent turn that answered with one message (the user message is no
// longer pending, the turn is idle, the queue may drain).

#include "controller/ai_assistant_controller/queue/ai_prompt_send_neighbours.h"
#include "model/message/message_model.h"

#include <optional>

class AiAssistantParts;

class AiInstantComposerRepliesOfAssistant final : public AiInstantComposerReplies {
public:
    static inline const QString saveFailedText = QStringLiteral("Could not save the assistant reply. Check your connection.");
    static constexpr int excerptMinimum = 24;
    static constexpr int excerptLimit = 320;

    explicit AiInstantComposerRepliesOfAssistant(AiAssistantParts& assistant) : m_assistant(assistant) {}

    bool answersWithoutAgent(bool hasAttachments, bool hasContextChips, const QString& rawText) override;
    QCoro::Task<void> deliverInstantComposerReply(AiTurnContext context, QString rawText) override;

    // The local reply to `prompt`: the guard's text with the newest assistant
    // answer of `messages` that is no delivery error and has at least 24
    // characters (cut to 317 and "…" beyond 320).
    static QString shortCircuitReply(const QList<MessageModel>& messages, const QString& prompt);

private:
    QCoro::Task<void> saveReply(AiTurnContext context, MessageModel message);
    void endTurn(const AiTurnContext& context);

    AiAssistantParts& m_assistant;
};
