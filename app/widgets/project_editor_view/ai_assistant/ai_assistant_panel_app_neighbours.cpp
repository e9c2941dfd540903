/*
 * Connects the assistant panel to the application's controllers. The panel's constructors make one
 * neighbours object, pass it on in several roles and then let it attach itself. From then on the
 * panel's questions are answered by asking the controllers at the time of the call, while the
 * controllers' change signals run the other way, into the panel's handlers. Notices and questions
 * raised by the assistant come back through callbacks that attach() registers and the destructor
 * withdraws. The list of edited files is the exception to asking afresh: it is stored, so that a
 * change can be told from a repeat.
 */
#include "widgets/project_editor_view/ai_assistant/ai_assistant_panel_app_neighbours.h"

#include "controller/ai_assistant_controller/composer/ai_assistant_composer_draft.h"
#include "controller/ai_assistant_controller/project/ai_save_coordinator.h"
#include "controller/ai_assistant_controller/skills/ai_prompt_optimization.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/cursor_workspace_controller/controller_cursor_workspace.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "infra/crash/guarded_scope.h"
#include "services/ai/turn/ai_delivery_error_helper.h"
#include "services/ai/display/ai_message_display_cache.h"
#include "widgets/project_editor_view/ai_assistant/composer/orvane_composer_notice_helper.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/project_editor_view/ai_assistant/ai_assistant_panel_widget.h"
#include "widgets/project_editor_view/ai_assistant/ai_conversation_edited_files_widget.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_file_diff_cards.h"
#include "widgets/project_editor_view/ai_assistant/ai_prompt_optimization_confirm_dialog.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_widget.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_toolbar_widget.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_header_widget.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_context_usage_widgets.h"
#include "widgets/project_editor_view/editor_controllers/editor_controllers.h"

#include <utility>

namespace {

// The edited files of the assistant's selected chat; tells only of a change
// of the list.
class EditedFilesOfAssistant final : public AiEditedFilesSource {
public:
    explicit EditedFilesOfAssistant(ControllerAiAssistant& assistant) : m_assistant(assistant)
    {
        // Read before connecting, so the first signal is compared with the real list and not with
        // an empty one.
        m_paths = read();
        connect(&m_assistant, &ControllerAiAssistant::changed, this, [this] {
            const QStringList now = read();
            // The signal does not say what changed, so the lists are compared. Order counts: going
            // from a, b to b, a is reported, the same list again is not.
            if (now == m_paths)
                return;
            // Stored before the signal goes out, so a listener that calls editedFilePaths() at
            // once gets the new list.
            m_paths = now;
            Q_EMIT editedFilesChanged();
        });
    }
    QStringList editedFilePaths() const override { return m_paths; }

private:
    QStringList read() const { return m_assistant.editedFilePathsForSelectedChat(); }

    // Held by reference, so the assistant must outlive this source.
    ControllerAiAssistant& m_assistant;
    QStringList m_paths;
};

} // namespace

// The panel of the application.
AiAssistantPanelWidget::AiAssistantPanelWidget(std::shared_ptr<EditorControllers> controllers,
                                               std::shared_ptr<AiFileDiffCardSide> fileDiffs, QWidget* parent)
    : AiAssistantPanelWidget(
          std::make_shared<AiAssistantPanelAppNeighbours>(std::move(controllers), std::move(fileDiffs)), parent)
{
}

// `app` is copied into the delegated call, not moved: the other arguments dereference it in no
// fixed order, and the body needs it afterwards.
AiAssistantPanelWidget::AiAssistantPanelWidget(std::shared_ptr<AiAssistantPanelAppNeighbours> app, QWidget* parent)
    : AiAssistantPanelWidget(app, *app, *app, *app, app->rows(), *app, parent)
{
    // Runs once the delegated constructor is done, so no change signal reaches a half-built panel.
    app->attach(this);
}

