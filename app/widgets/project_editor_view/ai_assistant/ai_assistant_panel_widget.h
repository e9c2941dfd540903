#pragma once
// The assistant zone of the editor screen. Stand-in until the assistant panel
// lands: a header and a note, so the shell can place and size the zone.

#include <QWidget>

class AiAssistantPanelWidget : public QWidget {
    Q_OBJECT
public:
    explicit AiAssistantPanelWidget(QWidget* parent = nullptr);
};
