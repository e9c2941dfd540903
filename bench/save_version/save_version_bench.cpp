// Saving a version of a 5,000-file web project through the program's real
// window offscreen: a new basic web project, 5,000 source files written into
// its folder, the Save dialog's Save pressed, timed until the toolbar chip
// says "Saved" (committed and shared to the embedded backend). The peer, in
// the same run: a copy of the same folder and repository, timed over plain
// `git add -A`, `git commit` and `git bundle create` of the branch. Three
// rounds, ours and the peer taking turns, each round 5,000 more new files on
// both sides; printed are the medians.

#include "main_window.h"
#include "road_walk.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "infra/settings/app_settings.h"
#include "view/project_editor_view/project_editor_view.h"
#include "widgets/project_editor_view/cloud_sync/cloud_sync_toolbar_widget.h"
#include "widgets/project_editor_view/cloud_sync/project_cloud_sync_dialog_widget.h"
#include "widgets/project_editor_view/ide_session_mode_bar_widget.h"

#include "common/bench_figures.h"
#include "common/road_bench.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>


namespace {

constexpr int fileCount = 5000;
constexpr int rounds = 3;

[[noreturn]] void fail(const QString& why) { failBench("bench_save_version", why); }

// The round's own new files, so that every round saves as many.
void writeFiles(const QString& root, int round)
{
    for (int i = 0; i < fileCount; ++i) {
        const QString path =
            QDir(root).filePath(QStringLiteral("src/generated/r%1/d%2/module%3.ts").arg(round).arg(i / 100).arg(i));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            fail(QStringLiteral("cannot write ") + path);
        file.write(QStringLiteral("export const value%1 = %1;\nexport function twice%1(x: number) {\n  return 2 * x + value%1;\n}\n")
                       .arg(i)
                       .toUtf8());
    }
}

double git(const QString& root, const QStringList& arguments)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.setWorkingDirectory(root);
    process.start(QStringLiteral("git"), arguments);
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        fail(QStringLiteral("git %1: %2").arg(arguments.join(u' '), QString::fromUtf8(process.readAllStandardError())));
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    RoadBenchProgram program(argc, argv);

    host::MainWindow window;
    road::RoadWalk walk(window, nullptr);
    if (const QString failed = walkToNewWebProject(walk, QStringLiteral("Bench Versions")); !failed.isEmpty())
        fail(failed);
    const QString project = appContainer().read(ideSessionController).lastExportPath().value_or(QString());
    ControllerProjectGit& versions = appContainer().read(projectGitController);
    // The first version is shared while the project opens.
    if (!walk.waitFor([&] { return !versions.isBusy() && !versions.log().isEmpty(); }, false))
        fail(QStringLiteral("no first version"));

    // The peer's copy of the same folder and repository, before the files come.
    QTemporaryDir peer;
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), project + QStringLiteral("/."), peer.path()});
    if (!copy.waitForFinished(600000) || copy.exitCode() != 0)
        fail(QStringLiteral("cannot copy the project"));
    std::vector<double> saves, peers, adds, commits, bundles;
    const QString bundle = peer.path() + QStringLiteral("/../peer.bundle");
    for (int round = 0; round < rounds; ++round) {
        writeFiles(project, round);
        writeFiles(peer.path(), round);

        // Opened anew each round, as a user does: it reads the folder's state as it opens.
        ProjectCloudSyncDialogWidget* dialog = walk.openSaveDialog();
        if (!dialog)
            fail(QStringLiteral("no Save dialog"));
        if (!walk.waitFor([&] { return dialog->saveButton()->isEnabled() && !versions.isBusy(); }, false))
            fail(QStringLiteral("Save stays disabled"));
        CloudSyncToolbarWidget* chip = walk.top<ProjectEditorView>()->modeBar()->saveChip();
        const QString before = versions.log().first().sha;
        QElapsedTimer timer;
        timer.start();
        road::click(dialog->saveButton());
        if (!walk.waitFor([&] {
                return !versions.isBusy() && versions.outgoing() == 0 && versions.log().first().sha != before &&
                       chip->look().label == QStringLiteral("Saved");
            }, false, 600000))
            fail(QStringLiteral("the save did not end: ") + chip->look().label + QStringLiteral(" ") +
                 versions.lastError().value_or(QString()));
        saves.push_back(double(timer.nsecsElapsed()) / 1e6);
        QPointer<ProjectCloudSyncDialogWidget> closing(dialog);
        if (!dialog->requestClose() || !walk.waitFor([&] { return !closing || !closing->isVisible(); }, false))
            fail(QStringLiteral("the Save dialog does not close"));

        const double addMs = git(peer.path(), {QStringLiteral("add"), QStringLiteral("-A")});
        const double commitMs =
            git(peer.path(), {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("v")});
        const double bundleMs =
            git(peer.path(), {QStringLiteral("bundle"), QStringLiteral("create"), QStringLiteral("-q"), bundle,
                              QStringLiteral("HEAD")});
        QFile::remove(bundle);
        adds.push_back(addMs);
        commits.push_back(commitMs);
        bundles.push_back(bundleMs);
        peers.push_back(addMs + commitMs + bundleMs);
        std::fprintf(stderr, "round %d: ours %.0f ms, git %.0f ms\n", round + 1, saves.back(), peers.back());
    }
    const double saveMs = median(saves);
    const double peerMs = median(peers);
    std::printf("a version of %d new files, median of %d alternating rounds: Save to \"Saved\" %.0f ms, "
                "git add + commit + bundle of the same tree %.0f ms; ratio %.2f x\n",
                fileCount, rounds, saveMs, peerMs, saveMs / peerMs);
    std::printf("git medians: add %.0f, commit %.0f, bundle %.0f ms; ours per round:", median(adds), median(commits),
                median(bundles));
    for (double ms : saves)
        std::printf(" %.0f", ms);
    std::printf(" ms; git per round:");
    for (double ms : peers)
        std::printf(" %.0f", ms);
    std::printf(" ms; peak memory %.0f MiB\n", peakResidentMiB(QStringLiteral("self")));
    return 0;
}
