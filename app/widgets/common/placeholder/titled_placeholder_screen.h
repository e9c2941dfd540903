#pragma once
// An empty screen on the surface colour with its title centred: what a route
// shows while the screen behind it has not been built.

#include <QWidget>

class TitledPlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    TitledPlaceholderScreen(const QString& objectName, const QString& title, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
