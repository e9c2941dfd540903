#pragma once
// Watches the self-update over the application shell. Stand-in until the
// desktop releases issue lands: it shows its child unchanged.

#include <QWidget>

class AppUpdateGate : public QWidget {
    Q_OBJECT
public:
    explicit AppUpdateGate(QWidget* child, QWidget* parent = nullptr);
};
