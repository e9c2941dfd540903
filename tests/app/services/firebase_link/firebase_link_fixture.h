#pragma once
// The Firebase project link over a local document store (acting as the
// project's owner) with scripted command-line tools and app steps, each
// call written to one log.

#include "orvane/platform/plugin_registry.h"
#include "firebase/store/local_document_backend.h"
#include "infra/clock/app_store_clock.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "services/project/firebase_project_setup_helper.h"
#include "support/coro_test.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

namespace firebase_link_test {

using namespace orvane::platform::firebase;

struct Log {
    QStringList calls;
    bool has(const QString& start) const
    {
        return std::any_of(calls.begin(), calls.end(), [&](const QString& c) { return c.startsWith(start); });
    }
};

class ScriptedTools final : public FirebaseProjectSetupTools {
public:
    explicit ScriptedTools(Log& log) : m_log(&log) {}
    bool loggedIn = true;
    FirebaseCliAuthState state = FirebaseCliAuthState::authenticated;
    QStringList existing;
    std::deque<FirebaseCliResult> creates;
    std::optional<QString> email = QStringLiteral("dev@example.com");
    std::optional<QString> waitFailure;

    QCoro::Task<bool> isLoggedIn() override
    {
        m_log->calls << QStringLiteral("isLoggedIn");
        co_return loggedIn;
    }
    QCoro::Task<FirebaseCliAuthState> authState() override
    {
        m_log->calls << QStringLiteral("authState");
        co_return state;
    }
    QCoro::Task<bool> projectExists(QString id) override
    {
        m_log->calls << QStringLiteral("exists ") + id;
        co_return existing.contains(id);
    }
    QCoro::Task<void> waitForProject(QString id) override
    {
        m_log->calls << QStringLiteral("wait ") + id;
        if (waitFailure)
            throw std::runtime_error(waitFailure->toStdString());
        co_return;
    }
    QCoro::Task<FirebaseCliResult> createFirebaseProject(QString name, QString id) override
    {
        m_log->calls << QStringLiteral("create ") + id + QStringLiteral(" ") + name;
        FirebaseCliResult result;
        if (!creates.empty()) {
            result = creates.front();
            creates.pop_front();
        }
        co_return result;
    }
    QCoro::Task<std::optional<QString>> loggedInAccountEmail() override
    {
        std::optional<QString> copy = email; // a member in co_return would be moved from
        co_return copy;
    }
    void pinActiveProjectForDirectory(QString id, QString folder) override
    {
        m_log->calls << QStringLiteral("pin ") + id + QStringLiteral(" ") + folder;
    }
    QCoro::Task<FirebaseCliResult> deleteGoogleCloudProject(QString id) override
    {
        m_log->calls << QStringLiteral("delete ") + id;
        co_return FirebaseCliResult{};
    }
    QCoro::Task<bool> enableAppleSignIn(QString id, QString bundle) override
    {
        m_log->calls << QStringLiteral("apple ") + id + QStringLiteral(" ") + bundle;
        co_return true;
    }

private:
    Log* m_log;
};

class ScriptedApp final : public FirebaseAppConfiguration {
public:
    explicit ScriptedApp(Log& log) : m_log(&log) {}
    FirebaseCliResult flutterFire;
    FirebaseCliResult authDeploy;
    FirebaseCliResult remoteDeploy;
    QStringList platforms{QStringLiteral("android"), QStringLiteral("ios")};

