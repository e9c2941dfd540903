// The prompt send's part of retrying a failed user message: the guards a
// turn start passes and the launch of the turn that answers it again.

#include "controller/ai_assistant_controller/queue/ai_assistant_prompt_send.h"

#include "controller/ai_assistant_controller/composer/ai_assistant_composer.h"
#include "controller/ai_assistant_controller/context/ai_assistant_outgoing_context.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/queue/ai_prompt_send_neighbours.h"
#include "services/ai/models/ai_model_catalog.h"

// Gives the first reason that applies, in the order sign-in, model, project, tokens. An empty
// result means the retry may start.
std::optional<QString> AiAssistantPromptSend::retryRefusal(const QString& text)
{
    if (!m_neighbours.account->isSignedInMember())
        return signInRefusal;
    const AiAssistantComposer& composer = m_pieces.composer;
    if (!AiModelCatalog::isChatCapableSelection(composer.autoModel(), composer.maxMode(), composer.selectedModelId()))
        return unsupportedModelRefusal;
    if (!m_pieces.host.selectedProject())
        return noProjectRefusal;
    return m_neighbours.account->insufficientTokensMessage(text);
}

QCoro::Task<void> AiAssistantPromptSend::launchRetriedTurn(AiTurnContext context, MessageModel message)
{
    const QString chatId = context.chatId;
    bindLiveComposerConfigForTurn(context);
    // Set from the stored message, since the attachments of a retry do not come from the composer.
    m_pieces.turns.turnFor(context).setTurnHasAttachments(!message.attachments.isEmpty());
    // The trimmed text serves only the instant reply; the agent gets the content as it was stored.
    const QString raw = message.content.trimmed();
    // A message with attachments always goes to the agent. An instant reply ends the retry here,
    // without launching one.
    if (message.attachments.isEmpty() && m_neighbours.instantReplies->answersWithoutAgent(false, false, raw)) {
        auto replying = m_neighbours.instantReplies->deliverInstantComposerReply(context, raw);
        co_await replying;
        co_return;
    }
    // Read again at launch, because the selection may have changed since retryRefusal; without a
    // project the id is empty.
    const std::optional<ProjectModel> project = m_pieces.host.selectedProject();
    auto launching = launchAgentTurn(context, project ? project->uid : QString(), message.content,
                                     message.attachments);
    co_await launching;
    // The user may have stopped the turn during the launch, so its clean-up happens only after the
    // await.
    if (aborted(context))
        finalizeAbortedOutgoingPipeline(chatId);
}
