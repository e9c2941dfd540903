/*
 * Keeps the held user model in step with the authentication user, the user document and a local
 * copy. At start-up initSignIn restores the copy and loadAccount refreshes it from the document;
 * signInWithGoogle reaches the same load through afterSignIn, which also creates the document of a
 * new account. initSession writes a fresh session id and listens to the document, and
 * handleUserEvent takes over its changes, applies bans and signs out when another session's id
 * appears. signOut stops the listeners and clears model and copy. Coroutines hold a QPointer to
 * the controller, as it may be destroyed while they wait.
 */
#include "controller/account_controller/controller_account.h"

#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/backend_problem.h"
#include "orvane/platform/firebase/firebase_auth.h"
#include "orvane/platform/google_sign_in.h"
#include "orvane/platform/plugin_registry.h"
#include "infra/clock/app_clock.h"
#include "infra/clock/app_timeout.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/navigation_service/app_routes.h"
#include "services/account/account_profile_setup_helper.h"
#include "infra/logging/log_categories.h"

#include <QPointer>
#include <QScopeGuard>
#include <QtDebug>

#include <exception>
#include <stdexcept>

using orvane::platform::GoogleSignInAccount;
using orvane::platform::GoogleSignInErrorCode;
using orvane::platform::GoogleSignInException;
using orvane::platform::firebase::AuthUser;
using orvane::platform::firebase::FirebaseAuth;
using orvane::platform::firebase::FirebaseAuthException;

namespace {

void warnAccount(const QString& line)
{
    qCWarning(lcAccount).noquote() << line;
}

// The steps of a sign-in and the session checks: quiet unless asked for.
void trace(const QString& line)
{
    qCDebug(lcAccount).noquote() << line;
}

const QString guestProvider = QStringLiteral("guest");

// Moves a task's result into a shared slot, so that withTimeout can hand awaitWithTimeout a task
// without a result. Sharing keeps the slot alive for whichever of the two finishes last.
template <class T>
QCoro::Task<void> storeResult(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out)
{
    out->emplace(co_await task);
}

// The task's result, or TimeoutException once `limit` passed first.
template <class T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    auto out = std::make_shared<std::optional<T>>();
    QCoro::Task<void> waiting = awaitWithTimeout(storeResult(std::move(task), out), limit);
    // Throws when the limit passes first, so the slot is read below only after it was filled.
    co_await waiting;
    co_return std::move(**out);
}

// The local copy as printed at start-up: without the personal key.
QString printableLocalCopy(const std::optional<QVariantMap>& map)
{
    if (!map)
        return QStringLiteral("null");
    QVariantMap shown = *map;
    shown.remove(QStringLiteral("personalCursorApiKey"));
    return UserMapReaders::diagnosticText(shown);
}

// The photo address of a document's identity; empty when none.
QString photoUrlOf(const QVariantMap& document)
{
    // An identity that is absent or not a map counts as having no photo; it is not an error.
    const QVariant identity = document.value(QStringLiteral("userProvider"));
    if (identity.typeId() != QMetaType::QVariantMap)
        return QString();
    return UserMapReaders::readText(identity.toMap().value(QStringLiteral("photoURL"))).value_or(QString());
}

bool identityHasPhotoKey(const QVariantMap& document)
{
    const QVariant identity = document.value(QStringLiteral("userProvider"));
    return identity.typeId() == QMetaType::QVariantMap && identity.toMap().contains(QStringLiteral("photoURL"));
}

QString trimmedKey(const std::optional<QString>& key)
{
    // No key and a blank key both give empty text, so a comparison of two results sees no change
    // between them.
    return key ? key->trimmed() : QString();
}

// A read that failed says nothing about the account.
std::runtime_error unreadableUser(const FirestoreDocumentRead& read)
{
    return std::runtime_error(("the user document could not be read: "
                               + (read.error ? read.error->toString() : QStringLiteral("unknown error")))
                                  .toStdString());
}

} // namespace

std::unique_ptr<ControllerAccount> ControllerAccount::forApplication(Dependencies dependencies)
{
    // Only a controller made here registers itself as the profile helper's user holder. The flag
    // tells the destructor to withdraw it, so destroying any other controller leaves the
    // registration alone.
    auto account = std::make_unique<ControllerAccount>(std::move(dependencies));
    AccountProfileSetupHelper::setApplicationUserHolder(account.get());
    account->m_lendsProfileUser = true;
    return account;
}

ControllerAccount::ControllerAccount(Dependencies dependencies) : m_deps(std::move(dependencies)) {}

ControllerAccount::~ControllerAccount()
{
    // The helper was given a plain pointer, which must be withdrawn before this object is gone.
    if (m_lendsProfileUser)
        AccountProfileSetupHelper::setApplicationUserHolder(nullptr);
    dispose();
}

