// Installing the agent sidecar into its managed folder: what is copied, the
// order in which a broken install is recognised, the marker written last, and
// the failures, with a fake npm beside a fake node.

#include "services/runtime/bundled_cursor_sidecar_helper.h"
#include "services/runtime/bundled_node_helper.h"
#include "services/runtime/runtime_component_drivers.h"
#include "infra/settings/app_settings.h"

#include "support/coro_test.h"
#include "support/fake_node_bin.h"
#include "support/temp_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

using Helper = BundledCursorSidecarHelper;

// A file that cannot be opened reads as a visible placeholder, so a failed comparison tells an
// absent file from an empty one.
QString readOrMissing(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

void writeText(const QString& path, const QString& text)
{
    writeTreeFile(path, text.toUtf8());
}

// Runs a whole install and turns its exception into plain text that a table can compare. A run
// that succeeds gives the placeholder, so a row that expects a failure shows a readable mismatch
// instead of passing.
QString installFailure(std::shared_ptr<RuntimeInstallCancelToken> token = nullptr)
{
    try {
        runTask(Helper::ensureInstalled({}, token));
    } catch (const RuntimeInstallException& error) {
        return error.message();
    }
    return QStringLiteral("<no failure>");
}

// Each test gets its own small source tree, which the install copies into the managed folder, and
// steers the fake npm through environment variables. Settings and environment belong to the whole
// process, so whatever SetUp or a test changes there has to be undone in TearDown.
class SidecarInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppSettings::instance().set(QStringLiteral("sidecarSourceDirectory"), m_source.path());
        qputenv("FAKE_NPM_LOG", m_npmLog.toUtf8());
        // These are the two dependencies that package.json names below. One is scoped, so its
        // manifest lies a folder deeper, at node_modules/@scope/thing/package.json, and the check
        // for missing manifests has to cope with that.
        qputenv("FAKE_NPM_PACKAGES", "left-pad @scope/thing");

        // The required scripts each get a one-line body with their own name. The four files after
        // them test the copy rules: lib/extra.mjs and the .proto under proto/ must be copied,
        // misc/stray.proto and notes.js must not.
        for (const QString& file : Helper::requiredFiles())
            writeText(source(file), QStringLiteral("// ") + file);
        writeText(source(QStringLiteral("lib/extra.mjs")), QStringLiteral("export {};"));
        writeText(source(QStringLiteral("proto/orvane/agent.proto")), QStringLiteral("syntax = \"proto3\";"));
        writeText(source(QStringLiteral("misc/stray.proto")), QStringLiteral("syntax = \"proto3\";"));
        writeText(source(QStringLiteral("notes.js")), QStringLiteral("//"));
        // The version has to be the expected one, because an installed package that declares
        // another version counts as broken and no install would ever pass the check.
        writeText(source(QStringLiteral("package.json")),
                  QStringLiteral(R"({"version": "%1", "dependencies": {"left-pad": "1.0.0", "@scope/thing": "2.0.0"}})")
                      .arg(Helper::expectedVersion));
        writeText(source(QStringLiteral("package-lock.json")), QStringLiteral("{}"));
        // The managed folder is not one of the fixture's temporary folders. An install left there
        // by an earlier test would count as complete, and ensureInstalled would then return
        // without running npm.
        runTask(Helper::clearManagedRuntime());
    }

    void TearDown() override
    {
        // The list also covers variables that only single tests set. A leftover FAKE_NPM_EXIT
        // would make the next install fail, and a leftover FAKE_NPM_WAIT_FOR would hold npm at a
        // gate that nobody opens.
        for (const char* name : {"FAKE_NPM_LOG", "FAKE_NPM_PACKAGES", "FAKE_NPM_EXIT", "FAKE_NPM_STDERR", "FAKE_NPM_WAIT_FOR"})
            qunsetenv(name);
        AppSettings::reload();
    }

    QString source(const QString& relative) const { return m_source.filePath(relative); }
    // Static, so the table rows can call it from lambdas that capture nothing; source() needs the
    // fixture's own folder and therefore a captured this.
    static QString installed(const QString& relative) { return Helper::managedRoot() + QLatin1Char('/') + relative; }
    // One entry for each line that npm logged. Without the check for the file, the placeholder of
    // readOrMissing would be counted as one run when npm has not run at all.
    QStringList npmRuns() const
    {
        return QFileInfo::exists(m_npmLog) ? readOrMissing(m_npmLog).split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
    }

    FakeNodeBin m_node;
    QTemporaryDir m_source;
    QTemporaryDir m_scratch;
    // Built from m_scratch, which must therefore stay declared before it. The log is not emptied
    // between installs, so the runs within one test add up.
    QString m_npmLog = m_scratch.filePath(QStringLiteral("npm.log"));
};

