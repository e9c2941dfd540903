// The update's wiring against the backend in use: the embedded backend serves
// its installers over plain http on the loopback address, so the program on it
// installs from there; a cloud deployment's installation refuses that address.

#include "controller/app_wiring/app_update_wiring.h"
#include "infra/settings/app_settings.h"

#include "support/coro_test.h"
#include "support/loopback_fixture_server.h"
#include "support/temp_tree.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty, so a missing install file shows up as a failed
// comparison with the version text.
QByteArray readInstallFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(AppUpdateWiring, TheEmbeddedBackendsLoopbackInstallerIsInstalledAndACloudInstallationRefusesIt)
{
    // Random bytes hardly compress, so the gzipped tarball stays above minimumInstallerBytes; a
    // run of equal bytes would shrink to almost nothing. The array starts uninitialised and the
    // loop fills it.
    QByteArray padding(AppAutoUpdateHelper::minimumInstallerBytes + 4096, Qt::Uninitialized);
    for (char& byte : padding)
        byte = char(QRandomGenerator::global()->bounded(256));
    const QByteArray tarball = LoopbackFixtureServer::makeTarGz({{"orvane/.orvane-install-root", "1.5.0"},
                                                                 {"orvane/bin/orvane_builder", "#!/bin/sh\necho 1.5.0\n"},
                                                                 {"orvane/share/padding.bin", padding}});
    LoopbackFixtureServer server;
    ASSERT_TRUE(server.listening());
    server.setRoute("/installer.tar.gz", {200, tarball});
    // The settings object is shared by the whole process, so the mode is kept here and put back
    // after the loop.
    const QString previousMode = AppSettings::instance().value(QString::fromLatin1(SettingKey::backendMode));

    struct Case {
        const char* mode;
        bool installs;
    };
    for (const Case& each : {Case{"embedded", true}, Case{"cloud", false}}) {
        SCOPED_TRACE(each.mode);
        QTemporaryDir scratch;
        // A fresh installation at 1.4.2 for each case, so the second case does not start from what
        // the first one installed.
        const QString root = scratch.path() + "/apps/orvane";
        writeTreeFile(root + "/.orvane-install-root", "1.4.2");
        writeTreeFile(root + "/bin/orvane_builder", "#!/bin/sh\necho 1.4.2\n");
        QFile::setPermissions(root + "/bin/orvane_builder",
                              QFile::permissions(root + "/bin/orvane_builder") | QFileDevice::ExeOwner);
        // Has to be set before appUpdateNeighbours() is called, so that the wiring is built for
        // this mode.
        AppSettings::instance().set(QString::fromLatin1(SettingKey::backendMode), QString::fromLatin1(each.mode));
        AppAutoUpdateHelper::Options options;
        options.executablePath = root + "/bin/orvane_builder";
        // Both hooks are replaced so that an install can neither start another program nor end the
        // test process.
        options.startDetached = [](const QString&, const QStringList&) { return true; };
        options.exit = [](int) {};
        const std::shared_ptr<AppUpdateNeighbours> neighbours = AppWiring::appUpdateNeighbours(options);
        QString failure;
        try {
            // The hash and the size match the served file in both cases, which leaves the address
            // as the only difference a refusal can come from.
            runTask(neighbours->downloadAndInstall(server.url("/installer.tar.gz"), LoopbackFixtureServer::sha256Hex(tarball),
                                                   tarball.size(), {}));
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (each.installs) {
            EXPECT_EQ(failure, QString());
            EXPECT_EQ(readInstallFile(root + "/.orvane-install-root"), "1.5.0");
        } else {
            // The message has to name https, so that a failure for some other reason does not pass
            // as the refusal.
            EXPECT_TRUE(failure.contains(QStringLiteral("https"))) << failure.toStdString();
            EXPECT_EQ(readInstallFile(root + "/.orvane-install-root"), "1.4.2");
        }
    }
    AppSettings::instance().set(QString::fromLatin1(SettingKey::backendMode), previousMode);
}

} // namespace
