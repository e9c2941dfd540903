#pragma once
// The embedded local backend started in a temporary folder on the
// application's clock and registered as the application's plugins, the way the
// host starts it. Fixtures that call its endpoints through the application's
// Services call useBackendEndpoints().

#include "controller/app_controllers/app_controllers.h"
#include "firebase/auth/local_account_registry.h"
#include "firebase/local_backend.h"

#include "orvane/platform/plugin_registry.h"
#include "remote/services/internet_probe.h"
#include "remote/services/services.h"
#include "support/test_id_token_source.h"
#include "infra/clock/app_store_clock.h"
#include "infra/settings/app_settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class LocalBackendFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        auto started = orvane::platform::firebase::LocalBackend::start(backendOptions());
        ASSERT_TRUE(started.ok()) << started.error().toStdString();
        backend = started.value();
        backend->registerPlugins();
    }

    // What the backend is started with; fixtures may add to it.
    virtual orvane::platform::firebase::LocalBackendOptions backendOptions() { return {folder.path(), appStoreClock()}; }

    // The backend goes here, while a fake clock of the derived fixture still
    // stands: its timers were made on that clock.
    void TearDown() override
    {
        AppSettings::instance().set(SettingKey::endpointTemplate, QString());
        appContainer().read(backendServices).internetProbe().setLookup({});
        orvane::platform::PluginRegistry::instance().clear();
        backend.reset();
    }

    // A backend that bills AI turns of two models, "tier-a" at 40 wallet
    // tokens per 100 model tokens with turns of up to 400,000 model tokens and
    // "tier-b" at 2 with up to 100,000: each turn gets `modelKey` as its model
    // endpoint key, and a new account its development grant of `grantTokens`
    // with 30 days of AI access.
    static orvane::platform::firebase::LocalBackendOptions withAiTurnBilling(orvane::platform::firebase::LocalBackendOptions options,
                                                                   std::function<QString()> modelKey, qint64 grantTokens)
    {
        options.aiModelPrices = [](const QString& modelId) -> std::optional<orvane::platform::firebase::AiTurnModelPrice> {
            if (modelId == QLatin1String("tier-a"))
                return orvane::platform::firebase::AiTurnModelPrice{40, 400000};
            if (modelId == QLatin1String("tier-b"))
                return orvane::platform::firebase::AiTurnModelPrice{2, 100000};
            // Input, output and cache reads each at a rate of its own.
            if (modelId == QLatin1String("tier-c"))
                return orvane::platform::firebase::AiTurnModelPrice{40, 400000, 30, 120, 4};
            return std::nullopt;
        };
        options.modelApiKey = std::move(modelKey);
        options.devGrantTokens = grantTokens;
        options.devGrantAiAccessDays = 30;
        return options;
    }

    // Points the callable endpoint address at the backend; the probe asks the
    // system resolver (about 127.0.0.1).
    void useBackendEndpoints()
    {
        AppSettings::instance().set(SettingKey::endpointTemplate, backend->endpointTemplate());
        appContainer().read(backendServices).internetProbe().setLookup({});
    }

    // Endpoint calls go out with the ID token of whoever signIn() signed in last.
    void useSignedInCallers()
    {
        tokens = std::make_shared<TestIdTokenSource>();
        orvane::platform::PluginRegistry::instance().registerService<orvane::platform::firebase::FirebaseIdTokenSource>(
            tokens);
        useBackendEndpoints();
    }

    // Signs a local account in (created on first use) and answers its uid.
    QString signIn(const QString& email)
    {
        const QString uid = backend->accounts()->signIn(email, "Test", {}, "google.com").value().uid;
        tokens->signedIn = true;
        tokens->token = backend->accounts()->issueIdToken(uid).value().token;
        return uid;
    }

    QTemporaryDir folder;
    std::shared_ptr<orvane::platform::firebase::LocalBackend> backend;
    std::shared_ptr<TestIdTokenSource> tokens;
};
