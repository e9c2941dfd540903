/*
 * Keeps the chat panel in step with an assistant object and passes the user's actions back to it.
 * The constructor builds the child widgets, then takes a first snapshot; after that each
 * onAssistantChanged() compares a new snapshot with the last one, reacts to the differences and
 * refreshes the transcript. Signals of the composer bar start coroutines that send, queue, attach
 * or optimise. The prompt text lives in the assistant, and m_lastSyncedPromptText records what the
 * bar was last refreshed for. The panel can be destroyed while a coroutine waits, so each checks a
 * QPointer before it touches the panel again.
 */
#include "widgets/project_editor_view/ai_assistant/ai_conversation_edited_files_widget.h"
#include "widgets/project_editor_view/ai_assistant/ai_assistant_panel_widget.h"

#include "infra/crash/guarded_scope.h"
#include "services/scrivel/frame_scheduler.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_transcript_views.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_widget.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_message_list_widget.h"

#include <QEvent>
#include <QShortcut>
#include <QVBoxLayout>

// Chooses what the transcript area shows, from the inputs alone. With an open tab, content wins
// over loading: 3 messages give ready even while files load. With no messages and no turn, a draft
// gives empty, and otherwise loading lasts as long as one of the four loading flags is set.
// Without an open tab the result is loading or noOpenConversation, whatever the message count.
AiChatTranscriptPane aiChatTranscriptPane(const AiChatTranscriptPaneInputs& in)
{
    // A turn that is finishing still counts, so a chat with zero messages does not fall back to
    // the empty pane when its stream ends.
    const bool activeTurn = in.streaming || in.finishing;
    const bool blank = in.displayMessageCount == 0 && !activeTurn;
    if (in.hasOpenChatTab) {
        if (!blank)
            return AiChatTranscriptPane::ready;
        const bool anythingLoading = in.loadingMessages || in.loadingFiles || in.chatsLoading || in.restorePending;
        // The draft is tested first: a new chat shows its empty state at once, even while the chat
        // list is loading.
        if (in.selectedChatDraft || !anythingLoading)
            return AiChatTranscriptPane::empty;
        return AiChatTranscriptPane::loading;
    }
    // Without a tab, loading messages and a pending restore do not count, as both concern a
    // selected chat.
    if (blank && (in.chatsLoading || in.loadingFiles))
        return AiChatTranscriptPane::loading;
    return AiChatTranscriptPane::noOpenConversation;
}

// Reads the assistant anew on each call. refreshTranscript() and isTranscriptLoading() both go
// through it, so they decide by the same rules.
AiChatTranscriptPaneInputs aiChatTranscriptPaneInputs(const AiAssistantPanelAssistant& a)
{
    AiChatTranscriptPaneInputs in;
    in.hasOpenChatTab = a.hasOpenChatTab();
    in.streaming = a.isStreamingInSelectedChat();
    in.finishing = a.isSelectedChatTurnFinishing();
    in.displayMessageCount = int(a.displayMessages().size());
    in.selectedChatDraft = a.isSelectedChatDraft();
    in.loadingMessages = a.isLoadingMessages();
    in.loadingFiles = a.isLoadingFiles();
    in.chatsLoading = a.isChatsLoading();
    in.restorePending = a.isSelectedChatRestorePending();
    return in;
}

// For callers that keep the collaborators alive themselves: nothing is owned, and the references
// have to outlive the panel.
AiAssistantPanelWidget::AiAssistantPanelWidget(AiAssistantPanelAssistant& assistant,
                                               AiAssistantPanelWorkspace& workspace, AiAssistantPanelNotices& notices,
                                               AiMessageRowFactory& rows, AiAssistantPanelParts& parts,
                                               QWidget* parent)
    : AiAssistantPanelWidget(nullptr, assistant, workspace, notices, rows, parts, parent)
{
}

