#pragma once
// The account chooser of the embedded backend's Google sign-in: the accounts
// known on this machine, one button each, and below them a new account by
// e-mail address and display name. Cancel, Escape and closing choose nothing.

#include "orvane/platform/google_sign_in.h"

#include <QDialog>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class LocalAccountChooserDialog : public QDialog {
    Q_OBJECT
public:
    LocalAccountChooserDialog(const QList<orvane::platform::GoogleAccountCandidate>& known, QWidget* parent = nullptr);

    // The answer once the dialog was accepted.
    const std::optional<orvane::platform::GoogleAccountChoice>& choice() const { return m_choice; }

    QLineEdit* emailField() const { return m_email; }
    QLineEdit* nameField() const { return m_name; }
    QPushButton* continueButton() const { return m_continue; }
    QLabel* errorLabel() const { return m_error; }

    // The account chooser the host hands to the local Google sign-in: opens the
    // dialog over the window of `context` and waits for the answer.
    static QCoro::Task<std::optional<orvane::platform::GoogleAccountChoice>>
    choose(QObject* context, QList<orvane::platform::GoogleAccountCandidate> known);

    // Whether an address has the shape of an e-mail address.
    static bool isEmailShape(const QString& email);

private:
    void submitNewAccount();

    std::optional<orvane::platform::GoogleAccountChoice> m_choice;
    QLineEdit* m_email;
    QLineEdit* m_name;
    QPushButton* m_continue;
    QLabel* m_error;
};
