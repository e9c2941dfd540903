#pragma once
// Stand-in for the message rows until the message body lands: a user message
// is its text in a bubble on the right, any other message its text on the
// left, and the streaming row the streamed text the neighbour hands it (or
// "Thinking…" before the first chunk).

#include "widgets/project_editor_view/ai_assistant/messages/ai_message_row_factory.h"

#include <QString>

#include <functional>

class AiMessageRowFactoryLeast final : public AiMessageRowFactory {
public:
    // `streamingText`: the visible text of the answer streaming now.
    explicit AiMessageRowFactoryLeast(std::function<QString()> streamingText = {})
        : m_streamingText(std::move(streamingText))
    {
    }

    QWidget* createMessageRow(const MessageModel& message) override;
    void updateMessageRow(QWidget* row, const MessageModel& message) override;
    QWidget* createStreamingRow() override;
    void updateStreamingRow(QWidget* row) override;

private:
    std::function<QString()> m_streamingText;
};