// `owned` can hold whatever the references point into, for as long as the panel lives; its type
// does not matter here, since a shared_ptr<void> remembers how to delete its object. `parts` is
// not stored, as build() is finished with it.
AiAssistantPanelWidget::AiAssistantPanelWidget(std::shared_ptr<void> owned, AiAssistantPanelAssistant& assistant,
                                               AiAssistantPanelWorkspace& workspace, AiAssistantPanelNotices& notices,
                                               AiMessageRowFactory& rows, AiAssistantPanelParts& parts,
                                               QWidget* parent)
    : QWidget(parent)
    , m_owned(std::move(owned))
    , m_assistant(assistant)
    , m_workspace(workspace)
    , m_notices(notices)
    , m_rows(rows)
{
    // The order counts: the sync refreshes the bar that build() creates, and onAssistantChanged()
    // ends in refreshTranscript(), which reads m_composerVisible. A tab open from the start thus
    // shows its composer without the wait of one frame.
    build(parts);
    m_composerVisible = m_assistant.hasOpenChatTab();
    syncPromptFieldFromProvider();
    onAssistantChanged();
    // The tab is tested inside the callback, since it can be closed before the frame comes.
    afterFrame([this] {
        if (m_assistant.hasOpenChatTab())
            m_follow->startRevealAfterFirstFrame();
    });
}

AiAssistantPanelWidget::~AiAssistantPanelWidget() = default;

void AiAssistantPanelWidget::build(AiAssistantPanelParts& parts)
{
    setObjectName(QStringLiteral("ai_assistant_panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(parts.createHeader(this));

    m_transcriptArea = new QWidget(this);
    m_transcriptArea->setObjectName(QStringLiteral("transcript_area"));
    // The area has no layout; its children are placed by hand when it is resized.
    // layoutTranscriptOverlays() uses all of them, so no resize may reach the area before the
    // children below exist.
    m_transcriptArea->installEventFilter(this);
    column->addWidget(m_transcriptArea, 1);
    m_hydrating = new AiChatHydratingPlaceholder(m_transcriptArea);
    m_empty = new AiChatEmptyState(m_transcriptArea);
    m_list = new AiChatMessageListWidget(m_rows, m_transcriptArea);
    // The list and the follow need each other: the follow is built over the list, then set on it.
    // The panel itself is the follow's host and answers its questions through the methods at the
    // end.
    m_follow = new AiChatScrollFollow(*this, *m_list, this);
    m_list->setFollow(m_follow);
    m_topFade = new AiChatListEdgeFade(true, m_transcriptArea);
    m_bottomFade = new AiChatListEdgeFade(false, m_transcriptArea);
    m_scrollButton = new AiChatScrollToBottomButton(m_transcriptArea);
    connect(m_scrollButton, &QAbstractButton::clicked, this, [this] { m_follow->jumpToBottom(); });
    m_editedFiles = parts.createEditedFiles(m_transcriptArea);
    // The follow's flags can change while another pane is shown, so the pane is tested as well;
    // otherwise a fade could lie over the empty state.
    connect(m_follow, &AiChatScrollFollow::flagsChanged, this, [this] {
        m_topFade->setVisible(m_follow->showTopFade() && m_pane == AiChatTranscriptPane::ready);
        m_bottomFade->setVisible(m_follow->showBottomFade() && m_pane == AiChatTranscriptPane::ready);
        syncScrollButton();
    });
    m_topFade->hide();
    m_bottomFade->hide();

    m_bar = parts.createComposer(this);
    // The slots do not wait for the coroutines they start, so a second signal can arrive while an
    // earlier task is suspended. The methods themselves have to cope with that.
    connect(m_bar, &AiAssistantComposerBarWidget::sendRequested, this, [this] { GuardedScope::start(sendPrompt()); });
    connect(m_bar, &AiAssistantComposerBarWidget::optimizeRequested, this,
            [this] { GuardedScope::start(regeneratePrompt()); });
    connect(m_bar, &AiAssistantComposerBarWidget::attachRequested, this, [this] { GuardedScope::start(attachFiles()); });
    connect(m_bar, &AiAssistantComposerBarWidget::filesDropped, this,
            [this](const QStringList& paths) { GuardedScope::start(dropFiles(paths)); });
    column->addWidget(m_bar);

    auto* focusKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), this);
    // Works while the focus is anywhere in the panel's window, not just inside the panel.
    focusKey->setContext(Qt::WindowShortcut);
    focusKey->setAutoRepeat(true);
    connect(focusKey, &QShortcut::activated, this, [this] { focusComposerIfChatOpen(); });
}

