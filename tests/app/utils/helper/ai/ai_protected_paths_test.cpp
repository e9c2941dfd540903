// Protected paths: the hand-written reading of plain ASCII paths against the
// patterns it stands for, on random paths built from the names and endings
// where the two could part.

#include "utils/helper/ai/ai_protected_paths_helper.h"
#include "utils/helper/js/js_regex.h"
#include "utils/helper/js/js_text.h"

#include "support/random_seed.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The reference answer for the random test. Separators and outer white space are normalised first,
// then the exemptions are applied, and only then are the patterns tried; a hit in one of them
// protects the path.
bool protectedByPatterns(QStringView path)
{
    static const JsRegex skillAsset(u"(?:flutter(?:_app|_game)?_skill|web_skill|ux_ui_\\w+_skill|design_skill)",
                                    JsRegex::CaseInsensitive);
    // The name must start the path or follow a slash and run to its end. The last group needs at
    // least one character before the dot, so "release.jks" matches and a bare ".jks" does not.
    static const JsRegex credential(
        u"(?:^|/)(?:\\.env(?:\\.[^/]+)?|firebase_options\\.dart|google-services\\.json|GoogleService-Info\\.plist|"
        u"key\\.properties|[^/]*firebase-adminsdk[^/]*\\.json|service[_-]?account[^/]*\\.json|"
        u"[^/]+\\.(?:jks|keystore|p12|pem|mobileprovision))$",
        JsRegex::CaseInsensitive);
    static const JsRegex markdown(u"(?:^|[/\\\\])[^/\\\\]+\\.md$", JsRegex::CaseInsensitive);
    if (jsIsBlank(path))
        return false;
    QString text = path.toString();
    // Backslashes become slashes before any comparison, so "lib\notes.MD" is judged as
    // "lib/notes.MD".
    text.replace(u'\\', u'/');
    text = jsTrim(text);
    // Only a path that is exactly the readme name is exempt; "lib/readme.md" goes on to the
    // markdown pattern and is protected.
    if (text.compare(u"readme.md", Qt::CaseInsensitive) == 0 || AiProtectedPathsHelper::isProjectDocsPath(text))
        return false;
    return skillAsset.hasMatch(text) || credential.hasMatch(text) || markdown.hasMatch(text);
}

TEST(AiProtectedPathsTest, KnownPaths)
{
    for (const char16_t* path : {u".env", u"app/.env.local", u"android/key.properties", u"lib/FIREBASE_OPTIONS.dart",
                                 u"firebase-adminsdk.json", u"Service-Account.json", u"release.jks",
                                 u"assets/web_skill/a.txt", u"notes/plan.md", u"lib\\notes.MD"})
        EXPECT_TRUE(AiProtectedPathsHelper::isProtectedFromAi(path)) << QString::fromUtf16(path).toStdString();
    // Near misses: ".envrc" continues the name without a dot, and "service.json" lacks the
    // "account" part.
    for (const char16_t* path : {u"", u"README.md", u"docs/guide/intro.md", u"lib/main.dart", u".envrc/a.dart",
                                 u".jks", u".md", u"lib/service.json"})
        EXPECT_FALSE(AiProtectedPathsHelper::isProtectedFromAi(path)) << QString::fromUtf16(path).toStdString();
}

TEST(AiProtectedPathsTest, PlainPathsReadAsThePatternsRead)
{
    const QStringList pieces = {"/", "\\", "lib", "docs/", "a", ".", ".env", ".env.", ".ENV", "firebase_options.dart",
                                "google-services.json", "GoogleService-Info.plist", "key.properties",
                                "firebase-adminsdk", "service", "_", "-", "account", ".json", ".jks", ".keystore",
                                ".p12", ".pem", ".mobileprovision", ".md", ".MD", "readme", "_skill", "flutter",
                                "_app", "web", "ux_ui_", "design", " ", "\u00e9", "\n"};
    const testsupport::RandomSeed seed;
    // One generator serves all rounds, so a path depends on every draw before it as well as on the
    // seed.
    std::mt19937 rng(seed.derived(11));
    for (int round = 0; round < 6000; ++round) {
        QString path;
        // A draw of 0 to 4 gives one to five pieces, so the path is never empty.
        for (int i = int(rng() % 5); i >= 0; --i)
            path += pieces.at(int(rng() % pieces.size()));
        ASSERT_EQ(AiProtectedPathsHelper::isProtectedFromAi(path), protectedByPatterns(path)) << path.toStdString();
    }
}

} // namespace
