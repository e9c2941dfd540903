// The starter templates of Flutter projects (built in first, then the skill
// source; never the working folder), the local packages, and the staged
// template copy.

#include "controller/app_controllers/app_controllers.h"
#include "infra/settings/app_settings.h"
#include "services/ai/context/orvane_flutter_template_skill_source.h"
#include "services/ai/context/orvane_skill_runtime.h"
#include "services/project/project_local_template_helper.h"
#include "services/project/scaffold/flutter_project_template_helper.h"

#include "support/console_capture.h"
#include "support/coro_test.h"
#include "support/managed_projects_root.h"
#include "support/read_tree_file.h"
#include "support/temp_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Templates = FlutterProjectTemplateHelper;

namespace {

// Ends with a slash, so that a name can be appended directly. The part after it decides where a
// template lands in the project.
const QString appTemplates = QStringLiteral("assets/skills/flutter/app/templates/");

// Answers the entries the test sets and "// skill: <path>" for any asset,
// except those it is told are nowhere.
class FakeSkillSource final : public Templates::SkillSource {
public:
    // May be filled after the source is installed, because the test and the helper share the same
    // object.
    QList<Templates::AssetEntry> entries;
    QStringList missing;
    // Records requests and not successes: a path listed in missing is added here too, before the
    // throw.
    QStringList loaded;

    // Ignores both arguments, so leaving out unwanted tiers is the work of the code under test and
    // not of this fake.
    QList<Templates::AssetEntry> tieredAssetsFor(const QString&, const QString&) override { return entries; }
    // Takes the path by value, so the coroutine frame owns a copy that stays valid after a
    // suspension. The exception is thrown inside the coroutine and reaches the caller when it
    // awaits the task.
    QCoro::Task<QString> loadString(QString assetPath) override
    {
        loaded << assetPath;
        if (missing.contains(assetPath))
            throw std::runtime_error(("nowhere: " + assetPath).toStdString());
        // The text repeats the path, so a test can tell which asset was read and that it came from
        // this source and not from the built-in resources.
        co_return "// skill: " + assetPath;
    }
};

// The skill source and the working folder belong to the whole process, so TearDown puts both back
// whatever the test changed.
class TemplateTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The program's source again, over the skills runtime it holds.
        Templates::setSkillSource(
            std::make_shared<OrvaneFlutterTemplateSkillSource>(appContainer().read(orvaneSkillRuntime).loader()));
        // Runs before the members are destroyed, so the process is out of the temporary folder
        // when QTemporaryDir removes it.
        QDir::setCurrent(m_oldCurrent);
    }
    // Gives the caller the same object that is installed, so the test can set entries and missing
    // and read loaded later.
    std::shared_ptr<FakeSkillSource> installFake()
    {
        auto fake = std::make_shared<FakeSkillSource>();
        Templates::setSkillSource(fake);
        return fake;
    }
    QString path(const QString& relative) const { return m_root.path() + u'/' + relative; }

    QTemporaryDir m_root;
    // Read when the fixture is built, before a test body can change the working folder.
    QString m_oldCurrent = QDir::currentPath();
};

} // namespace

TEST_F(TemplateTest, TextChainReadsBuiltInResourcesFirstAndNeverTheWorkingFolder)
{
    const auto fake = installFake();
    // This template is built in, while extra.dart.txt is not, so the two paths take the two
    // branches of the lookup.
    const QString main = appTemplates + "main.dart.txt";
    const QString extra = appTemplates + "extra.dart.txt";
    // A checkout-like copy in the working folder is not a source.
    writeTreeFile(path(extra), "// from the working folder");
    // Written at the asset's own relative path, so opening that path from the working folder would
    // succeed and show up as wrong text.
    writeTreeFile(path(main), "// from the working folder");
    QDir::setCurrent(m_root.path());

    // Neither the copy on disk nor the fake's answer contains this class, so the text can come
    // from the built-in resources alone.
    EXPECT_TRUE(runTask(Templates::loadBootstrapTemplateString(main)).contains("class OrvaneApp"));
    EXPECT_TRUE(fake->loaded.isEmpty()) << "a built-in template never reaches the skill source";
    EXPECT_EQ(runTask(Templates::loadBootstrapTemplateString(extra)), "// skill: " + extra);

    // Now the built-in resources and the skill source both lack the template. The copy in the
    // working folder still exists, and the throw shows that it is not used as a last resort.
    fake->missing << extra;
    EXPECT_THROW(runTask(Templates::loadBootstrapTemplateString(extra)), std::runtime_error);
    // Having no source at all is allowed; a template that is not built in then fails with the same
    // exception type.
    Templates::setSkillSource(nullptr);
    EXPECT_THROW(runTask(Templates::loadBootstrapTemplateString(extra)), std::runtime_error);
}

