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
// application comes through the interfaces of Dependencies, so tests drive it
// with fakes.

#include "controller/account_controller/account_dependencies.h"
#include "infra/async/generation.h"
#include "infra/async/shared_future.h"
#include "model/account/user_model.h"
#include "remote/firebase/crud_firestore/firestore_types.h"
#include "services/account/account_profile_dependencies.h"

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

class ControllerAccount : public QObject, public ProfileUserHolder {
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

    using Subscription = AccountUserDocuments::Subscription;
    using StreamError = AccountUserDocuments::StreamError;

    // Everything the controller needs of the application (account_dependencies.h).
    struct Dependencies {
        std::shared_ptr<AccountAuthentication> authentication;
        std::shared_ptr<AccountUserDocuments> userDocuments;
        std::shared_ptr<AccountLocalCopy> localCopy;
        std::shared_ptr<AccountServices> services;
        std::shared_ptr<AccountNeighbours> neighbours;
        std::shared_ptr<AccountNavigation> navigation;
        std::shared_ptr<AccountDeletion> deletion;
    };
    explicit ControllerAccount(Dependencies dependencies);
    // The application's controller (its neighbours: app_wiring/account_app_dependencies.h);
    // it lends the profile helper the document it holds (AccountProfileSetupHelper)
    // while it lives.
    static std::unique_ptr<ControllerAccount> forApplication(Dependencies dependencies);
    ~ControllerAccount() override;

    // The signed-in user; none when signed out.
    const std::optional<UserModel>& userModel() const { return m_userModel; }
    // The held model for changes in place (the profile helpers); null without
    // one. Whoever changes it stores the local copy and calls notifyListeners().
    UserModel* mutableUserModel() override { return m_userModel ? &*m_userModel : nullptr; }
    void notifyListeners() override { Q_EMIT changed(); }
    void keepLocalCopy(const QVariantMap& user) override;
    // Stores the local form of the held model now.
    void storeLocalCopy();

    bool isSigningIn() const { return m_isSigningIn; }
    // An authentication user exists: signed in, or restored from the last
    // run's session before its account is reloaded.
    bool hasAuthUser() const;
    // An authentication user exists and the held model's identity is not anonymous.
    bool isUserSignedIn() const;
    bool isUserGuest() const;
    bool isUserNotSignedIn() const;
    bool isUserSignedInOrGuest() const;

    // Restores the signed-in user at start-up (false) or loads an existing
    // account after sign-in (true). Callers decide by isUserSignedIn(). With
    // `beforeWrites` the restore writes nothing until it completes (the
    // start-up's routed screen has drawn its first frame): the held model is
    // the restored one, synced with the identity, when the call ends; the
    // document's write-back, the local copy and the sync's save follow the
    // gate, in that order, and a failure of theirs is printed.
    QCoro::Task<bool> initSignIn(bool isFirstSignIn = false, std::function<QCoro::Task<void>()> beforeWrites = {});
    // The whole interactive sign-in, with `context` the sign-in screen.
    QCoro::Task<void> signInWithGoogle(QObject* context);
    // Creates or loads the user document, routes and starts the session.
    QCoro::Task<void> afterSignIn(QObject* context);
    // Starts a new session: id, listener, badge watchers. With
    // `beforeListening` the listener and the watchers begin once it completes
    // (the start-up's routed screen has drawn its first frame), unless a
    // sign-out or a newer session came first, and so is the id written (no
    // write holds the start's first frame back); without it the call ends
    // once the id is written.
    QCoro::Task<void> initSession(std::function<QCoro::Task<void>()> beforeListening = {});
    // Stops the listener and the pending store of the local copy.
    void cancelStreamUser();
    // Signs out and shows the multi-account or the sign-in screen.
    QCoro::Task<void> signOut(bool navigateToMultiAccount = false);

    // What the held model's role allows (no model: a member), its balance and
    // its personal coding-agent key (trimmed; none when not set).
    bool canDeleteProject() const;
    bool canLoadExistingProject() const;
    bool canChooseLocalProjectDelete() const;
    qint64 tokenBalance() const;
    std::optional<QString> personalCursorApiKey() const;
    bool isUsingPersonalCursorApiKey() const;

    // Deletes the signed-in account: goes to the sign-in screen at once, stops
    // the project sync and the dashboard's search, deletes every project the
    // user owns (in the progress panel, each with its cleanup), then the
    // ledger rows and the user document, and only then signs out. When the
    // projects or the user document cannot be deleted, the user goes back to
    // the dashboard with the error, still signed in with the listeners
    // running. Answers whether the account is gone.
    QCoro::Task<bool> deleteAccount(QObject* context, QList<DeleteAccountProjectCleanup> cleanups);
    static inline const QString projectsDeletedText = QStringLiteral("Projects deleted");
    static inline const QString projectsNotDeletedText = QStringLiteral("Could not delete all projects");
    static inline const QString accountNotDeletedText = QStringLiteral("Could not delete your account. Try again.");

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

    // Test seam: holds `model` as the signed-in user's (none: signed out), as
    // a load would, so screens that read the role can be tried with each.
    struct Testing {
        static void holdUserModel(ControllerAccount& account, std::optional<UserModel> model);
    };

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<bool> loadAccount(bool isFirstSignIn, std::function<QCoro::Task<void>()> beforeWrites);
    // The restore's writes after `gate`: the document written back (unless a
    // guest), the local copy stored, then `writtenBack` settled.
    QCoro::Task<void> writeBackAfter(QCoro::Task<void> gate, UserModel restored, SharedFuture<bool> writtenBack);
    // The restore's profile sync, its save after `writtenBack`; a failure is printed.
    QCoro::Task<void> syncAfter(SharedFuture<bool> writtenBack);
    QCoro::Task<void> handleUserEvent(QVariantMap document, QString sessionId);
    void streamUser(const QString& uid, const QString& sessionId);
    void startListening(const QString& uid, const QString& sessionId);
    // Writes the session's id after `gate`, then listens.
    QCoro::Task<void> listenAfter(QCoro::Task<void> gate, QString uid, QString sessionId, quint64 session);
    void schedulePersist();
    void applyBanGate();
    // While the session is unconfirmed only the document's ban flag is taken.
    void applyUnconfirmedBan(const QVariantMap& document);
    std::shared_ptr<orvane::platform::firebase::FirebaseAuth> auth() const;
    std::optional<orvane::platform::firebase::AuthUser> authUser() const;
    void show(const QPointer<QObject>& context, const QString& text) const;

    Dependencies m_deps;
    bool m_lendsProfileUser = false;
    std::optional<UserModel> m_userModel;
    bool m_isSigningIn = false;
    Subscription m_userSubscription;
    bool m_sessionConfirmed = false;
    Generation m_userStreamGeneration;
    // Counts the sessions begun and the sign-outs: a listener start that waits
    // goes ahead only while it is still the newest.
    quint64 m_sessionStarts = 0;
    std::optional<QString> m_lastPhotoUrl;
    std::unique_ptr<AppTimer> m_persistTimer;
};
