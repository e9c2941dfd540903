/*
 * Runs the feedback row from a few pieces of state: the choice, whether a submit is under way or
 * done, and the note's text. refresh() derives from these and the host what is visible, and runs
 * after each change of them and on the host's signal. A choice opens the comment line, sending
 * hands both to the host, and a coroutine takes the reply: success closes the choices for good, a
 * refusal leaves them open for another try. The choice widgets are made on first need and are null
 * until then.
 */
#include "widgets/project_editor_view/ai_assistant/messages/ai_response_feedback_widget.h"

#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_message_text_size.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_assistant_message_actions.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_response_feedback_host.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* mutedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(aiWorkLogFont(aiMessageTextSize(AiMessageTextSize::size11)));
    // The colours a style sheet's "color" gives, in the palette: a style
    // sheet on each answer's row restyles and polishes the label anew.
    const QColor muted = ThemeHelper::textMuted.toQColor();
    QPalette palette = label->palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, muted);
    QColor placeholder = muted;
    // Half the muted alpha, rounded up: 255 gives 128.
    placeholder.setAlpha((muted.alpha() + 1) / 2);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    label->setPalette(palette);
    return label;
}

} // namespace

AiResponseFeedbackWidget::AiResponseFeedbackWidget(AiResponseFeedbackHost* host, const QString& messageId,
                                                   QWidget* parent)
    : QWidget(parent), m_host(host), m_messageId(messageId)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 4, 0, 0);
    m_column->setSpacing(4);
    // Made at once, unlike the choices, because refresh() reads the note's text on every run.
    m_note = mutedLabel(QString(), this);
    m_note->setWordWrap(true);
    m_column->addWidget(m_note);

    if (m_host) {
        connect(m_host, &AiResponseFeedbackHost::changed, this, &AiResponseFeedbackWidget::refresh);
        // Asked for only after the connection stands, so a status that arrives at once still
        // reaches refresh().
        m_host->prefetchResponseFeedbackStatus(m_messageId);
    }
    refresh();
}

// m_prompt doubles as the mark that all the choice widgets exist, so repeated calls do nothing and
// whoever finds it set may use the others.
void AiResponseFeedbackWidget::buildChoices()
{
    // Only the answer the host offers feedback on shows the choice: the
    // others (every answer but the newest) make none of it.
    if (m_prompt)
        return;
    auto* choices = new QHBoxLayout;
    choices->setContentsMargins(0, 0, 0, 0);
    choices->setSpacing(2);
    m_prompt = mutedLabel(prompt, this);
    m_like = new AiMessageActionButton(QStringLiteral("Helpful"), QStringLiteral("thumb_up"), [this] { choose(true); },
                                       std::nullopt, this);
    m_dislike = new AiMessageActionButton(QStringLiteral("Not helpful"), QStringLiteral("thumb_down"),
                                          [this] { choose(false); }, std::nullopt, this);
    choices->addWidget(m_prompt);
    choices->addSpacing(6);
    choices->addWidget(m_like);
    choices->addWidget(m_dislike);
    choices->addStretch(1);
    // The note is already in the column; inserting at 0 here and at 1 below puts the choices
    // first, the comment line next and the note last.
    m_column->insertLayout(0, choices);

    m_commentRow = new QWidget(this);
    auto* commentLayout = new QHBoxLayout(m_commentRow);
    commentLayout->setContentsMargins(0, 0, 0, 0);
    commentLayout->setSpacing(6);
    m_comment = new QLineEdit(m_commentRow);
    m_comment->setPlaceholderText(QStringLiteral("Add a comment (optional)"));
    m_comment->setFont(aiWorkLogFont(aiMessageTextSize(AiMessageTextSize::size11)));
    m_send = new QPushButton(QStringLiteral("Send"), m_commentRow);
    m_send->setCursor(Qt::PointingHandCursor);
    // Enter in the comment field still works while the button is disabled, so the guard in send()
    // is what stops a second submit.
    connect(m_comment, &QLineEdit::returnPressed, this, &AiResponseFeedbackWidget::send);
    connect(m_send, &QPushButton::clicked, this, &AiResponseFeedbackWidget::send);
    commentLayout->addWidget(m_comment, 1);
    commentLayout->addWidget(m_send);
    m_column->insertWidget(1, m_commentRow);
}

void AiResponseFeedbackWidget::choose(bool liked)
{
    // Once a submit has started the choice is frozen, unless a refusal opens it again.
    if (m_sending || m_sent)
        return;
    // A call from outside can come before refresh() has made the buttons, which are used below
    // without a null test.
    buildChoices();
    m_liked = liked;
    // Both buttons are set each time, so going from like to dislike also takes the highlight off
    // the first.
    m_like->setForm(QStringLiteral("Helpful"), QStringLiteral("thumb_up"),
                    liked ? std::optional(ThemeHelper::primary.toQColor()) : std::nullopt);
    m_dislike->setForm(QStringLiteral("Not helpful"), QStringLiteral("thumb_down"),
                       liked ? std::nullopt : std::optional(ThemeHelper::primary.toQColor()));
    // Removes the refusal text of an earlier try.
    m_note->clear();
    refresh();
    m_comment->setFocus();
}

void AiResponseFeedbackWidget::send()
{
    // The choice is dereferenced below, and having one also means that choose() has built the
    // comment field and the button.
    if (!m_host || !m_liked || m_sending || m_sent)
        return;
    // Set before the host is called, so another click or Enter meanwhile returns at the guard.
    m_sending = true;
    m_send->setEnabled(false);
    auto submitting = m_host->submitResponseFeedback(m_messageId, m_comment->text(), *m_liked);
    // The lambda captures nothing: its closure is gone after this statement, while parameters are
    // kept in the coroutine's frame across the wait.
    GuardedScope::start([](QPointer<AiResponseFeedbackWidget> self,
                           QCoro::Task<std::optional<QString>> submitting) -> QCoro::Task<void> {
        const std::optional<QString> refusal = co_await submitting;
        // The row can be deleted while the reply is awaited; the QPointer is then null and no
        // member may be touched.
        if (!self)
            co_return;
        self->m_sending = false;
        self->m_send->setEnabled(true);
        // No text means success: m_sent becomes true and the note thanks the user. With a refusal
        // it stays false, and the choice and the typed comment are kept.
        self->m_sent = !refusal;
        self->m_note->setText(refusal.value_or(thanks));
        self->refresh();
    }(QPointer<AiResponseFeedbackWidget>(this), std::move(submitting)));
}

QString AiResponseFeedbackWidget::noteText() const
{
    return m_note->text();
}

void AiResponseFeedbackWidget::refresh()
{
    const bool offered = m_host && m_host->shouldShowResponseFeedback(m_messageId);
    const bool choosing = offered && !m_sent;
    if (choosing)
        buildChoices();
    // Choices once built are not deleted but hidden when the host withdraws its offer; when never
    // built there is nothing to switch.
    if (m_prompt) {
        m_prompt->setVisible(choosing);
        m_like->setVisible(choosing);
        m_dislike->setVisible(choosing);
        m_commentRow->setVisible(choosing && m_liked.has_value());
    }
    m_note->setVisible(!m_note->text().isEmpty());
    // After a success the choices are gone but the note keeps the row shown. The text is tested
    // because isVisible() is also false while a parent is hidden.
    const bool shown = choosing || !m_note->text().isEmpty();
    // A row not placed yet is only hidden: showing it would open a window.
    if (parentWidget() || !shown)
        setVisible(shown);
}