TEST(TemplateText, PackageSubstitutionAndProjectPaths)
{
    struct Substitution {
        QString text;
        QString expected;
    };
    // A placeholder name is replaced when it stands between "package:" and a slash. That is why
    // my_apple stays, and why the bare my_app in the comment of the same row stays too.
    for (const Substitution& row : {
             Substitution{"import 'package:my_app/a.dart';", "import 'package:shop/a.dart';"},
             Substitution{"import 'package:orvane_app/b.dart';", "import 'package:shop/b.dart';"},
             Substitution{"import 'package:orvane_game/c.dart';", "import 'package:shop/c.dart';"},
             Substitution{"import 'package:my_apple/d.dart'; // my_app", "import 'package:my_apple/d.dart'; // my_app"},
             Substitution{"import 'package:flutter/material.dart';", "import 'package:flutter/material.dart';"},
         })
        EXPECT_EQ(Templates::substituteTemplateContent(row.text, "shop"), row.expected) << qPrintable(row.text);

    struct Path {
        QString asset;
        std::optional<QString> expected;
    };
    // The templates prefix and the final .txt are cut off; Dart files then go below lib, while the
    // remote config JSON goes to the project root. Markdown is no project file with or without
    // .txt, and an asset outside the templates folder has no place on disk.
    for (const Path& row : {
             Path{appTemplates + "main.dart.txt", "lib/main.dart"},
             Path{appTemplates + "view/loading/loading_view.dart.txt", "lib/view/loading/loading_view.dart"},
             Path{appTemplates + "remoteconfig.template.json.txt", "remoteconfig.template.json"},
             Path{appTemplates + "README.md", std::nullopt},
             Path{appTemplates + "notes.md.txt", std::nullopt},
             Path{"assets/skills/flutter/app/main.dart.txt", std::nullopt},
         })
        EXPECT_EQ(Templates::diskPathForTemplateAsset(row.asset), row.expected) << qPrintable(row.asset);
}

