// A release published with the release tool through the local backend: the
// endpoint checks the caller's role and the installer's path, writes the
// required version, the installer's address and its digest into the remote
// configuration with the changelog entry, and a second installation updates
// itself from what it wrote.

#include "controller/app_controllers/app_controllers.h"
#include "local_backend_fixture.h"

#include "controller/app_release_controller/controller_app_release.h"
#include "controller/app_wiring/app_release_wiring.h"
#include "firebase/remote_config/local_remote_config.h"
#include "firebase/store/local_document_backend.h"
#include "orvane/platform/firebase/document_store.h"
#include "remote/services/services.h"
#include "services/app_update/app_auto_update_helper.h"

#include "support/coro_test.h"
#include "support/loopback_fixture_server.h"
#include "support/release_fixture_repository.h"
#include "support/temp_tree.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

using orvane::platform::firebase::ActingUser;

// The program's own release wiring, for a signed-in user the test names.
class TestUserRelease final : public AppReleaseNeighbours {
public:
    // The user given here has to be the account that seat signed in last. The tool takes its user
    // from this object, while the program's stores act as the account set in seat.
    explicit TestUserRelease(AppReleaseUser user) : m_user(std::move(user)) {}
    std::optional<AppReleaseUser> user() override { return m_user; }
    // Like the other forwarding methods, this hands its arguments on to the program's wiring, so
    // builds, uploads and library documents take the real path.
    QCoro::Task<QString> buildDesktopInstaller(ReleaseProgressCallback p, QString r) override
    {
        return m_app->buildDesktopInstaller(std::move(p), std::move(r));
    }
    std::optional<QString> readVersion(const QString& r) override { return m_app->readVersion(r); }
    QCoro::Task<std::optional<QString>> uploadFile(QString l, QString c, QString s) override
    {
        return m_app->uploadFile(std::move(l), std::move(c), std::move(s));
    }
    QCoro::Task<void> deleteFile(QString s) override { return m_app->deleteFile(std::move(s)); }
    QCoro::Task<bool> writeLibraryDocument(QString i, QVariantMap d) override
    {
        return m_app->writeLibraryDocument(std::move(i), std::move(d));
    }
    QCoro::Task<std::optional<QList<QVariantMap>>> queryLibrary(QString p) override
    {
        return m_app->queryLibrary(std::move(p));
    }
    QCoro::Task<std::optional<QByteArray>> downloadBytes(QString s) override { return m_app->downloadBytes(std::move(s)); }
    QCoro::Task<std::optional<QVariantMap>> publish(QString v, QString t, QString b, std::optional<QString> m,
                                                   std::optional<QString> w) override
    {
        return m_app->publish(std::move(v), std::move(t), std::move(b), std::move(m), std::move(w));
    }
    // Nothing is reloaded after a publish. The tests read the written configuration from the
    // backend's file instead.
    QCoro::Task<void> reloadConfig() override { co_return; }

private:
    AppReleaseUser m_user;
    std::shared_ptr<AppReleaseNeighbours> m_app = AppWiring::appReleaseNeighbours();
};

