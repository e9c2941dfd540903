#pragma once
// The screen of a banned account at "/AccountBannedView": a centred notice and
// "Sign out". It refuses to be popped; it is left only by signing out or when
// the ban is lifted (the account controller's ban gate).

#include <QWidget>

class ControllerAccount;
class QLabel;
class QPushButton;

class AccountBannedView : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 420;

    explicit AccountBannedView(ControllerAccount& controller, QWidget* parent = nullptr);
    static AccountBannedView* create();

    QPushButton* signOutButton() const { return m_signOut; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applySizes();

    ControllerAccount& m_controller;
    QLabel* m_heading;
    QLabel* m_text;
    QPushButton* m_signOut;
};
