// A seeded project gets its own package name: the pubspec, the imports of
// lib and test, misrouted local-package imports, the demo's shorthand syntax
// and the demo entry point.

#include "services/project/project_export_helper.h"

#include "support/coro_test.h"
#include "support/read_tree_file.h"
#include "support/temp_tree.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class Personalisation : public ::testing::Test {
protected:
    QString path(const QString& relative) const { return m_root.path() + u'/' + relative; }
    void write(const QString& relative, const QString& text) { writeTreeFile(path(relative), text.toUtf8()); }
    // Runs the asynchronous repair to its end and hands back the result, so the checks after it
    // see the finished files. Tests for another project type pass typeId themselves.
    TemplateImportRepairResult repair(const QString& name, const QString& typeId = "flutter_app")
    {
        return runTask(ProjectExportHelper::repairTemplatePackageImports(name, m_root.path(), typeId));
    }

    QTemporaryDir m_root;
};

} // namespace

TEST_F(Personalisation, TemplateNamesBecomeTheProjectsPackage)
{
    // The pubspec still carries a template name, so the wanted name may replace it.
    write("pubspec.yaml", "name: orvane_app\nversion: 1.0.0\n");
    // For an app both orvane_app and my_app count as template names. The game's name is left as an
    // ordinary package.
    write("lib/a.dart", "import 'package:orvane_app/b.dart';\nimport 'package:my_app/c.dart';\n"
                        "import 'package:orvane_game/d.dart';\n");
    write("test/a_test.dart", "import 'package:my_app/a.dart';\n");
    // The first and third imports reach a separate package through an app package, and must be
    // pointed at that package itself. The second is already right and must stay. The third uses
    // shop, which is neither a template name nor this project's, so it is the file name that
    // decides.
    write("lib/hud.dart", "import 'package:orvane_app/bmprogresshud.dart';\n"
                          "import 'package:internet_connection_checker/internet_connection_checker.dart';\n"
                          "import 'package:shop/internet_connection_checker.dart';\n");

    EXPECT_EQ(repair("My Shop").packageName, "my_shop");
    // Only the value of name changes; the version line is untouched.
    EXPECT_EQ(readTreeFile(path("pubspec.yaml")), "name: my_shop\nversion: 1.0.0\n");
    EXPECT_EQ(readTreeFile(path("lib/a.dart")), "import 'package:my_shop/b.dart';\nimport 'package:my_shop/c.dart';\n"
                                            "import 'package:orvane_game/d.dart';\n")
        << "the game's template name is not an app's";
    EXPECT_EQ(readTreeFile(path("test/a_test.dart")), "import 'package:my_shop/a.dart';\n");
    EXPECT_EQ(readTreeFile(path("lib/hud.dart")),
              "import 'package:bmprogresshud/bmprogresshud.dart';\n"
              "import 'package:internet_connection_checker/internet_connection_checker.dart';\n"
              "import 'package:internet_connection_checker/internet_connection_checker.dart';\n");
    // The name is returned only when the repair changed something, so the result also works as a
    // changed flag.
    EXPECT_EQ(repair("My Shop").packageName, std::nullopt) << "a second run changes nothing";
}

TEST_F(Personalisation, APubspecWithItsOwnNameWinsAndNoPubspecTakesTheWantedName)
{
    // shop is no template name, so it counts as the project's own and beats the wanted name passed
    // to repair.
    write("pubspec.yaml", "name: shop\n");
    // Imports under the wanted name must move to the pubspec's name as well. With the game type,
    // orvane_game is now a template name and is replaced too.
    write("lib/a.dart", "import 'package:from_bundle/a.dart';\nimport 'package:orvane_game/b.dart';\n");
    // The pubspec stays as it was, but the imports changed, so a name is still reported.
    EXPECT_EQ(repair("from_bundle", "flutter_game").packageName, "shop");
    EXPECT_EQ(readTreeFile(path("pubspec.yaml")), "name: shop\n");
    EXPECT_EQ(readTreeFile(path("lib/a.dart")), "import 'package:shop/a.dart';\nimport 'package:shop/b.dart';\n");

    // Without a pubspec the wanted name applies, turned into a Dart package name: "Corner Cafe"
    // becomes corner_cafe. The shop import is then just another package and stays.
    QFile::remove(path("pubspec.yaml"));
    write("lib/a.dart", "import 'package:my_app/a.dart';\nimport 'package:shop/b.dart';\n");
    EXPECT_EQ(repair("Corner Cafe").packageName, "corner_cafe");
    EXPECT_EQ(readTreeFile(path("lib/a.dart")), "import 'package:corner_cafe/a.dart';\nimport 'package:shop/b.dart';\n");
    // The repair must not create a pubspec of its own.
    EXPECT_FALSE(QFileInfo::exists(path("pubspec.yaml")));

    EXPECT_EQ(repair("Corner Cafe", "web_basic").packageName, std::nullopt);
}

TEST_F(Personalisation, DemoShorthandIsWrittenOutAndTheDemoMainReplacedOnceTheStarterViewsAreThere)
{
    // The shorthand leaves out the type, which is recovered from the parameter name: colorScheme
    // gives ColorScheme and mainAxisAlignment gives MainAxisAlignment. The samples have three, one
    // and no spaces after the colon, and all come out with one.
    const QString demo = "class MyHomePage {}\nfinal a = ThemeData(colorScheme:   .fromSeed(seedColor: c));\n"
                         "final b = Column(mainAxisAlignment: .center, children: []);\n";
    write("lib/main.dart", demo);
    write("test/widget_test.dart", "Row(mainAxisAlignment:.spaceBetween)");

    // No import needs renaming here, so the written-out shorthand alone counts as a change.
    EXPECT_EQ(repair("shop").packageName, "shop");
    EXPECT_EQ(readTreeFile(path("lib/main.dart")),
              "class MyHomePage {}\nfinal a = ThemeData(colorScheme: ColorScheme.fromSeed(seedColor: c));\n"
              "final b = Column(mainAxisAlignment: MainAxisAlignment.center, children: []);\n")
        << "without the starter views the demo main stays, repaired";
    EXPECT_EQ(readTreeFile(path("test/widget_test.dart")), "Row(mainAxisAlignment: MainAxisAlignment.spaceBetween)");

    // This file is what allows the demo main to be replaced. Before it exists, a main that imports
    // it would not compile.
    write("lib/view/first_view.dart", "class FirstView {}");
    EXPECT_EQ(repair("shop").packageName, "shop");
    EXPECT_TRUE(readTreeFile(path("lib/main.dart")).contains("import 'package:shop/view/first_view.dart';"));
}

TEST_F(Personalisation, WebProjectsRenamePackageJson)
{
    write("package.json", "{\n  \"name\": \"web-template\",\n  \"private\": true\n}\n");
    // A web name is joined with a dash where a Dart package gets an underscore, and the
    // exclamation mark drops out: "My Shop!" becomes my-shop.
    EXPECT_TRUE(runTask(ProjectExportHelper::personalizeSeededProject("My Shop!", m_root.path(), "web_basic")));
    // Compared as whole text, so indentation, key order and the final newline must survive the
    // rename.
    EXPECT_EQ(readTreeFile(path("package.json")), "{\n  \"name\": \"my-shop\",\n  \"private\": true\n}\n");
    // The name is already right, so the second call reports that it changed nothing.
    EXPECT_FALSE(runTask(ProjectExportHelper::personalizeSeededProject("My Shop!", m_root.path(), "web_basic")));
}
