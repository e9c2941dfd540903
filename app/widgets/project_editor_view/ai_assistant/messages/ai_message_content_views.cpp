/*
 * Feeds message content into assistant or user bodies by three routes. The cached widget peeks at
 * the display cache, asks for a background parse if nothing is there, and rebuilds only when a key
 * made from its inputs and state changes. The streaming widget follows a turn source, creating its
 * body when the turn goes live and removing it afterwards. The direct widget parses once in its
 * constructor. The first two put what they show into a shell that owns and replaces its single
 * child.
 */
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_content_views.h"

#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/theme_helper/theme_helper.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/turn/ai_cursor_turn_phase_helper.h"
#include "services/ai/display/ai_message_display_cache.h"
#include "services/scrivel/frame_scheduler.h"
#include "widgets/common/dim_overlay.h"
#include "widgets/loading/orvane_spinner.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_message_text_size.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_assistant_message_body.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_message_host.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_streaming_turn_source.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_user_message_content.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_text.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QVBoxLayout>

// ---- shell ----

AiAssistantMessageShell::AiAssistantMessageShell(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

// Deletes the previous child, so pointers to it held elsewhere must be QPointers or be reset.
// Passing the current child again does nothing, which keeps it from being deleted and then added;
// null empties the shell.
void AiAssistantMessageShell::setChild(QWidget* child)
{
    if (child == m_child)
        return;
    delete m_child;
    m_child = child;
    if (child)
        m_layout->addWidget(child);
}

void AiAssistantMessageShell::setDimmed(bool dimmed)
{
    if (dimmed == m_dimmed)
        return;
    m_dimmed = dimmed;
    if (dimmed) {
        m_dim = new DimOverlay(dimmedOpacity, this);
        m_dim->show();
    } else {
        delete m_dim;
        m_dim = nullptr;
    }
}

// ---- loading placeholder ----

AiLoadingAssistantMessagePlaceholder::AiLoadingAssistantMessagePlaceholder(bool loading, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 4, 14, 4);
    layout->setSpacing(8);
    if (loading) {
        auto* spinner = new OrvaneSpinner(14, this);
        spinner->setColor(ThemeHelper::textMuted.toQColor());
        m_spinner = spinner;
        layout->addWidget(spinner);
    }
    QFont font = aiWorkLogFont(aiMessageTextSize(AiMessageTextSize::size11));
    font.setItalic(true);
    m_text = new AiWorkLogText(loading ? QStringLiteral("Loading message\u2026") : QStringLiteral("Message unavailable"),
                               ThemeHelper::textMuted.toQColor(), font, 1, this);
    layout->addWidget(m_text, 1);
}

QString AiLoadingAssistantMessagePlaceholder::text() const
{
    return m_text->text();
}

// ---- cached content ----