TEST_F(TemplateTest, BootstrapWritesOnlyItsTiersAndSkipsWhatFails)
{
    const auto fake = installFake();
    // Of the eight entries three are written. core and scaffold fall out by their tier,
    // missing.dart.txt fails to load, and notes.md and outside.dart.txt have no path in the
    // project.
    fake->entries = {
        {"core", appTemplates + "core_only.dart.txt"},
        {"bootstrap", appTemplates + "main.dart.txt"},
        {"scaffold", appTemplates + "scaffold_only.dart.txt"},
        {"infra", appTemplates + "remote/request.dart.txt"},
        {"bootstrap", appTemplates + "missing.dart.txt"},
        {"ui", appTemplates + "notes.md"},
        {"utils", "assets/skills/flutter/app/outside.dart.txt"},
        {"utils", appTemplates + "utils/extra.dart.txt"},
    };
    fake->missing << appTemplates + "missing.dart.txt";
    ConsoleCapture console;

    // The target folder is empty here, so no file is kept back and the count depends on the
    // entries alone.
    const int written = runTask(Templates::materializeBootstrap("shop", m_root.path(), "flutter_game"));

    EXPECT_EQ(written, 10 + 3) << "ten local package files, main, request and the extra util";
    EXPECT_TRUE(readTreeFile(path("lib/main.dart")).contains("import 'package:shop/view/first_view.dart';"));
    // This template is not built in, so its text comes from the fake and shows that the skill
    // source is used for writing too.
    EXPECT_EQ(readTreeFile(path("lib/utils/extra.dart")), "// skill: " + appTemplates + "utils/extra.dart.txt");
    for (const char* absent : {"lib/core_only.dart", "lib/scaffold_only.dart", "lib/missing.dart", "lib/outside.dart"})
        EXPECT_FALSE(QFileInfo::exists(path(absent))) << absent;
    // A template that fails to load is reported and passed over; the entry that follows it in the
    // list is still written.
    EXPECT_TRUE(console.contains("FlutterProjectTemplateHelper: skip " + appTemplates + "missing.dart.txt — nowhere"));
    EXPECT_TRUE(console.contains("FlutterProjectTemplateHelper: wrote 13 bootstrap files (flutterGame, package=shop)"));
    // The local packages go in as they are, without substitution.
    EXPECT_EQ(readTreeFile(path("packages/bmprogresshud/pubspec.yaml")),
              readTreeFile(":/assets/scaffold/bootstrap/bmprogresshud/pubspec.yaml"));
    EXPECT_FALSE(Templates::vendoredPackagesNeedRepair(m_root.path()));
    // One missing library file is enough for the check to ask for a repair.
    QFile::remove(path("packages/internet_connection_checker/lib/internet_connection_checker.dart"));
    EXPECT_TRUE(Templates::vendoredPackagesNeedRepair(m_root.path()));
}

TEST_F(TemplateTest, BootstrapKeepsEditedFilesAndReplacesTheDemoAndAStaleRequest)
{
    // Stands for the page that flutter create generates. An existing main.dart with it is
    // replaced, whereas other existing files are kept.
    const QString demo = "class MyHomePage extends StatefulWidget {}";
    // Declares withAuth with a parameter and has no withApiKeyNowPayment, unlike the stale text
    // below; the two must land on different sides of isStaleRequestModelDart.
    const QString fresh = "class RequestModel { void withAuth(String t) {} }";
    const QString stale = "class RequestModel { void withApiKeyNowPayment() {} void withAuth() {} }";
    writeTreeFile(path("lib/main.dart"), demo.toUtf8());
    writeTreeFile(path("lib/remote/request.dart"), fresh.toUtf8());
    writeTreeFile(path("lib/view/home_view.dart"), "// the user's home");

    // No fake is installed, so this runs with the program's own template list and not with entries
    // chosen by the test.
    const int written = runTask(Templates::materializeBootstrap("shop", m_root.path(), "flutter_app"));
    // Gives 55. The replaced main.dart is among the files written; the two subtracted were already
    // there and stay as they are.
    EXPECT_EQ(written, 10 + 47 - 2) << "the real catalog: every template but the kept home view and request";
    EXPECT_TRUE(readTreeFile(path("lib/main.dart")).contains("ProviderScope"));
    EXPECT_EQ(readTreeFile(path("lib/remote/request.dart")), fresh);
    EXPECT_EQ(readTreeFile(path("lib/view/home_view.dart")), "// the user's home");
    // The README that lies beside the templates describes them and must not end up in the project.
    EXPECT_FALSE(QFileInfo::exists(path("lib/README.md")));

    // The canonical remote files are written over in every case.
    writeTreeFile(path("lib/remote/request.dart"), stale.toUtf8());
    EXPECT_TRUE(Templates::isStaleRequestModelDart(stale));
    EXPECT_FALSE(Templates::isStaleRequestModelDart(fresh));
    // The two files are request.dart and services.dart. Unlike the bootstrap, which kept an
    // existing request.dart above, this call does not spare what is there.
    EXPECT_EQ(runTask(Templates::overwriteCanonicalRemoteFiles("shop", m_root.path(), "flutter_app")), 2);
    EXPECT_TRUE(readTreeFile(path("lib/remote/request.dart")).contains("void withAuth"));
    EXPECT_TRUE(readTreeFile(path("lib/remote/services.dart")).contains("import 'package:shop/remote/request.dart';"));
}

