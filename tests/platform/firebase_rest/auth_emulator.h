#pragma once
// One Auth emulator for the whole program (it takes seconds to start), and
// the project options that point the REST clients at it.

#include "firebase_rest/firebase_project_options.h"

#include "support/firebase_emulators.h"

#include <QDir>

#include <optional>

#include <gtest/gtest.h>

namespace rest_test {

inline const QString repositoryRoot = QDir::cleanPath(QStringLiteral(ORVANE_TEST_FIXTURES "/../.."));

// Started on first use, stopped after the last test (while the event loop
// still runs, so the CLI shuts its emulators down cleanly).
inline std::optional<FirebaseEmulators::Started>& authEmulatorSlot()
{
    static std::optional<FirebaseEmulators::Started> slot;
    return slot;
}

inline FirebaseEmulators::Started& authEmulator()
{
    if (!authEmulatorSlot())
        authEmulatorSlot() = FirebaseEmulators::start(repositoryRoot, {QStringLiteral("auth")});
    return *authEmulatorSlot();
}

class EmulatorsStopAtTheEnd : public ::testing::Environment {
public:
    void TearDown() override { authEmulatorSlot().reset(); }
};

inline orvane::platform::firebase::rest::FirebaseProjectOptions emulatorOptions(const QString& authHost,
                                                                               const QString& storageHost = {})
{
    orvane::platform::firebase::rest::FirebaseProjectOptions options;
    options.projectId = FirebaseEmulators::projectId;
    options.apiKey = QStringLiteral("fake-api-key");
    options.authEmulatorHost = authHost;
    options.storageEmulatorHost = storageHost;
    return options;
}

// Google's ID token as the emulator takes it: an unsigned JWT with the claims.
inline QString fakeGoogleIdToken(const QString& sub, const QString& email, const QString& name)
{
    const auto part = [](const QByteArray& json) {
        return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    const QByteArray claims = QStringLiteral(R"({"sub":"%1","email":"%2","email_verified":true,"name":"%3","iss":"https://accounts.google.com","aud":"client"})")
                                  .arg(sub, email, name)
                                  .toUtf8();
    return part(R"({"alg":"none","typ":"JWT"})") + QLatin1Char('.') + part(claims) + QLatin1Char('.');
}

} // namespace rest_test

#define REQUIRE_AUTH_EMULATOR()                                                                         \
    do {                                                                                                \
        if (!rest_test::authEmulator().emulators)                                                       \
            GTEST_SKIP() << "The Auth emulator cannot run here: "                                       \
                         << rest_test::authEmulator().whyNot.toStdString();                             \
    } while (false)
