/*
 * Builds a one-row chat header from a title label and a flat "+" button, and passes the button's
 * click on as newChatRequested, so whoever listens to that signal has to start the chat.
 */
#include "widgets/project_editor_view/ai_assistant/ai_chat_header_least.h"

#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

AiChatHeaderLeast::AiChatHeaderLeast(QWidget* parent)
    : QWidget(parent), m_title(new QLabel(QStringLiteral("AI assistant"), this)), m_newChat(new QToolButton(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 10, 6);
    m_title->setObjectName(QStringLiteral("chat_header_title"));
    m_title->setStyleSheet(QStringLiteral("color: %1; font-weight: 600; font-size: %2px;")
                               .arg(ThemeHelper::text.toQColor().name(QColor::HexArgb)).arg(TypeScale::body));
    m_newChat->setObjectName(QStringLiteral("new_chat_button"));
    m_newChat->setText(QStringLiteral("+"));
    m_newChat->setToolTip(QStringLiteral("New chat"));
    m_newChat->setAutoRaise(true);
    m_newChat->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: %2px; padding: 0 6px; }")
                                 .arg(ThemeHelper::textSecondary.toQColor().name(QColor::HexArgb))
                                 .arg(TypeScale::title));
    // The stretch of 1 hands the title all spare width, which keeps the button at the right edge.
    row->addWidget(m_title, 1);
    row->addWidget(m_newChat);
    connect(m_newChat, &QToolButton::clicked, this, &AiChatHeaderLeast::newChatRequested);
}

void AiChatHeaderLeast::setTitle(const QString& title)
{
    // Trimming serves the emptiness test alone: a title of three spaces shows "AI assistant",
    // while " Notes " is shown with its spaces kept.
    m_title->setText(title.trimmed().isEmpty() ? QStringLiteral("AI assistant") : title);
}
