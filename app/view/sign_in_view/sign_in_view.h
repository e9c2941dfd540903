#pragma once
// The sign-in screen. Stand-in until the account issue lands: an empty screen with its title.

#include <QWidget>

class SignInView : public QWidget {
    Q_OBJECT
public:
    explicit SignInView(QWidget* parent = nullptr);
    static SignInView* create();

protected:
    void paintEvent(QPaintEvent* event) override;
};
