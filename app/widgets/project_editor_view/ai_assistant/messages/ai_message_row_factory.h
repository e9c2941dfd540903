#pragma once
// What the transcript list needs of the message rows: a view for a stored
// message and for the answer still streaming, each made once and then
// brought up to date in place, so a row keeps its state while its message
// changes. The list owns the views it is handed (it places, measures and
// deletes them).

class QWidget;
struct MessageModel;

class AiMessageRowFactory {
public:
    virtual ~AiMessageRowFactory() = default;
    virtual QWidget* createMessageRow(const MessageModel& message) = 0;
    // `row` was made by createMessageRow for a message of the same id.
    virtual void updateMessageRow(QWidget* row, const MessageModel& message) = 0;
    virtual QWidget* createStreamingRow() = 0;
    // The visible streaming message changed.
    virtual void updateStreamingRow(QWidget* row) = 0;
};
