// A release from the release tool to a running installation of the version
// before it, on the embedded backend. This program is the installation: it
// copies itself into an install tree of the previous version and starts from
// there on a home of its own.
//
// That start is the store's first account, its administrator. From the
// feedback screen's "Publish release" it builds the new version's installer
// from a checkout (real cmake and CPack pack the install tree, this program
// in it, as a tarball), which goes into the installer library, and publishes
// it: the embedded backend writes the required version, the installer's
// address on its loopback file route and its SHA-256 into the remote
// configuration. The running installation sees the update at once. Before it
// downloads, one byte of the stored installer is changed: the download is
// refused and the installed version stays. With the installer back as it was
// published, the update prompt's Retry downloads it with progress, verifies
// it, swaps the install tree and relaunches: the program the installer
// brought starts, at the new version (its install tree's), shows the
// changelog of that version, and on its next start shows none.
//
// Clicks and keys only where the user acts; the screens' objects are only
// read. Every failure names its step.

#include "road_fixture.h"
#include "road_screens.h"
#include "road_walk.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/app_update_controller/controller_app_update.h"
#include "firebase/local_backend.h"
#include "infra/app_version/app_version.h"
#include "infra/navigation_service/app_routes.h"
#include "infra/settings/app_paths.h"
#include "infra/settings/app_settings.h"
#include "services/app_update/app_auto_update_helper.h"
#include "services/app_update/app_update_phase.h"
#include "view/dashboard_view/dashboard_view.h"
#include "view/feedback_view/feedback_view.h"
#include "widgets/app_release/publish_app_release_dialog_widget.h"
#include "widgets/app_update/app_changelog_dialog_widget.h"
#include "widgets/app_update/app_update_dialog_widget.h"
#include "widgets/app_update/app_update_gate.h"
#include "widgets/app_update/app_update_progress_bar_widget.h"
#include "widgets/common/interactive/guarded_buttons.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/support/dashboard_feedback_fab_widget.h"

#include "support/qt_printers.h"
#include "support/release_fixture_repository.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

#include <sys/prctl.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

namespace {

using road::click;
using road::readText;
using road::stepLimitMs;

// The folder through which the starts tell the test, and the checkout the
// release is built from.
constexpr const char* folderVariable = "ORVANE_ROAD_RELEASE_FOLDER";
const QString previousVersion = QStringLiteral("1.5.0");
const QString newVersion = QStringLiteral("1.6.0");
const QString releaseTitle = QStringLiteral("Orvane Rezidez 1.6");
const QString releaseNotes = QStringLiteral("- Releases reach every installation");
const QString adminEmail = QStringLiteral("grace@release.example");

QString folderFile(const QString& name) { return QDir(qEnvironmentVariable(folderVariable)).filePath(name); }

void tell(const QString& name, const QString& text)
{
    QFile file(folderFile(name) + QStringLiteral(".part"));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.toUtf8());
        file.close();
        file.rename(folderFile(name)); // whole or not at all
    }
}