class AppReleaseEndpoint : public LocalBackendFixture {
protected:
    void SetUp() override
    {
        // Returns at once when the base SetUp failed fatally, before the lines below use the
        // backend.
        ASSERT_NO_FATAL_FAILURE(LocalBackendFixture::SetUp());
        useSignedInCallers();
        service = backend->documents()->storeActingAs(ActingUser::service());
    }
    // Signs an account in and gives it a role. The role is written through the service store, so
    // it is in place before the account makes its first request.
    QString seat(const QString& email, const QString& role)
    {
        const QString uid = signIn(email);
        EXPECT_TRUE(runTask(service->setDocument("Users/" + uid, {{"userRole", role}, {"email", email}})).ok());
        backend->documents()->setSignedInUid(uid); // the program's store and file store act as them
        return uid;
    }
    // Reads the file afresh on each call, so the answer reflects the latest publish. A file that
    // cannot be opened gives an empty object, in which every key counts as absent.
    QJsonObject remoteConfig() const
    {
        QFile file(backend->remoteConfig()->filePath());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    // The endpoint's refusal of a publish naming `path`, as the client reports it.
    static std::string refusal(const QString& path)
    {
        // The client reports a refusal as an exception, which comes out of runTask. The call goes
        // straight to the service and skips the release tool, so the answer is the endpoint's own.
        // A publish that goes through gives "accepted", which makes a failed comparison readable.
        try {
            runTask(appContainer().read(backendServices).publishAppRelease("1.5.0", "T", "B", path, {}));
        } catch (const std::exception& error) {
            return error.what();
        }
        return "accepted";
    }

    std::shared_ptr<orvane::platform::firebase::DocumentStore> service;
};

TEST_F(AppReleaseEndpoint, APublishedReleaseIsWhatASecondInstallationUpdatesTo)
{
    QTemporaryDir scratch;
    // Random bytes hardly compress, so the archive stays near 90000 bytes and the download has a
    // real size. The array starts uninitialised because the loop below fills every byte.
    QByteArray padding(90000, Qt::Uninitialized);
    for (char& byte : padding)
        byte = char(QRandomGenerator::global()->bounded(256));
    // The archive has the layout of an installation: a marker file holding the version, the
    // program, and the padding, all under one top folder.
    const QByteArray tarball = LoopbackFixtureServer::makeTarGz({{"orvane/.orvane-install-root", "1.5.0"},
                                                                 {"orvane/bin/orvane_builder", "#!/bin/sh\necho 1.5.0\n"},
                                                                 {"orvane/share/padding.bin", padding}});
    writeTreeFile(scratch.path() + "/release/orvane-builder-linux.tar.gz", tarball);

    // A member is refused by the endpoint itself.
    seat("member@orvane.test", "member");
    EXPECT_EQ(refusal("AppReleases/staging/x/mac.tar.gz"),
              "[firebase_functions/permission-denied] Only admin accounts can publish app releases.");
    // The refused publish must not have touched the configuration; the digest key appears first
    // with the accepted release below.
    EXPECT_FALSE(remoteConfig().contains("appDownloadSha256MacOS"));

    // From here on the calls act as the administrator, so the next refusal is about the path and
    // not the role.
    const QString staff = seat("ada@orvane.test", "admin");
    ControllerAppRelease controller(std::make_shared<TestUserRelease>(AppReleaseUser{staff, "Ada", UserRole::admin}));
    // A path the endpoint refuses even when the tool would pass it on.
    EXPECT_EQ(refusal("AppReleases/library/../x"),
              "[firebase_functions/invalid-argument] Installer path is not allowed.");
    // No library entry is given, so the installer comes from the local path. An empty result means
    // that the release was published without an error.
    EXPECT_EQ(runTask(controller.publishRelease("1.5.0", "Orvane Rezidez 1.5", "- Faster start", {},
                                                scratch.path() + "/release/orvane-builder-linux.tar.gz", {}, {}, {})),
              std::nullopt);

    const QJsonObject config = remoteConfig();
    EXPECT_EQ(config.value("appVersionMacOS").toString(), "1.5.0");
    const QString url = config.value("appDownloadUrlMacOS").toString();
    EXPECT_TRUE(url.startsWith("http://127.0.0.1:")) << url.toStdString();
    // The expected digest is computed from the bytes in memory. A match shows that the published
    // digest belongs to exactly the archive the test built.
    EXPECT_EQ(config.value("appDownloadSha256MacOS").toString(), LoopbackFixtureServer::sha256Hex(tarball));
    EXPECT_EQ(config.value("appDownloadSizeMacOS").toInteger(), tarball.size());

    orvane::platform::firebase::Query changelog("Product/roadmap/changelog");
    changelog.where("version", orvane::platform::firebase::FilterOperator::Equal, "1.5.0");
    const auto entries = runTask(service->runQuery(changelog));
    ASSERT_TRUE(entries.ok());
    // Exactly one entry, so a publish writes its changelog line once.
    ASSERT_EQ(entries.value().documents.size(), 1);
    EXPECT_EQ(entries.value().documents.first().data.value("title").toString(), "Orvane Rezidez 1.5");

    // The second installation, at 1.4.2.
    const QString root = scratch.path() + "/second/orvane";
    writeTreeFile(root + "/.orvane-install-root", "1.4.2");
    writeTreeFile(root + "/bin/orvane_builder", "#!/bin/sh\necho 1.4.2\n");
    // Adds the owner's execute right to the existing permissions, so that the script can stand in
    // as an installed program.
    QFile::setPermissions(root + "/bin/orvane_builder", QFile::permissions(root + "/bin/orvane_builder") | QFileDevice::ExeOwner);
    AppAutoUpdateHelper::Options options;
    // The published address is plain http on the loopback interface, and this option lets the
    // updater accept it.
    options.allowLoopbackHttp = true;
    // Points the updater at the second installation's program, so that folder is replaced and not
    // the one the test runs from.
    options.executablePath = root + "/bin/orvane_builder";
    QStringList started;
    // Records the start instead of launching anything, and answers true as a successful start
    // would.
    options.startDetached = [&](const QString& program, const QStringList&) {
        started << program;
        return true;
    };
    QList<int> exits;
    // Records the exit code; a real exit would end the test process before its checks.
    options.exit = [&](int code) { exits << code; };
    AppAutoUpdateHelper helper(options);
    // Address, digest and size are taken from the configuration alone, so the update depends on
    // what the publish wrote and on nothing the test knows besides.
    runTask(helper.downloadAndInstall(url, config.value("appDownloadSha256MacOS").toString(),
                                      config.value("appDownloadSizeMacOS").toInteger(), {}));
    // The marker held 1.4.2 before. Reading 1.5.0 shows that the downloaded archive has taken the
    // folder's place.
    QFile marker(root + "/.orvane-install-root");
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    EXPECT_EQ(marker.readAll(), "1.5.0");
    helper.relaunchApp();
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(exits, QList<int>{0});
}

// The whole release through the program's own wiring: real cmake and cpack
// build a checkout, the installer goes into the library (its file and its
// document, as an administrator), the library lists it, and publishing the
// library entry gives the remote configuration its version, address and digest.
TEST_F(AppReleaseEndpoint, ACheckoutBuiltByTheToolIsStoredInTheLibraryAndPublished)
{
    QTemporaryDir scratch;
    const QString repo = scratch.path() + "/repo";
    ReleaseFixtureRepository::write(repo, "1.6.0");
    // The earlier value is kept because the variable belongs to the whole process and the tests
    // that follow would inherit the change.
    const QByteArray skipping = qgetenv("ORVANE_SKIP_NOTARIZE");
    qputenv("ORVANE_SKIP_NOTARIZE", "1");
    const QString staff = seat("ada@orvane.test", "admin");
    ControllerAppRelease controller(std::make_shared<TestUserRelease>(AppReleaseUser{staff, "Ada", UserRole::admin}));

    const ControllerAppRelease::Generation generation = runTask(controller.generateDesktopInstaller({}, repo, ""));
    // Restored before the assertions, since a failed one leaves the test at once. A null value
    // means that the variable was not set, so it is removed again instead of being set to an empty
    // text.
    if (skipping.isNull())
        qunsetenv("ORVANE_SKIP_NOTARIZE");
    else
        qputenv("ORVANE_SKIP_NOTARIZE", skipping);
    ASSERT_EQ(generation.error, std::nullopt);
    ASSERT_EQ(generation.warning, std::nullopt);
    ASSERT_TRUE(generation.artifact.has_value());
    EXPECT_EQ(generation.artifact->version, "1.6.0"); // read from the checkout
    QFile installer(*generation.installerPath);
    ASSERT_TRUE(installer.open(QIODevice::ReadOnly));
    // Read from the installer on disk, so the digest published at the end can be compared with the
    // file that was really built.
    const QByteArray bytes = installer.readAll();

    const ControllerAppRelease::Listing listing = runTask(controller.listLibraryArtifacts(true));
    ASSERT_EQ(listing.error, std::nullopt);
    // The build put exactly one entry into the library, and its uid below ties it to this
    // generation.
    ASSERT_EQ(listing.artifacts.size(), 1);
    EXPECT_EQ(listing.artifacts.first().uid, generation.artifact->uid);

    // Publishes the listed library entry, not the generation's own copy, so the entry has to
    // survive being stored and read back.
    EXPECT_EQ(runTask(controller.publishRelease("1.6.0", "Orvane Rezidez 1.6", "- Builds in the library",
                                                listing.artifacts.first(), generation.installerPath, {}, {}, {})),
              std::nullopt);
    const QJsonObject config = remoteConfig();
    EXPECT_EQ(config.value("appVersionMacOS").toString(), "1.6.0");
    EXPECT_TRUE(config.value("appDownloadUrlMacOS").toString().startsWith("http://127.0.0.1:"));
    EXPECT_EQ(config.value("appDownloadSha256MacOS").toString(), LoopbackFixtureServer::sha256Hex(bytes));
}

} // namespace
