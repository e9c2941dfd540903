/*
 * Answers the prompt optimisation's questions from the running program by forwarding them to the
 * assistant piece or app-container controller that holds the state. Nothing is cached here, so an
 * answer reflects the moment of the call, also after the optimisation was suspended. The pieces
 * are held by reference and must outlive this object.
 */
#include "controller/ai_assistant_controller/skills/ai_prompt_optimization_app.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/account_controller/controller_account.h"
#include "controller/ai_assistant_controller/billing/ai_assistant_billing.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer_draft.h"
#include "controller/ai_assistant_controller/context/ai_assistant_project_files.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chat_list.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"

bool AiPromptOptimizationApp::hasOpenChatTab() const
{
    return m_pieces.chatList.hasOpenConversation();
}

bool AiPromptOptimizationApp::isSelectedChatBusy() const
{
    return m_pieces.turns.isSelectedChatTurnBusy();
}

bool AiPromptOptimizationApp::isSignedInUser() const
{
    const ControllerAccount& account = appContainer().read(controllerAccount);
    // The has_value test must come first, because the uid is read through the optional. A guest
    // counts as not signed in even with a uid.
    return account.userModel().has_value() && !account.userModel()->uid().isEmpty() && account.isUserSignedIn()
           && !account.isUserGuest();
}

QString AiPromptOptimizationApp::promptText() const
{
    return m_pieces.composerDraft.promptText();
}

void AiPromptOptimizationApp::setPromptText(const QString& text)
{
    m_pieces.composerDraft.setPromptText(text, true);
}

AiAgentMode AiPromptOptimizationApp::agentMode() const
{
    return m_pieces.composer.agentMode();
}

bool AiPromptOptimizationApp::includeWorkspaceContext() const
{
    // The skill menu's availability stands in for an open project.
    return m_pieces.composer.canOpenSkillMenu();
}

QStringList AiPromptOptimizationApp::projectPaths() const
{
    // Used twice per rewrite: as the path index of the request, and afterwards to normalise the
    // paths mentioned in the model's answer.
    QStringList paths;
    for (const FileModel& file : m_pieces.projectFiles.files())
        paths.append(file.path);
    return paths;
}

QStringList AiPromptOptimizationApp::openTabPaths() const
{
    return appContainer().read(ideSessionController).openFilePaths();
}

std::optional<QString> AiPromptOptimizationApp::activeFilePath() const
{
    return appContainer().read(ideSessionController).selectedFilePath();
}

QStringList AiPromptOptimizationApp::attachmentFileNames() const
{
    // Regenerate passes these names along with the project paths when it normalises the mentions
    // in the answer.
    QStringList names;
    for (const ChatPendingAttachmentModel& file : m_pieces.composerDraft.pendingAttachments())
        names.append(file.fileName);
    return names;
}

std::optional<QString> AiPromptOptimizationApp::insufficientTokensMessage(const QString& first, const QString& second)
{
    return m_pieces.billing.insufficientTokensMessageForPromptOptimization(first, second);
}

QString AiPromptOptimizationApp::chargeSummary(const QString& first, const QString& second)
{
    return m_pieces.billing.promptOptimizationChargeSummary(first, second);
}

QCoro::Task<std::pair<std::optional<QString>, QString>> AiPromptOptimizationApp::billedCall(QString second,
                                                                                          QString first)
{
    // The order stays second, first: user text, then system prompt. Both strings are this
    // coroutine's own by-value parameters, so they can be moved on.
    auto calling = m_pieces.billing.billedPromptOptimizationCall(std::move(second), std::move(first));
    co_return co_await calling;
}

void AiPromptOptimizationApp::notifyUi()
{
    m_pieces.host.notifyUi();
}