void AiAssistantPanelWidget::afterFrame(std::function<void()> callback)
{
    // State can change before the callback runs. Callbacks that depend on an open tab or a pending
    // error therefore ask the assistant again and do not rely on captured values.
    FrameScheduler::instance().addPostFrameCallback(this, std::move(callback));
}

bool AiAssistantPanelWidget::isComposerShown() const
{
    // Tells whether the bar would be shown if the panel were, so a hidden panel does not make its
    // composer count as hidden.
    return m_bar->isVisibleTo(const_cast<AiAssistantPanelWidget*>(this));
}

// The bar keeps its text in the assistant.
QString AiAssistantPanelWidget::composerText() const
{
    return m_assistant.promptText();
}

bool AiAssistantPanelWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Reacts to the area's resize but does not consume it: the event goes on to the base class.
    if (watched == m_transcriptArea && event->type() == QEvent::Resize)
        layoutTranscriptOverlays();
    return QWidget::eventFilter(watched, event);
}

void AiAssistantPanelWidget::layoutTranscriptOverlays()
{
    const QRect area = m_transcriptArea->rect();
    m_hydrating->setGeometry(area);
    m_empty->setGeometry(area);
    m_list->setGeometry(area);
    m_topFade->setGeometry(0, 0, area.width(), AiChatListEdgeFade::fadeHeight);
    m_bottomFade->setGeometry(0, area.height() - AiChatListEdgeFade::fadeHeight, area.width(),
                              AiChatListEdgeFade::fadeHeight);
    // Centred, with 10 pixels free below. In an area 420 wide and 600 high with a button of
    // diameter d, x is (420 - d) / 2 and y is 590 - d.
    m_scrollButton->setRestPosition(QPoint((area.width() - AiChatScrollToBottomButton::diameter) / 2,
                                           area.height() - 10 - AiChatScrollToBottomButton::diameter));
    m_editedFiles->placeIn(area);
}

// --- reactions to the assistant ---------------------------------------------------------

AiAssistantPanelWidget::Snapshot AiAssistantPanelWidget::snapshot() const
{
    Snapshot s;
    s.hasOpenTab = m_assistant.hasOpenChatTab();
    s.chatId = m_assistant.selectedChatId();
    // An empty id is stored as no id, so a change between the two does not look like a switch of
    // chats.
    if (s.chatId && s.chatId->isEmpty())
        s.chatId.reset();
    s.promptText = m_assistant.promptText();
    s.loadingMessages = m_assistant.isLoadingMessages();
    s.loadingFiles = m_assistant.isLoadingFiles();
    s.restorePending = m_assistant.isSelectedChatRestorePending();
    s.messageCount = int(m_assistant.displayMessages().size());
    // Message count, streaming and finishing are compared as one value: a change in one of them
    // makes react() refresh the rows and inform the follow.
    s.triple = {s.messageCount, m_assistant.isStreamingInSelectedChat(), m_assistant.isSelectedChatTurnFinishing()};
    s.composerError = m_assistant.composerError();
    s.cloudShareNotice = m_assistant.cloudShareNotice();
    s.focusRequest = m_assistant.composerFocusRequest();
    return s;
}

// The new snapshot is stored before react() runs, so a call that comes in meanwhile is compared
// with this state and does not handle the same change again. The final refresh runs even when
// nothing in the snapshot differs, because the rows can change without it, for example when a
// message gets new text.
void AiAssistantPanelWidget::onAssistantChanged()
{
    const Snapshot next = snapshot();
    const std::optional<Snapshot> previous = m_previous;
    m_previous = next;
    react(previous, next);
    refreshTranscript();
}

