#pragma once
// What the transcript list needs of the message rows: a view for a stored
// message and for the answer still streaming, each made once and then
// brought up to date in place, so a row keeps its state while its message
// changes. The list owns the views it is handed (it places, measures and
// deletes them), and tells ahead of time of the rows it is about to make.

class QWidget;
struct MessageModel;

class AiMessageRowFactory {
public:
    virtual ~AiMessageRowFactory() = default;
    virtual QWidget* createMessageRow(const MessageModel& message) = 0;
    // `row` was made by createMessageRow for a message of the same id.
    virtual void updateMessageRow(QWidget* row, const MessageModel& message) = 0;
    // A row of `message` is likely to be made soon: work it will need can
    // start now, off the UI thread. Nothing waits for it; a row made before
    // it is done is made as it would be without it.
    virtual void prepareMessageRow(const MessageModel& message) { (void)message; }
    virtual QWidget* createStreamingRow() = 0;
    // The visible streaming message changed.
    virtual void updateStreamingRow(QWidget* row) = 0;
};