TEST_F(SidecarInstall, CopiesTheProgramRunsNpmFromTheLockfileAndWritesTheMarkerLast)
{
    QList<double> fractions;
    // This setting is what puts --offline at the end of the npm command expected below. It is
    // cleared right after the install, so the later calls run without it.
    AppSettings::instance().set(QStringLiteral("offline"), QStringLiteral("true"));
    runTask(Helper::ensureInstalled([&](const RuntimeInstallProgress& progress) { fractions << progress.fraction(); }));
    AppSettings::instance().set(QStringLiteral("offline"), QString());

    EXPECT_TRUE(QFileInfo::exists(installed(QStringLiteral("lib/extra.mjs"))));
    EXPECT_TRUE(QFileInfo::exists(installed(QStringLiteral("proto/orvane/agent.proto"))));
    EXPECT_TRUE(QFileInfo::exists(installed(QStringLiteral("package-lock.json"))));
    EXPECT_FALSE(QFileInfo::exists(installed(QStringLiteral("misc/stray.proto")))) << "a .proto outside a proto folder";
    EXPECT_FALSE(QFileInfo::exists(installed(QStringLiteral("notes.js"))));
    // Offline: npm's cache only.
    EXPECT_EQ(npmRuns(), QStringList{QStringLiteral("ci --omit=dev --ignore-scripts --no-audit --no-fund --offline")});
    EXPECT_EQ(readOrMissing(installed(Helper::markerName)), Helper::expectedVersion);
    // Exactly two reports are expected, in this order: 0.1 early on and 1.0 at the end.
    EXPECT_EQ(fractions, (QList<double>{0.1, 1.0}));
    EXPECT_FALSE(runTask(Helper::needsSetup()));

    // The bootstrap engine's component sees the same install.
    const RuntimeComponentAudit audit =
        runTask(RuntimeComponentDrivers::driverFor(OrvaneRuntimeComponent::cursorSidecar).audit());
    EXPECT_EQ(audit.installedVersion, Helper::expectedVersion);
    EXPECT_FALSE(audit.needsWork);

    runTask(Helper::ensureInstalled());
    EXPECT_EQ(npmRuns().size(), 1) << "a complete install is left alone";
}

TEST_F(SidecarInstall, NeedsSetupRecognisesEachBrokenPart)
{
    // The two expectations are separate because a broken install can still report a version:
    // needsSetup looks at every part, installedVersion only at where the version is written.
    struct Row {
        const char* name;
        std::function<void()> breakIt;
        bool needsSetup;
        std::optional<QString> version;
    };
    const QList<Row> rows{
        {"a required script missing", [] { QFile::remove(installed(QStringLiteral("run_watchdog.mjs"))); }, true, Helper::expectedVersion},
        {"a dependency's manifest missing", [] { QFile::remove(installed(QStringLiteral("node_modules/@scope/thing/package.json"))); },
         true, Helper::expectedVersion},
        {"the installed package declares another version",
         [] {
             // The dependencies stay as they were, so the version is the only difference. It is
             // also the version reported, because package.json goes before the marker: the next
             // row changes the marker alone and still reports the expected version.
             writeText(installed(QStringLiteral("package.json")),
                       QStringLiteral(R"({"version": "2.0.16", "dependencies": {"left-pad": "1.0.0", "@scope/thing": "2.0.0"}})"));
         },
         true, QStringLiteral("2.0.16")},
        {"the marker names another version", [] { writeText(installed(Helper::markerName), QStringLiteral("2.0.16")); }, true,
         Helper::expectedVersion},
        {"an empty marker", [] { writeText(installed(Helper::markerName), QStringLiteral(" \n")); }, true, Helper::expectedVersion},
        {"a marker with a line end", [] { writeText(installed(Helper::markerName), Helper::expectedVersion + u'\n'); }, false,
         Helper::expectedVersion},
        {"no server script: the version falls back to the marker",
         [] {
             // The installed package.json is still there with the expected version, yet the answer
             // is the marker's 2.0.15: without the server script the package's version is not
             // used.
             QFile::remove(installed(Helper::serverScriptName));
             writeText(installed(Helper::markerName), QStringLiteral("2.0.15"));
         },
         true, QStringLiteral("2.0.15")},
    };
    for (const Row& row : rows) {
        // Each row starts from a fresh, complete install, so the damage of one row cannot explain
        // the result of the next. The row that expects false depends on this.
        runTask(Helper::clearManagedRuntime());
        runTask(Helper::ensureInstalled());
        row.breakIt();
        EXPECT_EQ(runTask(Helper::needsSetup()), row.needsSetup) << row.name;
        EXPECT_EQ(runTask(Helper::installedVersion()), row.version) << row.name;
    }
}

