#pragma once
// The account controller over the real local pieces: a document store in a
// temporary file (acting as the signed-in user, with its access rules), the
// local accounts and authentication, the Google sign-in with a scripted
// account chooser, and a local key-value store. Everything else the controller
// talks to is recorded in `events`. The clock is manual.
//
// An Installation is one copy of the application; two installations open the
// same store file, as two programs on one machine would, so one sees the
// other's writes through the store's polling.

#include "controller/account_controller/controller_account.h"
#include "firebase/auth/local_account_registry.h"
#include "firebase/auth/local_firebase_auth.h"
#include "firebase/auth/local_google_sign_in.h"
#include "firebase/store/local_document_backend.h"
#include "locale/get_storage_helper.h"
#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/plugin_registry.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/message_capture.h"
#include "support/qt_printers.h"
#include "utils/helper/clock/app_store_clock.h"
#include "utils/navigation_service/app_routes.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace account_test {

using namespace orvane::platform::firebase;
using orvane::firebase::LocalAccountRegistry;
using orvane::firebase::LocalFirebaseAuth;
using orvane::firebase::LocalGoogleSignIn;
using orvane::platform::GoogleAccountCandidate;
using orvane::platform::GoogleAccountChoice;
using orvane::platform::GoogleSignInAccount;

// The local authentication, with a reload that can be made to hang and a
// record of sign-outs.
class TestAuth final : public FirebaseAuth {
public:
    TestAuth(std::shared_ptr<LocalFirebaseAuth> inner, QStringList& events)
        : m_inner(std::move(inner)), m_events(events)
    {
    }
    bool stallReload = false;

    std::optional<AuthUser> currentUser() const override { return m_inner->currentUser(); }
    QCoro::Task<void> reloadCurrentUser() override
    {
        if (stallReload) {
            QCoro::Task<void> hanging = AppClock::instance().delay(std::chrono::hours(1));
            co_await hanging;
        }
        QCoro::Task<void> reloading = m_inner->reloadCurrentUser();
        co_await reloading;
    }
    QCoro::Task<AuthUser> signInWithGoogleIdToken(QString idToken) override
    {
        return m_inner->signInWithGoogleIdToken(idToken);
    }
    QCoro::Task<void> signOut() override
    {
        m_events << QStringLiteral("auth sign-out");
        return m_inner->signOut();
    }
    QCoro::Task<void> updateDisplayName(QString displayName) override
    {
        return m_inner->updateDisplayName(std::move(displayName));
    }

private:
    std::shared_ptr<LocalFirebaseAuth> m_inner;
    QStringList& m_events;
};

struct Installation {
    Installation(const QString& name, const QString& folder, bool viaCrud) : name(name)
    {
        QDir().mkpath(folder + "/" + name);
        auto opened = LocalDocumentBackend::open(folder + "/documents.sqlite", appStoreClock());
        if (!opened.ok())
            throw std::runtime_error(opened.error().toString().toStdString());
        documents = opened.value();
        service = documents->storeActingAs(ActingUser::service());
        accounts = std::make_shared<LocalAccountRegistry>(folder, appStoreClock());
        localAuth = std::make_shared<LocalFirebaseAuth>(accounts, documents, folder + "/" + name + "/session.json",
                                                        appStoreClock());
        auth = std::make_shared<TestAuth>(localAuth, events);
        google = std::make_shared<LocalGoogleSignIn>(
            accounts, [this](QObject*, QList<GoogleAccountCandidate>) -> QCoro::Task<std::optional<GoogleAccountChoice>> {
                co_return choice;
            });
        storage = std::make_unique<GetStorageHelper>(folder + "/" + name + "/storage");
        runTask(storage->init());
        if (viaCrud)
            orvane::platform::PluginRegistry::instance().registerService<DocumentStore>(documents->signedInStore());
        controller = std::make_unique<ControllerAccount>(dependencies(viaCrud));
        QObject::connect(controller.get(), &ControllerAccount::changed, [this] { ++notifications; });
    }

