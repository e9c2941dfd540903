#include "infra/settings/app_paths.h"
#include "infra/settings/app_settings.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(AppSettings, FileThenEnvironmentOverDefaultsAndSecretsMasked)
{
    ASSERT_TRUE(AppPaths::ensureDir(AppPaths::configDir()));
    const QString path = QDir(AppPaths::configDir()).filePath(QStringLiteral("settings.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"apiHost": "api.example.test", "aiTurnRunSecret": "s3cret", "storageBucket": "b1"})");
    file.close();
    qputenv("ORVANE_STORAGE_BUCKET", "from-env");
    AppSettings::reload();

    AppSettings& s = AppSettings::instance();
    EXPECT_EQ(s.value(SettingKey::apiHost), QStringLiteral("api.example.test"));
    EXPECT_EQ(s.value(SettingKey::storageBucket), QStringLiteral("from-env"));
    EXPECT_EQ(s.value(SettingKey::backendMode), QStringLiteral("embedded"));
    EXPECT_TRUE(s.usesEmbeddedBackend());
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
    EXPECT_TRUE(s.value(SettingKey::apiHost).isEmpty());
    QFile::remove(path);
    AppSettings::reload();
}

TEST(AppPaths, FollowOrvaneHome)
{
    const QString home = qEnvironmentVariable("ORVANE_HOME");
    ASSERT_FALSE(home.isEmpty());
    for (const QString& dir : {AppPaths::dataDir(), AppPaths::configDir(), AppPaths::documentsDir(), AppPaths::cacheDir()})
        EXPECT_TRUE(dir.startsWith(home)) << dir.toStdString();
}
