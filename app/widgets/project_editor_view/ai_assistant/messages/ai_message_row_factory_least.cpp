/*
 * Makes plain text rows, each a widget around one label with a fixed object name, by which later
 * updates find the label again. A user's row refits its bubble's width whenever the row is resized
 * or its layout is asked for anew; other rows let the label fill the width. The streaming row is
 * an ordinary answer row whose text is fetched from the callback at each update.
 */
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_row_factory_least.h"

#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "model/message/message_model.h"

#include <QHBoxLayout>
#include <QEvent>
#include <QLabel>

#include <algorithm>

namespace {

// The #AARRGGBB form keeps the alpha, which the plain name() would drop.
QString css(const PaletteColor& color)
{
    return color.toQColor().name(QColor::HexArgb);
}

// The user's bubble is as wide as its text, up to four fifths of the row.
class BubbleRow final : public QWidget {
public:
    // Set by makeRow once the label exists; until then fitBubble does nothing.
    QLabel* bubble = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        fitBubble();
    }
    bool event(QEvent* event) override
    {
        // New text in the label changes its size hint but not the row's width, so no resize event
        // comes; the layout request is what triggers the refit.
        if (event->type() == QEvent::LayoutRequest)
            fitBubble();
        return QWidget::event(event);
    }

private:
    void fitBubble()
    {
        if (!bubble || width() <= 0)
            return;
        // The style sheet's font size reaches the font metrics only with the polish, so measuring
        // earlier could use the wrong font.
        bubble->ensurePolished();
        const int limit = width() * 4 / 5;
        int textWidth = 0;
        for (const QString& line : bubble->text().split(u'\n'))
            textWidth = std::max(textWidth, bubble->fontMetrics().horizontalAdvance(line));
        // Twice 12 is the style sheet's side padding and must change with it; the last 12 is extra
        // room. In a row 400 wide the limit is 320: a text of 100 gives 136, one of 500 gives 320
        // and wraps.
        const int wanted = std::min(limit, textWidth + 2 * 12 + 12);
        // Setting a width asks for a new layout, which leads back here; skipping an unchanged
        // width ends that circle.
        if (bubble->minimumWidth() != wanted || bubble->maximumWidth() != wanted)
            bubble->setFixedWidth(wanted);
    }
};

// A row holding one label, aligned to the right for the user.
QWidget* makeRow(bool user, const QString& text)
{
    auto* row = user ? new BubbleRow : new QWidget;
    auto* layout = new QHBoxLayout(row);
    // The user's bubble has its inset from the list; the answer its own.
    layout->setContentsMargins(user ? 0 : 14, 0, user ? 0 : 14, 0);
    auto* label = new QLabel(row);
    label->setObjectName(QStringLiteral("message_text"));
    label->setWordWrap(true);
    // Markup in a message is shown as typed, not rendered.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setText(text);
    if (user) {
        label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 10px; padding: 8px 12px;"
                                            " font-size: %3px; }")
                                 .arg(css(ThemeHelper::text), css(ThemeHelper::hoverFill)).arg(TypeScale::body));
        // Valid only because the same flag chose BubbleRow above.
        static_cast<BubbleRow*>(row)->bubble = label;
        layout->addStretch(1);
        layout->addWidget(label, 0, Qt::AlignRight);
    } else {
        label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: %2px; }").arg(css(ThemeHelper::text))
            .arg(TypeScale::body));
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
    // Calling an empty std::function throws, so a factory made without a callback goes on with an
    // empty text.
    const QString text = m_streamingText ? m_streamingText() : QString();
    // Trimming serves only the test: a text of blanks gives the placeholder, while " Hi" is shown
    // with its blank.
    setRowText(row, text.trimmed().isEmpty() ? QStringLiteral("Thinking…") : text);
}
