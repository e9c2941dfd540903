// Reference lookup: mentions, sibling resolution, dependency manifests, scans,
// the verdict and the texts built from the findings.

#include "services/ai/context/ai_reference_lookup_helper.h"

#include "kernels/js/js_json.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

namespace L = AiReferenceLookupHelper;

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A workspace holding the current project "app" and a sibling repository "repo".
class ReferenceLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_saved = L::knownRepoNames();
        L::setKnownRepoNames({"repo", "alpha", "beta", "gamma", "app", "tools"});
        root = m_dir.path() + "/app";
        sibling = m_dir.path() + "/repo";
        QDir().mkpath(root);
        QDir().mkpath(sibling);
    }
    void TearDown() override { L::setKnownRepoNames(m_saved); }

    QTemporaryDir m_dir;
    QStringList m_saved;
    QString root;
    QString sibling;
};

TEST_F(ReferenceLookup, MentionsAreWholeWordsAtMostThreeAndSkipOwnFolder)
{
    EXPECT_TRUE(L::mentionsKnownRepo("copy it from Repo"));
    EXPECT_FALSE(L::mentionsKnownRepo("the repos folder"));

    const auto names = [&](const QString& message) {
        QStringList out;
        for (const auto& mention : L::detectMentions({}, root, message))
            out.append(mention.name);
        return out;
    };
    EXPECT_TRUE(names("look at repository and apps").isEmpty());
    EXPECT_EQ(names("see ../repo/lib"), QStringList({"repo"}));
    EXPECT_EQ(names("see refs/alpha"), QStringList({"alpha"}));
    // Glued to a digit or underscore: only the second pass finds it.
    EXPECT_EQ(names("see 2beta and _gamma"), QStringList({"beta", "gamma"}));
    EXPECT_EQ(names("the app itself"), QStringList());
    // Four names: the first three in first-pass (list) order.
    EXPECT_EQ(names("gamma beta alpha repo"), QStringList({"repo", "alpha", "beta"}));

    const auto mentions = L::detectMentions({}, root, "mirror repo and alpha");
    ASSERT_EQ(mentions.size(), 2);
    EXPECT_TRUE(mentions[0].resolved());
    EXPECT_EQ(*mentions[0].rootPath, sibling);
    EXPECT_FALSE(mentions[1].resolved());
}

TEST_F(ReferenceLookup, SiblingResolutionOrder)
{
    const QString linkedDir = m_dir.path() + "/elsewhere/repo";
    QDir().mkpath(linkedDir);
    QDir().mkpath(root + "/refs/repo");
    // A linked folder that exists wins; names match case-insensitively.
    EXPECT_EQ(L::resolveSiblingRoot({{"REPO", "  " + linkedDir + " "}}, root, "repo"), linkedDir);
    // A linked folder that is gone gives way to the sibling, then to refs/.
    EXPECT_EQ(L::resolveSiblingRoot({{"repo", m_dir.path() + "/gone"}}, root, "repo"), sibling);
    QDir(sibling).removeRecursively();
    EXPECT_EQ(L::resolveSiblingRoot({}, root, "repo"), root + "/refs/repo");
    EXPECT_FALSE(L::resolveSiblingRoot({}, root, "alpha").has_value());
    EXPECT_EQ(L::basename("C:\\work\\App"), QStringLiteral("App"));
}

TEST_F(ReferenceLookup, SearchTerms)
{
    EXPECT_EQ(L::extractSearchTerms({"repo"}, "Wire the pluggin events from repo, please"),
              QStringList({"pluggin", "plugin", "events"}));
    EXPECT_EQ(L::extractSearchTerms({}, "dependancy dependency @scope/pkg"),
              QStringList({"dependancy", "dependency", "scope", "pkg"}));
    EXPECT_EQ(L::enrichSearchTerms({"events"}, {"lib\\src\\Foo.dart", "  "}, {"lib/events", "a/b.md"}),
              QStringList({"events", "lib src foo.dart", "foo.dart", "lib events", "a b.md", "b.md"}));
}

