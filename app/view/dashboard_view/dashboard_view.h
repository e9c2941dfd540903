#pragma once
// The dashboard. Stand-in until the projects issue lands: an empty screen with its title.

#include <QWidget>

class DashboardView : public QWidget {
    Q_OBJECT
public:
    explicit DashboardView(QWidget* parent = nullptr);
    static DashboardView* create();

protected:
    void paintEvent(QPaintEvent* event) override;
};