// Both pointers must be set, as the initialisers dereference them. The parameters are moved from
// in the first two lines, so the later ones read the members instead. No panel is known yet; that
// waits for attach().
AiAssistantPanelAppNeighbours::AiAssistantPanelAppNeighbours(std::shared_ptr<EditorControllers> controllers,
                                                             std::shared_ptr<AiFileDiffCardSide> fileDiffs)
    : m_controllers(std::move(controllers))
    , m_fileDiffs(std::move(fileDiffs))
    , m_assistant(m_controllers->assistant())
    , m_workspace(m_controllers->cursorWorkspace())
    , m_messageServices(m_assistant, m_controllers->ideSession(), m_fileDiffs->cards())
    , m_rows(m_messageServices)
    , m_headerSource(m_assistant, m_controllers->ideSettings(), m_controllers->ideSession())
    , m_worktreeFlow(m_assistant.chatWorktrees())
    , m_composerSide(m_assistant, &m_workspace, m_controllers)
    , m_queueSide(m_assistant)
    , m_toolbarSource(m_assistant, &m_controllers->ideSession())
    , m_usageSource(m_assistant)
    , m_indexSource(m_workspace, m_assistant)
    , m_editedFiles(std::make_unique<EditedFilesOfAssistant>(m_assistant))
{
}

AiAssistantPanelAppNeighbours::~AiAssistantPanelAppNeighbours()
{
    // The assistant holds the address of m_worktreeQuestions and a callback that captures this
    // object. Both are withdrawn here, while the members still exist; otherwise a later question
    // or notice would reach a destroyed object.
    m_assistant.chatWorktrees().setQuestions(nullptr);
    m_assistant.setComposerNoticeSink({});
}

QWidget* AiAssistantPanelAppNeighbours::createHeader(QWidget* parent)
{
    auto* header = new AiChatHeaderWidget(m_headerSource, m_worktreeFlow, parent);
    // The usage row has two sources: one over the assistant alone, one over the workspace and the
    // assistant.
    header->setUsageChipRow(new AiUsageChipHeaderSection(m_usageSource, m_indexSource));
    return header;
}

AiAssistantComposerBarWidget* AiAssistantPanelAppNeighbours::createComposer(QWidget* parent)
{
    auto* bar = new AiAssistantComposerBarWidget(m_composerSide, m_queueSide, parent);
    // The toolbar is created without a parent and handed to the bar, which is already under the
    // panel's parent.
    bar->setToolbar(new AiComposerToolbarWidget(m_toolbarSource));
    return bar;
}

AiConversationEditedFilesWidget* AiAssistantPanelAppNeighbours::createEditedFiles(QWidget* parent)
{
    // Shares the neighbours of the same file-change cards that the message rows were given in the
    // constructor.
    return new AiConversationEditedFilesWidget(*m_editedFiles, m_fileDiffs->cards().neighbours, parent);
}

// Call it once per panel: a second call would add a second set of connections, and each change
// would then be handled twice.
void AiAssistantPanelAppNeighbours::attach(AiAssistantPanelWidget* panel)
{
    // Set before anything is registered, because showComposerNotice() needs the panel as soon as
    // the first notice arrives.
    m_panel = panel;
    // The worktrees' questions and notices open over this panel.
    const auto notice = [this](const QString& text) { showComposerNotice(text); };
    m_worktreeFlow.setContext(panel, notice);
    m_worktreeQuestions.setContext(panel);
    // This registration and the notice sink below are the two that the destructor takes back.
    m_assistant.chatWorktrees().setQuestions(&m_worktreeQuestions);
    m_assistant.setComposerNoticeSink(notice);
    // The panel is the context object of these connections, so Qt drops them when it is destroyed
    // and the captured pointer is not used after that. Three separate handlers let the panel tell
    // a general change from a streaming step or an updated message display.
    QObject::connect(&m_assistant, &ControllerAiAssistant::changed, panel, [panel] { panel->onAssistantChanged(); });
    QObject::connect(&m_assistant.streamSurface(), &AiSurfaceNotifier::changed, panel,
                     [panel] { panel->onStreamSurfaceChanged(); });
    QObject::connect(&m_assistant.messageDisplays(), &AiMessageDisplayCache::changed, panel,
                     [panel] { panel->onDisplayCacheUpdated(); });
}

