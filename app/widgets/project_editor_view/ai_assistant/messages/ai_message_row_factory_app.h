#pragma once
// The transcript rows of the application: a message row per stored message
// and the streaming answer's row, over the application's message services
// and the selected chat's turn. A row the user unfolds or folds tells its
// list, which then stops following the end.

#include "widgets/project_editor_view/ai_assistant/messages/ai_message_row_factory.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_view_services.h"

class AiStreamingTurnSource;

class AiMessageRowFactoryOfApplication final : public AiMessageRowFactory {
public:
    AiMessageRowFactoryOfApplication();
    // Over another face of the running turn (the screenshot views' own).
    explicit AiMessageRowFactoryOfApplication(AiStreamingTurnSource& turn);
    // Over other message services too (the tests of the views that hold the rows).
    AiMessageRowFactoryOfApplication(AiMessageViewServices services, AiStreamingTurnSource& turn);

    QWidget* createMessageRow(const MessageModel& message) override;
    void updateMessageRow(QWidget* row, const MessageModel& message) override;
    QWidget* createStreamingRow() override;
    void updateStreamingRow(QWidget* row) override;

private:
    AiMessageViewServices m_services;
    AiStreamingTurnSource& m_turn;
};