TEST_F(ReferenceLookup, DependencyManifests)
{
    writeFile(sibling + "/pubspec.yaml", "name: repo\n"
                                         "dependencies:\n"
                                         "  flutter:\n"
                                         "    sdk: flutter\n"
                                         "  firebase_analytics: ^1.0.0 # note\n"
                                         "# comment: line\n"
                                         "dev_dependencies:\n"
                                         "  mocktail: any\n"
                                         "dependency_overrides:\n"
                                         "  overridden: any\n");
    writeFile(sibling + "/package.json", R"({"name": "repo", "version": "1.0.0", "dependencies": {
        "react": "^18", "react-dom": "^18", "@scope/pkg": "1", "//-note": "x", "Upper-Case": "1", "plain": "1"},
        "scripts": {"build-all": "tsc"}})");
    EXPECT_EQ(L::readDependencyNames(sibling),
              QStringList({"flutter", "firebase_analytics", "mocktail", "react-dom", "@scope/pkg", "build-all"}));
    EXPECT_TRUE(L::readDependencyNames(m_dir.path() + "/missing").isEmpty());
}

TEST_F(ReferenceLookup, SmallRules)
{
    EXPECT_EQ(L::primaryToken("@Supa/base_client"), QStringLiteral("supa"));
    EXPECT_EQ(L::primaryToken("supabase_client"), QStringLiteral("supabase"));
    EXPECT_EQ(L::primaryToken("a_b"), QStringLiteral("a_b"));
    EXPECT_EQ(L::editDistance("supabse", "supabase"), 1);
    EXPECT_EQ(L::editDistance("abc", "abcdef"), 2);
    EXPECT_EQ(L::editDistance("", "abcd"), 4);
    EXPECT_EQ(L::editDistance("kitten", "sitten"), 1);
    EXPECT_EQ(L::firstMatchingLine("x\n   \n  the Term here  ", "term"), QStringLiteral("the Term here"));
    EXPECT_EQ(L::firstMatchingLine(QString(121, u't'), "t"), QString(117, u't') + "...");
    EXPECT_EQ(L::firstMatchingLine(QString(120, u't'), "t"), QString(120, u't'));
    EXPECT_FALSE(L::firstMatchingLine("abc", "z").has_value());
}

TEST_F(ReferenceLookup, ScanRepoFindings)
{
    writeFile(sibling + "/pubspec.yaml", "dependencies:\n  supabase_client: any\n  mixpanel_flutter: any\n"
                                         "  events_bus: any\n");
    writeFile(sibling + "/lib/a.dart", "// boot\nfinal tracker = Tracker(); // tracker and supabse\n");
    writeFile(sibling + "/lib/.git/x.dart", "tracker");
    writeFile(sibling + "/lib/b.txt", "tracker");
    const auto findings = L::scanRepo("repo", sibling, {"supabse", "tracker", "events", "zzz"});
    EXPECT_EQ(findings.dependencyHits, QStringList({"events_bus"}));
    EXPECT_EQ(findings.closeAlternatives, QStringList({"supabase_client", "mixpanel_flutter"}));
    // One file holding two terms gives two hits.
    EXPECT_EQ(findings.fileHits,
              QStringList({"pubspec.yaml — events_bus: any",
                           "lib/a.dart — final tracker = Tracker(); // tracker and supabse",
                           "lib/a.dart — final tracker = Tracker(); // tracker and supabse"}));
    EXPECT_EQ(findings.missingTerms, QStringList({"zzz"}));
    EXPECT_TRUE(findings.hasVerifiedPattern());
}

