// The repair of the agent's layout mistakes in a Flutter project: only the
// files the turn wrote move, imports follow them, nothing is deleted and no
// link is followed.

#include "services/project/project_legacy_layout_cleanup_helper.h"

#include "support/read_tree_file.h"
#include "support/temp_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using LayoutCleanup = ProjectLegacyLayoutCleanupHelper;

// Each test gets a fresh fixture object and with it a new temporary directory as the project root.
// QTemporaryDir deletes the tree when the fixture goes, so no file carries over between tests.
class LegacyLayout : public ::testing::Test {
protected:
    QString path(const QString& relative) const { return m_root.path() + u'/' + relative; }
    // The default text is for files where only their presence matters, not what they hold.
    void write(const QString& relative, const QString& text = "// x") { writeTreeFile(path(relative), text.toUtf8()); }
    // QFileInfo::exists follows links, so it answers for the target of a link. A test that cares
    // about the link itself has to ask isSymLink.
    bool exists(const QString& relative) const { return QFileInfo::exists(path(relative)); }

    QTemporaryDir m_root;
};

} // namespace

TEST(LegacyLayoutNames, HelperDestination)
{
    // The suffix is added once and only to Dart files: api.dart gains it, auth_helper.dart already
    // ends in it, and seed.json comes back unchanged.
    EXPECT_EQ(LayoutCleanup::helperDestFileName("api.dart"), "api_helper.dart");
    EXPECT_EQ(LayoutCleanup::helperDestFileName("auth_helper.dart"), "auth_helper.dart");
    EXPECT_EQ(LayoutCleanup::helperDestFileName("seed.json"), "seed.json");
}

TEST_F(LegacyLayout, RelocationMovesTheTurnsFilesAndRewritesTheirImports)
{
    // The name given here ties package:shop/ imports to files under lib. The test without a
    // pubspec further down shows such an import staying as it is.
    write("pubspec.yaml", "name: shop\n");
    write("lib/services/api.dart", "class Api {}");
    // Sits one folder deeper and already carries the suffix. Its destination is flat, so deep/
    // drops out of the path and the suffix is not doubled.
    write("lib/services/deep/auth_helper.dart", "class Auth {}");
    write("lib/data/seed.json", "{}");
    write("lib/data/repo.dart", "class Repo {}");
    // This file is not in the list handed to the call, yet its imports must follow the moved
    // files. It mixes a package URI, relative paths, both quote styles and a show clause.
    write("lib/view/home.dart", "import 'package:shop/services/api.dart';\n"
                                "import \"../services/deep/auth_helper.dart\" show Auth;\n"
                                "import '../data/repo.dart';\n"
                                "// package:shop/services/api.dart in a comment follows too\n");
    write("test/api_test.dart", "import 'package:shop/services/api.dart';\n");
    write("integration_test/app_test.dart", "export 'package:shop/services/deep/auth_helper.dart';\n");

    // The last path uses backslashes. It must still be recognised, and the outcome reports it with
    // forward slashes.
    const LayoutCleanup::Outcome outcome = LayoutCleanup::removeLegacyLayoutMistakes(
        m_root.path(), {"lib/services/api.dart", "lib/services/deep/auth_helper.dart", "lib/data/seed.json",
                        "lib\\data\\repo.dart"});

    // The list is sorted and names both ends of a move, the old path and the new one. Three moves
    // give six entries, and the three files whose imports changed bring it to nine. The JSON file
    // was passed too but is absent, since it stayed where it was.
    EXPECT_EQ(outcome.touched,
              QStringList({"integration_test/app_test.dart", "lib/data/repo.dart", "lib/services/api.dart",
                           "lib/services/deep/auth_helper.dart", "lib/utils/helper/api_helper.dart",
                           "lib/utils/helper/auth_helper.dart", "lib/utils/helper/repo_helper.dart",
                           "lib/view/home.dart", "test/api_test.dart"}));
    // A non-Dart file that stays behind is not reported here either; the next test shows kept
    // naming files whose destination is taken.
    EXPECT_TRUE(outcome.kept.isEmpty());
    EXPECT_EQ(readTreeFile(path("lib/utils/helper/api_helper.dart")), "class Api {}");
    // This also covers nested folders, because lib/services can only go once lib/services/deep is
    // gone.
    EXPECT_FALSE(exists("lib/services")) << "a legacy folder left empty goes";
    EXPECT_TRUE(exists("lib/data/seed.json")) << "a non-Dart file stays, and its folder with it";
    // Only the path inside the quotes changes; quote style and show clause survive. One ../ is
    // still right, as lib/view and lib/utils both sit directly under lib.
    EXPECT_EQ(readTreeFile(path("lib/view/home.dart")),
              "import 'package:shop/utils/helper/api_helper.dart';\n"
              "import \"../utils/helper/auth_helper.dart\" show Auth;\n"
              "import '../utils/helper/repo_helper.dart';\n"
              "// package:shop/utils/helper/api_helper.dart in a comment follows too\n");
    EXPECT_EQ(readTreeFile(path("test/api_test.dart")), "import 'package:shop/utils/helper/api_helper.dart';\n");
    EXPECT_EQ(readTreeFile(path("integration_test/app_test.dart")),
              "export 'package:shop/utils/helper/auth_helper.dart';\n");

    // The path passed here no longer exists after the first run, so a listed file that is missing
    // must count as nothing to do.
    EXPECT_EQ(LayoutCleanup::removeLegacyLayoutMistakes(m_root.path(), {"lib/services/api.dart"}).touched, QStringList())
        << "a second run touches nothing";
}

