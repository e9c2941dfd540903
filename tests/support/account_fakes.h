/*
 * Lets account flows run in a test without real sign-in, navigation or neighbouring services.
 * Fakes built on the same event list append to it by reference, so one list shows the order of
 * steps across sign-out, navigation, neighbours and deletion. User documents and the deletion of
 * ledger rows and the user document go through a document store passed in, so their outcome is
 * that store's answer, not a script. Public fields are both the switches a test sets before the
 * call and the counters or state it reads afterwards. Scripted failures take the form the
 * interface uses: an exception, false or an empty optional.
 */
#pragma once
// Fakes of the account controller's interfaces (account_dependencies.h). Each
// records what it was asked into a list of events that the test reads, and
// answers at once; flags make the failures the tests need.

#include "controller/account_controller/controller_account_dependencies.h"
#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/firebase/firebase_auth.h"
#include "orvane/platform/google_sign_in.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "infra/clock/app_clock.h"
#include "infra/navigation_service/app_routes.h"

#include <QObject>
#include <QStringList>

#include <stdexcept>

namespace account_test {

class FakeAccountAuthentication final : public AccountAuthentication {
public:
    explicit FakeAccountAuthentication(QStringList& events) : m_events(events) {}

    std::shared_ptr<orvane::platform::firebase::FirebaseAuth> service; // none: nobody can sign in
    bool offersGoogle = true;
    // Must be set before authenticateWithGoogle() is called: calling an empty std::function throws
    // std::bad_function_call. The task it returns decides whether the sign-in succeeds, fails or
    // stays pending.
    std::function<QCoro::Task<orvane::platform::GoogleSignInAccount>(QObject* context)> chooser;

    std::shared_ptr<orvane::platform::firebase::FirebaseAuth> auth() override { return service; }
    bool offersGoogleSignIn() override { return offersGoogle; }
    QCoro::Task<orvane::platform::GoogleSignInAccount> authenticateWithGoogle(QObject* context) override
    {
        // Not a coroutine: the chooser's own task is handed on, so an exception thrown while
        // calling the chooser leaves at the call and not at the co_await.
        return chooser(context);
    }
    QCoro::Task<void> googleSignOutSilently() override
    {
        m_events << QStringLiteral("google sign-out");
        co_return;
    }

private:
    // Held by reference, so the list must outlive this object; the other recording classes here
    // have the same requirement.
    QStringList& m_events;
};

// The user documents of one document store (acting as whoever it acts as).
class StoreAccountUserDocuments final : public AccountUserDocuments {
public:
    explicit StoreAccountUserDocuments(std::shared_ptr<orvane::platform::firebase::DocumentStore> store)
        : m_store(std::move(store))
    {
    }

    QCoro::Task<FirestoreDocumentRead> readUser(QString uid) override
    {
        using namespace orvane::platform::firebase;
        QCoro::Task<StoreResult<DocumentSnapshot>> reading = m_store->getDocument("Users/" + uid);
        const StoreResult<DocumentSnapshot> read = co_await reading;
        FirestoreDocumentRead result;
        if (!read.ok()) {
            // A failed read sets only the error and leaves the status at its default, so callers
            // have to look at the error before they trust the status.
            result.error = read.error();
        } else if (read.value().exists) {
            result.status = FirestoreDocumentRead::Status::exists;
            result.document = readDocumentMap(read.value());
        } else {
            // A missing document is a successful read with its own status, which keeps "no such
            // user" apart from "could not read".
            result.status = FirestoreDocumentRead::Status::missing;
        }
        co_return result;
    }
    QCoro::Task<bool> writeUser(QString uid, QVariantMap data, bool merge) override
    {
        QCoro::Task<orvane::platform::firebase::StoreResult<void>> writing =
            m_store->setDocument("Users/" + uid, data, merge);
        // The reason for a failed write is dropped here; the caller learns only true or false.
        co_return (co_await writing).ok();
    }
    Subscription streamUser(const QString& uid, std::function<void(const QVariantMap&)> onData, StreamError onError,
                            QObject* context) override
    {
        using namespace orvane::platform::firebase;
        // The lambda copies both callbacks and does not capture this, so delivering an event does
        // not depend on this wrapper still existing.
        return m_store->listenDocument(
            "Users/" + uid,
            [onData, onError](const StoreResult<DocumentSnapshot>& event) {
                // An event carries either an error, passed on as text, or data. A missing document
                // arrives as an empty map, so unlike readUser() the stream cannot tell it from a
                // document without fields.
                if (!event.ok())
                    onError(event.error().toString());
                else
                    onData(event.value().exists ? readDocumentMap(event.value()) : QVariantMap());
            },
            context);
    }

private:
    std::shared_ptr<orvane::platform::firebase::DocumentStore> m_store;
};

// Counts the writes that reach `inner`.
class CountingAccountUserDocuments final : public AccountUserDocuments {
public:
    explicit CountingAccountUserDocuments(std::shared_ptr<AccountUserDocuments> inner) : m_inner(std::move(inner)) {}

