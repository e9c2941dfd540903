/*
 * Builds small Flutter projects in temporary folders, has the helper write its preview entry file
 * there, and reads the result back from disk. Two projects are compared whole with golden files;
 * the others check where the app class and package name come from and when no entry is produced. A
 * project needs its pubspec and lib/main.dart in place before the helper is called, since the
 * entry is derived from them.
 */
#include "services/project/preview_project_helper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Creates the parent folders first, because QFile does not make them when it opens a file for
// writing. A failed ASSERT here marks the test as failed but returns only from this function, so
// the calling test goes on.
void writeProjectFile(const QString& root, const QString& relative, const QString& text)
{
    const QString path = QDir(root).filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// An unreadable file gives a marker text instead of an empty string, so a comparison that fails
// shows the file was absent and not merely empty.
QString readProjectFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return u"<missing>"_s;
    return QString::fromUtf8(file.readAll());
}

QString golden(const char* name)
{
    return readProjectFile(QStringLiteral(ORVANE_TEST_FIXTURES "/preview_main/") + QLatin1String(name));
}

} // namespace

TEST(PreviewProjectHelper, TheEntryFileMatchesItsGoldenFormWithAndWithoutTheOptionalBlocks)
{
    QTemporaryDir plain;
    writeProjectFile(plain.path(), u"pubspec.yaml"_s, u"name: Shop-App\ndescription: x\n"_s);
    writeProjectFile(plain.path(), u"lib/main.dart"_s, u"void main() {\n  runApp(ShopApp());\n}\n"_s);
    const auto written = PreviewProjectHelper::preparePreviewProject(plain.path(), u"Harbor Shop"_s);
    ASSERT_TRUE(written);
    // The returned path is relative to the project root, so it has to be joined to the root before
    // reading.
    EXPECT_EQ(written->relativePath, u"build/orvane_preview_main.dart"_s);
    EXPECT_EQ(readProjectFile(QDir(plain.path()).filePath(written->relativePath)), golden("plain.dart"));

    QTemporaryDir full;
    writeProjectFile(full.path(), u"pubspec.yaml"_s, u"name: harbor_shop\n"_s);
    writeProjectFile(full.path(), u"lib/firebase_options.dart"_s, u"class DefaultFirebaseOptions {}\n"_s);
    writeProjectFile(full.path(), u"lib/locale/get_storage_helper.dart"_s, u"class GetStorageHelper {}\n"_s);
    writeProjectFile(full.path(), u"lib/main.dart"_s,
              u"Future<void> main() async {\n  await Firebase.initializeApp();\n  FirebaseAppCheck.instance;\n"
              "  FlutterNativeSplash.preserve();\n  await GetStorageHelper().init();\n  runApp(const HarborApp());\n}\n"_s);
    // This project has every trigger at once: Firebase options and a storage helper as files, and
    // the matching calls inside main().
    ASSERT_TRUE(PreviewProjectHelper::preparePreviewProject(full.path(), u"ignored"_s));
    EXPECT_EQ(readProjectFile(QDir(full.path()).filePath(u"build/orvane_preview_main.dart"_s)), golden("all_blocks.dart"));
}

TEST(PreviewProjectHelper, TheAppClassThePackageAndWhenThereIsNoEntry)
{
    struct Row {
        const char* text;
        std::optional<QString> appClass;
    };
    // `const`, inner spaces and the constructor's parentheses are left out of the name, so
    // "runApp( MyApp ( ) );" gives MyApp. A plain variable such as `app` is accepted too. Without
    // a runApp call there is no name.
    const Row rows[] = {
        {"runApp(const MyApp());", u"MyApp"_s},
        {"runApp( MyApp ( ) );", u"MyApp"_s},
        {"runApp(const app)", u"app"_s},
        {"runApp(app)", u"app"_s},
        {"void main() {}", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(PreviewProjectHelper::extractAppClassName(QString::fromUtf8(row.text)), row.appClass) << row.text;

    QTemporaryDir noPubspec;
    writeProjectFile(noPubspec.path(), u"lib/main.dart"_s, u"runApp(App());"_s);
    EXPECT_FALSE(PreviewProjectHelper::preparePreviewProject(noPubspec.path(), u"x"_s));
    // The refusal comes before anything is written: not even the build folder is left behind.
    EXPECT_FALSE(QFile::exists(QDir(noPubspec.path()).filePath(u"build"_s)));

    QTemporaryDir noRunApp;
    writeProjectFile(noRunApp.path(), u"pubspec.yaml"_s, u"name: a\n"_s);
    writeProjectFile(noRunApp.path(), u"lib/main.dart"_s, u"void main() {}\n"_s);
    // Here the pubspec is valid, so the missing runApp call alone prevents the entry.
    EXPECT_FALSE(PreviewProjectHelper::preparePreviewProject(noRunApp.path(), u"x"_s));

    // Without a name line the package comes from the first package import.
    QTemporaryDir imported;
    writeProjectFile(imported.path(), u"pubspec.yaml"_s, u"description: none\n"_s);
    writeProjectFile(imported.path(), u"lib/main.dart"_s, u"import 'package:tide_log/home.dart';\nrunApp(Tide());\n"_s);
    ASSERT_TRUE(PreviewProjectHelper::preparePreviewProject(imported.path(), u"Other Name"_s));
    // `tide_log` is taken from 'package:tide_log/home.dart' and `Tide` from runApp(Tide()). The
    // passed name "Other Name" does not become the package.
    EXPECT_TRUE(readProjectFile(QDir(imported.path()).filePath(u"build/orvane_preview_main.dart"_s))
                    .contains(u"import 'package:tide_log/main.dart' show Tide;"_s));
}
