/*
 * Registers the program's plug-ins with settings that select the cloud backend and checks which
 * implementation stands behind each interface. The settings come from environment variables, so
 * they are set first, then reloaded, and only then does the registration run. The registry, the
 * environment and the settings are shared by the whole process, which is why the test ends by
 * undoing its changes to them.
 */
#include "platform_plugins.h"

#include "firebase/store/local_document_backend.h"
#include "firebase_rest/cloud_file_store.h"
#include "firebase_rest/cloud_firebase_auth.h"
#include "firebase_rest/desktop_google_sign_in.h"
#include "infra/settings/app_settings.h"
#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/firebase/functions.h"
#include "orvane/platform/plugin_registry.h"
#include "orvane/platform/secure_storage.h"

#include <gtest/gtest.h>

namespace firebase = orvane::platform::firebase;

// With backendMode "cloud" and a project id, the Firebase project's clients
// serve the interfaces; the embedded backend is not started.
TEST(PlatformPlugins, AConfiguredFirebaseProjectRegistersItsClients)
{
    qputenv("ORVANE_BACKEND_MODE", "cloud");
    qputenv("ORVANE_FIREBASE_PROJECT_ID", "demo-plugins");
    // Both emulator addresses name port 1 of the local machine, where normally nothing listens, so
    // a stray call would be refused there and not reach the real service.
    qputenv("FIREBASE_AUTH_EMULATOR_HOST", "127.0.0.1:1");
    qputenv("FIRESTORE_EMULATOR_HOST", "127.0.0.1:1");
    AppSettings::reload();
    auto& registry = orvane::platform::PluginRegistry::instance();
    host::registerGeneratedPlugins(registry);

    const auto auth = registry.service<firebase::FirebaseAuth>();
    EXPECT_NE(std::dynamic_pointer_cast<firebase::rest::CloudFirebaseAuth>(auth), nullptr);
    // One object must serve both interfaces. The cast brings the pointer to the interface's type,
    // so the comparison is about identity, not merely about the class.
    EXPECT_EQ(std::dynamic_pointer_cast<firebase::FirebaseIdTokenSource>(auth),
              registry.service<firebase::FirebaseIdTokenSource>());
    EXPECT_NE(std::dynamic_pointer_cast<firebase::rest::CloudFileStore>(registry.service<firebase::FileStore>()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<firebase::rest::DesktopGoogleSignIn>(
                  registry.service<orvane::platform::GoogleSignInPlatform>()),
              nullptr);
    EXPECT_NE(registry.service<firebase::FirebaseFunctions>(), nullptr);
    // The store registered is the cloud's, also where an earlier test of this
    // program started the embedded backend.
    const auto documents = registry.service<firebase::DocumentStore>();
    ASSERT_NE(documents, nullptr);
    // Empty when no earlier test started the embedded backend; then there is no second store to
    // compare with.
    if (const auto local = registry.service<firebase::LocalDocumentBackend>()) {
        EXPECT_NE(documents, local->signedInStore());
    }
    EXPECT_FALSE(auth->currentUser().has_value());

    // Later tests in this process would otherwise get these cloud clients from the registry.
    registry.unregisterService<firebase::FirebaseAuth>();
    registry.unregisterService<firebase::FirebaseIdTokenSource>();
    registry.unregisterService<firebase::FileStore>();
    registry.unregisterService<firebase::DocumentStore>();
    registry.unregisterService<orvane::platform::GoogleSignInPlatform>();
    registry.unregisterService<firebase::FirebaseFunctions>();
    registry.unregisterService<orvane::platform::SecureStorage>();
    // The variables go before the reload, or the reload would read the cloud settings again.
    for (const char* name : {"ORVANE_BACKEND_MODE", "ORVANE_FIREBASE_PROJECT_ID", "FIREBASE_AUTH_EMULATOR_HOST",
                             "FIRESTORE_EMULATOR_HOST"})
        qunsetenv(name);
    AppSettings::reload();
}