// The version of the install tree this program started from (its marker's),
// read once: the update swaps the tree under the running program. Empty when
// it runs from the build folder.
const QString& startedVersion()
{
    static const QString version = [] {
        const std::optional<QString> root = AppAutoUpdateHelper::installRootFor(QCoreApplication::applicationFilePath());
        return root ? readText(*root + QLatin1Char('/') + QLatin1String(AppAutoUpdateHelper::markerFileName)).trimmed()
                    : QString();
    }();
    return version;
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString sha256Of(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString backendFolder()
{
    return QDir(AppPaths::dataDir()).filePath(orvane::platform::firebase::LocalBackend::defaultFolderName);
}

QJsonObject remoteConfig()
{
    return QJsonDocument::fromJson(bytesOf(QDir(backendFolder()).filePath(QStringLiteral("remote_config.json")))).object();
}

// The stored files of the file store whose digest is `sha256` (its blobs are
// named by id, not by the object's path).
QStringList storedFilesWithDigest(const QString& sha256)
{
    QStringList found;
    QDirIterator files(backendFolder(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (sha256Of(bytesOf(path)) == sha256)
            found << path;
    }
    return found;
}

bool writeAll(const QStringList& paths, const QByteArray& bytes)
{
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

// The starts of this program from an install tree. The program's own clock
// runs on a test clock: the update waits for it after its prompt opens.
class ReleaseRoad : public road::RoadFixture {
protected:
    static void SetUpTestSuite()
    {
        RoadFixture::SetUpTestSuite();
        // The store's first account is its administrator.
        AppSettings::instance().set(QString::fromLatin1(SettingKey::devSampleOrganisation), QStringLiteral("true"));
        QCoreApplication::setApplicationVersion(startedVersion());
    }
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(folderVariable))
            GTEST_SKIP() << "started by the release road only";
    }
    // What the start found, for the test that started it.
    void TearDown() override
    {
        if (qEnvironmentVariableIsEmpty(folderVariable) || IsSkipped())
            return;
        QString report;
        const testing::TestResult* result = testing::UnitTest::GetInstance()->current_test_info()->result();
        for (int i = 0; i < result->total_part_count(); ++i)
            if (result->GetTestPartResult(i).failed())
                report += QString::fromUtf8(result->GetTestPartResult(i).message()) + u'\n';
        tell(QStringLiteral("start-") + startedVersion() + u'-' + QString::number(startOfVersion()),
             report.isEmpty() ? QStringLiteral("passed") : report);
    }
    // Which start of the installed version this is, from 1.
    static int startOfVersion()
    {
        static const int start = [] {
            int n = 1;
            while (QFileInfo::exists(folderFile(QStringLiteral("begun-") + startedVersion() + u'-' + QString::number(n))))
                ++n;
            tell(QStringLiteral("begun-") + startedVersion() + u'-' + QString::number(n), QString());
            return n;
        }();
        return start;
    }

    bool waitFor(const std::function<bool()>& condition, bool moveClock = true)
    {
        return walk.waitFor(condition, moveClock);
    }
    std::string shown() const { return road::shownTexts().toStdString(); }
    template <class T>
    T* shownWidget() const
    {
        T* found = window.findChild<T*>();
        return found && found->isVisible() ? found : nullptr;
    }
    static void typeIntoField(OrvaneTextField* field, const QString& text)
    {
        if (field->lineEdit()) {
            road::typeInto(field->lineEdit(), text);
            return;
        }
        QWidget* editor = field->editor();
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
    }
};

TEST_F(ReleaseRoad, ThePreviousVersionPublishesTheReleaseAndUpdatesToIt)
{
    if (startedVersion() != previousVersion)
        GTEST_SKIP() << "the previous version's start";
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    tell(QStringLiteral("previous.pid"), QString::number(QCoreApplication::applicationPid()));
    const QString root = *AppAutoUpdateHelper::installRootFor(QCoreApplication::applicationFilePath());
    const QString marker = root + QLatin1Char('/') + QLatin1String(AppAutoUpdateHelper::markerFileName);

    {
        SCOPED_TRACE("step 1: the store's first account signs in at the previous version");
        ASSERT_EQ(AppVersion::instance().currentVersion(), previousVersion);
        ASSERT_EQ(walk.start(), QString());
        ASSERT_EQ(walk.signInNewUser(adminEmail, QStringLiteral("Grace Hopper")), QString());
    }

    PublishAppReleaseDialogWidget* dialog = nullptr;
    {
        SCOPED_TRACE("step 2: the feedback screen's Publish release opens the release tool");
        DashboardView* dashboard = walk.top<DashboardView>();
        ASSERT_NE(dashboard, nullptr);
        ASSERT_EQ(road::openScreen(walk, dashboard->findChild<DashboardFeedbackFabWidget*>(), AppRoutes::feedbackView),
                  QString());
        auto* feedback = walk.top<FeedbackView>();
        ASSERT_NE(feedback, nullptr);
        ASSERT_EQ(road::pressFound(walk, [&]() -> QWidget* { return feedback->publishButton(); },
                                   QStringLiteral("Publish release")),
                  QString());
        ASSERT_TRUE(waitFor([&] { return (dialog = shownWidget<PublishAppReleaseDialogWidget>()) != nullptr; }))
            << "no release dialog; shown: " << shown();
    }

    QString installer;
    {
        SCOPED_TRACE("step 3: the checkout's installer is built with CPack and goes into the library");
        typeIntoField(dialog->folderField(), folderFile(QStringLiteral("repo")));
        EXPECT_EQ(dialog->versionField()->text(), newVersion) << "the version is not read from the checkout";
        typeIntoField(dialog->titleField(), releaseTitle);
        typeIntoField(dialog->notesField(), releaseNotes);
        click(dialog->generateButton(PublishAppReleaseDialogWidget::desktop));
        ASSERT_TRUE(waitFor([&] { return dialog->busy(); })) << "Generate started nothing: " << shown();
        ASSERT_TRUE(waitFor([&] { return !dialog->busy(); })) << "the build does not end";
        ASSERT_EQ(dialog->errorText(), std::nullopt);
        ASSERT_TRUE(dialog->entry(PublishAppReleaseDialogWidget::desktop).has_value()) << "not in the library: " << shown();
        installer = dialog->localPath(PublishAppReleaseDialogWidget::desktop).value_or(QString());
        ASSERT_TRUE(installer.endsWith(QLatin1String(".tar.gz"))) << installer.toStdString();
    }

    QStringList stored;
    QByteArray published;
    {
        SCOPED_TRACE("step 4: Publish release writes the version, the loopback address and the digest");
        published = bytesOf(installer);
        ASSERT_TRUE(dialog->publishButton()->isEnabled()) << shown();
        click(dialog->publishButton());
        // The update waits on the clock once its prompt opens: the clock stands
        // still until the stored installer has been changed.
        ASSERT_TRUE(waitFor([&] { return !remoteConfig().value(QStringLiteral("appDownloadSha256MacOS")).toString().isEmpty(); },
                            false))
            << "nothing published; shown: " << shown();
        const QJsonObject config = remoteConfig();
        EXPECT_EQ(config.value(QStringLiteral("appVersionMacOS")).toString(), newVersion);
        EXPECT_TRUE(config.value(QStringLiteral("appDownloadUrlMacOS")).toString().startsWith(QLatin1String("http://127.0.0.1:")))
            << config.value(QStringLiteral("appDownloadUrlMacOS")).toString().toStdString();
        ASSERT_EQ(config.value(QStringLiteral("appDownloadSha256MacOS")).toString(), sha256Of(published));
        stored = storedFilesWithDigest(sha256Of(published));
        ASSERT_FALSE(stored.isEmpty()) << "the file store holds no copy of the installer";
    }

    ControllerAppUpdate& update = appContainer().read(appUpdateController);
    AppUpdateDialogWidget* prompt = nullptr;
    {
        SCOPED_TRACE("step 5: a tampered installer is refused and the running version stays");
        QByteArray tampered = published;
        tampered[tampered.size() / 2] = char(tampered.at(tampered.size() / 2) ^ 0x20);
        ASSERT_TRUE(writeAll(stored, tampered));
        ASSERT_TRUE(waitFor([&] { return (prompt = shownWidget<AppUpdateDialogWidget>()) != nullptr; }))
            << "the running installation shows no update; phase " << int(update.phase()) << "; shown: " << shown();
        ASSERT_TRUE(waitFor([&] { return update.phase() == AppUpdatePhase::failed && prompt->showsRetry(); }))
            << "phase " << int(update.phase()) << "; the prompt says " << prompt->shownBody().toStdString();
        EXPECT_TRUE(prompt->shownError().contains(QStringLiteral("checksum")) ||
                    prompt->shownBody().contains(QStringLiteral("checksum")))
            << prompt->shownError().toStdString() << " / " << prompt->shownBody().toStdString();
        EXPECT_EQ(readText(marker).trimmed(), previousVersion);
        EXPECT_TRUE(QFileInfo(QCoreApplication::applicationFilePath()).isExecutable());
        EXPECT_EQ(AppVersion::instance().currentVersion(), previousVersion);
        QStringList beside = QDir(QFileInfo(root).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        EXPECT_EQ(beside, QStringList{QFileInfo(root).fileName()}) << "left beside the install: " << beside.join(u' ').toStdString();
    }

    {
        SCOPED_TRACE("step 6: the installer as published; Retry downloads it with progress, verifies, swaps and relaunches");
        ASSERT_TRUE(writeAll(stored, published));
        // What the prompt shows of the download, read after each change it
        // has followed (it follows the controller from its construction on).
        QStringList downloaded;
        QObject::connect(&update, &ControllerAppUpdate::changed, prompt, [&] {
            if (prompt->shownBody().startsWith(QLatin1String("Downloading ")) && prompt->shownBody().contains(u'/'))
                downloaded << prompt->shownBody() + QStringLiteral(" at ") + prompt->progressBar()->percentText();
        });
        click(prompt->retryButton());
        ASSERT_TRUE(waitFor([&] { return update.phase() == AppUpdatePhase::relaunching || update.phase() == AppUpdatePhase::failed; }))
            << "phase " << int(update.phase());
        ASSERT_EQ(update.phase(), AppUpdatePhase::relaunching) << update.errorMessage().value_or(QString()).toStdString();
        // On this machine's loopback the whole installer may arrive at once:
        // the download shows at least its start and its end, against its size.
        const QString size = appUpdateFormatMegabytes(published.size());
        ASSERT_GE(downloaded.size(), 2) << "no progress of the download was shown: " << downloaded.join(u';').toStdString();
        EXPECT_EQ(downloaded.first(), QStringLiteral("Downloading 0.0 MB / ") + size + QStringLiteral(" at 5%"));
        EXPECT_EQ(downloaded.last(), QStringLiteral("Downloading ") + size + QStringLiteral(" / ") + size
                                         + QStringLiteral(" at 85%"));
        EXPECT_EQ(readText(marker).trimmed(), newVersion) << "the install tree is not the new version's";
    }
}

TEST_F(ReleaseRoad, TheNewVersionShowsItsChangelogOnce)
{
    if (startedVersion() != newVersion)
        GTEST_SKIP() << "the new version's start";
    const bool first = startOfVersion() == 1;
    // The program this one replaced quits after starting it.
    const pid_t previous = pid_t(readText(folderFile(QStringLiteral("previous.pid"))).toLongLong());
    QElapsedTimer waited;
    waited.start();
    while (previous > 0 && ::kill(previous, 0) == 0 && waited.elapsed() < stepLimitMs)
        QThread::msleep(50);

    SCOPED_TRACE(first ? "step 7: the relaunched program is the new version and shows its changelog"
                       : "step 8: the next start of the new version shows no changelog");
    ASSERT_EQ(AppVersion::instance().currentVersion(), newVersion);
    ASSERT_EQ(walk.startSignedIn(), QString());
    AppUpdateGate* gate = window.findChild<AppUpdateGate*>();
    ASSERT_NE(gate, nullptr);
    ASSERT_TRUE(waitFor([&] { return gate->changelogChecked(); }));
    if (first) {
        AppChangelogDialogWidget* changelog = nullptr;
        ASSERT_TRUE(waitFor([&] { return (changelog = shownWidget<AppChangelogDialogWidget>()) != nullptr; }))
            << "no changelog; shown: " << shown();
        EXPECT_TRUE(road::showsText(changelog, releaseTitle)) << road::textsOn(changelog).toStdString();
        click(changelog->continueButton());
        EXPECT_TRUE(waitFor([&] { return window.findChild<AppChangelogDialogWidget*>() == nullptr; }))
            << "the changelog stays open";
    } else {
        EXPECT_EQ(shownWidget<AppChangelogDialogWidget>(), nullptr) << "the changelog shows again";
    }
    EXPECT_EQ(appContainer().read(appUpdateController).phase(), AppUpdatePhase::idle);
}

// One start of the installed program. Its output goes to a log file, which a
// program it relaunches writes to as well (a pipe would be gone once this
// start has ended).
struct Start {
    QProcess process;
    QString log;
    Start(const QString& program, const QProcessEnvironment& environment, const QString& logName)
        : log(folderFile(logName))
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(log, QIODevice::Append);
        process.start(program, {QStringLiteral("--gtest_filter=ReleaseRoad.*")});
    }
    ~Start()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(30000);
        }
    }
    // Waits for the start's end; the end of its log.
    std::string finish()
    {
        process.waitForFinished(4 * stepLimitMs);
        return readText(log).right(12000).toStdString();
    }
};