AiCachedMessageContentWidget::AiCachedMessageContentWidget(const AiMessageViewServices& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_shell(new AiAssistantMessageShell(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    connect(&m_services.cache, &AiMessageDisplayCache::changed, this, &AiCachedMessageContentWidget::onCacheChanged);
}

// The first call shows what the cache already has, or the placeholder, and leaves the resolve to
// the end of the frame, so that creating many rows does not start all their parses at once. Later
// calls resolve right away, but only for another uid or other content; a change of flags or
// recovery just goes through build.
void AiCachedMessageContentWidget::setInputs(const AiCachedMessageInputs& inputs)
{
    const bool first = !m_hasInputs;
    const bool sameMessage = !first && inputs.message.uid == m_inputs.message.uid && inputs.content == m_inputs.content;
    m_inputs = inputs;
    m_hasInputs = true;
    if (first) {
        takeCached();
        build();
        // The widget may be deleted before the frame ends, so the callback holds a guarded
        // pointer.
        QPointer<AiCachedMessageContentWidget> self(this);
        FrameScheduler::instance().addPostFrameCallback([self] {
            if (self)
                self->resolve();
        });
        return;
    }
    // m_display is not cleared here, so the earlier answer stays up while the new text is parsed.
    if (!sameMessage) {
        takeCached();
        resolve();
    }
    build();
}

void AiCachedMessageContentWidget::takeCached()
{
    const FileBaselines baselines = m_services.display.fileBaselinesForDisplayCache(m_inputs.message);
    if (const std::optional<ParsedAiChatDisplay> cached =
            m_services.cache.peek(baselines, m_inputs.message.uid, m_inputs.content)) {
        showDisplay(*cached);
        m_loading = false;
    }
}

// Raises the identity only for a model that differs from the shown one. That number stands for the
// whole model in buildKey, so showing an equal model again leaves the built body alone.
void AiCachedMessageContentWidget::showDisplay(const ParsedAiChatDisplay& display)
{
    if (!m_display || !(*m_display == display))
        ++m_displayIdentity;
    m_display = display;
}

// Takes the cached model if there is one, else starts a parse and waits for it in a coroutine. The
// placeholder shows its loading state only when there is no earlier display to keep on screen.
void AiCachedMessageContentWidget::resolve()
{
    const std::optional<QString> projectTypeId = m_services.display.selectedProjectTypeId();
    const FileBaselines baselines = m_services.display.fileBaselinesForDisplayCache(m_inputs.message);
    if (const std::optional<ParsedAiChatDisplay> cached =
            m_services.cache.peek(baselines, m_inputs.message.uid, m_inputs.content)) {
        if (!m_display || !(*m_display == *cached) || m_loading) {
            showDisplay(*cached);
            m_loading = false;
            build();
        }
        return;
    }
    const quint64 generation = m_resolveGeneration.next();
    if (!m_display) {
        m_loading = true;
        build();
    }
    const qsizetype index = m_services.display.selectedChatMessageIndex(m_inputs.message.uid);
    // In a chat of 20 messages, indices 14 to 19 go first (20 - 6 = 14). A message not found in
    // the chat, with an index below 0, is treated as urgent as well.
    const bool highPriority =
        index < 0 || index >= m_services.display.selectedChatMessages().size() - highPriorityTail;
    SharedFuture<ParsedAiChatDisplay> future = m_services.cache.resolve(
        baselines, baselines, highPriority, m_inputs.message.uid, projectTypeId, m_inputs.content);
    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    GuardedScope::start([](QPointer<AiCachedMessageContentWidget> self, SharedFuture<ParsedAiChatDisplay> future,
                           quint64 generation) -> QCoro::Task<void> {
        std::optional<ParsedAiChatDisplay> result;
        QString failure;
        try {
            auto wait = future.wait();
            result = co_await wait;
        } catch (const std::exception& error) {
            failure = ErrorText::of(error);
        } catch (...) {
            failure = QStringLiteral("unknown failure");
        }
        // During the wait the widget may have been deleted or a later resolve may have begun; in
        // both cases this outcome is dropped.
        if (!self || !self->m_resolveGeneration.isCurrent(generation))
            co_return;
        if (result) {
            self->showDisplay(*result);
            self->m_loading = false;
            self->build();
            co_return;
        }
        // These two outcomes are recognised by their error text alone. If that wording changed,
        // they would count as failed parses and the row would not ask again.
        if (failure.contains(QStringLiteral("resolve cancelled")) || failure.contains(QStringLiteral("resolve dropped"))) {
            FrameScheduler::instance().addPostFrameCallback([self, generation] {
                // Checked again, since a newer resolve may have started in the frame between.
                if (self && self->m_resolveGeneration.isCurrent(generation))
                    self->resolve();
            });
            co_return;
        }
        // With no display and loading off, build shows the unavailable text. A row that already
        // shows an answer keeps it, and the failure goes unseen.
        if (!self->m_display) {
            self->m_loading = false;
            self->build();
        }
    }(QPointer<AiCachedMessageContentWidget>(this), future, generation));
}

// The slot is not told which entry changed, so each widget looks up its own and returns early if
// it is absent or equal to what is shown.
void AiCachedMessageContentWidget::onCacheChanged()
{
    if (!m_hasInputs)
        return;
    const FileBaselines baselines = m_services.display.fileBaselinesForDisplayCache(m_inputs.message);
    const std::optional<ParsedAiChatDisplay> cached =
        m_services.cache.peek(baselines, m_inputs.message.uid, m_inputs.content);
    if (!cached || (m_display && *m_display == *cached))
        return;
    // A model with the same summary and the same number of activities and questions is not worth a
    // rebuild here; differences elsewhere in it are not picked up by this signal.
    if (m_display && m_display->visibleSummary == cached->visibleSummary
        && m_display->activities.size() == cached->activities.size()
        && m_display->questions.size() == cached->questions.size())
        return;
    showDisplay(*cached);
    m_loading = false;
    build();
}

// Whatever should cause a rebuild has to be part of this key. Callbacks cannot be compared, so
// only their presence counts: setting or removing one changes the key, but exchanging it for
// another does not. Identity 0 means no display, as the first one shown gets 1.
QString AiCachedMessageContentWidget::buildKey() const
{
    QStringList parts{m_inputs.message.uid, QString::number(qHash(m_inputs.content)),
                      QString::number(m_display ? m_displayIdentity : 0),
                      m_inputs.excludedFromContext ? QStringLiteral("x") : QStringLiteral("-"),
                      m_loading ? QStringLiteral("l") : QStringLiteral("-"),
                      m_inputs.showCompletedActions ? QStringLiteral("a") : QStringLiteral("-"),
                      m_inputs.onToggleContext ? QStringLiteral("t") : QStringLiteral("-")};
    if (const auto& recovery = m_inputs.interruptedRecovery)
        parts << QStringLiteral("r") << recovery->label << recovery->failureText.value_or(QString())
              << (recovery->recoverable ? QStringLiteral("1") : QStringLiteral("0"))
              << QString::number(int(bool(recovery->retryAction))) + QString::number(int(bool(recovery->editAction)))
                     + QString::number(int(bool(recovery->deleteAction)));
    // The separator keeps neighbouring parts apart, so that a label "ab" with failure "c" does not
    // read the same as "a" with "bc".
    return parts.join(QChar(0x1F));
}

// Brings the shell in line with the current state. The body is created once and from then on only
// given new inputs; since m_display is never emptied, the placeholder does not come back after an
// answer has been shown.
void AiCachedMessageContentWidget::build()
{
    const QString key = buildKey();
    if (m_builtKey == key)
        return;
    m_builtKey = key;
    ++m_builds;
    if (!m_display) {
        // Only the pointer is dropped here; setChild deletes the widget itself.
        m_body = nullptr;
        m_placeholder = new AiLoadingAssistantMessagePlaceholder(m_loading, m_shell);
        m_shell->setChild(m_placeholder);
    } else {
        if (!m_body) {
            m_body = new AiAssistantMessageBody(m_services, m_shell);
            connect(m_body, &AiAssistantMessageBody::userLayoutChanged, this,
                    &AiCachedMessageContentWidget::userLayoutChanged);
            m_shell->setChild(m_body);
            m_placeholder = nullptr;
        }
        AiAssistantMessageBodyInputs body;
        body.message = m_inputs.message;
        body.display = *m_display;
        body.excludedFromContext = m_inputs.excludedFromContext;
        body.onToggleContext = m_inputs.onToggleContext;
        body.interruptedRecovery = m_inputs.interruptedRecovery;
        body.showCompletedActions = m_inputs.showCompletedActions;
        m_body->setInputs(body);
    }
    m_shell->setDimmed(m_inputs.excludedFromContext);
}

// ---- streaming content ----

AiStreamingMessageContentWidget::AiStreamingMessageContentWidget(const AiMessageViewServices& services,
                                                                 AiStreamingTurnSource& turn, QWidget* parent)
    : QWidget(parent), m_services(services), m_turn(turn), m_shell(new AiAssistantMessageShell(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    connect(&turn, &AiStreamingTurnSource::changed, this, &AiStreamingMessageContentWidget::onVisibleStateChanged);
    // A surface refresh matters only while a body exists; creating and removing the body is left
    // to the changed signal.
    connect(&turn, &AiStreamingTurnSource::surfaceChanged, this, [this] {
        if (m_body)
            redraw();
    });
    // The turn may already be running when this widget is made, and then no signal would announce
    // it.
    onVisibleStateChanged();
}

const MessageModel& AiStreamingMessageContentWidget::streamingPlaceholderMessage()
{
    // Built on first use and shared from then on. The fixed uid and creation time give the body
    // the same message at each redraw.
    static const MessageModel message = [] {
        MessageModel placeholder;
        placeholder.uid = QStringLiteral("streaming");
        placeholder.role = MessageRole::assistant;
        placeholder.createdAt = QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime);
        return placeholder;
    }();
    return message;
}

// Outside an internal phase the model passes through as it is. Inside one, a copy loses its
// summary and takes the phase label, while its other contents, such as activities, stay.
ParsedAiChatDisplay AiStreamingMessageContentWidget::maskedDisplay(const ParsedAiChatDisplay& display,
                                                                   bool internalPhase, const QString& phaseLabel)
{
    if (!internalPhase)
        return display;
    ParsedAiChatDisplay masked = display;
    masked.streamingStatusLabel = phaseLabel;
    masked.visibleSummary.clear();
    masked.isStreaming = true;
    return masked;
}

void AiStreamingMessageContentWidget::onVisibleStateChanged()
{
    // A finishing turn still counts as live, so the body remains until neither state holds.
    const bool live = m_turn.isSelectedChatTurnBusy() || m_turn.isSelectedChatTurnFinishing();
    if (!live) {
        m_shell->setChild(nullptr);
        m_body = nullptr;
        return;
    }
    if (!m_body) {
        m_body = new AiAssistantMessageBody(m_services, m_shell);
        connect(m_body, &AiAssistantMessageBody::userLayoutChanged, this,
                &AiStreamingMessageContentWidget::userLayoutChanged);
        m_shell->setChild(m_body);
    }
    redraw();
}

void AiStreamingMessageContentWidget::redraw()
{
    if (!m_body)
        return;
    // Before the stream has produced a display, an empty one stands in, so that the body can
    // already show the phase label.
    const ParsedAiChatDisplay live = m_turn.streamDisplay().value_or(ParsedAiChatDisplay::empty(true));
    const std::optional<QString> reported = m_turn.streamingStatusLabel();
    // The label reported by the turn wins unless it is missing or only spaces; then the display's
    // own status label is used. Both go through the same helper.
    const QString label = AiCursorTurnPhaseHelper::displayPhaseLabel(
        reported && !reported->trimmed().isEmpty() ? *reported : live.streamingStatusLabel);
    AiAssistantMessageBodyInputs inputs;
    inputs.message = streamingPlaceholderMessage();
    inputs.display = maskedDisplay(live, m_turn.isInternalTurnPhase(), label);
    inputs.isStreaming = true;
    inputs.streamStartedAt = m_turn.streamStartedAt();
    inputs.liveCommandSessions = m_turn.liveCommandSessions();
    inputs.activeTurnPlan = m_turn.activeTurnPlan();
    inputs.criticResult = m_turn.activeTurnCriticResult();
    inputs.streamingLabelOverride = label;
    inputs.showCompletedActions = true;
    m_body->setInputs(inputs);
}

// ---- message given directly ----

AiMessageContentWidget::AiMessageContentWidget(const AiMessageViewServices& services,
                                               const AiMessageContentInputs& inputs, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Exactly one of m_user and m_body is set, depending on the role; the other stays null.
    // Nothing updates the content later, so a changed message needs a new widget.
    if (inputs.message.role == MessageRole::user) {
        AiUserMessageContentInputs user;
        user.content = inputs.content;
        user.attachments = inputs.message.attachments;
        user.failed = inputs.failed;
        user.failureText = inputs.failureText;
        user.recoverable = inputs.recoverable;
        // Recovery is set only if at least one action exists, so that the bubble does not receive
        // choices that do nothing.
        if (inputs.onRetry || inputs.onEdit || inputs.onDelete) {
            AiInterruptedTurnRecovery recovery;
            recovery.label = inputs.retryLabel;
            recovery.retryAction = inputs.onRetry;
            recovery.editAction = inputs.onEdit;
            recovery.deleteAction = inputs.onDelete;
            user.recovery = recovery;
        }
        user.diagrams = &services.diagrams;
        m_user = new AiUserMessageContent(user, this);
        layout->addWidget(m_user);
        return;
    }
    // The parse runs right here in the constructor, without the display cache, so there is no
    // loading state. The message's own baselines serve both as the existing files and as the state
    // to compare with.
    AiChatDisplayHelper::ParseOptions options;
    options.existingFiles = inputs.message.fileBaselines;
    options.fileBaselines = inputs.message.fileBaselines;
    options.projectTypeId = services.display.selectedProjectTypeId();
    AiAssistantMessageBodyInputs body;
    body.message = inputs.message;
    body.display = AiChatDisplayHelper::parse(inputs.content, options);
    body.showCompletedActions = true;
    m_body = new AiAssistantMessageBody(services, this);
    m_body->setInputs(body);
    layout->addWidget(m_body);
}
