#pragma once
// Stand-in for the status line of the work log until it lands: the
// label in small dim type, brighter while active in a streaming message.

#include "model/ai/ai_activity_item.h"

#include <QWidget>

class AiWorkLogText;

class AiStatusLineWidget : public QWidget {
    Q_OBJECT
public:
    explicit AiStatusLineWidget(QWidget* parent = nullptr);

    void setInputs(const AiStatusActivity& status, bool streaming);

private:
    AiWorkLogText* m_label = nullptr;
};