// The file a start writes when it ends, waited for up to `limitMs`; its text.
QString startEnd(const QString& name, int limitMs = 0)
{
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(folderFile(name)) && waited.elapsed() < limitMs)
        QThread::msleep(50);
    return QFileInfo::exists(folderFile(name)) ? readText(folderFile(name)) : QStringLiteral("no end of ") + name;
}

TEST(ReleaseRoadProbe, APublishedReleaseReachesTheRunningPreviousVersionAndATamperedOneDoesNot)
{
    if (!qEnvironmentVariableIsEmpty(folderVariable))
        GTEST_SKIP() << "a start of the release road";
    // The relaunched program, detached from the one that started it, comes to this process.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    QTemporaryDir home;
    QTemporaryDir folder;
    ASSERT_TRUE(home.isValid() && folder.isValid());
    qputenv(folderVariable, folder.path().toUtf8());
    const QString self = QCoreApplication::applicationFilePath();
    const QString programName = QFileInfo(self).fileName();

    // The previous version's install tree, this program in it.
    const QString root = folderFile(QStringLiteral("apps/orvane"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/bin")));
    writeTreeFile(root + QLatin1Char('/') + QLatin1String(AppAutoUpdateHelper::markerFileName), previousVersion.toUtf8() + '\n');
    ASSERT_TRUE(QFile::copy(self, root + QStringLiteral("/bin/") + programName));
    // The new version's checkout: its install tree holds this program too.
    const QString repo = folderFile(QStringLiteral("repo"));
    ReleaseFixtureRepository::write(repo, newVersion);
    ASSERT_TRUE(QFile::copy(self, repo + QStringLiteral("/files/") + programName));
    QFile lists(repo + QStringLiteral("/CMakeLists.txt"));
    ASSERT_TRUE(lists.open(QIODevice::Append));
    lists.write("install(PROGRAMS files/" + programName.toUtf8() + " DESTINATION bin)\n");
    lists.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString runtime = folderFile(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("ORVANE_TEST_GIVEN_HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QString::fromLatin1(folderVariable), folder.path());
    // The release scripts' notarization is for the other desktop.
    environment.insert(QStringLiteral("ORVANE_SKIP_NOTARIZE"), QStringLiteral("1"));
    const QString program = root + QStringLiteral("/bin/") + programName;

    {
        Start previous(program, environment, QStringLiteral("previous.log"));
        const std::string output = previous.finish();
        ASSERT_EQ(startEnd(QStringLiteral("start-") + previousVersion + QStringLiteral("-1")), QStringLiteral("passed"))
            << output;
    }
    // The relaunch the update made, detached from the start that made it.
    EXPECT_EQ(startEnd(QStringLiteral("start-") + newVersion + QStringLiteral("-1"), 4 * stepLimitMs), QStringLiteral("passed"))
        << readText(folderFile(QStringLiteral("previous.log"))).right(12000).toStdString();
    {
        Start next(program, environment, QStringLiteral("next.log"));
        const std::string output = next.finish();
        EXPECT_EQ(startEnd(QStringLiteral("start-") + newVersion + QStringLiteral("-2")), QStringLiteral("passed")) << output;
    }

    for (const QString& child : road::livingChildren())
        ::kill(pid_t(child.section(u' ', 0, 0).toLongLong()), SIGKILL);
    for (const QString& child : road::livingChildren())
        ::waitpid(pid_t(child.section(u' ', 0, 0).toLongLong()), nullptr, 0);
}

} // namespace
