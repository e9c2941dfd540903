/*
 * Builds what stands under an assistant message: a row of copy, context and fork buttons with the
 * local time or, for an interrupted turn, the failure text with its recovery buttons. The buttons
 * share one base that handles hover, colours and the tap, and the copy and fork buttons change its
 * form for a while to confirm success. Fork and recovery run as tasks of the host, and the widget
 * may be gone when they finish, so they reach it through a QPointer tested after the wait. A
 * refused recovery is reported in a snack bar.
 */
#include "widgets/project_editor_view/ai_assistant/messages/ai_assistant_message_actions.h"

#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/conversations/ai_chat_timestamp_helper.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_message_glyph.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_message_text_size.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_message_host.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Also sets the button's size: with 4 pixels of margin on each side, 14 becomes 22.
constexpr int iconSize = 14;

QColor successGreen()
{
    // Shared by the confirmations of copy and fork, so both look the same.
    return aiWorkLogDone.at(0.9).toQColor();
}

void showSnackBar(QWidget* context, const QString& text)
{
    // With no messenger to be found the text is dropped silently.
    if (OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::ofOrAnyWindow(context)) {
        OrvaneSnackBar snackBar;
        snackBar.content = text;
        messenger->showSnackBar(snackBar);
    }
}

void runRecovery(QWidget* context, QCoro::Task<std::optional<QString>> task)
{
    // The view and the task are passed as parameters and not captured: a coroutine keeps its
    // parameters in its own frame, while the lambda object and its captures are gone after this
    // statement.
    GuardedScope::start([](QPointer<QWidget> view, QCoro::Task<std::optional<QString>> task) -> QCoro::Task<void> {
        // No value means the action went through; a text is the reason it was refused.
        const std::optional<QString> refusal = co_await task;
        if (refusal && view)
            showSnackBar(view, *refusal);
    }(QPointer<QWidget>(context), std::move(task)));
}

} // namespace

// ---- action button ----

AiMessageActionButton::AiMessageActionButton(const QString& label, const QString& icon, std::function<void()> onTap,
                                             std::optional<QColor> accent, QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap)), m_accent(accent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_glyph = new AiMessageGlyph(icon, iconSize, ThemeHelper::textMuted, this);
    layout->addWidget(m_glyph);
    setToolTip(label);
    setCursor(Qt::PointingHandCursor);
    // Fixed, so a change of icon or label does not shift the buttons beside it.
    setFixedSize(iconSize + 8, iconSize + 8);
    // Replaces the muted starting colour when an accent was given.
    applyColours();
}

void AiMessageActionButton::setForm(const QString& label, const QString& icon, std::optional<QColor> accent)
{
    setToolTip(label);
    m_accent = accent;
    // Changes only the icon and keeps its old colour for the moment; applyColours then sets the
    // one that fits the new accent.
    m_glyph->setGlyph(icon, m_glyph->color());
    applyColours();
}

QString AiMessageActionButton::iconName() const
{
    return m_glyph->name();
}

void AiMessageActionButton::tap()
{
    // May be empty: the copy and fork buttons pass no action to this base and set it in their own
    // constructors, where `this` can be captured.
    if (m_onTap)
        m_onTap();
}

void AiMessageActionButton::applyColours()
{
    // An accent wins over hover, so a confirmation keeps its colour while the pointer is on the
    // button.
    const QColor colour = m_accent ? *m_accent
                                   : (m_hovered ? ThemeHelper::text.toQColor() : ThemeHelper::textMuted.toQColor());
    m_glyph->setGlyph(m_glyph->name(), colour);
    const double target = m_hovered ? 1.0 : 0.0;
    // Starts a fade only when the tint is not at its target and no fade has been set towards it.
    // This runs on form changes as well as on hover, and without the second test each call would
    // restart a running fade.
    if (m_tint != target && (!m_tintAnimation || m_tintAnimation->endValue() != QVariant(target))) {
        // Made at the first hover: a transcript's buttons are mostly never hovered.
        if (!m_tintAnimation) {
            m_tintAnimation = new QVariantAnimation(this);
            m_tintAnimation->setDuration(120);
            connect(m_tintAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
                m_tint = value.toDouble();
                update();
            });
        }
        // The new fade begins at the present tint, so nothing jumps: if the pointer leaves at 0.4,
        // it runs from 0.4 down to 0.
        m_tintAnimation->stop();
        m_tintAnimation->setStartValue(m_tint);
        m_tintAnimation->setEndValue(target);
        m_tintAnimation->start();
    }
    // Needed even when no fade starts, because a new accent changes the fill colour by itself.
    update();
}

void AiMessageActionButton::enterEvent(QEnterEvent* event)
{
    // Set before applyColours, which reads it for both the glyph's colour and the fade's target.
    m_hovered = true;
    applyColours();
    QWidget::enterEvent(event);
}

void AiMessageActionButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    applyColours();
    QWidget::leaveEvent(event);
}

void AiMessageActionButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the button cancels the tap, and other mouse buttons do nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    QWidget::mouseReleaseEvent(event);
}

