/*
 * Checks how settings.json, environment variables and built-in defaults combine into the settings,
 * and how the settings folder and the secrets are kept private. The tests work on real files and
 * on the environment of the process; AppSettings::reload() makes a change to either visible
 * through the one shared instance. Changes are therefore followed by a reload, and are undone
 * before a last reload so that later tests start clean. ORVANE_HOME decides which folders are
 * used, so some tests point it at a temporary one.
 */
#include "infra/settings/app_paths.h"
#include "infra/settings/app_settings.h"

#include "support/console_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(AppSettings, FileThenEnvironmentOverDefaultsAndSecretsMasked)
{
    // Opening a file for writing does not create its folder, so the folder is made first.
    ASSERT_TRUE(AppPaths::ensureDir(AppPaths::configDir()));
    const QString path = QDir(AppPaths::configDir()).filePath(QStringLiteral("settings.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"apiHost": "api.example.test", "aiTurnRunSecret": "s3cret", "storageBucket": "b1"})");
    file.close();
    // The file says "b1" for the same key; the environment has to win.
    qputenv("ORVANE_STORAGE_BUCKET", "from-env");
    AppSettings::reload();

    // The reference stays good across reload(), which renews the values of the same object; the
    // checks after the malformed file rely on this.
    AppSettings& s = AppSettings::instance();
    EXPECT_EQ(s.value(SettingKey::apiHost), QStringLiteral("api.example.test"));
    EXPECT_EQ(s.value(SettingKey::storageBucket), QStringLiteral("from-env"));
    EXPECT_EQ(s.value(SettingKey::backendMode), QStringLiteral("embedded"));
    EXPECT_TRUE(s.usesEmbeddedBackend());
    // Each capital in the key begins a new word in the variable's name, after the prefix ORVANE_.
    EXPECT_EQ(AppSettings::environmentName(SettingKey::aiTurnRunSecret), QStringLiteral("ORVANE_AI_TURN_RUN_SECRET"));
    const QString described = s.describe().join('\n');
    EXPECT_FALSE(described.contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(described.contains(QStringLiteral("aiTurnRunSecret = (set)")));

    // A malformed file leaves the defaults in place.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{not json");
    file.close();
    qunsetenv("ORVANE_STORAGE_BUCKET");
    AppSettings::reload();
    EXPECT_EQ(s.value(SettingKey::storageBucket), QStringLiteral("orvane-local"));
    // The host read from the earlier, valid file must not linger after the failed read.
    EXPECT_TRUE(s.value(SettingKey::apiHost).isEmpty());
    QFile::remove(path);
    AppSettings::reload();
}

TEST(AppPaths, FollowOrvaneHome)
{
    const QString home = qEnvironmentVariable("ORVANE_HOME");
    // Every text starts with an empty one, so without this check the loop below would pass with no
    // home set.
    ASSERT_FALSE(home.isEmpty());
    for (const QString& dir : {AppPaths::dataDir(), AppPaths::configDir(), AppPaths::documentsDir(), AppPaths::cacheDir()})
        EXPECT_TRUE(dir.startsWith(home)) << dir.toStdString();
}

// The settings file may hold the model endpoint's key: the program makes its
// folder owner-only and warns while the file is readable by others.
TEST(AppSettings, TheConfigFolderIsPrivateAndAnOpenSettingsFileIsNamed)
{
    const QByteArray previousHome = qgetenv("ORVANE_HOME");
    QTemporaryDir home;
    qputenv("ORVANE_HOME", home.path().toUtf8());
    const QString folder = AppPaths::configDir();
    // Asking for the folder's path does not create it; the reload below does.
    ASSERT_FALSE(QFileInfo::exists(folder));
    AppSettings::reload();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // st_mode also holds the file type, so only the permission bits are compared.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const QString path = QDir(folder).filePath(QStringLiteral("settings.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"modelApiKey": "k-123"})");
    file.close();
    struct Row {
        mode_t mode;
        bool warned;
    };
    // Read access for the group alone (0640) is enough for the warning. The key is still taken
    // from the file in all three cases: the warning does not reject it.
    for (const Row row : {Row{0644, true}, Row{0640, true}, Row{0600, false}}) {
        // The mode is printed as a decimal number: 0644 shows as 420, 0640 as 416 and 0600 as 384.
        SCOPED_TRACE(row.mode);
        ::chmod(QFile::encodeName(path).constData(), row.mode);
        // The capture begins before the reload, during which the warning is written, and each row
        // gets a new one so that no earlier warning counts.
        ConsoleCapture console;
        AppSettings::reload();
        EXPECT_EQ(console.contains(QStringLiteral("can be read by other users")), row.warned);
        EXPECT_EQ(console.contains(QStringLiteral("chmod 600")), row.warned);
        EXPECT_FALSE(console.contains(QStringLiteral("k-123")));
        EXPECT_EQ(AppSettings::instance().value(SettingKey::modelApiKey), QStringLiteral("k-123"));
    }
    qputenv("ORVANE_HOME", previousHome);
    AppSettings::reload();
}

// The Firebase tools' own emulator variables are honoured, the ORVANE_ names
// win over them, and only backendMode "cloud" with a project id leaves the
// embedded backend.
TEST(AppSettings, FirebaseEmulatorHostsAndProjectSelection)
{
    AppSettings& s = AppSettings::instance();
    AppSettings::reload();
    EXPECT_FALSE(s.usesFirebaseProject());
    EXPECT_TRUE(s.value(SettingKey::firebaseAuthEmulatorHost).isEmpty());

    qputenv("FIREBASE_AUTH_EMULATOR_HOST", "127.0.0.1:9099");
    qputenv("FIRESTORE_EMULATOR_HOST", "127.0.0.1:8080");
    qputenv("FIREBASE_STORAGE_EMULATOR_HOST", "127.0.0.1:9199");
    // Both names for the storage emulator are set, with different ports, to show that 9200 from
    // the ORVANE_ name wins over 9199.
    qputenv("ORVANE_FIREBASE_STORAGE_EMULATOR_HOST", "127.0.0.1:9200");
    qputenv("ORVANE_FIREBASE_PROJECT_ID", "demo-p");
    AppSettings::reload();
    EXPECT_EQ(s.value(SettingKey::firebaseAuthEmulatorHost), QStringLiteral("127.0.0.1:9099"));
    EXPECT_EQ(s.value(SettingKey::firestoreEmulatorHost), QStringLiteral("127.0.0.1:8080"));
    EXPECT_EQ(s.value(SettingKey::firebaseStorageEmulatorHost), QStringLiteral("127.0.0.1:9200"));
    EXPECT_FALSE(s.usesFirebaseProject()) << "a project id alone keeps the embedded backend";
    qputenv("ORVANE_BACKEND_MODE", "cloud");
    AppSettings::reload();
    EXPECT_TRUE(s.usesFirebaseProject());

    // Every variable set above has to be in this list, or it would change the settings of later
    // tests.
    for (const char* name : {"FIREBASE_AUTH_EMULATOR_HOST", "FIRESTORE_EMULATOR_HOST", "FIREBASE_STORAGE_EMULATOR_HOST",
                             "ORVANE_FIREBASE_STORAGE_EMULATOR_HOST", "ORVANE_FIREBASE_PROJECT_ID", "ORVANE_BACKEND_MODE"})
        qunsetenv(name);
    AppSettings::reload();
}

// No build carries a run secret: without the setting each installation makes
// its own once and keeps it owner-only; the setting, when given, wins.
TEST(AppSettings, TheRunSecretIsTheSettingElseThisInstallationsOwn)
{
    const QByteArray previousHome = qgetenv("ORVANE_HOME");
    // A secret already in the environment would win and hide the one made here.
    qunsetenv("ORVANE_AI_TURN_RUN_SECRET");
    QTemporaryDir first;
    QTemporaryDir second;
    // Points the program at the given home and asks for the secret. The plain setting must stay
    // empty: a made secret is returned by aiTurnRunSecret() and does not show up as the setting's
    // value.
    const auto secretIn = [](const QString& home) {
        qputenv("ORVANE_HOME", home.toUtf8());
        AppSettings::reload();
        EXPECT_TRUE(AppSettings::instance().value(SettingKey::aiTurnRunSecret).isEmpty());
        return AppSettings::instance().aiTurnRunSecret();
    };
    const QString made = secretIn(first.path());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{66}$")).match(made).hasMatch());
    // This must be worked out while ORVANE_HOME still names the first folder; the call for the
    // second one moves configDir().
    const QString file = QDir(AppPaths::configDir()).filePath(QStringLiteral("run_secret"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Masked like any secret once made.
    EXPECT_TRUE(AppSettings::instance().describe().contains(QStringLiteral("aiTurnRunSecret = (set)")));
    // The second call for the same home gets the kept secret back, while another home makes its
    // own.
    EXPECT_EQ(secretIn(first.path()), made);
    EXPECT_NE(secretIn(second.path()), made);

    // A damaged file is replaced by a new secret.
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("short");
    damaged.close();
    const QString replaced = secretIn(first.path());
    EXPECT_EQ(replaced.size(), 66);
    EXPECT_NE(replaced, made);

    // The first home still holds a stored secret, so this shows that the setting wins over it, and
    // that blanks around it are trimmed.
    qputenv("ORVANE_AI_TURN_RUN_SECRET", " from-the-setting ");
    AppSettings::reload();
    EXPECT_EQ(AppSettings::instance().aiTurnRunSecret(), QStringLiteral("from-the-setting"));
    qunsetenv("ORVANE_AI_TURN_RUN_SECRET");
    qputenv("ORVANE_HOME", previousHome);
    AppSettings::reload();
}