void ControllerAccount::dispose()
{
    cancelStreamUser();
}

// --- State ---------------------------------------------------------------------

std::shared_ptr<FirebaseAuth> ControllerAccount::auth() const
{
    // Null also when no authentication part was supplied; authUser then reports nobody, and
    // signOut skips the platform sign-out.
    return m_deps.authentication ? m_deps.authentication->auth() : nullptr;
}

std::optional<AuthUser> ControllerAccount::authUser() const
{
    const std::shared_ptr<FirebaseAuth> auth = this->auth();
    if (!auth)
        return std::nullopt;
    return auth->currentUser();
}

bool ControllerAccount::hasAuthUser() const
{
    return authUser().has_value();
}

bool ControllerAccount::isUserSignedIn() const
{
    // Needs both sides: an authentication user and a held model with an identity that is not
    // anonymous. It therefore stays false between the platform sign-in and the moment the model is
    // loaded.
    return hasAuthUser() && m_userModel && m_userModel->userProvider
           && !m_userModel->userProvider->isAnonymous;
}

bool ControllerAccount::isUserGuest() const
{
    // Judged by the model alone, so a guest needs no authentication user.
    return m_userModel && m_userModel->provider == guestProvider;
}

bool ControllerAccount::isUserNotSignedIn() const
{
    // A guest counts as not signed in here, even where isUserSignedIn would say yes.
    return !isUserSignedIn() || isUserGuest();
}

bool ControllerAccount::isUserSignedInOrGuest() const
{
    return isUserSignedIn() || isUserGuest();
}

bool ControllerAccount::hasPendingLocalStore() const
{
    // True while a change taken from the live document still waits for its delayed save.
    return m_persistTimer && m_persistTimer->isActive();
}

void ControllerAccount::storeLocalCopy()
{
    if (m_userModel)
        m_deps.localCopy->store(m_userModel->toMap(UserMapForm::local));
}

void ControllerAccount::keepLocalCopy(const QVariantMap& user)
{
    m_deps.localCopy->store(user);
}

void ControllerAccount::show(const QPointer<QObject>& context, const QString& text) const
{
    // The screen may have closed during a wait; the message is then dropped.
    if (context)
        m_deps.navigation->showMessage(context, text);
}

bool ControllerAccount::isUiEquivalent(const UserModel& a, const UserModel& b)
{
    const auto name = [](const UserModel& m) { return m.userProvider ? m.userProvider->displayName : QString(); };
    const auto photoUrl = [](const UserModel& m) {
        return m.userProvider ? m.userProvider->photoURL : std::optional<QString>();
    };
    const auto photoPath = [](const UserModel& m) {
        return m.userProvider ? m.userProvider->photoPath : std::optional<QString>();
    };
    // handleUserEvent drops a document that compares equal here, without a save or a signal. A
    // field that screens show must therefore be part of this comparison, or its changes stay
    // unseen until one of the listed fields changes too.
    return a.tokenBalance == b.tokenBalance && a.userRole == b.userRole && name(a) == name(b)
           && photoUrl(a) == photoUrl(b) && photoPath(a) == photoPath(b)
           && a.personalCursorApiKey == b.personalCursorApiKey && a.isBanned == b.isBanned
           // As reals: a value that is not a number equals nothing.
           && a.marketplaceEarningsUsd == b.marketplaceEarningsUsd && a.aiAccessExpiresAt == b.aiAccessExpiresAt
           && a.profileComplete == b.profileComplete
           // The sales dashboard shows the referral code a rotation writes.
           && a.salesReferralCode == b.salesReferralCode && a.salesReferralCodeExpiresAt == b.salesReferralCodeExpiresAt;
}

// --- Restore and account load ------------------------------------------------