    ControllerAccount::Dependencies dependencies(bool viaCrud)
    {
        ControllerAccount::Dependencies d;
        d.auth = [this] { return std::static_pointer_cast<FirebaseAuth>(auth); };
        d.offersGoogleSignIn = [this] { return offersGoogle; };
        d.authenticateWithGoogle = [this](QObject* context) { return google->authenticate(context); };
        d.googleSignOutSilently = [this]() -> QCoro::Task<void> {
            events << "google sign-out";
            co_return;
        };
        if (viaCrud) {
            d.readUser = [](QString uid) { return CRUDFirestore::instance().readDocument("Users", uid); };
            d.writeUser = [this](QString uid, QVariantMap data, bool merge) -> QCoro::Task<bool> {
                ++userWrites;
                QCoro::Task<std::optional<QString>> writing = CRUDFirestore::instance().setDocument("Users", data, uid, merge);
                co_return (co_await writing).has_value();
            };
            d.streamUser = [](const QString& uid, std::function<void(const QVariantMap&)> onData,
                              ControllerAccount::StreamError onError, QObject* context) {
                return CRUDFirestore::instance().streamDocument(
                    "Users", uid, std::move(onData),
                    [onError](const StoreError& error) { onError(error.toString()); }, context);
            };
        } else {
            // The same operations on this installation's own store.
            d.readUser = [this](QString uid) -> QCoro::Task<FirestoreDocumentRead> {
                QCoro::Task<StoreResult<DocumentSnapshot>> reading = documents->signedInStore()->getDocument("Users/" + uid);
                const StoreResult<DocumentSnapshot> read = co_await reading;
                FirestoreDocumentRead result;
                if (!read.ok()) {
                    result.error = read.error();
                } else if (read.value().exists) {
                    result.status = FirestoreDocumentRead::Status::exists;
                    result.document = readDocumentMap(read.value());
                } else {
                    result.status = FirestoreDocumentRead::Status::missing;
                }
                co_return result;
            };
            d.writeUser = [this](QString uid, QVariantMap data, bool merge) -> QCoro::Task<bool> {
                ++userWrites;
                QCoro::Task<StoreResult<void>> writing = documents->signedInStore()->setDocument("Users/" + uid, data, merge);
                co_return (co_await writing).ok();
            };
            d.streamUser = [this](const QString& uid, std::function<void(const QVariantMap&)> onData,
                                  ControllerAccount::StreamError onError, QObject* context) {
                return documents->signedInStore()->listenDocument(
                    "Users/" + uid,
                    [onData, onError](const StoreResult<DocumentSnapshot>& event) {
                        if (!event.ok())
                            onError(event.error().toString());
                        else
                            onData(event.value().exists ? readDocumentMap(event.value()) : QVariantMap());
                    },
                    context);
            };
        }
        d.loadLocalUser = [this] { return storage->getUserModel(); };
        d.storeLocalUser = [this](const QVariantMap& user) {
            ++localStores;
            storage->setUserModel(user);
        };
        d.clearLocalUser = [this] {
            events << "clear local copy";
            storage->clearUserModel();
        };
        d.networkNowUtc = [this]() -> QCoro::Task<QDateTime> {
            if (clockFails)
                throw std::runtime_error("no answer from the time source");
            co_return AppClock::instance().nowUtc();
        };
        d.checkInternetConnection = [this]() -> QCoro::Task<bool> { co_return online; };
        d.downloadPhoto = [this](QString address) -> QCoro::Task<std::optional<QString>> {
            downloads << address;
            co_return QStringLiteral("/photos/%1.png").arg(downloads.size());
        };
        d.newSessionId = [this] { return QStringLiteral("%1-session-%2").arg(name).arg(++sessions); };
        d.reconcileSkills = [this] { events << "reconcile skills"; };
        d.setAnalyticsUserId = [this](const std::optional<QString>& uid) {
            events << (uid ? QStringLiteral("analytics user") : QStringLiteral("analytics user none"));
        };
        d.logLogin = [this](bool isNew) { events << (isNew ? "sign_up event" : "login event"); };
        d.cancelDashboardSearch = [this] { events << "cancel dashboard search"; };
        d.cancelInvitationListener = [this] { events << "cancel invitations"; };
        d.watchSupportBadge = [this](const QString&) { events << "watch support badge"; };
        d.cancelSupportBadge = [this] { events << "cancel support badge"; };
        d.watchFeedbackBadge = [this](const QString&) { events << "watch feedback badge"; };
        d.cancelFeedbackBadge = [this] { events << "cancel feedback badge"; };
        d.stopProjectSync = [this] {
            events << "stop project sync";
            if (projectSyncFails)
                throw std::runtime_error("sync stop failed");
        };
        d.syncUserModelFromAuth = [this]() -> QCoro::Task<void> {
            events << "sync profile";
            co_return;
        };
        d.routeSignedInHome = [this](QObject*) {
            events << "route home";
            route = controller->userModel() && controller->userModel()->isBanned ? AppRoutes::accountBannedView
                                                                                 : AppRoutes::dashboardView;
        };
        d.loadIdeSettings = [this]() -> QCoro::Task<void> {
            events << "load IDE settings";
            co_return;
        };
        d.personalKeyChanged = [this] { events << "personal key changed"; };
        d.restartAgentSidecar = [this]() -> QCoro::Task<void> {
            events << "restart sidecar";
            co_return;
        };
        d.sanitizeMessage = [](const QString& text) { return text; };
        d.navigatorContext = [this]() -> QObject* { return hasNavigator ? &navigator : nullptr; };
        d.currentRoute = [this] { return route; };
        const auto go = [this](const QString& target) {
            return [this, target](QObject*) {
                events << "go " + target;
                route = target;
            };
        };
        d.goToAccountBannedView = go(AppRoutes::accountBannedView);
        d.goToDashboardView = go(AppRoutes::dashboardView);
        d.goToSignInView = go(AppRoutes::signInView);
        d.goToMultiAccountView = go(AppRoutes::multiAccountView);
        d.showMessage = [this](QObject*, const QString& text) { messages << text; };
        return d;
    }

