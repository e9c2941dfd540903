#pragma once
// The transcript rows of the application: a message row per stored message
// and the streaming answer's row, over the application's message services
// and the selected chat's turn. A row the user unfolds or folds tells its
// list, which then stops following the end.

#include "widgets/project_editor_view/ai_assistant/messages/ai_message_row_factory.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_view_services.h"

class AiMessageViewServicesOfAssistant;
class AiStreamingTurnSource;

class AiMessageRowFactoryOfApplication final : public AiMessageRowFactory {
public:
    // Over the assistant's message services and running turn; `assistant`
    // outlives the factory.
    explicit AiMessageRowFactoryOfApplication(const AiMessageViewServicesOfAssistant& assistant);
    // Over other message services or another face of the running turn (the
    // screenshot views' own turn, the tests of the views that hold the rows).
    AiMessageRowFactoryOfApplication(AiMessageViewServices services, AiStreamingTurnSource& turn);

    QWidget* createMessageRow(const MessageModel& message) override;
    void updateMessageRow(QWidget* row, const MessageModel& message) override;
    // An answer's display parse is started, so that its row is made with its
    // body; a user message needs nothing.
    void prepareMessageRow(const MessageModel& message) override;
    QWidget* createStreamingRow() override;
    void updateStreamingRow(QWidget* row) override;

private:
    AiMessageViewServices m_services;
    AiStreamingTurnSource& m_turn;
};
