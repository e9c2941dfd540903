/*
 * Checks the storage paths, upload timeouts and web addresses that AppConstant builds. The paths
 * and timeouts depend on their arguments alone, while the addresses are put together from the
 * shared AppSettings at each call, so that test changes settings step by step and reads them anew
 * at the end.
 */
#include "infra/app_constant/app_constant.h"
#include "infra/settings/app_settings.h"

#include <gtest/gtest.h>

TEST(AppConstant, StoragePathBuilders)
{
    struct Row {
        QString actual;
        QString expected;
    };
    // Backslashes become slashes. The legacy form folds the whole relative path into one name,
    // "lib/src/a.dart" to "lib__src__a.dart", and decoding reverses that. Note the argument order:
    // the blob and git bundle builders take the project id second.
    const Row rows[] = {
        {AppConstant::projectDocumentPath("p1"), "Projects/p1"},
        {AppConstant::projectSubcollectionPath("p1", "Chats"), "Projects/p1/Chats"},
        {AppConstant::projectCloudStoragePath("p1", "lib\\main.dart"), "Projects/p1/lib/main.dart"},
        {AppConstant::projectCloudLegacyStoragePath("p1", "lib/src/a.dart"), "Projects/p1/lib__src__a.dart"},
        {AppConstant::decodeCloudStoragePath("lib__src__a.dart"), "lib/src/a.dart"},
        {AppConstant::projectCloudSnapshotStoragePath("p1"), "Projects/p1/snapshot.zip"},
        {AppConstant::projectCloudBlobStoragePath("abc", "p1"), "Projects/p1/blobs/abc"},
        {AppConstant::projectGitBundleBranchPrefix("feature/login", "p1"), "Projects/p1/git/bundles/feature__login"},
        {AppConstant::projectGitBundleStoragePath("feature/login", "p1", "b7"),
         "Projects/p1/git/bundles/feature__login/b7.bundle"},
        {AppConstant::hostingReleaseZipPath("p1", "r9"), "Projects/p1/hosting/releases/r9/site.zip"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.actual, row.expected);

    // Without a slash both layouts give the same path, so there is one candidate; otherwise the
    // current layout comes before the legacy one.
    EXPECT_EQ(AppConstant::projectCloudStoragePathCandidates("p1", "pubspec.yaml"),
              QStringList{"Projects/p1/pubspec.yaml"});
    EXPECT_EQ(AppConstant::projectCloudStoragePathCandidates("p1", "lib/main.dart"),
              (QStringList{"Projects/p1/lib/main.dart", "Projects/p1/lib__main.dart"}));
    EXPECT_EQ(AppConstant::knownProjectSubcollectionNames(),
              (QStringList{"Chats", "PushHistory", "GitRefs", "FirebaseConfig", "EditorPresence"}));
    // A change to the list of endpoints has to change this number too.
    EXPECT_EQ(AppConstant::callableEndpointNames().size(), 35);
}

TEST(AppConstant, UploadTimeoutForBytes)
{
    // The result stays between 180 and 900 seconds. Negative and zero sizes get the lower bound,
    // 100 MiB lies between the two with 564, and 500 MiB already reaches the upper bound.
    const std::pair<qint64, qint64> rows[] = {
        {-5, 180}, {0, 180}, {1, 180}, {1000000, 180}, {104857600, 564}, {500LL * 1024 * 1024, 900}, {1LL << 40, 900},
    };
    for (auto [bytes, secs] : rows)
        EXPECT_EQ(AppConstant::projectCloudUploadTimeoutForBytes(bytes).count(), secs) << bytes;
}

TEST(AppConstant, AddressesFromSettings)
{
    AppSettings& s = AppSettings::instance();
    s.set(SettingKey::backendMode, "cloud");
    s.set(SettingKey::storageDownloadHost, "files.example.test");
    s.set(SettingKey::storageBucket, "bucket-1");
    s.set(SettingKey::installerTokenMac, "0123abcd-0000-1111-2222-333344445555");
    // The slashes inside the object's path are written as %2F, so that the path stays one segment
    // of the address.
    EXPECT_EQ(AppConstant::appDownloadMacUrl(),
              "https://files.example.test/v0/b/bucket-1/o/AppReleases%2Fpublic%2Flatest-mac.dmg"
              "?alt=media&token=0123abcd-0000-1111-2222-333344445555");
    // A host of blanks counts as no host.
    s.set(SettingKey::storageDownloadHost, " ");
    EXPECT_EQ(AppConstant::appDownloadMacUrl(), "") << "no host: no address";

    // The embedded backend's file route, on the port of its endpoints.
    s.set(SettingKey::backendMode, "embedded");
    // The download address keeps the template's scheme, host and port and puts the file route in
    // place of "{name}"; the bucket does not appear in it.
    s.set(SettingKey::endpointTemplate, "http://127.0.0.1:5000/{name}");
    EXPECT_EQ(AppConstant::appDownloadMacUrl(),
              "http://127.0.0.1:5000/files/AppReleases%2Fpublic%2Flatest-mac.dmg"
              "?token=0123abcd-0000-1111-2222-333344445555");
    s.set(SettingKey::endpointTemplate, "");
    EXPECT_EQ(AppConstant::appDownloadMacUrl(), "") << "the backend not started: no address";

    s.set(SettingKey::endpointTemplate, "");
    s.set(SettingKey::endpointHostSuffix, "abc.example.test");
    EXPECT_EQ(AppConstant::callableEndpointUrl("send-welcome-email"), "https://send-welcome-email-abc.example.test");
    // The host suffix is still set here, so this also shows that a template wins over it.
    s.set(SettingKey::endpointTemplate, "http://127.0.0.1:5000/{name}");
    EXPECT_EQ(AppConstant::callableEndpointUrl("send-welcome-email"), "http://127.0.0.1:5000/send-welcome-email");
    s.set(SettingKey::webHost, "web.example.test");
    EXPECT_EQ(AppConstant::termsOfUseUrl(), "https://web.example.test/terms-of-use");
    // Reads the settings again so that the values set above do not reach later tests in the same
    // process.
    AppSettings::reload();
}
