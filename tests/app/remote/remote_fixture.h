#pragma once
// The local backend's endpoint server on 127.0.0.1 wired to the library the way
// the host wires it: accounts in a temporary folder, the functions client
// registered, the endpoint template and the probe pointing at the server.

#include "firebase/auth/local_account_registry.h"
#include "firebase/functions/callable_endpoint_server.h"
#include "firebase/functions/callable_functions_client.h"

#include "orvane/platform/firebase/functions.h"
#include "orvane/platform/firebase/id_token_source.h"
#include "orvane/platform/plugin_registry.h"

#include "remote/services/internet_probe.h"
#include "remote/services/services.h"
#include "support/coro_test.h"
#include "support/test_id_token_source.h"
#include "infra/settings/app_settings.h"

#include <QHostAddress>
#include <QTemporaryDir>

#include <gtest/gtest.h>


inline void setSetting(const char* key, const QString& value)
{
    AppSettings::instance().set(QString::fromLatin1(key), value);
}

// Makes the internet probe of `services` answer `online` without a lookup (and
// forget what it knew).
inline void setOnline(Services& services, bool online)
{
    setSetting(SettingKey::internetProbeHost, QStringLiteral("probe.test"));
    services.internetProbe().setLookup(
        [online](const QString&, QObject*, InternetProbe::Done done) {
            if (online)
                done({QHostAddress(QHostAddress::LocalHost)}, QString());
            else
                done({}, QStringLiteral("Host not found"));
        });
}

class LocalEndpointFixture : public ::testing::Test {
protected:
    // The backend's endpoints under test, with their own internet probe.
    Services services;

    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        accounts = std::make_shared<orvane::platform::firebase::LocalAccountRegistry>(m_folder.path());
        server = std::make_unique<orvane::platform::firebase::CallableEndpointServer>(accounts);
        ASSERT_TRUE(server->listen());
        setSetting(SettingKey::endpointTemplate, server->endpointTemplate());
        setSetting(SettingKey::internetProbeHost, QString());
        services.internetProbe().setLookup({});
        tokens = std::make_shared<TestIdTokenSource>();
        auto& registry = orvane::platform::PluginRegistry::instance();
        registry.registerService<orvane::platform::firebase::FirebaseIdTokenSource>(tokens);
        registry.registerService<orvane::platform::firebase::FirebaseFunctions>(
            std::make_shared<orvane::platform::firebase::CallableFunctionsClient>());
    }

    void TearDown() override
    {
        auto& registry = orvane::platform::PluginRegistry::instance();
        registry.unregisterService<orvane::platform::firebase::FirebaseFunctions>();
        registry.unregisterService<orvane::platform::firebase::FirebaseIdTokenSource>();
        setSetting(SettingKey::endpointTemplate, QString());
        setSetting(SettingKey::internetProbeHost, QString());
        services.internetProbe().setLookup({});
    }

    // Signs a local account in and hands its token to the token source.
    QString signIn(const QString& email)
    {
        const auto account = accounts->signIn(email, QStringLiteral("Test User"), {}, QStringLiteral("google.com"));
        EXPECT_TRUE(account.ok()) << account.error().toStdString();
        const auto issued = accounts->issueIdToken(account.value().uid);
        EXPECT_TRUE(issued.ok());
        tokens->signedIn = true;
        tokens->token = issued.value().token;
        return account.value().uid;
    }

    QTemporaryDir m_folder;
    std::shared_ptr<orvane::platform::firebase::LocalAccountRegistry> accounts;
    std::unique_ptr<orvane::platform::firebase::CallableEndpointServer> server;
    std::shared_ptr<TestIdTokenSource> tokens;
};