    int writes = 0;

    QCoro::Task<FirestoreDocumentRead> readUser(QString uid) override { return m_inner->readUser(std::move(uid)); }
    QCoro::Task<bool> writeUser(QString uid, QVariantMap data, bool merge) override
    {
        // Counted at the call and before forwarding, so a write that the inner object then refuses
        // is included. Reads and streams pass through uncounted.
        ++writes;
        return m_inner->writeUser(std::move(uid), std::move(data), merge);
    }
    Subscription streamUser(const QString& uid, std::function<void(const QVariantMap&)> onData, StreamError onError,
                            QObject* context) override
    {
        return m_inner->streamUser(uid, std::move(onData), std::move(onError), context);
    }

private:
    std::shared_ptr<AccountUserDocuments> m_inner;
};

// The real local copy in a given store, counting stores and recording clears.
class RecordingAccountLocalCopy final : public StorageAccountLocalCopy {
public:
    RecordingAccountLocalCopy(GetStorageHelper& storage, QStringList& events)
        : StorageAccountLocalCopy(storage), m_events(events)
    {
    }

    int stores = 0;

    void store(const QVariantMap& user) override
    {
        // Incremented before the real store runs, so it counts attempts, including repeated stores
        // of the same data.
        ++stores;
        StorageAccountLocalCopy::store(user);
    }
    void clear() override
    {
        // Recorded in the shared list, unlike stores, so a test can check where the clear falls
        // among the other sign-out steps.
        m_events << QStringLiteral("clear local copy");
        StorageAccountLocalCopy::clear();
    }

private:
    QStringList& m_events;
};

// A local copy held in memory.
class MemoryAccountLocalCopy final : public AccountLocalCopy {
public:
    // No value means nothing is stored; an empty map is still a stored user. A test may set this
    // directly to start with a local copy in place.
    std::optional<QVariantMap> user;

    std::optional<QVariantMap> load() override { return user; }
    void store(const QVariantMap& stored) override { user = stored; }
    void clear() override { user.reset(); }
};

class FakeAccountServices final : public AccountServices {
public:
    // Session ids read "<name>-session-<n>".
    explicit FakeAccountServices(QString name) : m_name(std::move(name)) {}

    bool clockFails = false;
    bool online = true;
    QStringList downloads;
    int sessions = 0;

    QCoro::Task<QDateTime> networkNowUtc() override
    {
        // Thrown inside a coroutine, so the exception is kept in the task and reaches the caller
        // at its co_await, not at the call.
        if (clockFails)
            throw std::runtime_error("no answer from the time source");
        co_return AppClock::instance().nowUtc();
    }
    QCoro::Task<bool> checkInternetConnection() override { co_return online; }
    QCoro::Task<std::optional<QString>> downloadPhoto(QString address) override
    {
        downloads << address;
        // The size is taken after the append, so numbering starts at 1: the first download gives
        // /photos/1.png, the second /photos/2.png. Asking for the same address twice gives two
        // different paths.
        co_return QStringLiteral("/photos/%1.png").arg(downloads.size());
    }
    // The counter goes up before it is used, so a fake named "a" gives "a-session-1", then
    // "a-session-2". Different names keep the ids of two simulated devices apart.
    QString newSessionId() override { return QStringLiteral("%1-session-%2").arg(m_name).arg(++sessions); }
    QString sanitizeMessage(const QString& text) override { return text; }

private:
    QString m_name;
};

class RecordingAccountNeighbours final : public AccountNeighbours {
public:
    explicit RecordingAccountNeighbours(QStringList& events) : m_events(events) {}

