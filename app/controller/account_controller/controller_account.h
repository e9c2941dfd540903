#pragma once
// The account controller: signs the user in with Google, creates or loads the
// user document Users/{uid}, restores the signed-in user at start-up, keeps one
// active session per account, follows the user document live, sends banned
// users to their screen, signs out, and applies what staff change on the
// signed-in user. It holds the only in-memory copy of the signed-in user.
//
// One active session per account: every session start writes a fresh random id
// into the document's "sessionId" and listens to the document. Events are
// ignored until one shows this session's id (the session is then confirmed);
// after that, an event with another id means another installation took the
// account over, and this one signs out to the multi-account screen. A ban on
// the document reaches the user even while the session is unconfirmed.
//
// The client never writes the privileged fields of its own document (role,
// balance, AI access, ban, personal key, sales figures): merging writes carry
// UserModel::toClientWriteMap() only, and the one full write, which creates a
// new account's document, happens only after a read confirmed the document
// missing. A failed read never leads to it.
//
// Everything runs on the UI thread; what it needs of the rest of the
// application comes through Dependencies, so tests drive it with their own.

#include "model/account/user_model.h"
#include "remote/firebase/crud_firestore/firestore_types.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppTimer;

namespace orvane::platform {
struct GoogleSignInAccount;
}
namespace orvane::platform::firebase {
class FirebaseAuth;
class ListenerRegistration;
} // namespace orvane::platform::firebase

