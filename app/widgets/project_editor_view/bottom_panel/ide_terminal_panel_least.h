#pragma once
// Least form of the IDE's terminal panel, until the IDE tools bring it: the
// bottom panel's "TERMINAL" tab shows a quiet note that no terminal session
// is open.

#include <QWidget>

class IdeTerminalPanelWidget : public QWidget {
    Q_OBJECT
public:
    explicit IdeTerminalPanelWidget(QWidget* parent = nullptr);
};
