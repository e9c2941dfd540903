#pragma once
// Signs the user's Google account in to the Firebase command line: prepares
// the tooling, begins the sign-in, opens its address in the browser and waits
// for the browser to come back, or, when the CLI's own sign-in runs, takes the
// code the user pastes. A finished sign-in is kept in the identity vault.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
struct FirebaseLoginSession;

class FirebaseSignInPanelWidget : public QWidget {
    Q_OBJECT
public:
    explicit FirebaseSignInPanelWidget(QWidget* parent = nullptr);
    ~FirebaseSignInPanelWidget() override;

    QPushButton* signInButton() const { return m_signIn; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLineEdit* codeField() const { return m_code; }
    QPushButton* submitButton() const { return m_submit; }
    QString statusText() const;
    bool isBusy() const { return m_busy; }

    // The state shown at once: "Signed in as …" or the invitation to sign in.
    QCoro::Task<void> refresh();
    // The CLI's own sign-in runs: the field for the code Google shows.
    void showCodeEntry();

Q_SIGNALS:
    void signedIn(const QString& email);

private:
    QCoro::Task<void> signIn();
    QCoro::Task<void> finish(QString code);
    void setBusy(bool busy);
    void setStatus(const QString& text, bool error = false);

    QLabel* m_status = nullptr;
    QPushButton* m_signIn = nullptr;
    QPushButton* m_cancel = nullptr;
    QLineEdit* m_code = nullptr;
    QPushButton* m_submit = nullptr;
    std::shared_ptr<FirebaseLoginSession> m_session;
    bool m_busy = false;
};