TEST_F(LegacyLayout, OnlyTheTurnsPlainFilesMoveAndNothingIsDeleted)
{
    // Never passed to the call below. The list alone decides which files belong to the turn, so
    // lying in a legacy folder is not enough to be moved.
    write("lib/core/mine.dart", "// the user's, not the turn's");
    // Its destination would be taken_helper.dart, which the next line creates, so this move is
    // blocked.
    write("lib/core/taken.dart", "// the turn's");
    write("lib/utils/helper/taken_helper.dart", "// already there");
    write("lib/game/widgets/board.dart");
    write("lib/game/engine.dart");
    // Here the folder is what changes, from controller_account to account_controller, while the
    // file keeps its name.
    write("lib/controller/controller_account/controller_account.dart", "// turn");
    write("lib/controller/controller_account/kept.dart", "// turn, destination taken");
    write("lib/controller/account_controller/kept.dart", "// existing");
    write("lib/controller/controller_account/user.dart", "// not the turn's");
    QTemporaryDir outside;
    writeTreeFile(outside.path() + "/target.dart", "// outside the project");
    // Asserted rather than expected, because without the links the checks on them further down
    // would say nothing.
    ASSERT_TRUE(QFile::link(outside.path() + "/target.dart", path("lib/core/link.dart")));
    // A link to a whole folder. The path lib/helpers/target.dart then ends in a plain file, so
    // looking at the last path component alone would not reveal the link.
    ASSERT_TRUE(QFile::link(outside.path(), path("lib/helpers")));

    const LayoutCleanup::Outcome outcome = LayoutCleanup::removeLegacyLayoutMistakes(
        m_root.path(), {"lib/core/taken.dart", "lib/core/link.dart", "lib/helpers/target.dart", "lib/game/engine.dart",
                        "lib/controller/controller_account/controller_account.dart",
                        "lib/controller/controller_account/kept.dart"});

    // One move, shown by its new and its old path. It is the only change among the six paths
    // passed.
    EXPECT_EQ(outcome.touched, QStringList({"lib/controller/account_controller/controller_account.dart",
                                            "lib/controller/controller_account/controller_account.dart"}));
    // Only the two files with an occupied destination are reported as kept. The linked paths and
    // the feature module's file appear in neither list.
    EXPECT_EQ(outcome.kept, QStringList({"lib/controller/controller_account/kept.dart", "lib/core/taken.dart"}));
    // Both sides of the clash are compared by content, so an overwrite in either direction would
    // show.
    EXPECT_EQ(readTreeFile(path("lib/core/taken.dart")), "// the turn's");
    EXPECT_EQ(readTreeFile(path("lib/utils/helper/taken_helper.dart")), "// already there");
    EXPECT_TRUE(exists("lib/core/mine.dart"));
    EXPECT_TRUE(QFileInfo(path("lib/core/link.dart")).isSymLink()) << "a link is never moved";
    EXPECT_EQ(readTreeFile(outside.path() + "/target.dart"), "// outside the project");
    EXPECT_FALSE(exists("lib/utils/helper/target_helper.dart")) << "a linked folder is never entered";
    EXPECT_TRUE(exists("lib/game/engine.dart")) << "a feature module is left alone";
    EXPECT_EQ(readTreeFile(path("lib/controller/account_controller/kept.dart")), "// existing");
    EXPECT_EQ(readTreeFile(path("lib/controller/controller_account/kept.dart")), "// turn, destination taken");
    // The old controller folder still holds this file and kept.dart, so it must not be cleared
    // away after the move.
    EXPECT_TRUE(exists("lib/controller/controller_account/user.dart"));
}

TEST_F(LegacyLayout, WithoutAPubspecRelativeImportsFollowAndPackageImportsStay)
{
    // With no pubspec there is no package name to match, so only relative imports can be tied to
    // the moved file.
    write("lib/theme/colors.dart", "class Colors {}");
    write("lib/main.dart", "import 'theme/colors.dart';\nimport 'package:shop/theme/colors.dart';\n");
    const LayoutCleanup::Outcome outcome = LayoutCleanup::removeLegacyLayoutMistakes(m_root.path(), {"lib/theme/colors.dart"});
    EXPECT_TRUE(outcome.touched.contains("lib/main.dart"));
    // The new path is relative to lib, where main.dart lies, so it needs no ../ in front. The
    // package import keeps pointing at the old place.
    EXPECT_EQ(readTreeFile(path("lib/main.dart")),
              "import 'utils/helper/colors_helper.dart';\nimport 'package:shop/theme/colors.dart';\n");

    // An empty list means the turn wrote nothing, and nothing may be touched.
    EXPECT_EQ(LayoutCleanup::removeLegacyLayoutMistakes(m_root.path(), {}).touched, QStringList());
}
