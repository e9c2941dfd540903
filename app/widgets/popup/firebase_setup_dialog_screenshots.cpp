/*
 * Builds the Firebase setup dialog for a named screenshot, with fixed answers in place of the
 * command line, so that a picture does not depend on the machine's tools or accounts. The name
 * decides two things: whether the dialog is embedded and whether the user counts as signed in.
 */
#include "widgets/popup/firebase_setup_dialog_screenshots.h"

#include "widgets/popup/firebase_setup_dialog_widget.h"

#include <QWidget>

namespace {

// Ignores its arguments and starts nothing; the only answers that vary are the two about being
// signed in.
class Scripted final : public FirebaseSetupDialogNeighbours {
public:
    explicit Scripted(bool signedIn) : m_signedIn(signedIn) {}
    QCoro::Task<bool> hasStoredFirebaseCredentials() override { co_return m_signedIn; }
    QCoro::Task<FirebaseCliAuthState> authState() override
    {
        // Follows the same flag as hasStoredFirebaseCredentials(), so the two never contradict
        // each other.
        co_return m_signedIn ? FirebaseCliAuthState::authenticated : FirebaseCliAuthState::notLoggedIn;
    }
    QCoro::Task<void> cancelActiveLogin() override { co_return; }
    QCoro::Task<void> persistLoginToVault(QString, QString) override { co_return; }
    void startGcloudSetup() override {}
    QCoro::Task<std::optional<FirebaseLinkedProjectInfo>> resolveLinkedFirebaseProject(QString, QString) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<bool> willReconnectOnly(bool, QString, QString) override { co_return false; }
    QCoro::Task<bool> isToolingReady() override { co_return true; }
    QCoro::Task<bool> ensureFirebaseCliAvailable() override { co_return true; }
    // A fixed list in a fixed order keeps the project choice the same in each picture.
    QCoro::Task<QList<FirebaseProjectSummary>> listProjects() override
    {
        co_return QList<FirebaseProjectSummary>{{QStringLiteral("harbor-coffee-7f3a"), QStringLiteral("Harbor Coffee")},
                                                {QStringLiteral("tide-notes"), QStringLiteral("Tide Notes")}};
    }
    QString readPackageName(const QString&, const QString&) override { return QStringLiteral("harbor_coffee"); }
    QCoro::Task<void> connectProject(bool, QString, QString, QString, FirebaseProjectSetupHelper::Progress, QString,
                                     QString) override
    {
        co_return;
    }
    QCoro::Task<bool> prepareLoginTooling(std::function<void(QString)>) override { co_return true; }
    QCoro::Task<FirebaseSetupLogin> beginLogin(bool) override
    {
        // `automatic` is false, so the dialog has a code to ask for, which the code view shows.
        co_return FirebaseSetupLogin{QStringLiteral("about:blank"), false};
    }
    // No code is ever accepted, so the scripted sign-in is never completed.
    QCoro::Task<bool> completeLogin(QString) override { co_return false; }
    QCoro::Task<std::optional<QString>> openUrl(QUrl) override { co_return std::nullopt; }
    void openConsole(const QString&) override {}

private:
    bool m_signedIn;
};

} // namespace

std::shared_ptr<FirebaseSetupDialogNeighbours> screenshotFirebaseSetupDialogNeighbours(bool signedIn)
{
    return std::make_shared<Scripted>(signedIn);
}

// Any name is accepted; one that is not a sign-in view gives the signed-in dialog.
QWidget* buildFirebaseSetupDialogScreenshot(const QString& name)
{
    FirebaseSetupDialogWidget::Inputs inputs;
    inputs.projectName = QStringLiteral("Harbor Coffee");
    inputs.projectId = QStringLiteral("p1");
    inputs.localFolderPath = QStringLiteral("/projects/harbor_coffee");
    inputs.embedded = false;
    inputs.hideCancelButton = false;
    // The code view: the create screen's embedded dialog starts the command
    // line's own sign-in at once and waits for the pasted code.
    const bool codeEntry = name == QLatin1String("firebase-setup-dialog-sign-in-code");
    // Replaces the false set above for the code view only.
    inputs.embedded = codeEntry;
    // The name ending in "sign-in-code" gives embedded and signed out, the one ending in "sign-in"
    // not embedded and signed out, and other names not embedded and signed in. The names are
    // compared whole, so the longer one does not count as the shorter.
    const bool signedIn = name != QLatin1String("firebase-setup-dialog-sign-in") && !codeEntry;
    return FirebaseSetupDialogLauncherHelper::buildFramed(inputs, screenshotFirebaseSetupDialogNeighbours(signedIn));
}