    QVariantMap document(const QString& uid) { return runTask(service->getDocument("Users/" + uid)).value().data; }
    void serviceWrite(const QString& uid, const QVariantMap& fields)
    {
        const auto written = runTask(service->setDocument("Users/" + uid, fields, true));
        if (!written.ok())
            throw std::runtime_error(written.error().toString().toStdString());
    }

    QString name;
    std::shared_ptr<LocalDocumentBackend> documents;
    std::shared_ptr<DocumentStore> service;
    std::shared_ptr<LocalAccountRegistry> accounts;
    std::shared_ptr<LocalFirebaseAuth> localAuth;
    QStringList events;
    std::shared_ptr<TestAuth> auth;
    std::shared_ptr<LocalGoogleSignIn> google;
    std::unique_ptr<GetStorageHelper> storage;
    std::unique_ptr<ControllerAccount> controller;

    std::optional<GoogleAccountChoice> choice = GoogleAccountChoice{"ann@example.com", "Ann"};
    bool offersGoogle = true;
    bool clockFails = false;
    bool online = true;
    bool projectSyncFails = false;
    bool hasNavigator = true;
    QObject navigator;
    QObject screen; // the sign-in screen's context
    QString route = AppRoutes::signInView;
    QStringList messages;
    QStringList downloads;
    int sessions = 0;
    int notifications = 0;
    int localStores = 0;
    int userWrites = 0;
};

class AccountFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        a = std::make_unique<Installation>("a", dir.path(), true);
    }
    void TearDown() override
    {
        b.reset();
        a.reset();
        orvane::platform::PluginRegistry::instance().unregisterService<DocumentStore>();
    }

    // Signs installation `i` in interactively and lets the listener settle.
    void signIn(Installation& i)
    {
        runTask(i.controller->signInWithGoogle(&i.screen));
        drainEvents();
    }
    // Lets the store's polling pass writes between the installations.
    void poll()
    {
        clock.advance(LocalDocumentBackend::pollInterval);
        drainEvents();
    }

    QTemporaryDir dir;
    FakeClock clock;
    FakeClockScope clockScope{clock};
    MessageCapture console;
    std::unique_ptr<Installation> a;
    std::unique_ptr<Installation> b;
};

} // namespace account_test