    QCoro::Task<FirebaseAppIdentity> appIdentity(QString, QString) override
    {
        co_return FirebaseAppIdentity{QStringLiteral("com.example.shop"), QStringLiteral("com.example.shop.ios"),
                                      platforms, QStringLiteral("2.1.0")};
    }
    QCoro::Task<FirebaseCliResult> configureFlutterFire(FlutterFireConfigureRequest request) override
    {
        m_log->calls << QStringLiteral("flutterfire ") + request.firebaseProjectId + QStringLiteral(" ")
                           + request.appLabels.join(QLatin1Char(','));
        co_return flutterFire;
    }
    QCoro::Task<FirebaseCliResult> deployAuthProviders(QString, QString id, QString, QString email) override
    {
        m_log->calls << QStringLiteral("deployAuth ") + id + QStringLiteral(" ") + email;
        co_return authDeploy;
    }
    QCoro::Task<FirebaseCliResult> deployRemoteConfig(QString, QString id) override
    {
        m_log->calls << QStringLiteral("deployRemoteConfig ") + id;
        co_return remoteDeploy;
    }
    void writeDefaultServicePrefs(QString) override { m_log->calls << QStringLiteral("prefs"); }

private:
    Log* m_log;
};

class RecordingHooks final : public FirebaseProjectSetupHooks {
public:
    explicit RecordingHooks(Log& log) : m_log(&log) {}
    QCoro::Task<void> saveAfterFirebaseSetup(QString projectId) override
    {
        m_log->calls << QStringLiteral("cloudSave ") + projectId;
        co_return;
    }
    QCoro::Task<void> syncBindingAfterSave(FirebaseConfigModel config, QString projectId) override
    {
        m_log->calls << QStringLiteral("bindingSync ") + projectId + QStringLiteral(" ") + config.firebaseProjectId;
        co_return;
    }
    void removeGoogleBinding(QString root) override { m_log->calls << QStringLiteral("removeBinding ") + root; }

private:
    Log* m_log;
};

class FirebaseLinkFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        auto opened = LocalDocumentBackend::open(dir.filePath(QStringLiteral("documents.sqlite")), appStoreClock());
        ASSERT_TRUE(opened.ok());
        backend = opened.value();
        auto service = backend->storeActingAs(ActingUser::service());
        ASSERT_TRUE(runTask(service->setDocument(
                                QStringLiteral("Projects/p1"),
                                {{"uid", "p1"},
                                 {"name", "Shop"},
                                 {"ownerUid", "own"},
                                 {"memberUids", QVariantList{"own"}},
                                 {"memberRoles", QVariantMap{{"own", "owner"}}}}))
                        .ok());
        orvane::platform::PluginRegistry::instance().registerService<DocumentStore>(
            backend->storeActingAs(ActingUser::user(QStringLiteral("own"))));
        FirebaseProjectSetupHelper::setTools(tools);
        FirebaseProjectSetupHelper::setAppConfiguration(app);
        FirebaseProjectSetupHelper::setHooks(hooks);
    }
    void TearDown() override
    {
        FirebaseProjectSetupHelper::setTools(nullptr);
        FirebaseProjectSetupHelper::setAppConfiguration(nullptr);
        FirebaseProjectSetupHelper::setHooks(nullptr);
        orvane::platform::PluginRegistry::instance().unregisterService<DocumentStore>();
    }

    void storeLink(const QVariantMap& fields)
    {
        QVariantMap data{{"uid", "config"}, {"projectId", "p1"}};
        data.insert(fields);
        ASSERT_TRUE(runTask(backend->storeActingAs(ActingUser::service())
                                ->setDocument(QStringLiteral("Projects/p1/FirebaseConfig/config"), data))
                        .ok());
    }
    QVariantMap storedLink()
    {
        auto read = runTask(backend->storeActingAs(ActingUser::service())
                                ->getDocument(QStringLiteral("Projects/p1/FirebaseConfig/config")));
        return read.ok() ? read.value().data : QVariantMap();
    }

    QTemporaryDir dir;
    std::shared_ptr<LocalDocumentBackend> backend;
    Log log;
    std::shared_ptr<ScriptedTools> tools = std::make_shared<ScriptedTools>(log);
    std::shared_ptr<ScriptedApp> app = std::make_shared<ScriptedApp>(log);
    std::shared_ptr<RecordingHooks> hooks = std::make_shared<RecordingHooks>(log);
};

} // namespace firebase_link_test