void AiAssistantPanelWidget::react(const std::optional<Snapshot>& previous, const Snapshot& next)
{
    // Read before anything below refreshes, because refreshTranscript() overwrites the member.
    // When a history arrives, the last refresh left true here; the refresh further down sets the
    // member to false, and the follow still learns that the messages came out of a loading pane.
    const bool loadingAtBuild = m_loadingAtBuild;
    std::optional<AiChatScrollFollow::LastMessage> last;
    {
        const QList<MessageModel> messages = m_assistant.displayMessages();
        if (!messages.isEmpty())
            last = AiChatScrollFollow::LastMessage{messages.last().uid, messages.last().role == MessageRole::user};
    }
    // The first snapshot is the base for later comparisons. An error, notice or focus request that
    // already stands is not acted on here.
    if (!previous) {
        // The message listener starts from what is shown now.
        m_follow->onMessagesChanged(next.triple, last, true);
        return;
    }
    // Closing takes effect at once, opening one frame later. The callback asks again for the tab,
    // so one that was opened and closed within the frame does not bring the composer back.
    if (previous->hasOpenTab != next.hasOpenTab) {
        if (!next.hasOpenTab) {
            m_composerVisible = false;
            m_follow->onLastTabClosed();
            m_bar->clearFocus();
        } else if (!m_composerVisible) {
            afterFrame([this] {
                if (m_assistant.hasOpenChatTab()) {
                    m_composerVisible = true;
                    refreshTranscript();
                }
            });
        }
    }
    // A switch of chats reloads the text in any case. Otherwise the text is compared with the last
    // synced one and not with the previous snapshot, so a text the panel wrote and recorded itself
    // causes no second refresh.
    if (previous->chatId != next.chatId) {
        syncPromptFieldFromProvider();
        m_follow->onSelectedChatChanged();
    } else if (next.promptText != m_lastSyncedPromptText) {
        m_lastSyncedPromptText = next.promptText;
        m_bar->refresh();
    }
    // The first reveal of a chat depends on loading, restoring and the message count, so a change
    // in one of them is a reason to try again.
    const bool revealInputsChanged = previous->loadingMessages != next.loadingMessages
                                     || previous->loadingFiles != next.loadingFiles
                                     || previous->restorePending != next.restorePending
                                     || previous->messageCount != next.messageCount || previous->chatId != next.chatId;
    if (revealInputsChanged && next.hasOpenTab)
        m_follow->tryCompleteInitialChatReveal();
    if (!(previous->triple == next.triple)) {
        // The rows are in the list before the follow scrolls to them.
        refreshTranscript();
        m_follow->onMessagesChanged(next.triple, last, loadingAtBuild);
    }
    // Acts on a new error, not on one that still stands. The callback reads the error again, since
    // it may be gone by then, and clears it after showing it. Once a snapshot without the error
    // has been taken, the same text counts as new and is shown again.
    if (next.composerError && next.composerError != previous->composerError) {
        afterFrame([this] {
            if (const std::optional<QString> error = m_assistant.composerError()) {
                m_notices.showComposerNotice(*error);
                m_assistant.clearComposerError();
            }
        });
    }
    // The notice stays in the assistant, so the comparison is what keeps it from being shown on
    // every change.
    if (next.cloudShareNotice && next.cloudShareNotice != previous->cloudShareNotice)
        m_notices.showNotice(*next.cloudShareNotice);
    // A different number is a new request; its size has no meaning here.
    if (next.focusRequest != previous->focusRequest) {
        afterFrame([this] { focusPromptAfterAttach(); });
    }
}

