/*
 * Fills an empty project copy after a chat's history was loaded, and parses a reply for its
 * artifacts. The back-fill passes a row of checks, marks the chat, then either reloads from disk
 * through the side object or hands the newest assistant reply to the apply step. The apply step
 * does nothing beyond parsing and logging, and keeps parser exceptions from reaching the caller.
 */
#include "controller/ai_assistant_controller/artifacts/ai_generated_artifacts.h"

#include "controller/ai_assistant_controller/context/ai_assistant_project_files.h"
#include "controller/ai_assistant_controller/context/ai_project_files_neighbours.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chat_list.h"
#include "model/ai/ai_agent_mode.h"
#include "model/project/project_model.h"
#include "infra/clock/app_clock.h"
#include "services/ai/turn/ai_response_helper.h"

#include <QDebug>

#include <exception>

namespace {

// Joins the two objects the back-fill asks, behind an interface that useSide can replace. It holds
// references only, so both must outlive it.
class BackfillSideOfAssistant final : public AiArtifactBackfillSide {
public:
    BackfillSideOfAssistant(AiAssistantProjectFiles& files, AiProjectFilesWorkspace& workspace)
        : m_files(files), m_workspace(workspace)
    {
    }
    bool diskSourceOfTruth() const override { return m_workspace.diskSourceOfTruth(); }
    void reloadDiskFileModels() override { m_files.reloadDiskFileModelsInBackground(); }

private:
    AiAssistantProjectFiles& m_files;
    AiProjectFilesWorkspace& m_workspace;
};

// Walks from the newest message back. The pointer leads into the given list and is valid only
// while that list stays unchanged; null means no assistant message.
const MessageModel* lastAssistantMessage(const QList<MessageModel>& messages)
{
    for (auto it = messages.crbegin(); it != messages.crend(); ++it)
        if (it->role == MessageRole::assistant)
            return &*it;
    return nullptr;
}

} // namespace

// m_side reads m_applicationSide, so it must stay declared after it in the class.
AiGeneratedArtifacts::AiGeneratedArtifacts(Pieces pieces, AiProjectFilesWorkspace& workspace)
    : m_pieces(pieces), m_applicationSide(std::make_unique<BackfillSideOfAssistant>(pieces.projectFiles, workspace)),
      m_side(m_applicationSide.get())
{
}

AiGeneratedArtifacts::~AiGeneratedArtifacts()
{
    // Ends the tokens handed out, so a back-fill still waiting on its delay sees that this object
    // is gone.
    m_lifetime.end();
}

void AiGeneratedArtifacts::useSide(AiArtifactBackfillSide* side)
{
    // The given side stays the caller's and must live as long as it is in use.
    m_side = side ? side : m_applicationSide.get();
}

bool AiGeneratedArtifacts::appliesProjectArtifacts() const
{
    return AiAgentModeX::appliesProjectArtifacts(m_pieces.composer.modeForTurn(m_pieces.turns.turn()));
}

QCoro::Task<void> AiGeneratedArtifacts::maybeBackfillArtifactsFromHistory()
{
    const AiAssistantChats& chats = m_pieces.chats;
    const QString chatId = chats.selectedChatId().value_or(QString());
    if (chatId.isEmpty() || m_backfilledChatIds.contains(chatId))
        co_return;
    // These early returns come before the chat is marked, so a draft without messages, a missing
    // project or a missing path leaves a later call free to try again.
    if (m_pieces.chatList.isDraft(chatId) && chats.messages().isEmpty())
        co_return;
    const std::optional<QString> path = chats.activeMessagesPath();
    if (!m_pieces.host.selectedProject() || !path || path->isEmpty())
        co_return;
    m_backfilledChatIds.insert(chatId);
    // Files already held settle the matter for good: the chat counts as back-filled from here on.
    if (!m_pieces.projectFiles.files().isEmpty())
        co_return;
    if (m_side->diskSourceOfTruth()) {
        m_side->reloadDiskFileModels();
        co_return;
    }
    const MessageModel* last = lastAssistantMessage(chats.messages());
    if (!last)
        co_return;
    // A copy is needed because the message list may change during the delay below, leaving the
    // pointer dangling.
    const QString text = last->content;
    // A reply of exactly 8000 characters is applied at once; one of 8001 waits.
    if (text.size() > immediateReplyLimit) {
        const LifetimeGuard::Token alive = m_lifetime.token();
        co_await AppClock::instance().delay(longReplyDelay);
        // The token is tested first because the members may only be read while this object lives.
        // The other two checks are repeated since the user may have switched chats or files may
        // have arrived.
        if (!alive || m_pieces.chats.selectedChatId() != chatId || !m_pieces.projectFiles.files().isEmpty())
            co_return;
    }
    auto applying = applyGeneratedArtifacts(text);
    co_await applying;
}

QCoro::Task<void> AiGeneratedArtifacts::applyGeneratedArtifacts(QString responseText)
{
    // A parser failure is logged and ends here, so the back-fill awaiting this sees a normal
    // completion.
    try {
        if (!appliesProjectArtifacts())
            co_return;
        const AiResponseArtifacts artifacts = AiResponseHelper::parse(responseText);
        if (artifacts.designText.isEmpty())
            qInfo().noquote() << noArtifactsLine;
        // A design section brings no files: nothing is written, opened or
        // exported into the project.
    } catch (const std::exception& error) {
        qWarning().noquote() << "ControllerAiAssistant._applyGeneratedArtifacts: " << error.what();
    }
    co_return;
}