bool AiAssistantPanelAppNeighbours::hasOpenChatTab() const
{
    return m_assistant.hasOpenConversation();
}

std::optional<QString> AiAssistantPanelAppNeighbours::selectedChatId() const
{
    return m_assistant.selectedChatId();
}

QString AiAssistantPanelAppNeighbours::selectedChatTitle() const
{
    const std::optional<QString> id = selectedChatId();
    // Two ways to end with an empty title: no chat is selected, or the id has no session, in which
    // case the pointer is null.
    const ChatSessionModel* chat = id ? m_assistant.chatSessionById(*id) : nullptr;
    return chat ? chat->title : QString();
}

QList<MessageModel> AiAssistantPanelAppNeighbours::displayMessages() const
{
    // The display list is the selected chat's visible transcript.
    return m_assistant.messages();
}

bool AiAssistantPanelAppNeighbours::isLoadingFiles() const
{
    return m_assistant.isFilesLoading();
}

bool AiAssistantPanelAppNeighbours::isSelectedChatRestorePending() const
{
    return m_assistant.isSelectedChatRestorePending();
}

bool AiAssistantPanelAppNeighbours::isSelectedChatTurnFinishing() const
{
    return m_assistant.isSelectedChatTurnFinishing();
}

bool AiAssistantPanelAppNeighbours::isEditingQueuedPromptInSelectedChat() const
{
    return m_assistant.isEditingQueuedPromptInSelectedChat();
}

int AiAssistantPanelAppNeighbours::composerFocusRequest() const
{
    return m_assistant.composerFocusRequestCount();
}

bool AiAssistantPanelAppNeighbours::isHiddenDeliveryErrorAssistantMessage(const MessageModel& message) const
{
    // The role is tested first, so a user's message that happens to contain the text of a delivery
    // error is not hidden.
    return message.role == MessageRole::assistant && AiDeliveryErrorHelper::isDeliveryErrorText(message.content);
}

bool AiAssistantPanelAppNeighbours::isLoadingMessages() const
{
    return m_assistant.isMessagesLoading();
}

bool AiAssistantPanelAppNeighbours::isChatsLoading() const
{
    return m_assistant.isChatsLoading();
}

bool AiAssistantPanelAppNeighbours::isSelectedChatDraft() const
{
    return m_assistant.isSelectedChatDraft();
}

bool AiAssistantPanelAppNeighbours::isTranscriptAutoScrollSuppressed() const
{
    return m_assistant.isTranscriptAutoScrollSuppressed();
}

bool AiAssistantPanelAppNeighbours::isStreamingInSelectedChat() const
{
    return m_assistant.isStreamingInSelectedChat();
}

bool AiAssistantPanelAppNeighbours::isSelectedChatTurnBusy() const
{
    return m_assistant.isSelectedChatTurnBusy();
}

bool AiAssistantPanelAppNeighbours::isSelectedChatQueuePending() const
{
    const std::optional<QString> id = selectedChatId();
    // Looks only at the selected chat's own queue. The test of the id comes first, so with nothing
    // selected the answer is false and the empty optional is not read.
    return id && m_assistant.queuedPromptCount(*id) > 0;
}

bool AiAssistantPanelAppNeighbours::isOptimizingPrompt() const
{
    return m_assistant.isOptimizingPrompt();
}

QString AiAssistantPanelAppNeighbours::promptText() const
{
    return m_assistant.promptText();
}

void AiAssistantPanelAppNeighbours::setPromptText(const QString& text, bool notify)
{
    // `notify` is passed on unchanged, so the caller decides whether this write is announced.
    m_assistant.setPromptText(text, notify);
}

bool AiAssistantPanelAppNeighbours::hasPendingAttachments() const
{
    return !m_assistant.pendingAttachments().isEmpty();
}

