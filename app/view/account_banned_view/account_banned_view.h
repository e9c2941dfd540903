#pragma once
// The screen of a banned account at "/AccountBannedView": a centred notice and
// "Sign out". It refuses to be popped; it is left only by signing out or when
// the ban is lifted (the account controller's ban gate).

#include "widgets/account/account_notice_screen.h"

class ControllerAccount;
class QPushButton;

class AccountBannedView : public AccountNoticeScreen {
    Q_OBJECT
public:
    static constexpr int maxWidth = 420;

    explicit AccountBannedView(ControllerAccount& controller, QWidget* parent = nullptr);
    static AccountBannedView* create();

    QPushButton* signOutButton() const { return m_signOut; }

private:
    ControllerAccount& m_controller;
    QPushButton* m_signOut;
};
