#pragma once
// Links a user's project to a Firebase project of the user's own Google
// account and keeps the record of that link (FirebaseConfigModel): connect
// (create or take a project, wire the app to it, record the link), reconnect
// (refresh a recorded link only), disconnect (mark it broken, keep what is
// known) and delete (the linked Google Cloud project). Also where a project's
// linked Firebase project is found: the link document first, then the
// project's own files.

#include "services/firebase/firebase_config_model.h"
#include "services/runtime/firebase_cli_helper.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// A connect, reconnect or delete failed; the message is shown to the user as is.
class FirebaseProjectSetupException : public std::runtime_error {
public:
    explicit FirebaseProjectSetupException(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

struct FirebaseProjectSetupResult {};

// What an app's files say about it, for the FlutterFire wiring.
struct FirebaseAppIdentity {
    QString androidApplicationId;
    QString iosBundleId;
    QStringList platforms;
    QString appVersion = QStringLiteral("1.0.0");
};

struct FlutterFireConfigureRequest {
    QString folder;
    QString firebaseProjectId;
    QString androidApplicationId;
    QString iosBundleId;
    QStringList platforms;
    QStringList appLabels;
    bool createNew = false;
};

// The app-side steps of a connect: the FlutterFire wiring, the sign-in
// providers, the Remote Config seed and the service preferences.
class FirebaseAppConfiguration {
public:
    virtual ~FirebaseAppConfiguration() = default;
    virtual QCoro::Task<FirebaseAppIdentity> appIdentity(QString packageName, QString folder) = 0;
    virtual QCoro::Task<FirebaseCliResult> configureFlutterFire(FlutterFireConfigureRequest request) = 0;
    // Writes the "auth" section of firebase.json and deploys it.
    virtual QCoro::Task<FirebaseCliResult> deployAuthProviders(QString folder, QString firebaseProjectId,
                                                               QString displayName, QString accountEmail) = 0;
    // Writes remoteconfig.template.json and the "remoteconfig" section, and deploys them.
    virtual QCoro::Task<FirebaseCliResult> deployRemoteConfig(QString folder, QString firebaseProjectId) = 0;
    // The project's service preferences with their defaults.
    virtual void writeDefaultServicePrefs(QString folder) = 0;
};

// The command line and Google operations a link uses.
class FirebaseProjectSetupTools {
public:
    virtual ~FirebaseProjectSetupTools() = default;
    virtual QCoro::Task<bool> isLoggedIn() = 0;
    virtual QCoro::Task<FirebaseCliAuthState> authState() = 0;
    virtual QCoro::Task<bool> projectExists(QString firebaseProjectId) = 0;
    // Throws a std::exception whose text is shown when the project stays invisible.
    virtual QCoro::Task<void> waitForProject(QString firebaseProjectId) = 0;
    virtual QCoro::Task<FirebaseCliResult> createFirebaseProject(QString displayName, QString firebaseProjectId) = 0;
    virtual QCoro::Task<std::optional<QString>> loggedInAccountEmail() = 0;
    virtual void pinActiveProjectForDirectory(QString firebaseProjectId, QString folder) = 0;
    virtual QCoro::Task<FirebaseCliResult> deleteGoogleCloudProject(QString firebaseProjectId) = 0;
    virtual QCoro::Task<bool> enableAppleSignIn(QString firebaseProjectId, QString bundleId) = 0;
};

// What a link tells the rest of the program once the link document is written.
class FirebaseProjectSetupHooks {
public:
    virtual ~FirebaseProjectSetupHooks() = default;
    // Saves the project to the cloud after a finished set-up.
    virtual QCoro::Task<void> saveAfterFirebaseSetup(QString projectId) = 0;
    // Refreshes the open project's integration binding from the document.
    virtual QCoro::Task<void> syncBindingAfterSave(FirebaseConfigModel config, QString projectId) = 0;
    // Removes the project's Google binding from its integrations file.
    virtual void removeGoogleBinding(QString projectRoot) = 0;
};

// Which projects are in the middle of a connect or reconnect.
class FirebaseProjectSetupProgressGate {
public:
    static void begin(const QString& projectId);
    static void end(const QString& projectId);
    static bool isActive(const QString& projectId);
    FirebaseProjectSetupProgressGate() = delete;
};

class FirebaseProjectSetupHelper {
public:
    using Progress = std::function<void(const QString& message, double fraction)>;

    static inline const QString signInFirstText = QStringLiteral("Sign in from the setup dialog, then try again.");
    static inline const QString noAccountEmailText =
        QStringLiteral("Could not read your Firebase account email. Sign in again from the setup dialog.");
    static inline const QString uniqueIdText = QStringLiteral("Could not create a unique Firebase project ID. Try again.");
    static inline const QString deleteSignInText = QStringLiteral("Sign in to Firebase in Orvane, then try again.");
    static inline const QString idPrefix = QStringLiteral("orvane-");
    static constexpr int idLimit = 30;
    static constexpr int createAttempts = 3;

    // Null restores the command line, the app configuration of this build
    // and no hooks.
    static void setTools(std::shared_ptr<FirebaseProjectSetupTools> tools);
    static void setAppConfiguration(std::shared_ptr<FirebaseAppConfiguration> configuration);
    static void setHooks(std::shared_ptr<FirebaseProjectSetupHooks> hooks);

    static QCoro::Task<FirebaseProjectSetupResult> connectProject(bool createNew, QString displayName,
                                                                  QString firebaseProjectId, QString projectId,
                                                                  Progress progress, QString packageName,
                                                                  QString folder);
    static QCoro::Task<bool> willReconnectOnly(bool createNew, QString firebaseProjectId, QString projectId);
    static bool isReconnectToLinkedProject(bool createNew, const std::optional<FirebaseConfigModel>& config,
                                           const QString& firebaseProjectId);
    static QCoro::Task<void> disconnectFromApp(QString projectId, std::optional<QString> projectRoot);
    static QCoro::Task<void> deleteLinkedFirebaseProject(QString firebaseProjectId);
    static QCoro::Task<std::optional<FirebaseLinkedProjectInfo>> resolveLinkedFirebaseProject(
        std::optional<QString> folder, QString projectId);
    static std::optional<QString> readLocalFirebaseProjectId(const QString& folder);
    static std::optional<FirebaseLinkedProjectInfo> linkedProjectFromConfig(
        const std::optional<FirebaseConfigModel>& config);
    static QCoro::Task<bool> isFirebaseConnected(QString projectId);
    static bool isConfigConnected(const std::optional<FirebaseConfigModel>& config);
    static QCoro::Task<std::optional<FirebaseConfigModel>> loadConfig(QString projectId);

    // The id proposed for a name: "orvane-<slug>-<seed part><4 digits>", at
    // most 30 characters. A long name shortens the slug; the seed part and
    // the digits, which keep ids of different seeds apart, always stay.
    static QString deriveFirebaseProjectId(const QString& name, const QString& seed);

    FirebaseProjectSetupHelper() = delete;
};
