#pragma once
// What the account controller needs of the rest of the application, grouped by
// what each part stands for. Each interface has its real implementation in
// controller_account_dependencies.{h,cpp} and a fake for tests in
// tests/support/account_fakes.h. A new controller with many neighbours takes
// the same shape: a few small interfaces, never a bag of loose callbacks.

#include "model/account/delete_account_project_cleanup.h"
#include "model/project/project_model.h"
#include "remote/firebase/crud_firestore/firestore_types.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace orvane::platform {
struct GoogleSignInAccount;
}
namespace orvane::platform::firebase {
class FirebaseAuth;
class ListenerRegistration;
} // namespace orvane::platform::firebase

// Who the user is: the platform's authentication and the Google sign-in.
class AccountAuthentication {
public:
    virtual ~AccountAuthentication() = default;
    // None: nobody is or can be signed in.
    virtual std::shared_ptr<orvane::platform::firebase::FirebaseAuth> auth() = 0;
    // Whether Google sign-in is offered here.
    virtual bool offersGoogleSignIn() = 0;
    // The interactive choice (initialising the plug-in first).
    virtual QCoro::Task<orvane::platform::GoogleSignInAccount> authenticateWithGoogle(QObject* context) = 0;
    // The plug-in's silent sign-out.
    virtual QCoro::Task<void> googleSignOutSilently() = 0;
};

// The user document Users/{uid} in the document store.
class AccountUserDocuments {
public:
    using Subscription = std::unique_ptr<orvane::platform::firebase::ListenerRegistration>;
    using StreamError = std::function<void(const QString& error)>;

    virtual ~AccountUserDocuments() = default;
    virtual QCoro::Task<FirestoreDocumentRead> readUser(QString uid) = 0;
    // True when the write was accepted.
    virtual QCoro::Task<bool> writeUser(QString uid, QVariantMap data, bool merge) = 0;
    // The live document: an empty map while it does not exist.
    virtual Subscription streamUser(const QString& uid, std::function<void(const QVariantMap&)> onData,
                                    StreamError onError, QObject* context) = 0;
};

// The signed-in user's local copy (the key-value store's "user_model").
class AccountLocalCopy {
public:
    virtual ~AccountLocalCopy() = default;
    virtual std::optional<QVariantMap> load() = 0;
    virtual void store(const QVariantMap& user) = 0;
    virtual void clear() = 0;
};

// Services of the platform and the network the account flow uses.
class AccountServices {
public:
    virtual ~AccountServices() = default;
    // The network clock; throws without a connection.
    virtual QCoro::Task<QDateTime> networkNowUtc() = 0;
    virtual QCoro::Task<bool> checkInternetConnection() = 0;
    // The profile photo's local path, or none.
    virtual QCoro::Task<std::optional<QString>> downloadPhoto(QString address) = 0;
    // A new session id: a random version-4 UUID text.
    virtual QString newSessionId() = 0;
    // Cleans a sign-in failure's text before the user sees it.
    virtual QString sanitizeMessage(const QString& text) = 0;
};

// The features that follow the signed-in user, told when it changes.
class AccountNeighbours {
public:
    virtual ~AccountNeighbours() = default;
    virtual void reconcileSkills() = 0;
    virtual void setAnalyticsUserId(const std::optional<QString>& uid) = 0;
    virtual void logLogin(bool isNewUser) = 0;
    virtual void cancelDashboardSearch() = 0;
    virtual void cancelInvitationListener() = 0;
    virtual void watchSupportBadge(const QString& uid) = 0;
    virtual void cancelSupportBadge() = 0;
    virtual void watchFeedbackBadge(const QString& uid) = 0;
    virtual void cancelFeedbackBadge() = 0;
    // Stops the project auto-sync and the watching of remote changes; may throw.
    virtual void stopProjectSync() = 0;
    // Brings the held profile in line with the identity at once; its save
    // waits for `beforeSave` first, when given.
    virtual QCoro::Task<void> syncUserModelFromAuth(std::function<QCoro::Task<void>()> beforeSave) = 0;
    virtual QCoro::Task<void> loadIdeSettings() = 0;
    virtual void personalKeyChanged() = 0;
    virtual QCoro::Task<void> restartAgentSidecar() = 0;
};

// Screens and messages.
class AccountNavigation {
public:
    virtual ~AccountNavigation() = default;
    // None while there is no navigator.
    virtual QObject* navigatorContext() = 0;
    virtual QString currentRoute() = 0;
    virtual void goToAccountBannedView(QObject* context) = 0;
    virtual void goToDashboardView(QObject* context) = 0;
    virtual void goToSignInView(QObject* context) = 0;
    virtual void goToMultiAccountView(QObject* context) = 0;
    // Routes a signed-in user to the screen where they belong.
    virtual void routeSignedInHome(QObject* context) = 0;
    // A snack bar on the screen of `context`.
    virtual void showMessage(QObject* context, const QString& text) = 0;
};

// What deleting the account removes besides the sign-in.
class AccountDeletion {
public:
    virtual ~AccountDeletion() = default;
    // Every project the user owns and may delete: the query the delete-account
    // dialog lists from. None when it could not be read.
    virtual QCoro::Task<std::optional<QList<ProjectModel>>> projectsToDelete() = 0;
    // The given projects, each with its choices (none: both false), reporting
    // into the progress panel; false when one failed.
    virtual QCoro::Task<bool> deleteUserProjects(QList<ProjectModel> projects,
                                                 QHash<QString, DeleteAccountProjectCleanup> cleanups) = 0;
    // The user's token ledger rows; false on failure.
    virtual QCoro::Task<bool> deleteLedgerRows(QString uid) = 0;
    // Users/{uid}; false on failure.
    virtual QCoro::Task<bool> deleteUserDocument(QString uid) = 0;
};