    bool projectSyncFails = false;
    bool profileSaveFails = false;

    void reconcileSkills() override { m_events << QStringLiteral("reconcile skills"); }
    void setAnalyticsUserId(const std::optional<QString>& uid) override
    {
        // Only whether an id was given is recorded, not the id itself, so the event text is the
        // same for every user.
        m_events << (uid ? QStringLiteral("analytics user") : QStringLiteral("analytics user none"));
    }
    void logLogin(bool isNew) override { m_events << (isNew ? QStringLiteral("sign_up event") : QStringLiteral("login event")); }
    void cancelDashboardSearch() override { m_events << QStringLiteral("cancel dashboard search"); }
    void cancelInvitationListener() override { m_events << QStringLiteral("cancel invitations"); }
    void watchSupportBadge(const QString&) override { m_events << QStringLiteral("watch support badge"); }
    void cancelSupportBadge() override { m_events << QStringLiteral("cancel support badge"); }
    void watchFeedbackBadge(const QString&) override { m_events << QStringLiteral("watch feedback badge"); }
    void cancelFeedbackBadge() override { m_events << QStringLiteral("cancel feedback badge"); }
    void stopProjectSync() override
    {
        m_events << QStringLiteral("stop project sync");
        // The event is already in the list when this throws, so a failed stop still shows as
        // attempted.
        if (projectSyncFails)
            throw std::runtime_error("sync stop failed");
    }
    // With a callback and no failure the events read "sync profile", whatever the callback
    // records, then "save synced profile". Without a callback only the first appears and
    // profileSaveFails has no effect.
    QCoro::Task<void> syncUserModelFromAuth(std::function<QCoro::Task<void>()> beforeSave) override
    {
        m_events << QStringLiteral("sync profile");
        if (beforeSave) {
            // beforeSave is a by-value parameter and so lives in this coroutine's frame. That
            // keeps the closure alive across the wait, which matters when it is itself a coroutine
            // lambda reading its captures after suspending.
            auto waiting = beforeSave();
            co_await waiting;
            // Checked after the callback has finished, so its effects have already happened when
            // the save fails. If the callback itself throws, this point is not reached and no save
            // is recorded either.
            if (profileSaveFails)
                throw std::runtime_error("profile save failed");
            m_events << QStringLiteral("save synced profile");
        }
    }
    QCoro::Task<void> loadIdeSettings() override
    {
        m_events << QStringLiteral("load IDE settings");
        co_return;
    }
    void personalKeyChanged() override { m_events << QStringLiteral("personal key changed"); }
    QCoro::Task<void> restartAgentSidecar() override
    {
        m_events << QStringLiteral("restart sidecar");
        co_return;
    }

private:
    QStringList& m_events;
};

// The current route, moved by every go-to ("go <route>" in the events); the
// messages shown.
class FakeAccountNavigation final : public AccountNavigation {
public:
    explicit FakeAccountNavigation(QStringList& events) : m_events(events) {}

    QString route = AppRoutes::signInView;
    QStringList messages;
    bool hasNavigator = true;
    // Serves only as a non-null context; the navigation methods here ignore the context they are
    // given. Clearing hasNavigator makes navigatorContext() return null while the route can still
    // be read and moved.
    QObject navigator;
    // Where "route home" leads (the dashboard unless set).
    std::function<QString()> homeRoute;