class ControllerAccount : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds authReloadTimeout{10};
    static constexpr std::chrono::seconds userReadTimeout{15};
    static constexpr std::chrono::milliseconds persistDebounce{400};

    // Messages of the sign-in screen.
    static inline const QString googleUnavailableMessage = QStringLiteral(
        "Google Sign-In is not available on this device yet. Use another sign-in option or try the mobile or macOS app.");
    static inline const QString googleFailedMessage = QStringLiteral("Google sign-in failed. Please try again.");
    static inline const QString missingIdTokenMessage = QStringLiteral("Google sign-in failed: missing ID token.");
    static inline const QString signInFailedMessage = QStringLiteral("Sign-in failed. Please try again.");
    static inline const QString afterSignInFailedMessage =
        QStringLiteral("Could not complete sign-in. Check your connection and try again.");

    using Subscription = std::unique_ptr<orvane::platform::firebase::ListenerRegistration>;
    using StreamError = std::function<void(const QString& error)>;

    struct Dependencies {
        // Authentication; none: nobody is or can be signed in.
        std::function<std::shared_ptr<orvane::platform::firebase::FirebaseAuth>()> auth;

        // Google sign-in: whether it is offered here, the interactive choice
        // (initialising the plug-in first), and the plug-in's silent sign-out.
        std::function<bool()> offersGoogleSignIn;
        std::function<QCoro::Task<orvane::platform::GoogleSignInAccount>(QObject* context)> authenticateWithGoogle;
        std::function<QCoro::Task<void>()> googleSignOutSilently;

        // The user document Users/{uid}.
        std::function<QCoro::Task<FirestoreDocumentRead>(QString uid)> readUser;
        std::function<QCoro::Task<bool>(QString uid, QVariantMap data, bool merge)> writeUser;
        // The live document: an empty map while it does not exist.
        std::function<Subscription(const QString& uid, std::function<void(const QVariantMap&)> onData,
                                   StreamError onError, QObject* context)>
            streamUser;

        // The local copy under "user_model".
        std::function<std::optional<QVariantMap>()> loadLocalUser;
        std::function<void(const QVariantMap& user)> storeLocalUser;
        std::function<void()> clearLocalUser;

        // The network clock (throws without a connection), the internet probe,
        // and the profile photo download (a local path, or none).
        std::function<QCoro::Task<QDateTime>()> networkNowUtc;
        std::function<QCoro::Task<bool>()> checkInternetConnection;
        std::function<QCoro::Task<std::optional<QString>>(QString address)> downloadPhoto;

        // A new session id: a random version-4 UUID text.
        std::function<QString()> newSessionId;

        // Neighbours.
        std::function<void()> reconcileSkills;
        std::function<void(const std::optional<QString>& uid)> setAnalyticsUserId;
        std::function<void(bool isNewUser)> logLogin;
        std::function<void()> cancelDashboardSearch;
        std::function<void()> cancelInvitationListener;
        std::function<void(const QString& uid)> watchSupportBadge;
        std::function<void()> cancelSupportBadge;
        std::function<void(const QString& uid)> watchFeedbackBadge;
        std::function<void()> cancelFeedbackBadge;
        // Stops the project auto-sync and the watching of remote changes; may throw.
        std::function<void()> stopProjectSync;
        std::function<QCoro::Task<void>()> syncUserModelFromAuth;
        std::function<void(QObject* context)> routeSignedInHome;
        std::function<QCoro::Task<void>()> loadIdeSettings;
        std::function<void()> personalKeyChanged;
        std::function<QCoro::Task<void>()> restartAgentSidecar;
        // Cleans a sign-in failure's text before the user sees it.
        std::function<QString(const QString& text)> sanitizeMessage;

        // Navigation and messages. The navigator's context is none while there
        // is no navigator; `showMessage` shows a snack bar on the screen of `context`.
        std::function<QObject*()> navigatorContext;
        std::function<QString()> currentRoute;
        std::function<void(QObject* context)> goToAccountBannedView;
        std::function<void(QObject* context)> goToDashboardView;
        std::function<void(QObject* context)> goToSignInView;
        std::function<void(QObject* context)> goToMultiAccountView;
        std::function<void(QObject* context, const QString& text)> showMessage;
    };
    // The running application's services and controllers.
    static Dependencies applicationDependencies();
    // The UI layer installs how snack bars are shown; until then messages are
    // only printed.
    static void setMessagePresenter(std::function<void(QObject* context, const QString& text)> presenter);

    ControllerAccount();
    explicit ControllerAccount(Dependencies dependencies);
    ~ControllerAccount() override;

    // The signed-in user; none when signed out.
    const std::optional<UserModel>& userModel() const { return m_userModel; }
    // The held model for changes in place (the profile helpers); null without
    // one. Whoever changes it stores the local copy and calls notifyListeners().
    UserModel* mutableUserModel() { return m_userModel ? &*m_userModel : nullptr; }
    void notifyListeners() { Q_EMIT changed(); }
    // Stores the local form of the held model now.
    void storeLocalCopy();

    bool isSigningIn() const { return m_isSigningIn; }
    // An authentication user exists and the held model's identity is not anonymous.
    bool isUserSignedIn() const;
    bool isUserGuest() const;
    bool isUserNotSignedIn() const;
    bool isUserSignedInOrGuest() const;

    // Restores the signed-in user at start-up (false) or loads an existing
    // account after sign-in (true). Callers decide by isUserSignedIn().
    QCoro::Task<bool> initSignIn(bool isFirstSignIn = false);
    // The whole interactive sign-in, with `context` the sign-in screen.
    QCoro::Task<void> signInWithGoogle(QObject* context);
    // Creates or loads the user document, routes and starts the session.
    QCoro::Task<void> afterSignIn(QObject* context);
    // Starts a new session: id, listener, badge watchers.
    QCoro::Task<void> initSession();
    // Stops the listener and the pending store of the local copy.
    void cancelStreamUser();
    // Signs out and shows the multi-account or the sign-in screen.
    QCoro::Task<void> signOut(bool navigateToMultiAccount = false);

    // Changes staff made to the signed-in user (already written by them).
    void applyTokenBalance(qint64 balance);
    void applyBannedFromAdmin(bool banned);
    void applyCursorApiKeyFromAdmin(const QString& key);

    // Stops the listener and the pending store.
    void dispose();

    // Whether the two models show the same on screen: equal token balance,
    // role, name, photo address and path, personal key, ban, earnings, AI
    // access end and profile completeness.
    static bool isUiEquivalent(const UserModel& a, const UserModel& b);

    // For tests and diagnostics.
    bool isSessionConfirmed() const { return m_sessionConfirmed; }
    bool isListening() const { return m_userSubscription != nullptr; }
    bool hasPendingLocalStore() const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<bool> loadAccount(bool isFirstSignIn);
    QCoro::Task<void> handleUserEvent(QVariantMap document, QString sessionId);
    void streamUser(const QString& uid, const QString& sessionId);
    void schedulePersist();
    void applyBanGate();
    // While the session is unconfirmed only the document's ban flag is taken.
    void applyUnconfirmedBan(const QVariantMap& document);
    std::shared_ptr<orvane::platform::firebase::FirebaseAuth> auth() const;
    std::optional<orvane::platform::firebase::AuthUser> authUser() const;
    void show(const QPointer<QObject>& context, const QString& text) const;

    Dependencies m_deps;
    std::optional<UserModel> m_userModel;
    bool m_isSigningIn = false;
    Subscription m_userSubscription;
    bool m_sessionConfirmed = false;
    quint64 m_userStreamGeneration = 0;
    std::optional<QString> m_lastPhotoUrl;
    std::unique_ptr<AppTimer> m_persistTimer;
};
