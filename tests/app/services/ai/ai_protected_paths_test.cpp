// Protected paths: known paths both ways, and the hand-written reading of
// plain ASCII paths against the patterns it stands for, on random paths built
// from the names and endings where the two could part.

#include "services/project/ai_protected_paths_helper.h"
#include "support/ai/display_references.h"

#include "support/random_seed.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(AiProtectedPathsTest, KnownPaths)
{
    for (const char16_t* path : {u".env", u"app/.env.local", u"android/key.properties", u"lib/FIREBASE_OPTIONS.dart",
                                 u"firebase-adminsdk.json", u"Service-Account.json", u"release.jks",
                                 u"assets/web_skill/a.txt", u"notes/plan.md", u"lib\\notes.MD"})
        EXPECT_TRUE(AiProtectedPathsHelper::isProtectedFromAi(path)) << QString::fromUtf16(path).toStdString();
    for (const char16_t* path : {u"", u"README.md", u"docs/guide/intro.md", u"lib/main.dart", u".envrc/a.dart",
                                 u".jks", u".md", u"lib/service.json"})
        EXPECT_FALSE(AiProtectedPathsHelper::isProtectedFromAi(path)) << QString::fromUtf16(path).toStdString();
}

TEST(AiProtectedPathsTest, PlainPathsReadAsThePatternsRead)
{
    const QStringList fragments = {
        "/", "\\", "lib", "docs/", "a", ".", ".env", ".env.", ".ENV", "firebase_options.dart", "google-services.json",
        "GoogleService-Info.plist", "key.properties", "firebase-adminsdk", "service", "_", "-", "account", ".json",
        ".jks", ".keystore", ".p12", ".pem", ".mobileprovision", ".md", ".MD", "readme", "_skill", "flutter", "_app",
        "web", "ux_ui_", "design", " ", "\u00e9", "\n"};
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
