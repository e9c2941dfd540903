#pragma once
// A status entry of the work log: its mark (a check when done, a spinner
// while active in a streaming answer, else a dim dot) and its label, bright
// while active.

#include "model/ai/ai_activity_item.h"

#include <QWidget>

class AiStatusMarkWidget;
class AiWorkLogText;

class AiStatusLineWidget : public QWidget {
    Q_OBJECT
public:
    explicit AiStatusLineWidget(QWidget* parent = nullptr);

    void setInputs(const AiStatusActivity& status, bool streaming);
    AiStatusMarkWidget* mark() const { return m_mark; }
    QString labelText() const;

private:
    AiStatusMarkWidget* m_mark = nullptr;
    AiWorkLogText* m_label = nullptr;
};