void AiAssistantPanelWidget::refreshTranscript()
{
    const AiChatTranscriptPaneInputs inputs = aiChatTranscriptPaneInputs(m_assistant);
    // Set first, since syncScrollButton() and the handler of the follow's flags read the member.
    m_pane = aiChatTranscriptPane(inputs);
    m_loadingAtBuild = m_pane == AiChatTranscriptPane::loading;
    const bool ready = m_pane == AiChatTranscriptPane::ready;
    m_hydrating->setVisible(m_pane == AiChatTranscriptPane::loading);
    m_empty->setVisible(m_pane == AiChatTranscriptPane::empty || m_pane == AiChatTranscriptPane::noOpenConversation);
    // The first argument tells the two uses of this widget apart: true for an open chat without
    // messages, false for no open chat.
    m_empty->setState(m_pane == AiChatTranscriptPane::empty, m_assistant.composerAgentMode());
    m_list->setVisible(ready);
    // The rows are also handed over while the list is hidden. A new chat with no messages thus
    // gives the list zero rows, and those of the chat before do not remain.
    if (ready || inputs.hasOpenChatTab) {
        const QList<MessageModel> messages = m_assistant.displayMessages();
        // A list that shares its items with the one held was not changed
        // since: each change of a shared list copies it first.
        const bool sameMessages = !messages.isEmpty() && messages.size() == m_rowsMessages.size()
                                  && messages.constData() == m_rowsMessages.constData();
        if (!sameMessages) {
            QList<AiChatMessageListWidget::Row> rows;
            rows.reserve(messages.size());
            for (const MessageModel& message : messages) {
                // A hidden message keeps its row with a flag, so rows and messages have the same
                // count and order.
                const bool hidden = message.role == MessageRole::assistant
                                    && m_assistant.isHiddenDeliveryErrorAssistantMessage(message);
                rows.append({message, hidden});
            }
            // Holding the list is what makes the comparison of addresses valid: its buffer cannot
            // be freed and used again for other messages while it is held here.
            m_rowsMessages = messages;
            m_rowsOfMessages = std::move(rows);
        }
        // Covers the whole turn: the row exists while the turn is busy, also before text streams,
        // and stays while it finishes.
        const bool streamingRow = m_assistant.isSelectedChatTurnBusy() || m_assistant.isSelectedChatTurnFinishing();
        m_list->setRows(m_assistant.selectedChatId(), m_rowsOfMessages, int(messages.size()), streamingRow);
    } else {
        // Without a tab the held messages are released, and the next chat to open builds its rows
        // anew.
        m_rowsMessages.clear();
        m_rowsOfMessages.clear();
    }
    m_topFade->setVisible(ready && m_follow->showTopFade());
    m_bottomFade->setVisible(ready && m_follow->showBottomFade());
    // Puts the fades above the area's other children, the message list among them.
    m_topFade->raise();
    m_bottomFade->raise();
    // Both conditions are needed: a closed tab hides the bar at once, while m_composerVisible
    // holds it back for a frame after opening.
    m_bar->setVisible(inputs.hasOpenChatTab && m_composerVisible);
    syncScrollButton();
}

void AiAssistantPanelWidget::syncScrollButton()
{
    // The pane is the one from the last refresh, the rest is asked anew. No messages and a busy
    // turn still allow the button, as the streaming row can be long enough to scroll. Near the
    // bottom it stays hidden.
    const bool hidden = m_pane == AiChatTranscriptPane::loading || !m_assistant.hasOpenChatTab()
                        || (m_assistant.displayMessages().isEmpty() && !m_assistant.isSelectedChatTurnBusy());
    m_scrollButton->setShown(!hidden && !m_follow->isNearBottomFlag());
}

void AiAssistantPanelWidget::onStreamSurfaceChanged()
{
    // The row is refreshed before the follow is told, so that the follow works with the new
    // content. A user who has scrolled away keeps their place.
    m_list->refreshStreamingRow();
    if (!m_follow->isUserScrollBlockingFollow())
        m_follow->onStreamSurfaceChanged();
}

void AiAssistantPanelWidget::onDisplayCacheUpdated()
{
    m_follow->onDisplayCacheUpdated();
}

// --- the composer's text ------------------------------------------------------------------

void AiAssistantPanelWidget::setFieldText(const QString& text)
{
    // Writes only a text that differs, but refreshes the bar in either case, because the bar has
    // no copy of its own to compare.
    if (m_assistant.promptText() != text)
        m_assistant.setPromptText(text, false);
    m_bar->refresh();
}

// Takes the text over without writing to the assistant, and records it so that react() does not
// refresh for it again.
void AiAssistantPanelWidget::syncPromptFieldFromProvider()
{
    // The bar shows the assistant's text as it is, mentions included.
    m_lastSyncedPromptText = m_assistant.promptText();
    m_bar->refresh();
}

void AiAssistantPanelWidget::focusComposerIfChatOpen()
{
    if (m_assistant.hasOpenChatTab())
        focusComposer();
}

void AiAssistantPanelWidget::focusComposer()
{
    // A hidden bar, as in the frame after a tab opens, is left without focus.
    if (!m_bar->isVisible())
        return;
    m_bar->focusPromptField();
}