// A newer program (or a developer's edit) brings changed scripts under the
// same version: they are installed again, and so is an install that recorded
// no sources at all.
TEST_F(SidecarInstall, SourcesChangedUnderTheSameVersionAreInstalledAgain)
{
    runTask(Helper::ensureInstalled());
    ASSERT_FALSE(runTask(Helper::needsSetup()));

    // Only the contents change here; the version, the marker and the set of files stay the same,
    // so the recorded digest of the sources is what reveals it.
    writeText(source(QStringLiteral("lib/extra.mjs")), QStringLiteral("export const changed = true;"));
    EXPECT_TRUE(runTask(Helper::needsSetup())) << "a changed script";
    runTask(Helper::ensureInstalled());
    EXPECT_EQ(readOrMissing(installed(QStringLiteral("lib/extra.mjs"))), QStringLiteral("export const changed = true;"));
    EXPECT_FALSE(runTask(Helper::needsSetup()));
    // One run for the first install and one for the changed script; asking needsSetup runs no npm.
    EXPECT_EQ(npmRuns().size(), 2);

    writeText(source(QStringLiteral("proto/orvane/extra.proto")), QStringLiteral("syntax = \"proto3\";"));
    EXPECT_TRUE(runTask(Helper::needsSetup())) << "a new protocol file";
    runTask(Helper::ensureInstalled());
    EXPECT_TRUE(QFileInfo::exists(installed(QStringLiteral("proto/orvane/extra.proto"))));

    QFile::remove(installed(Helper::sourcesDigestName));
    EXPECT_TRUE(runTask(Helper::needsSetup())) << "an install from before the sources were recorded";
}

TEST_F(SidecarInstall, FailuresLeaveTheInstallIncomplete)
{
    // The arrange step spoils one thing before the install starts, and failure is the exact text
    // the user would be shown.
    struct Row {
        const char* name;
        std::function<void()> arrange;
        QString failure;
    };
    const QList<Row> rows{
        {"npm fails silently", [] { qputenv("FAKE_NPM_EXIT", "1"); }, QStringLiteral("AI assistant runtime install failed (exit 1).")},
        {"npm explains",
         [] {
             // With the same exit code as the row above, npm's own words replace the general text.
             // The spaces around them in the next line show that the text is trimmed.
             qputenv("FAKE_NPM_EXIT", "1");
             qputenv("FAKE_NPM_STDERR", "  npm ERR! lockfile out of date  ");
         },
         QStringLiteral("npm ERR! lockfile out of date")},
        {"no lockfile", [this] { QFile::remove(source(QStringLiteral("package-lock.json"))); },
         QStringLiteral("AI runtime source has no package-lock.json.")},
        {"no source anywhere", [] { AppSettings::instance().set(QStringLiteral("sidecarSourceDirectory"), QString()); },
         QStringLiteral("AI runtime source is missing from the app bundle.")},
    };
    for (const Row& row : rows) {
        // The fixture's steps are called by hand around each row, in addition to the calls the
        // test framework makes. They put back the lockfile, the source setting and the npm
        // variables that the row before changed; running them twice in a row does no harm.
        SetUp();
        row.arrange();
        EXPECT_EQ(installFailure(), row.failure) << row.name;
        // The marker is written last, so after a failure at any step it is absent and the install
        // still counts as needed.
        EXPECT_FALSE(QFileInfo::exists(installed(Helper::markerName))) << row.name;
        EXPECT_TRUE(runTask(Helper::needsSetup())) << row.name;
        TearDown();
    }
}

TEST_F(SidecarInstall, OverlappingInstallsTakeTurnsAndACancelLetsNpmFinishWithoutAMarker)
{
    // The fake npm does not finish until this file exists, which lets the test cancel at a moment
    // when npm is surely running.
    const QString gate = m_scratch.filePath(QStringLiteral("go"));
    qputenv("FAKE_NPM_WAIT_FOR", gate.toUtf8());
    auto token = std::make_shared<RuntimeInstallCancelToken>();
    bool cancelled = false;
    bool firstDone = false;
    bool secondDone = false;
    // Named, so that the captures outlive the coroutine.
    auto firstBody = [&]() -> QCoro::Task<void> {
        try {
            auto installing = Helper::ensureInstalled({}, token);
            co_await installing;
        } catch (const RuntimeInstallCancelledException&) {
            cancelled = true;
        }
        firstDone = true;
    };
    // A QCoro task runs at once up to its first suspension, so the first install has begun before
    // the second is even created and is the one that gets the first turn.
    auto first = firstBody();
    auto secondBody = [&]() -> QCoro::Task<void> {
        auto installing = Helper::ensureInstalled();
        co_await installing;
        secondDone = true;
    };
    auto second = secondBody();

    // The first line in the log proves that npm has started. A cancel before that could end the
    // install without any npm run, and the count of two below would no longer hold.
    ASSERT_TRUE(processEventsWhile([this] { return npmRuns().isEmpty(); }));
    token->cancel();
    // The file stays in place once written, so the second install's npm passes the gate without
    // waiting.
    writeTreeFile(gate);
    ASSERT_TRUE(processEventsWhile([&] { return !firstDone || !secondDone; }));

    EXPECT_TRUE(cancelled) << "the cancel is raised once npm has finished";
    const QStringList runs = npmRuns();
    EXPECT_EQ(runs.size(), 2) << "the cancelled install left no marker, so the next one ran npm again: " << qPrintable(runs.join(u'|'));
    // The count alone would not show whether the two runs took turns; the fake npm's log has a
    // line of its own for an overlap.
    EXPECT_FALSE(runs.contains(QStringLiteral("overlap"))) << "npm runs never overlap";
    EXPECT_EQ(readOrMissing(installed(Helper::markerName)), Helper::expectedVersion);
}

} // namespace
