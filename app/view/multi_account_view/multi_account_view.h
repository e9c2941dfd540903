#pragma once
// The screen at "/MultiAccountView", shown after this installation was signed
// out because the account became active on another device. "Try Again" runs
// the start-up again from the start view, which leads a signed-out user to
// the sign-in screen; it does not sign in by itself.

#include "widgets/account/account_notice_screen.h"

#include <functional>

class SignInButtonWidget;

class MultiAccountView : public AccountNoticeScreen {
    Q_OBJECT
public:
    static constexpr int cardWidth = 440;

    // `tryAgain` gets this screen as its context.
    explicit MultiAccountView(std::function<void(QObject* context)> tryAgain, QWidget* parent = nullptr);
    // The application's screen: "Try Again" goes to the start view.
    static MultiAccountView* create();

    SignInButtonWidget* tryAgainButton() const { return m_tryAgain; }

private:
    SignInButtonWidget* m_tryAgain;
};