namespace {

// Builds a staging folder in a temporary place and gives the copy a managed root to write into,
// since destinations elsewhere are refused.
class StagedTemplates : public ::testing::Test {
protected:
    void SetUp() override { m_managed = resetManagedProjectsRoot(); }
    void TearDown() override
    {
        // The settings object is shared by the whole process; a path left in it would point later
        // tests at a folder that is deleted with this fixture.
        AppSettings::instance().set(QString::fromLatin1(SettingKey::templateStagingDirectory), QString());
        QDir::setCurrent(m_oldCurrent);
    }
    // A Flutter app template below `base`.
    QString writeTemplate(const QString& base)
    {
        const QString root = base + "/.template_staging/flutter/app";
        // The first three files belong in a copy. The other eight each stand for something to
        // leave out: repository data, build output, installed packages, agent instructions, skill
        // files, editor rules and Flutter's ephemeral folder. The content of each file is its own
        // path.
        for (const char* file : {"pubspec.yaml", "lib/main.dart", "Build/kept.txt", ".git/HEAD", "build/out.txt",
                                 "node_modules/x/index.js", "SKILL.md", "docs/AGENTS.md", "assets/skills/a.md",
                                 "lib/.cursor/rules.md", "ios/Flutter/ephemeral/x"})
            writeTreeFile(root + u'/' + QLatin1String(file), file);
        return root;
    }

    QTemporaryDir m_base;
    QString m_managed;
    QString m_oldCurrent = QDir::currentPath();
};

} // namespace

TEST_F(StagedTemplates, FoundOnlyThroughTheDeveloperSetting)
{
    const QString root = writeTemplate(m_base.path());
    // Makes the staging folder reachable by a relative path, so the nullopt below shows that the
    // working folder is not searched.
    QDir::setCurrent(m_base.path());
    EXPECT_EQ(ProjectLocalTemplateHelper::resolveStagedTemplateRoot("flutter_app"), std::nullopt)
        << "a staging folder in the working folder is not looked at";

    // The setting names the folder that contains .template_staging, not the template itself. The
    // trailing slash must not appear twice in the root that is returned.
    AppSettings::instance().set(QString::fromLatin1(SettingKey::templateStagingDirectory), m_base.path() + "/");
    EXPECT_EQ(ProjectLocalTemplateHelper::resolveStagedTemplateRoot("flutter_app"), root);
    EXPECT_EQ(ProjectLocalTemplateHelper::resolveStagedTemplateRoot("web_basic"), std::nullopt) << "no markers there";
}