TEST_F(ReferenceLookup, WalkIsBoundedAndPrunesExcludedFolders)
{
    // A huge excluded folder sorts before the real sources; it is neither
    // counted nor listed, so the budget still reaches the later files.
    for (int i = 0; i < 300; ++i)
        writeFile(QStringLiteral("%1/lib/.dart_tool/gen/f%2.dart").arg(sibling).arg(i), "x");
    writeFile(sibling + "/lib/main.dart", "x");
    writeFile(sibling + "/lib/z/deep.dart", "x");
    QStringList seen;
    L::walkLimited(sibling + "/lib", 40, [&](const QString& path) { seen.append(path); });
    EXPECT_EQ(seen, QStringList({sibling + "/lib/main.dart", sibling + "/lib/z/deep.dart"}));

    for (int i = 0; i < 30; ++i)
        writeFile(QStringLiteral("%1/lib/m%2.dart").arg(sibling).arg(i, 2, 10, QLatin1Char('0')), "x");
    seen.clear();
    // .dart_tool counts, then m00..m08: ten entries.
    L::walkLimited(sibling + "/lib", 10, [&](const QString& path) { seen.append(path); });
    EXPECT_EQ(seen.size(), 9);
    EXPECT_EQ(seen.first(), sibling + "/lib/m00.dart");
    EXPECT_EQ(L::candidateFiles(3, 40, sibling).size(), 3);
    L::walkLimited(m_dir.path() + "/missing", 10, [&](const QString& path) { seen.append(path); });
    EXPECT_EQ(seen.size(), 9);
}

TEST_F(ReferenceLookup, ShouldRunForMessage)
{
    EXPECT_FALSE(L::shouldRunForMessage({"lib/a.dart"}, {}, {}, "   "));
    EXPECT_TRUE(L::shouldRunForMessage({}, {}, {}, "mirror the tabs of alpha"));
    EXPECT_TRUE(L::shouldRunForMessage({}, {}, {}, "open @lib/main.dart"));
    EXPECT_TRUE(L::shouldRunForMessage({" x "}, {}, {}, "go"));
    EXPECT_FALSE(L::shouldRunForMessage({}, {"lib/a.dart"}, {"earlier"}, "rename the button"));
    EXPECT_FALSE(L::shouldRunForMessage({}, {}, {}, "look at that file"));
    EXPECT_TRUE(L::shouldRunForMessage({}, {"lib/a.dart"}, {}, "look at that file"));
    EXPECT_TRUE(L::shouldRunForMessage({}, {}, {"earlier"}, "do it like settings"));
}

TEST_F(ReferenceLookup, UnresolvedMentionAsksWithEscapedQuestion)
{
    const auto result = L::lookup({}, {}, {}, root, "copy the onboarding from alpha");
    ASSERT_EQ(result.mentions.size(), 1);
    EXPECT_TRUE(result.needsClarification);
    EXPECT_TRUE(result.promptSection.contains("- alpha: NOT FOUND on disk (checked sibling / refs / linked projects)"));
    EXPECT_TRUE(result.promptSection.endsWith("Do not edit files until the user confirms."));
    EXPECT_EQ(result.clarificationPrompt,
              QStringLiteral("I checked alpha for \"onboarding\" and it doesn't look like a match. What should I mirror?"));
    EXPECT_EQ(*result.clarificationMarkdown,
              QStringLiteral("I checked alpha for \"onboarding\" and it doesn't look like a match. What should I mirror?\n"
                             "\n"
                             "- Could not find \"alpha\" as a sibling / linked folder on disk.\n"
                             "\n"
                             "```orvane-question\n"
                             "{\n"
                             "  \"id\": \"reference_lookup_clarify\",\n"
                             "  \"prompt\": \"I checked alpha for \\\"onboarding\\\" and it doesn't look like a match. "
                             "What should I mirror?\",\n"
                             "  \"options\": [\n"
                             "    {\"id\": \"as_typed\", \"label\": \"Use exactly what I typed\", \"description\": "
                             "\"onboarding\", \"recommended\": true},\n"
                             "    {\"id\": \"other\", \"label\": \"Something else\", \"description\": \"I'll type the "
                             "correct name\"}\n"
                             "  ],\n"
                             "  \"allowCustom\": true,\n"
                             "  \"multiSelect\": false\n"
                             "}\n"
                             "```"));
    // The question block is valid JSON.
    const QString block = result.clarificationMarkdown->section("```orvane-question\n", 1).section("\n```", 0, 0);
    EXPECT_FALSE(JsJson::parse(block).is_discarded());
    EXPECT_EQ(result.preferredTodos(), QStringList({"Confirm which pattern to mirror from alpha"}));
}