void AiAssistantPanelWidget::focusPromptAfterAttach()
{
    syncPromptFieldFromProvider();
    // The focus waits a frame, so the bar can first take in the refreshed text.
    afterFrame([this] { m_bar->focusPromptField(); });
}

// --- optimising and attaching ---------------------------------------------------------------

QCoro::Task<void> AiAssistantPanelWidget::regeneratePrompt()
{
    const QString text = composerText().trimmed();
    if (text.isEmpty()) {
        m_notices.showNotice(emptyDraftToOptimizeText);
        co_return;
    }
    // A running turn or an optimisation under way ends the request silently.
    if (m_assistant.isStreaming() || m_assistant.isOptimizingPrompt())
        co_return;
    // The trimmed text is written back, so the assistant holds the same text that the preflight
    // receives.
    m_assistant.setPromptText(text, true);
    const QPointer self(this);
    auto preflighting = m_assistant.preflightPromptOptimization(text);
    const AiAssistantPanelAssistant::OptimizationPreflight preflight = co_await preflighting;
    if (!self)
        co_return;
    if (preflight.error) {
        m_notices.showNotice(*preflight.error);
        co_return;
    }
    // The rewrite further down is reached through a warning that the user confirms; a preflight
    // without one ends here.
    if (!preflight.warning)
        co_return;
    auto asking = m_notices.confirmPromptOptimization(*preflight.warning);
    const bool confirmed = co_await asking;
    // The answer can come after the panel is gone, so a confirmation alone is not enough to go on.
    if (!confirmed || !self)
        co_return;
    auto rewriting = m_assistant.regeneratePromptWithAi();
    const std::optional<QString> failure = co_await rewriting;
    if (failure && self)
        m_notices.showNotice(*failure);
}

QCoro::Task<void> AiAssistantPanelWidget::attachFiles()
{
    auto attaching = finishAttaching(m_assistant.pickAndAttachFiles());
    co_await attaching;
}

// The paths are taken by value, since a coroutine can outlive the list that the signal passed by
// reference.
QCoro::Task<void> AiAssistantPanelWidget::dropFiles(QStringList paths)
{
    auto attaching = finishAttaching(m_assistant.attachDroppedPaths(paths));
    co_await attaching;
}

// Shared end of picking and dropping. The task is moved in and lives in this coroutine's frame
// until it is done. No result text counts as success, and the focus then goes to the prompt.
QCoro::Task<void> AiAssistantPanelWidget::finishAttaching(QCoro::Task<std::optional<QString>> attaching)
{
    const QPointer self(this);
    const std::optional<QString> failure = co_await attaching;
    if (!self)
        co_return;
    if (failure)
        m_notices.showNotice(*failure);
    else
        focusPromptAfterAttach();
}

// --- sending ------------------------------------------------------------------------------

QCoro::Task<void> AiAssistantPanelWidget::sendPrompt()
{
    // The id is taken once, at the start, and passed along, so the send is recorded for this chat
    // even if another is selected meanwhile. The cases below are tried in order, and the first
    // that fits ends the call.
    const std::optional<QString> chatId = m_assistant.selectedChatId();
    if (!m_assistant.hasOpenChatTab() || m_assistant.isOptimizingPrompt() || !chatId || chatId->isEmpty())
        co_return;
    // A draft of spaces alone is empty, but an attachment or a context chip makes it worth sending
    // without text.
    const QString text = composerText().trimmed();
    const bool hasContent =
        !text.isEmpty() || m_assistant.hasPendingAttachments() || m_assistant.hasComposerContextChips();
    // A block comes before the queue and the send. With nothing to send it stays silent, so a
    // stray key press brings up no notice.
    if (const std::optional<QString> reason = m_workspace.sendBlockReason()) {
        if (hasContent)
            m_notices.showComposerNotice(*reason);
        co_return;
    }
    const bool editingQueued = m_assistant.isEditingQueuedPromptInSelectedChat();
    if (m_assistant.isSelectedChatQueuePending() && !m_assistant.canQueueInSelectedChat() && !editingQueued) {
        if (hasContent)
            m_notices.showNotice(waitForQueueText);
        co_return;
    }
    // Has to come before the queue branch: an edited queued prompt goes through sendPrompt() of
    // the assistant and is not added to the queue as a new one.
    if (editingQueued) {
        if (hasContent) {
            auto sending = runSendSteps(*chatId, text);
            co_await sending;
        }
        co_return;
    }
    if (m_assistant.canQueueInSelectedChat()) {
        if (!hasContent)
            co_return;
        // The field is cleared before the prompt is queued and filled again if the queue refuses:
        // "fix it" becomes empty, then "fix it" once more. The synced text is read back from the
        // assistant after each write, so react() does not take it for a change from outside.
        m_bar->clearFocus();
        m_follow->scrollToBottomAfterLayout();
        setFieldText(QString());
        m_assistant.setPromptText(QString(), true);
        m_lastSyncedPromptText = m_assistant.promptText();
        if (!m_assistant.enqueuePrompt(text)) {
            m_notices.showNotice(couldNotQueueText);
            setFieldText(text);
            m_assistant.setPromptText(text, true);
            m_lastSyncedPromptText = m_assistant.promptText();
        }
        co_return;
    }
    // Both conditions have to hold. A second send for the same chat is dropped while its turn is
    // busy; a leftover entry without a busy turn does not block.
    if (m_sendingChatIds.contains(*chatId) && m_assistant.isSelectedChatTurnBusy())
        co_return;
    if (hasContent) {
        auto sending = runSendSteps(*chatId, text);
        co_await sending;
    }
}

