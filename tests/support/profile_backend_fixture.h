#pragma once
// A signed-in user of the embedded local backend, wired the way the host wires
// it, for the profile's helpers and screens: the document store, the callable
// endpoints (their mail outbox in the backend folder), the network clock read
// from the endpoint server's Date header, the owner-only file as secure
// storage, and the profile helper's neighbours holding the user document in
// `held`. The backend's clock is the test's FakeClock.

#include "controller/app_controllers/app_controllers.h"
#include "firebase/auth/local_account_registry.h"
#include "firebase/common/mail_outbox.h"
#include "firebase/local_backend.h"
#include "firebase/store/local_document_backend.h"
#include "secure_storage/file_secure_storage.h"

#include "infra/locale/get_storage_helper.h"
#include "model/account/user_model.h"
#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/firebase/id_token_source.h"
#include "orvane/platform/plugin_registry.h"
#include "orvane/platform/secure_storage.h"
#include "remote/services/internet_probe.h"
#include "remote/services/services.h"
#include "support/coro_test.h"
#include "support/outbox_mails.h"
#include "support/fake_clock.h"
#include "support/test_id_token_source.h"
#include "services/account/account_profile_setup_helper.h"
#include "infra/clock/app_store_clock.h"
#include "infra/settings/app_settings.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Runs a task that talks to the backend over loopback to its end, waiting in
// real time (bounded) for the socket traffic; timers stay on the FakeClock.
inline auto loopbackWait()
{
    return [](const bool& done) { return QTest::qWaitFor([&] { return done; }, 30000); };
}

template <class T>
T runLoopbackTask(QCoro::Task<T> task)
{
    return runTaskWaiting(std::move(task), loopbackWait());
}

inline void runLoopbackTask(QCoro::Task<void> task)
{
    runTaskWaiting(std::move(task), loopbackWait());
}

class ProfileBackendFixture : public ::testing::Test {
protected:
    // The profile helper's neighbours: the document in `held`, the account in
    // `auth`; reloads and notifications are counted.
    class FixtureProfile final : public ProfileUserHolder, public ProfileAuthentication {
    public:
        explicit FixtureProfile(ProfileBackendFixture& fixture) : m_fixture(fixture) {}

        UserModel* mutableUserModel() override { return m_fixture.held ? &*m_fixture.held : nullptr; }
        void notifyListeners() override
        {
            ++m_fixture.notifications;
            if (m_fixture.onNotify)
                m_fixture.onNotify();
        }
        void keepLocalCopy(const QVariantMap& user) override { appContainer().read(localKeyValueStore).setUserModel(user); }
        std::optional<ProfileAuthAccount> account() override { return m_fixture.auth; }
        QCoro::Task<void> reload() override
        {
            ++m_fixture.authReloads;
            co_return;
        }
        QCoro::Task<void> updateDisplayName(QString name) override
        {
            if (m_fixture.auth)
                m_fixture.auth->displayName = name;
            co_return;
        }

    private:
        ProfileBackendFixture& m_fixture;
    };

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        auto started = orvane::platform::firebase::LocalBackend::start({folder.filePath("backend"), appStoreClock()});
        ASSERT_TRUE(started.ok()) << started.error().toStdString();
        backend = started.value();
        backend->registerPlugins();
        auto& registry = orvane::platform::PluginRegistry::instance();
        tokens = std::make_shared<TestIdTokenSource>();
        registry.registerService<orvane::platform::firebase::FirebaseIdTokenSource>(tokens);
        secureStorage = std::make_shared<orvane::secure_storage::FileSecureStorage>(folder.filePath("secure.json"));
        registry.registerService<orvane::platform::SecureStorage>(secureStorage);
        AppSettings::instance().set(SettingKey::endpointTemplate, backend->endpointTemplate());
        AppSettings::instance().set(SettingKey::networkTimeUrl, backend->serverRootUrl());
        setOnline(true);
        runTask(appContainer().read(localKeyValueStore).init());
        service = backend->documents()->storeActingAs(orvane::platform::firebase::ActingUser::service());

        auto profile = std::make_shared<FixtureProfile>(*this);
        AccountProfileSetupHelper::setNeighbours(AccountProfileSetupHelper::Neighbours{profile, profile});
    }

    void TearDown() override
    {
        AccountProfileSetupHelper::setNeighbours(std::nullopt);
        AppSettings::instance().set(SettingKey::endpointTemplate, QString());
        AppSettings::instance().set(SettingKey::networkTimeUrl, QString());
        AppSettings::instance().set(SettingKey::internetProbeHost, QString());
        appContainer().read(backendServices).internetProbe().setLookup({});
        orvane::platform::PluginRegistry::instance().clear();
    }

    // Signs a local account in on this computer: ID token, acting user of the
    // store, the authentication account and a new user document (written by
    // the user, as at sign-up) held in `held`.
    QString signIn(const QString& email, const QString& displayName = QStringLiteral("Ada Lovelace"))
    {
        const QString uid = backend->accounts()->signIn(email, displayName, {}, "google.com").value().uid;
        tokens->signedIn = true;
        tokens->token = backend->accounts()->issueIdToken(uid).value().token;
        backend->documents()->setSignedInUid(uid);
        auth = ProfileAuthAccount{uid, displayName, email};

        UserModel user;
        user.provider = QStringLiteral("google");
        UserProvider identity;
        identity.uid = uid;
        identity.displayName = displayName;
        identity.email = email;
        user.userProvider = identity;
        user.createdAt = clock.nowUtc();
        user.updatedAt = clock.nowUtc();
        held = user;
        auto store = backend->documents()->signedInStore();
        const auto written = runTask(store->setDocument("Users/" + uid, user.toMap(UserMapForm::document)));
        EXPECT_TRUE(written.ok()) << (written.ok() ? std::string() : written.error().toString().toStdString());
        return uid;
    }

    void setOnline(bool online)
    {
        AppSettings::instance().set(SettingKey::internetProbeHost, QStringLiteral("probe.test"));
        appContainer().read(backendServices).internetProbe().setLookup([online](const QString&, QObject*, InternetProbe::Done done) {
            if (online)
                done({QHostAddress(QHostAddress::LocalHost)}, QString());
            else
                done({}, QStringLiteral("Host not found"));
        });
    }

    QVariantMap storedUser()
    {
        return runTask(service->getDocument("Users/" + auth->uid)).value().data;
    }

    QStringList mails() const { return outboxMails(backend->outbox()->folder()); }
    // The code of the newest verification mail: only the mail knows it.
    QString lastMailedCode() { return m_newestCode.of(mails()); }
    NewestMailedCode m_newestCode;

    std::optional<QString> secureValue(const QString& key)
    {
        return runTask(secureStorage->read(key));
    }

    QTemporaryDir folder;
    FakeClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC)};
    FakeClockScope clockScope{clock};
    std::shared_ptr<orvane::platform::firebase::LocalBackend> backend;
    std::shared_ptr<TestIdTokenSource> tokens;
    std::shared_ptr<orvane::secure_storage::FileSecureStorage> secureStorage;
    std::shared_ptr<orvane::platform::firebase::DocumentStore> service;

    std::optional<UserModel> held;
    std::optional<ProfileAuthAccount> auth;
    int notifications = 0;
    int authReloads = 0;
    std::function<void()> onNotify;
};
