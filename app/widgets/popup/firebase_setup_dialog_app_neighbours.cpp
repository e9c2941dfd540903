/*
 * Connects the Firebase setup dialog to the real command line, project link and browser helpers.
 * Most methods pass their arguments straight on; the one state kept between calls is the sign-in
 * in progress. beginLogin stores it, completeLogin takes it out and cancelActiveLogin drops it, so
 * a code can be completed only after a beginLogin and only once.
 */
#include "widgets/popup/firebase_setup_dialog_neighbours.h"

#include "infra/crash/guarded_scope.h"
#include "services/project/firebase_console_launcher_helper.h"
#include "services/project/firebase_integration_adapter.h"
#include "services/runtime/browser_launch.h"
#include "services/runtime/firebase_cli_projects.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

class ApplicationNeighbours final : public FirebaseSetupDialogNeighbours {
public:
    // Methods like this one return the helper's task itself and need no coroutine of their own.
    QCoro::Task<bool> hasStoredFirebaseCredentials() override { return FirebaseCliHelper::hasStoredFirebaseCredentials(); }
    QCoro::Task<FirebaseCliAuthState> authState() override { return FirebaseCliHelper::authState(); }
    QCoro::Task<void> cancelActiveLogin() override
    {
        // Dropped at the call, before the helper's cancelling is awaited, so a completeLogin that
        // follows finds no session and answers false.
        m_session.reset();
        return FirebaseCliHelper::cancelActiveLogin();
    }
    QCoro::Task<void> persistLoginToVault(QString projectId, QString folder) override
    {
        auto persisting = FirebaseIntegrationAdapter::persistLoginToVault(std::move(projectId), std::move(folder));
        co_await persisting;
    }
    void startGcloudSetup() override
    {
        // The lambda is a temporary that is gone once the call returns, while its coroutine may
        // still be suspended. That works because it captures nothing; a value needed inside has to
        // be a parameter, not a capture.
        GuardedScope::start([]() -> QCoro::Task<void> {
            auto preparing = FirebaseCliHelper::ensureGcloudAvailable(false);
            co_await preparing;
        }());
    }
    QCoro::Task<std::optional<FirebaseLinkedProjectInfo>> resolveLinkedFirebaseProject(QString folder,
                                                                                      QString projectId) override
    {
        return FirebaseProjectSetupHelper::resolveLinkedFirebaseProject(std::move(folder), std::move(projectId));
    }
    QCoro::Task<bool> willReconnectOnly(bool createNew, QString id, QString projectId) override
    {
        return FirebaseProjectSetupHelper::willReconnectOnly(createNew, std::move(id), std::move(projectId));
    }
    QCoro::Task<bool> isToolingReady() override { return FirebaseCliHelper::isToolingReady(); }
    QCoro::Task<bool> ensureFirebaseCliAvailable() override { return FirebaseCliHelper::ensureFirebaseCliAvailable(); }
    QCoro::Task<QList<FirebaseProjectSummary>> listProjects() override { return FirebaseCliProjects::listProjects(); }
    // The project name is ignored. A file that cannot be opened and one without a matching line
    // both give the empty string.
    QString readPackageName(const QString&, const QString& folder) override
    {
        // The app's name as its pubspec.yaml states it.
        QFile pubspec(QDir(folder).filePath(QStringLiteral("pubspec.yaml")));
        if (!pubspec.open(QIODevice::ReadOnly))
            return QString();
        // Multiline mode lets the anchors match at each line. "name: harbor_app" gives harbor_app;
        // an indented key, a quoted name or a comment after the name does not match. The trailing
        // \s* also takes a carriage return.
        static const QRegularExpression name(QStringLiteral(R"(^name:\s*([A-Za-z0-9_]+)\s*$)"),
                                             QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = name.match(QString::fromUtf8(pubspec.readAll()));
        return match.hasMatch() ? match.captured(1) : QString();
    }
    QCoro::Task<void> connectProject(bool createNew, QString displayName, QString id, QString projectId,
                                     FirebaseProjectSetupHelper::Progress progress, QString packageName,
                                     QString folder) override
    {
        // `id` names the Firebase project and `projectId` the project in this application. Both
        // are strings, so only the order keeps them apart.
        auto connecting = FirebaseProjectSetupHelper::connectProject(createNew, std::move(displayName), std::move(id),
                                                                     std::move(projectId), std::move(progress),
                                                                     std::move(packageName), std::move(folder));
        co_await connecting;
    }
    QCoro::Task<bool> prepareLoginTooling(std::function<void(QString)> onStatus) override
    {
        return FirebaseCliHelper::prepareLoginTooling(std::move(onStatus));
    }
    QCoro::Task<FirebaseSetupLogin> beginLogin(bool reauth) override
    {
        auto beginLoginTask = FirebaseCliHelper::beginLogin(reauth);
        // Written after the wait, so this object must still exist when the helper finishes. A
        // session from an earlier call is replaced.
        m_session = co_await beginLoginTask;
        // A missing session is a failure; past this line the pointer can be read.
        if (!m_session)
            throw std::runtime_error("Could not open Firebase sign-in.");
        co_return FirebaseSetupLogin{m_session->authUrl, m_session->waitsForBrowser()};
    }
    QCoro::Task<bool> completeLogin(QString code) override
    {
        // The local pointer keeps the session alive through the wait, while the member is cleared
        // first. A second call, even during that wait, finds nothing and returns false; after a
        // rejected code a new beginLogin is needed.
        const std::shared_ptr<FirebaseLoginSession> session = m_session;
        m_session.reset();
        if (!session)
            co_return false;
        auto completeLoginTask = FirebaseCliHelper::completeLogin(std::move(code), session);
        co_return co_await completeLoginTask;
    }
    QCoro::Task<std::optional<QString>> openUrl(QUrl url) override
    {
        auto opening = BrowserLaunch::open(std::move(url));
        co_return co_await opening;
    }
    void openConsole(const QString& projectId) override
    {
        GuardedScope::start(FirebaseConsoleLauncherHelper::openConsole(projectId));
    }

private:
    // Null outside a sign-in.
    std::shared_ptr<FirebaseLoginSession> m_session;
};

} // namespace

// Each call makes a new object, so separate dialogs do not share a sign-in session.
std::shared_ptr<FirebaseSetupDialogNeighbours> applicationFirebaseSetupDialogNeighbours()
{
    return std::make_shared<ApplicationNeighbours>();
}