QCoro::Task<bool> ControllerAccount::initSignIn(bool isFirstSignIn, std::function<QCoro::Task<void>()> beforeWrites)
{
    // An interactive sign-in has no local copy to restore, as afterSignIn clears it first. It goes
    // straight to the document, and the gate is not used.
    if (isFirstSignIn) {
        QCoro::Task<bool> loading = loadAccount(true, {});
        co_return co_await loading;
    }

    QPointer<ControllerAccount> self(this);
    const std::optional<QVariantMap> stored = m_deps.localCopy->load();
    // The copy's text is made only for a trace that prints.
    if (lcAccount().isDebugEnabled())
        trace(QStringLiteral("json: ") + printableLocalCopy(stored));

    // Stays empty when there is no copy, the clock does not answer or the copy cannot be parsed.
    // Each of these ends in false below, with the stored copy left as it is.
    std::optional<UserModel> local;
    if (stored) {
        bool clockAnswered = false;
        QDateTime now;
        try {
            QCoro::Task<QDateTime> asking = m_deps.services->networkNowUtc();
            now = co_await asking;
            clockAnswered = true;
        } catch (const std::exception& error) {
            warnAccount(QStringLiteral("ControllerAccount.initSignIn: ") + ErrorText::of(error));
        }
        if (!self)
            co_return false;
        if (clockAnswered) {
            try {
                const QVariant identity = stored->value(QStringLiteral("userProvider"));
                // The photo path comes from the copy itself, so restoring needs no download. An
                // identity that is not a map reads as an empty one and gives no path.
                const std::optional<QString> photoPath =
                    UserMapReaders::readText(identity.toMap().value(QStringLiteral("photoPath")));
                local = UserModel::fromMap(*stored, UserMapForm::local, nullptr, now, photoPath);
            } catch (const std::exception& error) {
                warnAccount(QStringLiteral("ControllerAccount.initSignIn: ") + ErrorText::of(error));
            }
        }
    }
    if (!local) {
        trace(QStringLiteral("Not getStorage found"));
        co_return false;
    }
    // The restored user is held before the account is loaded, so a start without a connection
    // still has one.
    m_userModel = local;
    m_deps.neighbours->reconcileSkills();

    // An anonymous user is complete with the local copy; loadAccount would fail for lack of an
    // authentication user or document.
    if (local->userProvider && local->userProvider->isAnonymous) {
        trace(QStringLiteral("Is Anonymous"));
        co_return true;
    }
    // Offline, the restored copy is accepted as it stands. Without an authentication user the
    // probe is skipped, since loadAccount then returns false at once.
    if (authUser()) {
        QCoro::Task<bool> probing = m_deps.services->checkInternetConnection();
        const bool online = co_await probing;
        if (!self)
            co_return false;
        if (!online) {
            trace(QStringLiteral("No Internet"));
            co_return true;
        }
    }
    QCoro::Task<bool> loading = loadAccount(false, std::move(beforeWrites));
    co_return co_await loading;
}

