#pragma once
// Watches the self-update over the application shell. Stand-in until the
// self-update is built: it shows its child unchanged.

#include <QWidget>

class AppUpdateGate : public QWidget {
    Q_OBJECT
public:
    explicit AppUpdateGate(QWidget* child, QWidget* parent = nullptr);
};
