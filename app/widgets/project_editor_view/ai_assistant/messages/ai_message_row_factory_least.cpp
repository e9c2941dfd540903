#include "widgets/project_editor_view/ai_assistant/messages/ai_message_row_factory_least.h"

#include "infra/theme_helper/theme_helper.h"
#include "model/message/message_model.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

QString css(const PaletteColor& color)
{
    return color.toQColor().name(QColor::HexArgb);
}

// A row holding one label, aligned to the right for the user.
QWidget* makeRow(bool user, const QString& text)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    // The user's bubble has its inset from the list; the answer its own.
    layout->setContentsMargins(user ? 0 : 14, 0, user ? 0 : 14, 0);
    auto* label = new QLabel(row);
    label->setObjectName(QStringLiteral("message_text"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setText(text);
    if (user) {
        label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 10px; padding: 8px 12px;"
                                            " font-size: 13px; }")
                                 .arg(css(ThemeHelper::text), css(ThemeHelper::hoverFill)));
        label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        layout->addStretch(1);
        layout->addWidget(label, 0, Qt::AlignRight);
    } else {
        label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 13px; }").arg(css(ThemeHelper::text)));
        layout->addWidget(label, 1);
    }
    return row;
}

void setRowText(QWidget* row, const QString& text)
{
    if (auto* label = row->findChild<QLabel*>(QStringLiteral("message_text")); label && label->text() != text)
        label->setText(text);
}

} // namespace

QWidget* AiMessageRowFactoryLeast::createMessageRow(const MessageModel& message)
{
    return makeRow(message.role == MessageRole::user, message.content);
}

void AiMessageRowFactoryLeast::updateMessageRow(QWidget* row, const MessageModel& message)
{
    setRowText(row, message.content);
}

QWidget* AiMessageRowFactoryLeast::createStreamingRow()
{
    QWidget* row = makeRow(false, QString());
    updateStreamingRow(row);
    return row;
}

void AiMessageRowFactoryLeast::updateStreamingRow(QWidget* row)
{
    const QString text = m_streamingText ? m_streamingText() : QString();
    setRowText(row, text.trimmed().isEmpty() ? QStringLiteral("Thinking…") : text);
}