QCoro::Task<bool> ControllerAccount::loadAccount(bool isFirstSignIn, std::function<QCoro::Task<void>()> beforeWrites)
{
    QPointer<ControllerAccount> self(this);

    // 1. The authentication user, reloaded.
    const std::shared_ptr<FirebaseAuth> auth = this->auth();
    try {
        // Throwing sends an absent user down the same path as a failed reload: a warning and
        // false, with the held model and the local copy untouched.
        if (!auth || !auth->currentUser())
            throw FirebaseAuthException(QStringLiteral("no-current-user"), QString());
        QCoro::Task<void> reloading = awaitWithTimeout(auth->reloadCurrentUser(), authReloadTimeout);
        co_await reloading;
    } catch (const TimeoutException&) {
        warnAccount(QStringLiteral("Sign In Failed: auth reload timed out"));
        co_return false;
    } catch (...) {
        warnAccount(QStringLiteral("Sign In Failed"));
        co_return false;
    }
    if (!self)
        co_return false;

    std::exception_ptr failure;
    // A read of the document that failed or timed out says nothing about the
    // account, so at start-up the local copy stays for the next start.
    bool readFailed = false;
    try {
        // 2. Nobody after the reload.
        const std::optional<AuthUser> user = auth->currentUser();
        // The reload can itself end the session, so the user is asked for again instead of being
        // kept from before.
        if (!user) {
            trace(QStringLiteral("User do not exists"));
            co_return false;
        }

        // 3. The document, within 15 s.
        QCoro::Task<FirestoreDocumentRead> reading = withTimeout(m_deps.userDocuments->readUser(user->uid), userReadTimeout);
        // Raised before the wait so that a timeout or an exception leaves it raised. It drops
        // again only once the read is known to have succeeded.
        readFailed = true;
        const FirestoreDocumentRead read = co_await reading;
        if (!self)
            co_return false;
        if (read.failed())
            throw unreadableUser(read);
        readFailed = false;
        if (!read.exists()) {
            // The document is confirmed missing, so the held model goes; the local copy is not
            // cleared on this path.
            m_userModel.reset();
            trace(QStringLiteral("User do not exists"));
            co_return false;
        }

        // 4. The photo.
        std::optional<QString> photoPath;
        if (identityHasPhotoKey(read.document)) {
            const QString url = photoUrlOf(read.document);
            if (!url.isEmpty()) {
                QCoro::Task<std::optional<QString>> downloading = m_deps.services->downloadPhoto(url);
                photoPath = co_await downloading;
                if (!self)
                    co_return false;
                // Remembered so that the first event of the live document does not download the
                // same photo again.
                m_lastPhotoUrl = url;
            }
        }

        // 5. The model.
        QCoro::Task<QDateTime> asking = m_deps.services->networkNowUtc();
        const QDateTime now = co_await asking;
        if (!self)
            co_return false;
        const UserModel model = UserModel::fromMap(read.document, UserMapForm::document, &*user, now, photoPath);
        m_userModel = model;

        // 6. After an interactive sign-in the caller goes on.
        if (isFirstSignIn) {
            // After an interactive sign-in this returns before the sync and the signal:
            // afterSignIn runs the sync itself, and signInWithGoogle emits changed at its end.
            QCoro::Task<bool> writing = m_deps.userDocuments->writeUser(user->uid, model.toClientWriteMap(), true);
            co_await writing;
            co_return true;
        }

        // 7. At start-up. With a gate before the writes, the held model is
        // the restored one now (the sync's change made on it at once) and
        // the writes follow the gate in the same order.
        const bool syncs = model.provider != guestProvider && (!model.userProvider || !model.userProvider->isAnonymous);
        if (beforeWrites) {
            // Links the two detached tasks below: writeBackAfter settles it when it ends, and the
            // save inside syncAfter waits for it. The restored model is thus written before the
            // synced one.
            SharedFuture<bool> writtenBack;
            GuardedScope::start(writeBackAfter(beforeWrites(), model, writtenBack));
            trace(QStringLiteral("Sign In Success"));
            if (syncs)
                GuardedScope::start(syncAfter(writtenBack));
            m_deps.neighbours->reconcileSkills();
            Q_EMIT changed();
            co_return true;
        }
        // A guest's model is neither written to the document nor stored locally.
        if (model.provider != guestProvider) {
            QCoro::Task<bool> writing = m_deps.userDocuments->writeUser(user->uid, model.toClientWriteMap(), true);
            co_await writing;
            if (!self)
                co_return false;
            m_deps.localCopy->store(model.toMap(UserMapForm::local));
        }
        trace(QStringLiteral("Sign In Success"));
        if (syncs) {
            QCoro::Task<void> syncing = m_deps.neighbours->syncUserModelFromAuth({});
            co_await syncing;
            if (!self)
                co_return false;
        }
        m_deps.neighbours->reconcileSkills();
        Q_EMIT changed();
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    // 8. Any other failure.
    if (self) {
        // A failure drops the held model in both cases. The copy survives only a start-up whose
        // document read failed; a failed interactive sign-in or a failure after a good read clears
        // it.
        m_userModel.reset();
        if (isFirstSignIn || !readFailed)
            m_deps.localCopy->clear();
    }
    warnAccount(QStringLiteral("Sign In failed ") + ErrorText::of(failure));
    co_return false;
}

// Writes the restored model to the document and then to the local copy, once the gate has
// finished. It runs detached from loadAccount, so it takes its arguments by value.
QCoro::Task<void> ControllerAccount::writeBackAfter(QCoro::Task<void> gate, UserModel restored,
                                                   SharedFuture<bool> writtenBack)
{
    QPointer<ControllerAccount> self(this);
    // The sync's save waits for this, whatever happens here.
    const auto settle = qScopeGuard([writtenBack]() mutable { writtenBack.settle(true); });
    co_await gate;
    // Signed out or another user meanwhile: nothing of this one is written.
    const auto stillHeld = [&] { return self && m_userModel && m_userModel->uid() == restored.uid(); };
    if (!stillHeld() || restored.provider == guestProvider)
        co_return;
    QCoro::Task<bool> writing = m_deps.userDocuments->writeUser(restored.uid(), restored.toClientWriteMap(), true);
    co_await writing;
    // Checked again because the write was another wait. A sign-out meanwhile has cleared the copy,
    // and storing now would bring that user back at the next start.
    if (stillHeld())
        m_deps.localCopy->store(restored.toMap(UserMapForm::local));
}

QCoro::Task<void> ControllerAccount::syncAfter(SharedFuture<bool> writtenBack)
{
    QPointer<ControllerAccount> self(this);
    // Noted before the wait, so that a late failure does not sign out a different user who has
    // come in since.
    const QString uid = m_userModel ? m_userModel->uid() : QString();
    // A catch handler may not contain co_await, so the failure is kept and signOut is awaited
    // after the handler.
    std::exception_ptr failure;
    try {
        // The future is passed to the inner coroutine as a parameter and so lives in its frame. As
        // a capture it would belong to the temporary closure, which is gone before the coroutine
        // resumes.
        QCoro::Task<void> syncing = m_deps.neighbours->syncUserModelFromAuth([writtenBack] {
            return [](SharedFuture<bool> future) -> QCoro::Task<void> {
                auto waiting = future.wait();
                co_await waiting;
            }(writtenBack);
        });
        co_await syncing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // A restore whose sync fails ends as it would before the first frame:
    // signed out, the local copy cleared.
    warnAccount(QStringLiteral("Sign In failed ") + ErrorText::of(failure));
    if (!self || !m_userModel || m_userModel->uid() != uid)
        co_return;
    QCoro::Task<void> signingOut = signOut();
    co_await signingOut;
}

// --- Interactive sign-in -----------------------------------------------------

QCoro::Task<void> ControllerAccount::signInWithGoogle(QObject* context)
{
    QPointer<ControllerAccount> self(this);
    // The screen can close while the user is choosing an account; this pointer then turns null.
    QPointer<QObject> mounted(context);
    // Raised for the whole attempt, with changed emitted here and again when it drops at the end.
    m_isSigningIn = true;
    Q_EMIT changed();

    // Filled by whichever step fails and shown once at the end, so an attempt gives at most one
    // message from here.
    std::optional<QString> shown;
    try {
        // A backend that could not start says what is wrong and what to do;
        // a sign-in failure would only hide it.
        const auto problem = orvane::platform::PluginRegistry::instance().service<orvane::platform::BackendProblem>();
        if (problem) {
            shown = problem->message;
        } else if (!m_deps.authentication->offersGoogleSignIn()) {
            shown = googleUnavailableMessage;
        } else {
            std::optional<GoogleSignInAccount> account;
            try {
                QCoro::Task<GoogleSignInAccount> choosing = m_deps.authentication->authenticateWithGoogle(context);
                account = co_await choosing;
            } catch (const GoogleSignInException& error) {
                if (error.code() == GoogleSignInErrorCode::canceled) {
                    // Cancelling is the user's own choice, so it is only traced and no message
                    // appears.
                    trace(QStringLiteral("Google sign-in cancelled."));
                } else {
                    shown = googleFailedMessage;
                    warnAccount(QStringLiteral("GoogleSignInException: ") + ErrorText::of(error));
                }
            }
            if (account && self) {
                // The token is what Firebase signs in with, so without it the attempt stops before
                // reaching Firebase.
                if (account->idToken.isEmpty()) {
                    shown = missingIdTokenMessage;
                } else {
                    const std::shared_ptr<FirebaseAuth> auth = this->auth();
                    if (!auth)
                        throw FirebaseAuthException(QStringLiteral("unavailable"), QString());
                    QCoro::Task<AuthUser> signingIn = auth->signInWithGoogleIdToken(account->idToken);
                    co_await signingIn;
                    if (self && mounted) {
                        QCoro::Task<void> finishing = afterSignIn(context);
                        co_await finishing;
                    }
                }
            }
        }
    } catch (const FirebaseAuthException& error) {
        // A text that is blank after cleaning gives way to the general failure message.
        const QString message = m_deps.services->sanitizeMessage(error.message());
        shown = message.trimmed().isEmpty() ? signInFailedMessage : message;
        warnAccount(QStringLiteral("FirebaseAuthException: ") + ErrorText::of(error));
    } catch (const std::exception& error) {
        shown = signInFailedMessage;
        warnAccount(ErrorText::of(error));
    }
    if (!self)
        co_return;
    if (shown)
        show(mounted, *shown);
    m_isSigningIn = false;
    Q_EMIT changed();
}

QCoro::Task<void> ControllerAccount::afterSignIn(QObject* context)
{
    QPointer<ControllerAccount> self(this);
    QPointer<QObject> mounted(context);
    try {
        // Cleared first, so that a failure further down cannot leave a former user's copy for the
        // next start.
        m_deps.localCopy->clear();
        trace(QStringLiteral("Not Guest"));
        const std::optional<AuthUser> user = authUser();
        if (!user) {
            warnAccount(QStringLiteral("Sign In failed"));
            co_return;
        }

        // The status picks one of three ways: a missing document signs up, an existing one is
        // loaded, and anything else throws to the handler below.
        QCoro::Task<FirestoreDocumentRead> reading = m_deps.userDocuments->readUser(user->uid);
        const FirestoreDocumentRead read = co_await reading;
        if (!self)
            co_return;
        if (read.status == FirestoreDocumentRead::Status::missing) {
            // Only a document confirmed missing makes a new account.
            trace(QStringLiteral("SIGNUP"));
            m_deps.neighbours->logLogin(true);
            std::optional<QString> photoPath;
            if (user->photoURL && !user->photoURL->trimmed().isEmpty()) {
                QCoro::Task<std::optional<QString>> downloading = m_deps.services->downloadPhoto(*user->photoURL);
                photoPath = co_await downloading;
            }
            QCoro::Task<QDateTime> asking = m_deps.services->networkNowUtc();
            const QDateTime now = co_await asking;
            if (!self)
                co_return;
            const UserModel model = UserModel::signUp(*user, now, photoPath);
            // Held while the document is being created, and dropped again below when the write is
            // not accepted.
            m_userModel = model;
            // The only write here without merge: it sets the whole document, while the others
            // change just the fields they carry.
            QCoro::Task<bool> creating = m_deps.userDocuments->writeUser(user->uid, model.toMap(UserMapForm::document), false);
            const bool created = co_await creating;
            if (!self)
                co_return;
            if (!created) {
                m_userModel.reset();
                throw std::runtime_error("the new user document could not be written");
            }
            m_deps.localCopy->store(model.toMap(UserMapForm::local));
        } else if (read.exists()) {
            trace(QStringLiteral("SIGN IN"));
            m_deps.neighbours->logLogin(false);
            QCoro::Task<bool> loading = initSignIn(true);
            co_await loading;
            if (!self)
                co_return;
        } else {
            // A failed read says nothing about the account: nothing is written.
            throw unreadableUser(read);
        }

        if (!mounted)
            co_return;
        trace(QStringLiteral("After Sign In Success"));
        QCoro::Task<void> syncing = m_deps.neighbours->syncUserModelFromAuth({});
        co_await syncing;
        if (!self || !mounted)
            co_return;
        // Routing comes before initSession, so the change of screen does not wait for the session
        // id to be written.
        m_deps.navigation->routeSignedInHome(context);
        QCoro::Task<void> starting = initSession();
        co_await starting;
        if (!self)
            co_return;
        // Started without waiting, so loading the settings does not hold up the end of the
        // sign-in.
        GuardedScope::start(m_deps.neighbours->loadIdeSettings());
    } catch (const std::exception& error) {
        warnAccount(QStringLiteral("ControllerAccount.afterSignIn: ") + ErrorText::of(error));
        if (self)
            show(mounted, afterSignInFailedMessage);
    }
}

// --- Session and live document -------------------------------------------------

QCoro::Task<void> ControllerAccount::initSession(std::function<QCoro::Task<void>()> beforeListening)
{
    QPointer<ControllerAccount> self(this);
    const std::optional<AuthUser> user = authUser();
    if (!user)
        co_return;
    const QString sessionId = m_deps.services->newSessionId();
    // Every session start and every sign-out raises this number. If start 1 is still waiting at
    // its gate when signOut makes it 2, listenAfter sees the difference and does nothing.
    const quint64 session = ++m_sessionStarts;
    // The document may still carry the previous session's id. Until the new id has been seen, a
    // different one must not be taken for a sign-in elsewhere.
    m_sessionConfirmed = false;
    m_deps.neighbours->setAnalyticsUserId(user->uid);

    // The old listener stops before the new id is written, so it never sees it.
    cancelStreamUser();
    // With a gate this method returns at once; listenAfter writes the id and starts listening
    // later.
    if (beforeListening) {
        GuardedScope::start(listenAfter(beforeListening(), user->uid, sessionId, session));
        co_return;
    }
    // Merged, so only the session id changes. Another running session that listens to this
    // document sees a foreign id and signs itself out.
    const QVariantMap idField{{QStringLiteral("sessionId"), sessionId}};
    QCoro::Task<bool> writing = m_deps.userDocuments->writeUser(user->uid, idField, true);
    co_await writing;
    // Listening starts even when the write was not accepted. The session then stays unconfirmed,
    // and handleUserEvent applies nothing but ban changes.
    if (self)
        startListening(user->uid, sessionId);
}

QCoro::Task<void> ControllerAccount::listenAfter(QCoro::Task<void> gate, QString uid, QString sessionId, quint64 session)
{
    QPointer<ControllerAccount> self(this);
    co_await gate;
    // The start is still wanted only if the controller lives, no later start or sign-out came and
    // the same user is signed in. This is asked after each wait, as any of it can change
    // meanwhile.
    const auto current = [&] {
        const std::optional<AuthUser> user = self ? authUser() : std::nullopt;
        return self && session == m_sessionStarts && user && user->uid == uid;
    };
    if (!current())
        co_return;
    const QVariantMap idField{{QStringLiteral("sessionId"), sessionId}};
    QCoro::Task<bool> writing = m_deps.userDocuments->writeUser(uid, idField, true);
    co_await writing;
    if (current())
        startListening(uid, sessionId);
}

void ControllerAccount::startListening(const QString& uid, const QString& sessionId)
{
    // cancelStreamUser ends this stream, while the two badge watches are ended by signOut.
    streamUser(uid, sessionId);
    m_deps.neighbours->watchSupportBadge(uid);
    m_deps.neighbours->watchFeedbackBadge(uid);
}

void ControllerAccount::cancelStreamUser()
{
    // Dropping the subscription does not stop an event handler already waiting for a photo.
    // Invalidating the generation makes that handler give up when it resumes.
    m_userStreamGeneration.invalidate();
    // A save still waiting is discarded with the timer, so it cannot store a model after signOut
    // has cleared the copy.
    if (m_persistTimer)
        m_persistTimer->stop();
    m_persistTimer.reset();
    m_userSubscription.reset();
}

void ControllerAccount::streamUser(const QString& uid, const QString& sessionId)
{
    cancelStreamUser();
    QPointer<ControllerAccount> self(this);
    // The callback keeps its own session id, so each event is compared with the id of the listener
    // that received it.
    m_userSubscription = m_deps.userDocuments->streamUser(
        uid,
        [self, sessionId](const QVariantMap& document) {
            if (self)
                GuardedScope::start(self->handleUserEvent(document, sessionId));
        },
        [](const QString& error) { warnAccount(QStringLiteral("ControllerAccount._streamUser: ") + error); }, this);
}

QCoro::Task<void> ControllerAccount::handleUserEvent(QVariantMap document, QString sessionId)
{
    QPointer<ControllerAccount> self(this);
    try {
        // Taken before anything else, so that every event, even an empty one, outdates earlier
        // handlers that are still waiting.
        const quint64 generation = m_userStreamGeneration.next();
        if (document.isEmpty())
            co_return;

        const QVariant storedSession = document.value(QStringLiteral("sessionId"));
        // An id that is not text counts as none, and a document without an id signs nobody out.
        const QString documentSessionId = UserMapReaders::isText(storedSession) ? storedSession.toString() : QString();
        // Once set, this stays set for the session. With the new id "b", an event still showing
        // the old "a" is held back, "b" confirms the session, and a later "c" means a sign-in
        // elsewhere and signs this one out.
        if (documentSessionId == sessionId)
            m_sessionConfirmed = true;
        if (!m_sessionConfirmed) {
            applyUnconfirmedBan(document);
            co_return;
        }

        trace(QStringLiteral("sessionId: ") + documentSessionId);
        trace(QStringLiteral("newSessionId: ") + sessionId);
        if (!documentSessionId.isEmpty() && documentSessionId != sessionId) {
            QCoro::Task<void> signingOut = signOut(true);
            co_await signingOut;
            co_return;
        }

        // Starts from the path already held, so an unchanged photo keeps its file without a
        // download.
        std::optional<QString> photoPath =
            m_userModel && m_userModel->userProvider ? m_userModel->userProvider->photoPath : std::nullopt;
        const QString photoUrl = photoUrlOf(document);
        if (!photoUrl.isEmpty() && photoUrl != m_lastPhotoUrl) {
            // Also after a failed download: the same address is not tried again.
            m_lastPhotoUrl = photoUrl;
            QCoro::Task<std::optional<QString>> downloading = m_deps.services->downloadPhoto(photoUrl);
            photoPath = co_await downloading;
            if (!self)
                co_return;
        } else if (photoUrl.isEmpty()) {
            // Forgetting the address lets the same photo be downloaded again if it returns to the
            // document.
            m_lastPhotoUrl.reset();
        }

        // This clock answers without a wait, unlike networkNowUtc. No wait lies between the
        // generation check and the assignment of the model, so no newer event can slip in.
        const QDateTime now = AppClock::instance().nowUtc();
        if (!m_userStreamGeneration.isCurrent(generation))
            co_return; // a newer event or a cancellation came meanwhile
        const std::optional<AuthUser> user = authUser();
        if (!user)
            co_return;

        const UserModel candidate = UserModel::fromMap(document, UserMapForm::document, &*user, now, photoPath);
        // Leaving here spares the save, the signal and the ban check when nothing that screens
        // show has changed.
        if (m_userModel && isUiEquivalent(*m_userModel, candidate))
            co_return;
        m_userModel = candidate;
        schedulePersist();
        m_deps.neighbours->reconcileSkills();
        Q_EMIT changed();
        // Runs last, since it decides by the model that was just taken over.
        applyBanGate();
    } catch (const std::exception& error) {
        warnAccount(QStringLiteral("ControllerAccount._streamUser: ") + ErrorText::of(error));
    }
}

void ControllerAccount::applyUnconfirmedBan(const QVariantMap& document)
{
    // Without this a session whose id never showed (its write failed, or the
    // account is busy elsewhere) would keep a banned user in the application.
    if (!m_userModel)
        return;
    const bool banned = UserMapReaders::isTrue(document.value(QStringLiteral("isBanned")));
    // Only a real change goes on. The ban flag is the one field taken from an unconfirmed
    // document, and it is stored at once instead of through the delayed save.
    if (banned == m_userModel->isBanned)
        return;
    m_userModel->isBanned = banned;
    storeLocalCopy();
    Q_EMIT changed();
    applyBanGate();
}

void ControllerAccount::schedulePersist()
{
    if (!m_persistTimer)
        m_persistTimer = AppClock::instance().createTimer();
    QPointer<ControllerAccount> self(this);
    // When the timer fires it stores the model held at that moment, not the one that scheduled it,
    // so the copy gets the latest state.
    m_persistTimer->start(persistDebounce, false, [self] {
        if (self)
            self->storeLocalCopy();
    });
}

void ControllerAccount::applyBanGate()
{
    // Without a navigator nothing is routed; the model keeps the flag, and the next call decides
    // again.
    QObject* context = m_deps.navigation->navigatorContext();
    if (!context)
        return;
    const QString route = m_deps.navigation->currentRoute();
    if (m_userModel && m_userModel->isBanned) {
        // The route is checked so that repeated calls do not open the banned screen twice.
        if (route != AppRoutes::accountBannedView)
            m_deps.navigation->goToAccountBannedView(context);
    } else if (route == AppRoutes::accountBannedView) {
        // Lifting a ban moves the user only off the banned screen; on any other screen they stay
        // where they are.
        m_deps.navigation->goToDashboardView(context);
    }
}

// --- Sign-out -----------------------------------------------------------------

QCoro::Task<void> ControllerAccount::signOut(bool navigateToMultiAccount)
{
    QPointer<ControllerAccount> self(this);
    ++m_sessionStarts; // a listener start still waiting starts nothing
    cancelStreamUser();
    m_deps.neighbours->cancelDashboardSearch();
    m_deps.neighbours->cancelInvitationListener();
    m_deps.neighbours->cancelSupportBadge();
    m_deps.neighbours->cancelFeedbackBadge();
    try {
        m_deps.neighbours->stopProjectSync();
    } catch (...) {
        // Ignored: signing out goes on.
    }

    if (const std::shared_ptr<FirebaseAuth> auth = this->auth()) {
        QCoro::Task<void> signingOut = auth->signOut();
        co_await signingOut;
    }
    QCoro::Task<void> pluginSignOut = m_deps.authentication->googleSignOutSilently();
    co_await pluginSignOut;
    if (!self)
        co_return;

    // Cleared after the platform sign-outs, so the model stays held during those waits. The stream
    // was cancelled before them, so no event can fill the model again afterwards.
    m_sessionConfirmed = false;
    m_userModel.reset();
    m_deps.localCopy->clear();
    m_deps.neighbours->setAnalyticsUserId(std::nullopt);
    m_deps.neighbours->reconcileSkills();
    Q_EMIT changed();

    // Navigation comes last, when listeners of changed have already seen the user gone.
    // handleUserEvent asks for the multi-account screen; a plain sign-out leads to the sign-in
    // screen.
    if (QObject* context = m_deps.navigation->navigatorContext()) {
        if (navigateToMultiAccount)
            m_deps.navigation->goToMultiAccountView(context);
        else
            m_deps.navigation->goToSignInView(context);
    }
}

// --- Changes from staff tools --------------------------------------------------

void ControllerAccount::applyTokenBalance(qint64 balance)
{
    // Without a held user, or with the same balance, nothing is stored or signalled.
    if (!m_userModel || m_userModel->tokenBalance == balance)
        return;
    m_userModel->tokenBalance = balance;
    storeLocalCopy();
    Q_EMIT changed();
}

void ControllerAccount::applyBannedFromAdmin(bool banned)
{
    // An unchanged flag ends here, so the ban check below runs only on a real change.
    if (!m_userModel || m_userModel->isBanned == banned)
        return;
    m_userModel->isBanned = banned;
    storeLocalCopy();
    Q_EMIT changed();
    applyBanGate();
}

void ControllerAccount::applyCursorApiKeyFromAdmin(const QString& key)
{
    if (!m_userModel)
        return;
    const QString trimmed = key.trimmed();
    // A blank key means no key, so it is stored as none and not as empty text.
    const std::optional<QString> next = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    // Read before the new key replaces it, as the comparison below needs the former value.
    const QString old = trimmedKey(m_userModel->personalCursorApiKey);
    m_userModel->personalCursorApiKey = next;
    storeLocalCopy();
    Q_EMIT changed();
    // Both sides are trimmed, so going from " k " to "k" is stored and signalled but does not
    // restart the sidecar.
    if (old != trimmed) {
        m_deps.neighbours->personalKeyChanged();
        GuardedScope::start(m_deps.neighbours->restartAgentSidecar());
    }
}