void AiMessageActionButton::paintEvent(QPaintEvent*)
{
    // Fully faded out, there is no background to draw; the glyph is a child widget and paints
    // itself.
    if (m_tint <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A faint tint, stronger without an accent colour.
    QColor tint = m_accent ? ThemeHelper::globalHover.toQColor() : ThemeHelper::hoverFill.at(0.6).toQColor();
    // The fade scales the colour's own alpha: 0.4 at a tint of 0.5 is drawn with 0.2.
    tint.setAlphaF(tint.alphaF() * m_tint);
    painter.setBrush(tint);
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
}

// ---- copy ----

AiCopyResponseButton::AiCopyResponseButton(QString content, QWidget* parent)
    : AiMessageActionButton(QStringLiteral("Copy response"), QStringLiteral("content_copy"), {}, std::nullopt, parent),
      m_content(std::move(content))
{
    setOnTap([this] { copy(); });
}

void AiCopyResponseButton::copy()
{
    // Worked out at the tap from the raw content. When nothing copyable is left, the clipboard
    // keeps what it had and no confirmation shows.
    const QString text = AiChatDisplayHelper::copyableAssistantText(m_content);
    if (text.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(text);
    m_done = true;
    setForm(QStringLiteral("Copied"), QStringLiteral("check"), successGreen());
    // Bound to this button as context; once the time is over the first form comes back.
    AppClock::instance().singleShot(confirmation, this, [this] {
        m_done = false;
        setForm(QStringLiteral("Copy response"), QStringLiteral("content_copy"), std::nullopt);
    });
}

// ---- fork ----

AiForkChatButton::AiForkChatButton(AiChatMessageActionsHost& host, QString messageId, QWidget* parent)
    : AiMessageActionButton(QStringLiteral("Fork chat from here"), QStringLiteral("call_split"), {}, std::nullopt,
                            parent),
      m_host(host), m_messageId(std::move(messageId))
{
    setOnTap([this] { fork(); });
}

void AiForkChatButton::fork()
{
    // Taps are ignored while "Forked" is showing, so the confirmation cannot start a second fork.
    if (m_done)
        return;
    auto task = m_host.forkChatFromMessage(m_messageId);
    // As in runRecovery, the values travel as parameters so that they outlive the lambda.
    GuardedScope::start([](QPointer<AiForkChatButton> self, QCoro::Task<std::optional<QString>> task) -> QCoro::Task<void> {
        const std::optional<QString> chatId = co_await task;
        // Without a chat id there was no fork, and the button keeps its form; a button deleted
        // during the wait is left alone.
        if (!chatId || !self)
            co_return;
        self->showDone(true);
        AppClock::instance().singleShot(confirmation, self, [self] {
            if (self)
                self->showDone(false);
        });
    }(QPointer<AiForkChatButton>(this), std::move(task)));
}

void AiForkChatButton::showDone(bool done)
{
    // The flag and the form change together, as fork() relies on the flag to know what is showing.
    m_done = done;
    if (done)
        setForm(QStringLiteral("Forked"), QStringLiteral("check"), successGreen());
    else
        setForm(QStringLiteral("Fork chat from here"), QStringLiteral("call_split"), std::nullopt);
}

// ---- local time ----

AiMessageLocalTimestamp::AiMessageLocalTimestamp(const QDateTime& createdAt, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // An invalid time, or one at or before the epoch, counts as not known: the widget hides and
    // its text stays empty.
    if (!createdAt.isValid() || createdAt.toMSecsSinceEpoch() <= 0) {
        hide();
        return;
    }
    m_text = AiChatTimestampHelper::formatLocalDateTime(createdAt);
    auto* text = new AiWorkLogText(m_text, ThemeHelper::textMuted.toQColor(),
                                   aiWorkLogFont(aiMessageTextSize(AiMessageTextSize::size10)), 1, this);
    text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The stretch comes first, so the time sits at the right end of whatever width the widget is
    // given.
    layout->addStretch(1);
    layout->addWidget(text);
    setToolTip(m_text);
}

// ---- recovery ----

AiInterruptedTurnRecoveryInlineRow::AiInterruptedTurnRecoveryInlineRow(const AiInterruptedTurnRecovery& recovery,
                                                                       QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(0);
    // A missing text and a blank one are treated alike: no icon and no text.
    const QString failure = recovery.failureText.value_or(QString()).trimmed();
    // Red stands for a turn that cannot be recovered; a recoverable one keeps the muted colour and
    // the info icon. Set even when there is no text to colour.
    m_red = !recovery.recoverable;
    if (!failure.isEmpty()) {
        const QColor colour = m_red ? ThemeHelper::danger.toQColor() : ThemeHelper::textMuted.toQColor();
        m_icon = new AiMessageGlyph(m_red ? QStringLiteral("error_outline") : QStringLiteral("info_outline"), 16,
                                    colour, this);
        layout->addWidget(m_icon, 0, Qt::AlignTop);
        layout->addSpacing(6);
        m_text = new AiWorkLogText(failure, colour, aiWorkLogFont(aiMessageTextSize(AiMessageTextSize::size11), 500),
                                   2, this);
        // The text takes the spare width, which pushes the buttons to the right end.
        layout->addWidget(m_text, 1);
        layout->addSpacing(8);
    }
    // Each button appears only when its action is set, so a recovery may show none of them.
    if (recovery.retryAction) {
        // The icon follows the exact label: "Resume" gets the play arrow and any other label the
        // refresh icon. Rewording the label where it is made would change the icon here.
        const bool resume = recovery.label == QStringLiteral("Resume");
        layout->addWidget(new AiMessageActionButton(recovery.label,
                                                    resume ? QStringLiteral("play_arrow") : QStringLiteral("refresh"),
                                                    recovery.retryAction, std::nullopt, this));
        layout->addSpacing(4);
    }
    if (recovery.editAction) {
        layout->addWidget(new AiMessageActionButton(QStringLiteral("Edit message"), QStringLiteral("edit"),
                                                    recovery.editAction, std::nullopt, this));
        layout->addSpacing(4);
    }
    if (recovery.deleteAction)
        layout->addWidget(new AiMessageActionButton(QStringLiteral("Delete message"), QStringLiteral("delete_outline"),
                                                    recovery.deleteAction, std::nullopt, this));
    // Without the text nothing else takes the spare width, so this stretch keeps the buttons at
    // the left.
    if (failure.isEmpty())
        layout->addStretch(1);
}

QString AiInterruptedTurnRecoveryInlineRow::failureText() const
{
    // The text exists only when there was a failure to show, hence the test; statusIconName does
    // the same for the icon.
    return m_text ? m_text->text() : QString();
}

QString AiInterruptedTurnRecoveryInlineRow::statusIconName() const
{
    return m_icon ? m_icon->name() : QString();
}

QList<AiMessageActionButton*> AiInterruptedTurnRecoveryInlineRow::buttons() const
{
    // Direct children only, in the order they were made: retry, edit, delete, as far as each is
    // present.
    return findChildren<AiMessageActionButton*>(Qt::FindDirectChildrenOnly);
}

void AiInterruptedTurnRecoveryActions::retry(QWidget* context, AiChatMessageActionsHost& host,
                                             const QString& userMessageId)
{
    // Like edit and remove below, this only picks the host's task; waiting for it and showing a
    // refusal are left to runRecovery.
    runRecovery(context, host.retryAssistantResponse(userMessageId));
}

void AiInterruptedTurnRecoveryActions::edit(QWidget* context, AiChatMessageActionsHost& host,
                                            const QString& userMessageId)
{
    runRecovery(context, host.editFailedUserMessage(userMessageId));
}

void AiInterruptedTurnRecoveryActions::remove(QWidget* context, AiChatMessageActionsHost& host,
                                              const QString& userMessageId)
{
    runRecovery(context, host.deleteFailedUserMessage(userMessageId));
}

// ---- the row ----

AiAssistantMessageActions::AiAssistantMessageActions(AiChatMessageActionsHost& host, const QString& messageId,
                                                     const QString& content, const QDateTime& createdAt,
                                                     bool excludedFromContext, std::function<void()> onToggleContext,
                                                     const std::optional<AiInterruptedTurnRecovery>& recovery,
                                                     QWidget* parent)
    : QWidget(parent)
{
    // A recovery takes the place of the normal row: the copy, context and fork buttons are not
    // made, and the time goes on a line of its own below.
    if (recovery) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        m_recovery = new AiInterruptedTurnRecoveryInlineRow(*recovery, this);
        column->addWidget(m_recovery);
        m_time = new AiMessageLocalTimestamp(createdAt, this);
        column->addWidget(m_time);
        // Aligned left, the time takes only the width it needs, so the stretch inside it has
        // nothing to push against.
        column->setAlignment(m_time, Qt::AlignLeft);
        m_time->setContentsMargins(8, 0, 0, 0);
        return;
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_copy = new AiCopyResponseButton(content, this);
    row->addWidget(m_copy);
    // Without a callback the context button is left out altogether.
    if (onToggleContext) {
        row->addSpacing(4);
        // The label names what a tap will do and the icon shows the present state, so an excluded
        // message offers "Include in AI context" under the crossed-out eye. The choice is made
        // once, here.
        m_context = excludedFromContext
                        ? new AiMessageActionButton(QStringLiteral("Include in AI context"),
                                                    QStringLiteral("visibility_off"), onToggleContext, std::nullopt, this)
                        : new AiMessageActionButton(QStringLiteral("Exclude from AI context"),
                                                    QStringLiteral("visibility"), onToggleContext, std::nullopt, this);
        row->addWidget(m_context);
    }
    row->addSpacing(4);
    m_fork = new AiForkChatButton(host, messageId, this);
    row->addWidget(m_fork);
    row->addSpacing(8);
    m_time = new AiMessageLocalTimestamp(createdAt, this);
    // Gets the rest of the row's width, and its own inner stretch then moves the time to the right
    // edge.
    row->addWidget(m_time, 1);
}
