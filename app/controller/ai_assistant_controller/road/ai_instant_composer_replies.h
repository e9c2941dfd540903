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

class AiAssistantBilling;
class AiAssistantChats;
class AiAssistantContextWindow;
class AiAssistantDelivery;
class AiAssistantHost;
class AiAssistantTurns;
class AiPromptQueueDrain;
class AiSurfaceNotifier;

class AiInstantComposerRepliesOfAssistant final : public AiInstantComposerReplies {
public:
    static inline const QString saveFailedText = QStringLiteral("Could not save the assistant reply. Check your connection.");
    static constexpr int excerptMinimum = 24;
    static constexpr int excerptLimit = 320;

    // The chat and its turn, the delivery, the context window and the billing the local reply completes, the queue
    // drained after it, the live stream surface and the open project.
    struct Pieces {
        AiAssistantHost& host;
        AiAssistantChats& chats;
        AiAssistantTurns& turns;
        AiAssistantDelivery& delivery;
        AiAssistantBilling& billing;
        AiPromptQueueDrain& promptQueueDrain;
        AiAssistantContextWindow& contextWindow;
        AiSurfaceNotifier& streamSurface;
    };

    explicit AiInstantComposerRepliesOfAssistant(Pieces pieces) : m_pieces(pieces) {}

    bool answersWithoutAgent(bool hasAttachments, bool hasContextChips, const QString& rawText) override;
    QCoro::Task<void> deliverInstantComposerReply(AiTurnContext context, QString rawText) override;

    // The local reply to `prompt`: the guard's text with the newest assistant
    // answer of `messages` that is no delivery error and has at least 24
    // characters (cut to 317 and "…" beyond 320).
    static QString shortCircuitReply(const QList<MessageModel>& messages, const QString& prompt);

private:
    QCoro::Task<void> saveReply(AiTurnContext context, MessageModel message);
    void endTurn(const AiTurnContext& context);

    Pieces m_pieces;
};