TEST_F(ReferenceLookup, ClarificationOptionsAreEscapedAndDistinct)
{
    AiReferenceRepoFindings first{"repo", {}, {}, {"say \"hi\"\nnow", "events_bus"}, {"evnts"}};
    AiReferenceRepoFindings second{"alpha", {}, {}, {"events_bus"}, {"evnts"}};
    const QList<AiReferenceMention> mentions{{"repo", "/r"}, {"alpha", "/a"}, {"gamma", std::nullopt}};
    const auto clarification =
        L::buildClarification({first, second}, {"lib/x.dart — evnts here", "b", "c", "d", "e", "f", "g"}, mentions, {});
    QStringList ids;
    for (const auto& option : clarification.options)
        ids.append(option.id);
    EXPECT_EQ(ids, QStringList({"alt_say_hi_now", "alt_events_bus", "local_anchor", "as_typed", "other"}));
    EXPECT_TRUE(clarification.options.first().recommended);
    EXPECT_FALSE(clarification.options.last().recommended);
    EXPECT_TRUE(clarification.markdown.contains(
        R"({"id": "alt_say_hi_now", "label": "say \"hi\"\nnow", "description": "Mirror say \"hi\"\nnow from repo", "recommended": true},)"));
    EXPECT_TRUE(clarification.markdown.contains("for \"that pattern\""));
    // Six reason lines, five shown: the unresolved mention's line is cut.
    EXPECT_EQ(clarification.markdown.count("\n- "), 5);
    EXPECT_FALSE(clarification.markdown.contains("Could not find"));
    EXPECT_TRUE(clarification.markdown.contains("- In this project, \"that pattern\" only matches local UI/symbols (e.g. lib/x.dart) — not the named reference."));
    const QString block = clarification.markdown.section("```orvane-question\n", 1).section("\n```", 0, 0);
    const auto json = JsJson::parse(block);
    ASSERT_FALSE(json.is_discarded());
    EXPECT_EQ(json["options"][0]["label"].get<std::string>(), "say \"hi\"\nnow");
}

TEST_F(ReferenceLookup, VerifiedDependencyNeverAsksAndFeedsThePlan)
{
    writeFile(sibling + "/pubspec.yaml", "dependencies:\n  events_tracker: any\n");
    for (int i = 0; i < 12; ++i)
        writeFile(QStringLiteral("%1/lib/f%2.dart").arg(sibling).arg(i, 2, 10, QLatin1Char('0')), "events");
    writeFile(root + "/lib/local.dart", "// events in the local header\n");
    const auto result = L::lookup({}, {}, {}, root, "wire the events and zebra from repo");
    ASSERT_EQ(result.repoFindings.size(), 1);
    const auto& findings = result.repoFindings.first();
    EXPECT_EQ(findings.missingTerms, QStringList({"zebra"}));
    EXPECT_FALSE(result.needsClarification);
    EXPECT_FALSE(result.clarificationMarkdown.has_value());
    EXPECT_EQ(result.localAnchors, QStringList({"lib/local.dart — // events in the local header"}));
    EXPECT_TRUE(result.promptSection.contains("Search terms: events, zebra\n- repo: RESOLVED at " + sibling +
                                              "\n### repo\nDependency hits: events_tracker\nFile hits:\n"));
    EXPECT_TRUE(result.promptSection.endsWith("do not invent a different feature from local name matches."));
    EXPECT_EQ(result.acceptanceHints(),
              QStringList({"Mirror verified reference pattern from repo: events_tracker; pubspec.yaml — events_tracker: any; "
                           "lib/f00.dart — events"}));
    EXPECT_EQ(result.preferredTodos(), QStringList({"Mirror verified pattern from repo: events_tracker"}));

    // Twelve file hits in the prompt section are cut to eight.
    AiReferenceRepoFindings many{"repo", {}, {}, {}, {}};
    for (int i = 0; i < 12; ++i)
        many.fileHits.append(QStringLiteral("hit%1").arg(i));
    const QString section = L::buildPromptSection({many}, {}, {{"repo", "/r"}}, false, {});
    EXPECT_TRUE(section.contains("  - hit7"));
    EXPECT_FALSE(section.contains("  - hit8"));

    EXPECT_TRUE(L::lookup({}, {}, {}, root, "no names here").isEmpty());
    EXPECT_TRUE(L::lookup({}, {}, {}, "  ", "from repo").isEmpty());
}

} // namespace