// Both strings are taken by value, as they have to last across the wait.
QCoro::Task<void> AiAssistantPanelWidget::runSendSteps(QString chatId, QString text)
{
    m_bar->clearFocus();
    m_follow->scrollToBottomAfterLayout();
    setFieldText(QString());
    // Entered before the send starts, so a second sendPrompt() that arrives during the wait finds
    // it.
    m_sendingChatIds.insert(chatId);
    const QPointer self(this);
    // The entry is cleared also when the panel went or the send threw.
    struct ClearSending {
        QPointer<AiAssistantPanelWidget> panel;
        QString chatId;
        ~ClearSending()
        {
            if (panel)
                panel->m_sendingChatIds.remove(chatId);
        }
    } clearSending{self, chatId};
    auto sending = m_assistant.sendPrompt(text);
    const std::optional<QString> refusal = co_await sending;
    if (!self)
        co_return;
    // A refusal gives the user the trimmed text back in the field. Without one the field stays as
    // it was cleared above.
    if (refusal) {
        m_notices.showNotice(*refusal);
        setFieldText(text);
        m_assistant.setPromptText(text, true);
        m_lastSyncedPromptText = m_assistant.promptText();
    }
    // Scrolls a second time, as the rows may have grown since the first request; this also runs
    // after a refusal.
    m_follow->scrollToBottomAfterLayout();
}

// --- the follow's host ----------------------------------------------------------------------

bool AiAssistantPanelWidget::isTranscriptAutoScrollSuppressed() const
{
    return m_assistant.isTranscriptAutoScrollSuppressed();
}

bool AiAssistantPanelWidget::isTranscriptLoading() const
{
    // Worked out anew and not taken from m_pane, which holds the state of the last refresh.
    return aiChatTranscriptPane(aiChatTranscriptPaneInputs(m_assistant)) == AiChatTranscriptPane::loading;
}

std::optional<QString> AiAssistantPanelWidget::selectedChatId() const
{
    std::optional<QString> id = m_assistant.selectedChatId();
    // The same rule as in snapshot(): an empty id counts as no selected chat.
    if (id && id->isEmpty())
        id.reset();
    return id;
}

bool AiAssistantPanelWidget::isLoadingMessages() const
{
    return m_assistant.isLoadingMessages();
}

int AiAssistantPanelWidget::displayMessageCount() const
{
    // Counts the display messages, as the snapshot does, so the follow can compare this number
    // with the one it was given.
    return int(m_assistant.displayMessages().size());
}

bool AiAssistantPanelWidget::isStreamingOrFinishingInSelectedChat() const
{
    // Finishing counts as part of the turn here too, in line with the choice of the transcript
    // pane.
    return m_assistant.isStreamingInSelectedChat() || m_assistant.isSelectedChatTurnFinishing();
}
