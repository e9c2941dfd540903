#pragma once
// The account chooser of the embedded backend's Google sign-in, as the kit's
// modal dialog over the window: the accounts known on this machine, one button
// each, and below them a new account by e-mail address and display name.
// Cancel, Escape, the close button and the barrier choose nothing.

#include "orvane/platform/google_sign_in.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class OrvaneModalRoute;
class OrvaneTextField;
class QLabel;
class QLineEdit;
class QPushButton;

// The dialog's body; the route it lies in is popped with the choice.
class LocalAccountChooserDialog : public QWidget {
    Q_OBJECT
public:
    LocalAccountChooserDialog(const QList<orvane::platform::GoogleAccountCandidate>& known, QWidget* parent = nullptr);

    QLineEdit* emailField() const;
    QLineEdit* nameField() const;
    QLabel* errorLabel() const { return m_error; }
    // Takes the typed address and name; shows the error and stays when the
    // address has no e-mail shape, else pops the route with the choice.
    void submitNewAccount();

    // Opens the chooser over the window of `context` (the application's window
    // when it has none); null when there is no window to open it on.
    static OrvaneModalRoute* open(QWidget* context, const QList<orvane::platform::GoogleAccountCandidate>& known);
    // The choice a popped route carries; none when it was closed without one.
    static std::optional<orvane::platform::GoogleAccountChoice> choiceOf(const QVariant& result);

    // The account chooser the host hands to the local Google sign-in: opens the
    // dialog and waits for the answer.
    static QCoro::Task<std::optional<orvane::platform::GoogleAccountChoice>>
    choose(QObject* context, QList<orvane::platform::GoogleAccountCandidate> known);

    // Whether an address has the shape of an e-mail address.
    static bool isEmailShape(const QString& email);
    // The name a new account gets: the typed one, trimmed, or the address's
    // local part when none was typed.
    static QString displayNameFor(const QString& typedName, const QString& email);

private:
    void pop(const orvane::platform::GoogleAccountChoice& choice);

    OrvaneTextField* m_email;
    OrvaneTextField* m_name;
    QLabel* m_error;
};