TEST_F(StagedTemplates, CopyLeavesOutExcludedPathsAndLinksAndReportsEachFile)
{
    const QString root = writeTemplate(m_base.path());
    writeTreeFile(m_base.path() + "/secret.txt", "outside");
    // A link inside the template to a file outside it. Fatal if it cannot be made, because the
    // missing linked.txt below would then prove nothing.
    ASSERT_TRUE(QFile::link(m_base.path() + "/secret.txt", root + "/lib/linked.txt"));
    const QString destination = m_managed + "/p1";
    // Is expected to be gone afterwards: the destination is emptied before the copy, so files of
    // an earlier template do not mix with the new ones.
    writeTreeFile(destination + "/old.txt", "from before");

    QList<std::pair<double, QString>> reports;
    int checks = 0;
    // The first callback is called before a file is copied and may throw to cancel; the second
    // receives the share done and a text for the user.
    const bool copied = runTask(ProjectLocalTemplateHelper::copyStagedTemplateTo(
        root, destination, "flutter_app", [&] { ++checks; },
        [&](double fraction, const QString& detail) { reports.append({fraction, detail}); }));

    EXPECT_TRUE(copied);
    const QStringList files{"Build/kept.txt", "lib/main.dart", "pubspec.yaml"};
    QStringList found;
    // Looks for each path by name, with the three expected ones first, so that found has the same
    // order as files when the copy is right.
    for (const QString relative : {"Build/kept.txt", "lib/main.dart", "pubspec.yaml", "old.txt", ".git/HEAD",
                                    "build/out.txt", "node_modules/x/index.js", "SKILL.md", "docs/AGENTS.md",
                                    "assets/skills/a.md", "lib/.cursor/rules.md", "ios/Flutter/ephemeral/x",
                                    "lib/linked.txt"})
        if (QFileInfo::exists(destination + u'/' + relative))
            found << relative;
    EXPECT_EQ(found, files) << "a segment that differs in letter case (Build) is not excluded";
    // One check for each copied file; the excluded paths and the link do not cause any.
    EXPECT_EQ(checks, 3);
    ASSERT_EQ(reports.size(), 3);
    // Build comes first because the files are copied in path order and capital letters sort before
    // small ones. The cancel test below relies on the same order.
    EXPECT_EQ(reports.first().second, "Copying Build/kept.txt");
    EXPECT_DOUBLE_EQ(reports.last().first, 1.0);
}

TEST_F(StagedTemplates, CancelStopsBeforeTheNextFileAndForeignDestinationsAreRefused)
{
    const QString root = writeTemplate(m_base.path());
    const QString destination = m_managed + "/p2";
    int checks = 0;
    // The report callback is left empty here, which the copy has to accept, since one file is
    // copied before the exception.
    EXPECT_THROW(runTask(ProjectLocalTemplateHelper::copyStagedTemplateTo(
                     root, destination, "flutter_app",
                     [&] {
                         // The first check passes and Build/kept.txt is copied; the second throws
                         // before lib/main.dart. The exception reaches the caller unchanged, and
                         // what was already copied stays in the destination.
                         if (++checks == 2)
                             throw std::runtime_error("cancelled");
                     },
                     {})),
                 std::runtime_error);
    EXPECT_TRUE(QFileInfo::exists(destination + "/Build/kept.txt"));
    EXPECT_FALSE(QFileInfo::exists(destination + "/lib/main.dart"));

    // A folder outside the managed root is never emptied.
    QTemporaryDir elsewhere;
    writeTreeFile(elsewhere.path() + "/mine.txt", "keep");
    // The refusal is a false result and not an exception, and it has to come before the step that
    // empties the destination.
    EXPECT_FALSE(runTask(ProjectLocalTemplateHelper::copyStagedTemplateTo(root, elsewhere.path(), "flutter_app", {}, {})));
    EXPECT_EQ(readTreeFile(elsewhere.path() + "/mine.txt"), "keep");
}

TEST(StagedTemplatePaths, Exclusions)
{
    struct Row {
        QString path;
        bool excluded;
    };
    // A blank path is excluded. Folder names such as .git and .dart_tool match as whole segments
    // at any depth and with their letter case, so Node_Modules passes. SKILL.md, AGENTS.md and
    // assets/skills match in any case. Backslashes separate segments like slashes, which excludes
    // lib\.cursor\x. assets/skillset stays, because the start of a segment is not enough.
    for (const Row& row : {Row{"", true}, Row{"  ", true}, Row{"lib/main.dart", false}, Row{".git/config", true},
                           Row{"a/.dart_tool/x", true}, Row{"SKILL.md", true}, Row{"docs/skill.md", true},
                           Row{"Node_Modules/x", false}, Row{"ASSETS/SKILLS/x.md", true}, Row{"skills/vendor", true},
                           Row{"lib\\.cursor\\x", true}, Row{"assets/skillset/x", false}, Row{"agents.md", true}})
        EXPECT_EQ(ProjectTemplateSanitizeHelper::isExcludedTemplatePath(row.path), row.excluded) << qPrintable(row.path);
}
