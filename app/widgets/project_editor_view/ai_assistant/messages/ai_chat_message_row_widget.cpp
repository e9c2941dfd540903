/*
 * Shows one chat message by collecting its state from the actions host and display source into an
 * inputs struct, which a content widget then renders. Construction, a new message copy and either
 * source's change signal all end in refresh(), which picks the user or the assistant path by role.
 * The user path compares a key of what is shown and replaces its widget when that differs; the
 * assistant path keeps one widget and hands it fresh inputs. A failed turn shows its recovery
 * choices on the user row when no answer follows, otherwise on the answer.
 */
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_message_row_widget.h"

#include "services/ai/turn/ai_cursor_delivery_helper.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_assistant_message_actions.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_message_host.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_content_views.h"

#include <QVBoxLayout>

namespace {

bool isRecoverable(const AiUserMessageDeliveryUi& delivery)
{
    return delivery.canResume || AiCursorDeliveryHelper::isRecoverableInChat(delivery.errorText);
}

QString retryLabel(const AiUserMessageDeliveryUi& delivery)
{
    return delivery.canResume ? QStringLiteral("Resume") : QStringLiteral("Retry");
}

} // namespace

AiChatMessageRowWidget::AiChatMessageRowWidget(const AiMessageViewServices& services, const MessageModel& message,
                                               QWidget* parent)
    : QWidget(parent), m_services(services), m_message(message), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(&m_services.actions, &AiChatMessageActionsHost::changed, this, &AiChatMessageRowWidget::refresh);
    connect(&m_services.display, &AiChatMessageDisplaySource::changed, this, &AiChatMessageRowWidget::refresh);
    refresh();
}

void AiChatMessageRowWidget::updateMessage(const MessageModel& message)
{
    if (message.role != m_message.role) {
        // Deleting the widgets also nulls their QPointers, so the next refresh builds the content
        // for the new role instead of updating a dead one.
        delete m_user;
        delete m_assistant;
        m_userKey.clear();
    }
    m_message = message;
    refresh();
}

void AiChatMessageRowWidget::refresh()
{
    if (m_message.role == MessageRole::user)
        refreshUser();
    else
        refreshAssistant();
}

void AiChatMessageRowWidget::refreshUser()
{
    const QString id = m_message.uid;
    const AiUserMessageDeliveryUi delivery = m_services.actions.userMessageDeliveryUi(id);
    // Once an answer follows, that answer's row carries the failure, so this row must not show it
    // a second time.
    const bool showFailure = delivery.visible && !m_services.actions.hasAssistantReplyAfterUserMessage(id);
    AiMessageContentInputs inputs;
    inputs.message = m_message;
    inputs.content = m_message.content;
    inputs.failed = showFailure;
    inputs.failureText = delivery.errorText;
    inputs.recoverable = isRecoverable(delivery);
    inputs.retryLabel = retryLabel(delivery);
    AiChatMessageActionsHost& host = m_services.actions;
    // The callbacks keep the id by value because they run long after this call; an action the
    // delivery does not allow stays an empty function.
    if (showFailure && delivery.canRetry)
        inputs.onRetry = [this, &host, id] { AiInterruptedTurnRecoveryActions::retry(this, host, id); };
    if (showFailure && delivery.canEdit)
        inputs.onEdit = [this, &host, id] { AiInterruptedTurnRecoveryActions::edit(this, host, id); };
    if (showFailure && delivery.canDelete)
        inputs.onDelete = [this, &host, id] { AiInterruptedTurnRecoveryActions::remove(this, host, id); };

    // Callbacks cannot be compared, so whether they are set stands for them. The separator keeps
    // neighbouring fields apart: "a" with "bc" would otherwise join to the same text as "ab" with
    // "c".
    const QString key = QStringList{id, m_message.content, QString::number(int(showFailure)), delivery.errorText,
                                    QString::number(int(inputs.recoverable)), inputs.retryLabel,
                                    QString::number(int(bool(inputs.onRetry))), QString::number(int(bool(inputs.onEdit))),
                                    QString::number(int(bool(inputs.onDelete))),
                                    QString::number(m_message.attachments.size())}
                            .join(QChar(0x1F));
    if (m_user && key == m_userKey)
        return;
    m_userKey = key;
    delete m_user;
    m_user = new AiMessageContentWidget(m_services, inputs, this);
    m_layout->addWidget(m_user);
}

void AiChatMessageRowWidget::refreshAssistant()
{
    const QString id = m_message.uid;
    AiChatMessageActionsHost& host = m_services.actions;
    // Hidden rather than deleted, so the same widget, with its own state, returns through show()
    // below once the answer is no longer superseded.
    if (host.isSupersededAssistantDuringActiveTurn(id)) {
        if (m_assistant)
            m_assistant->hide();
        return;
    }
    const std::optional<QString> userId = host.userMessageIdPrecedingAssistant(id);
    const AiUserMessageDeliveryUi delivery = userId ? host.userMessageDeliveryUi(*userId) : AiUserMessageDeliveryUi::none();
    AiCachedMessageInputs inputs;
    inputs.message = m_message;
    inputs.content = m_message.content;
    inputs.excludedFromContext = host.isMessageExcludedFromContext(id);
    inputs.onToggleContext = [&host, id] { host.toggleMessageInContext(id); };
    inputs.showCompletedActions = host.shouldShowCompletedAssistantActions(id);
    // While the chat is busy the recovery stays unset, so nothing offers to retry a turn during a
    // running one; the change signal that follows brings it back.
    if (delivery.visible && userId && !m_services.display.isSelectedChatTurnBusy()) {
        const QString userMessageId = *userId;
        AiInterruptedTurnRecovery recovery;
        recovery.label = retryLabel(delivery);
        recovery.recoverable = isRecoverable(delivery);
        recovery.failureText = delivery.errorText;
        if (delivery.canRetry)
            recovery.retryAction = [this, &host, userMessageId] {
                AiInterruptedTurnRecoveryActions::retry(this, host, userMessageId);
            };
        if (delivery.canEdit)
            recovery.editAction = [this, &host, userMessageId] {
                AiInterruptedTurnRecoveryActions::edit(this, host, userMessageId);
            };
        if (delivery.canDelete)
            recovery.deleteAction = [this, &host, userMessageId] {
                AiInterruptedTurnRecoveryActions::remove(this, host, userMessageId);
            };
        inputs.interruptedRecovery = recovery;
    }
    // Created on the first answer to be shown, so a row superseded from the start has no content
    // widget and its signal is connected just once.
    if (!m_assistant) {
        m_assistant = new AiCachedMessageContentWidget(m_services, this);
        connect(m_assistant, &AiCachedMessageContentWidget::userLayoutChanged, this,
                &AiChatMessageRowWidget::userLayoutChanged);
        m_layout->addWidget(m_assistant);
    }
    m_assistant->show();
    m_assistant->setInputs(inputs);
}
