// Protected paths: the shared table of cases, and the hand-written reading of
// plain ASCII paths against the patterns it stands for, on random paths built
// from the names and endings where the two could part.

#include "services/project/ai_protected_paths_helper.h"
#include "support/ai/display_references.h"

#include "support/random_seed.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <random>

namespace {

// The table of cases the sidecar's read tool runs as well.
TEST(AiProtectedPathsTest, SharedCases)
{
    QFile file(QStringLiteral(ORVANE_TEST_FIXTURES "/protected_paths/cases.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray cases = QJsonDocument::fromJson(file.readAll()).object().value("cases").toArray();
    ASSERT_FALSE(cases.isEmpty());
    for (const QJsonValue& value : cases) {
        const QJsonObject row = value.toObject();
        const QString path = row.value("path").toString();
        EXPECT_EQ(AiProtectedPathsHelper::isProtectedFromAi(path), row.value("protected").toBool())
            << path.toStdString() << " (" << row.value("why").toString().toStdString() << ")";
    }
}

TEST(AiProtectedPathsTest, PlainPathsReadAsThePatternsRead)
{
    const QStringList fragments = {
        "/", "\\", "lib", "docs/", "a", ".", ".env", ".env.", ".ENV", "firebase_options.dart", "google-services.json",
        "GoogleService-Info.plist", "key.properties", "firebase-adminsdk", "service", "_", "-", "account", ".json",
        ".jks", ".keystore", ".p12", ".pem", ".mobileprovision", ".md", ".MD", "readme", "_skill", "flutter", "_app",
        "web", "ux_ui_", "design", " ", "\u00e9", "\n", "SkIlL", "skills/", "\u017Fkill", "assets/",
        // Endings in other letter cases (the last letter rules names out
        // before they are compared), and a lone k either way (a path without
        // one skips the skill tests).
        ".PEM", ".Jks", ".KeyStore", ".P12", ".MobileProvision", ".JSON", "KEY.PROPERTIES", "Firebase_Options.DART",
        "_SKILL", "k", "K"};
    const testsupport::RandomSeed seed;
    std::mt19937 rng(seed.derived(11));
    for (int round = 0; round < 6000; ++round) {
        QString path;
        for (int i = int(rng() % 5); i >= 0; --i)
            path += fragments.at(int(rng() % fragments.size()));
        ASSERT_EQ(AiProtectedPathsHelper::isProtectedFromAi(path), DisplayReference::isProtectedFromAi(path))
            << path.toStdString();
    }
}

} // namespace

namespace {

TEST(AiProtectedPathsTest, FileMapKeepsOnlyOpenPaths)
{
    const FileBaselines kept =
        AiProtectedPathsHelper::filterFileMap({{"notes.md", "n"}, {"lib/main.dart", "m"}, {"lib/.env", "e"}});
    EXPECT_EQ(kept.keys(), QStringList{"lib/main.dart"});
}

TEST(AiProtectedPathsTest, VisibleTextRedaction)
{
    const QString key = "AIza" + QString(35, 'k');
    struct Row {
        const char* name;
        QString text;
        QString shown;
    };
    const Row rows[] = {
        {"markdown under a listed folder", "see lib/notes/plan.md now", "see [redacted] now"},
        {"markdown elsewhere", "see plan.md now", "see plan.md now"},
        {"skill folders", "(Downloads/orvane-skills/web.zip)", "([redacted])"},
        {"skill reference", "read web_skill / intro", "read [redacted]"},
        {"paths before names", "open lib/orvane_builder/x.md", "open [redacted]"},
        {"names in capitals and inside words", "ORVANE_LEDGER and myorvane pulseapp", "[Orvane app] and my[Orvane app]app"},
        {"names before secrets", "Bearer orvane_forge123", "Bearer [Orvane app]123"},
        {"pem block, shortest match, across lines",
         "a -----BEGIN RSA PRIVATE KEY-----\nMIIE\nBearer x\n-----END RSA PRIVATE KEY----- b "
         "-----BEGIN PRIVATE KEY-----\nQQ\n-----END PRIVATE KEY----- c",
         "a [redacted secret] b [redacted secret] c"},
        {"api key before bearer token", "Bearer " + key, "Bearer [redacted key]"},
        {"bearer token", "Authorization: bearer ab.c_d-e9 ok", "Authorization: Bearer [redacted] ok"},
        {"assignment of seven characters stays", "apiKey: '1234567'", "apiKey: '1234567'"},
        {"single-quoted assignment", "apiKey : '12345678',", "apiKey: [redacted],"},
        {"double-quoted assignment, name as written", "ClientSecret:\"abcdefgh\"", "ClientSecret: [redacted]"},
        {"key inside an assignment", "token: \"" + key + "\"", "token: [redacted]"},
        {"empty", "", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AiProtectedPathsHelper::redactFromVisibleText(row.text), row.shown) << row.name;
}

} // namespace
