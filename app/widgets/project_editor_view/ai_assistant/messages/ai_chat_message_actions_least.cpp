// Stand-in for the delivery state and message actions of the assistant until
// they land: no answer has failed, every answer follows its question and
// shows its actions, no message is excluded from the context or superseded;
// toggling the context does nothing, forking makes no chat (so the button
// stays as it was), and the recovery operations, which nothing offers while
// no answer failed, go ahead without a word.

#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_message_host.h"

namespace {

class NoDeliveryFailures final : public AiChatMessageActionsHost {
public:
    AiUserMessageDeliveryUi userMessageDeliveryUi(const QString&) const override { return AiUserMessageDeliveryUi::none(); }
    bool hasAssistantReplyAfterUserMessage(const QString&) const override { return true; }
    std::optional<QString> userMessageIdPrecedingAssistant(const QString&) const override { return std::nullopt; }
    bool isMessageExcludedFromContext(const QString&) const override { return false; }
    bool isSupersededAssistantDuringActiveTurn(const QString&) const override { return false; }
    bool shouldShowCompletedAssistantActions(const QString&) const override { return true; }
    void toggleMessageInContext(const QString&) override {}
    QCoro::Task<std::optional<QString>> forkChatFromMessage(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> retryAssistantResponse(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> editFailedUserMessage(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> deleteFailedUserMessage(QString) override { co_return std::nullopt; }
};

} // namespace

AiChatMessageActionsHost& AiChatMessageActionsHost::application()
{
    static NoDeliveryFailures* host = new NoDeliveryFailures;
    return *host;
}
