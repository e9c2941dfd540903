#pragma once
// The account controller over the real local pieces: a document store in a
// temporary file (acting as the signed-in user, with its access rules), the
// local accounts and authentication, the Google sign-in with a scripted
// account chooser, and a local key-value store. Everything else the controller
// talks to is a fake of support/account_fakes.h recording into `events`. The
// clock is manual.
//
// An Installation is one copy of the application; two installations open the
// same store file, as two programs on one machine would, so one sees the
// other's writes through the store's polling.

#include "controller/account_controller/controller_account.h"
#include "firebase/auth/local_account_registry.h"
#include "firebase/auth/local_firebase_auth.h"
#include "firebase/auth/local_google_sign_in.h"
#include "firebase/store/local_document_backend.h"
#include "infra/locale/get_storage_helper.h"
#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/plugin_registry.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "support/account_fakes.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/message_capture.h"
#include "support/qt_printers.h"
#include "infra/clock/app_store_clock.h"
#include "infra/navigation_service/app_routes.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace account_test {

using namespace orvane::platform::firebase;
using orvane::platform::firebase::LocalAccountRegistry;
using orvane::platform::firebase::LocalFirebaseAuth;
using orvane::platform::firebase::LocalGoogleSignIn;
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
    Installation(const QString& name, const QString& folder, bool viaCrud) : name(name), services(std::make_shared<FakeAccountServices>(name))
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

        authentication->service = auth;
        authentication->chooser = [this](QObject* context) { return google->authenticate(context); };
        // Through the application's store access, or the same operations on
        // this installation's own store.
        userDocuments = std::make_shared<CountingAccountUserDocuments>(
            viaCrud ? std::shared_ptr<AccountUserDocuments>(std::make_shared<CrudAccountUserDocuments>())
                    : std::make_shared<StoreAccountUserDocuments>(documents->signedInStore()));
        localCopy = std::make_shared<RecordingAccountLocalCopy>(*storage, events);
        navigation->homeRoute = [this] {
            return controller->userModel() && controller->userModel()->isBanned ? AppRoutes::accountBannedView
                                                                                : AppRoutes::dashboardView;
        };
        deletion = std::make_shared<StoreAccountDeletion>(documents->signedInStore(), events);
        controller = std::make_unique<ControllerAccount>(dependencies());
        QObject::connect(controller.get(), &ControllerAccount::changed, [this] { ++notifications; });
    }

    ControllerAccount::Dependencies dependencies()
    {
        return {authentication, userDocuments, localCopy, services, neighbours, navigation, deletion};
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
    std::optional<GoogleAccountChoice> choice = GoogleAccountChoice{"ann@example.com", "Ann"};

    std::shared_ptr<FakeAccountAuthentication> authentication = std::make_shared<FakeAccountAuthentication>(events);
    std::shared_ptr<CountingAccountUserDocuments> userDocuments;
    std::shared_ptr<RecordingAccountLocalCopy> localCopy;
    std::shared_ptr<FakeAccountServices> services;
    std::shared_ptr<RecordingAccountNeighbours> neighbours = std::make_shared<RecordingAccountNeighbours>(events);
    std::shared_ptr<FakeAccountNavigation> navigation = std::make_shared<FakeAccountNavigation>(events);
    std::shared_ptr<StoreAccountDeletion> deletion;
    std::unique_ptr<ControllerAccount> controller;

    QObject screen; // the sign-in screen's context
    int notifications = 0;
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