    QObject* navigatorContext() override { return hasNavigator ? &navigator : nullptr; }
    QString currentRoute() override { return route; }
    void goToAccountBannedView(QObject*) override { go(AppRoutes::accountBannedView); }
    void goToDashboardView(QObject*) override { go(AppRoutes::dashboardView); }
    void goToSignInView(QObject*) override { go(AppRoutes::signInView); }
    void goToMultiAccountView(QObject*) override { go(AppRoutes::multiAccountView); }
    void routeSignedInHome(QObject*) override
    {
        // Does not pass through go(), so the list shows "route home" without a "go" entry for the
        // destination; read route to see where it led. homeRoute is asked on each call and can
        // therefore follow state that changes during the test.
        m_events << QStringLiteral("route home");
        route = homeRoute ? homeRoute() : AppRoutes::dashboardView;
    }
    // Kept apart from the events, so the order of a message relative to the other steps is not
    // recorded.
    void showMessage(QObject*, const QString& text) override { messages << text; }

private:
    void go(const QString& target)
    {
        m_events << QStringLiteral("go ") + target;
        route = target;
    }

    QStringList& m_events;
};

// Account deletion over one document store (acting as the signed-in user, so
// its rules decide); the projects' deletion is scripted.
class StoreAccountDeletion final : public AccountDeletion {
public:
    StoreAccountDeletion(std::shared_ptr<orvane::platform::firebase::DocumentStore> store, QStringList& events)
        : m_store(std::move(store)), m_events(events)
    {
    }
    bool projectsFail = false;
    // What the owner query answers; none: it fails.
    std::optional<QStringList> ownedIds = QStringList{QStringLiteral("p1"), QStringLiteral("p2")};

    QCoro::Task<std::optional<QList<ProjectModel>>> projectsToDelete() override
    {
        // No value stands for a failed query, while an empty list is a successful answer meaning
        // the user owns nothing.
        if (!ownedIds)
            co_return std::nullopt;
        QList<ProjectModel> owned;
        for (const QString& id : *ownedIds) {
            ProjectModel project;
            // Only the uid is filled in; the other fields keep their defaults.
            project.uid = id;
            owned.append(project);
        }
        co_return owned;
    }
    QCoro::Task<bool> deleteUserProjects(QList<ProjectModel> projects,
                                         QHash<QString, DeleteAccountProjectCleanup> cleanups) override
    {
        QStringList ids;
        for (const ProjectModel& project : projects)
            ids << project.uid;
        // Sorted so that the event text does not depend on the order in which projects are passed.
        // For p2 and p1, with local files deleted only for p1 and firebase for neither, it reads
        // "delete projects [p1 local=yes firebase=no, p2 local=no firebase=no]".
        ids.sort();
        QStringList parts;
        for (const QString& id : ids)
            parts << QStringLiteral("%1 local=%2 firebase=%3")
                         .arg(id, cleanups.value(id).deleteLocalFiles ? "yes" : "no",
                              cleanups.value(id).deleteFirebase ? "yes" : "no");
        m_events << QStringLiteral("delete projects [") + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
        // The request is recorded even when it is set to fail. Nothing is removed from the store
        // or from ownedIds in either case.
        co_return !projectsFail;
    }
    QCoro::Task<bool> deleteLedgerRows(QString uid) override
    {
        using namespace orvane::platform::firebase;
        m_events << QStringLiteral("delete ledger rows");
        Query rows(QStringLiteral("Billing/commerce/TransactionHistory"));
        // Limits the deletion to rows whose userUid equals this uid, so other users' rows in the
        // same collection stay.
        rows.where(QStringLiteral("userUid"), FilterOperator::Equal, uid);
        auto querying = m_store->runQuery(rows);
        const StoreResult<QuerySnapshot> found = co_await querying;
        if (!found.ok())
            co_return false;
        for (const DocumentSnapshot& row : found.value().documents) {
            auto deleting = m_store->deleteDocument(row.path);
            // Stops at the first refused deletion; rows deleted before it stay deleted. With no
            // matching rows the loop is skipped and the result is true.
            if (!(co_await deleting).ok())
                co_return false;
        }
        co_return true;
    }
    QCoro::Task<bool> deleteUserDocument(QString uid) override
    {
        // Recorded before the store is asked, so the event proves the attempt and the returned
        // value tells whether the store accepted it.
        m_events << QStringLiteral("delete user document");
        auto deleting = m_store->deleteDocument(QStringLiteral("Users/") + uid);
        co_return (co_await deleting).ok();
    }

private:
    std::shared_ptr<orvane::platform::firebase::DocumentStore> m_store;
    QStringList& m_events;
};

} // namespace account_test