bool AiAssistantPanelAppNeighbours::hasComposerContextChips() const
{
    return !m_assistant.composerContextChips().isEmpty();
}

AiAgentMode AiAssistantPanelAppNeighbours::composerAgentMode() const
{
    return m_assistant.agentMode();
}

std::optional<QString> AiAssistantPanelAppNeighbours::cloudShareNotice() const
{
    return m_assistant.cloudShareNotice();
}

std::optional<QString> AiAssistantPanelAppNeighbours::composerError() const
{
    return m_assistant.composerError();
}

void AiAssistantPanelAppNeighbours::clearComposerError()
{
    m_assistant.clearComposerError();
}

QCoro::Task<std::optional<QString>> AiAssistantPanelAppNeighbours::sendPrompt(QString text)
{
    // Not a coroutine itself: the controller's task is returned as it is, and the text is moved
    // into it.
    return m_assistant.sendPrompt(std::move(text));
}

bool AiAssistantPanelAppNeighbours::enqueuePrompt(const QString& text)
{
    return m_assistant.enqueuePrompt(text);
}

QCoro::Task<std::optional<QString>> AiAssistantPanelAppNeighbours::createChat()
{
    return m_assistant.createChat();
}

QCoro::Task<std::optional<QString>> AiAssistantPanelAppNeighbours::pickAndAttachFiles()
{
    return m_assistant.pickAndAttachFiles();
}

QCoro::Task<std::optional<QString>> AiAssistantPanelAppNeighbours::attachDroppedPaths(QStringList paths)
{
    // The controller answers this one directly, so co_return is what turns the answer into the
    // task the interface asks for. `paths` is taken by value and belongs to the coroutine.
    co_return m_assistant.attachDroppedPaths(paths);
}

bool AiAssistantPanelAppNeighbours::isStreaming() const
{
    return m_assistant.isStreaming();
}

QCoro::Task<AiAssistantPanelAssistant::OptimizationPreflight>
AiAssistantPanelAppNeighbours::preflightPromptOptimization(QString text)
{
    // The answer is repacked into the panel's own struct, so the panel need not know
    // AiPromptOptimization. After the wait only local values are used, not this object.
    auto preflighting = m_assistant.promptOptimization().preflight(std::move(text));
    const AiPromptOptimization::Preflight answer = co_await preflighting;
    co_return OptimizationPreflight{answer.error, answer.warningMessage};
}

QCoro::Task<std::optional<QString>> AiAssistantPanelAppNeighbours::regeneratePromptWithAi()
{
    return m_assistant.promptOptimization().regenerate();
}

QCoro::Task<bool> AiAssistantPanelAppNeighbours::confirmPromptOptimization(QString warning)
{
    // The dialog gets the attached panel; m_panel is null before attach() and again once the panel
    // is destroyed.
    return showAiPromptOptimizationConfirmDialog(m_panel, std::move(warning), m_controllers->localStore());
}

std::optional<QString> AiAssistantPanelAppNeighbours::sendBlockReason() const
{
    // The workspace answers this, not the assistant, since the reason lies in the codebase index
    // and not in the chat.
    return m_workspace.aiChatSendBlockReason();
}

void AiAssistantPanelAppNeighbours::showNotice(const QString& text)
{
    OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::ofOrAnyWindow(m_panel);
    // Nothing is shown without a messenger or for a text of blanks only. Trimming serves the test
    // alone: " Saved " is shown with its spaces.
    if (!messenger || text.trimmed().isEmpty())
        return;
    OrvaneSnackBar bar;
    bar.content = text;
    bar.duration = std::chrono::milliseconds(4000);
    messenger->showSnackBar(bar);
}

void AiAssistantPanelAppNeighbours::showComposerNotice(const QString& text)
{
    // Besides the panel's own calls, the worktree flow's notices and the assistant's notice sink
    // end up here, through the callback made in attach().
    OrvaneComposerNoticeHelper::showSnackBar(m_panel, text);
}
