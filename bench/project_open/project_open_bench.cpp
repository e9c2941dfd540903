// Opening a project of 100,000 files as a user does, through the program's
// real window offscreen: a new basic web project with one file open in the
// editor, then 100,000 generated source files written into its folder and
// committed with plain git; back on the dashboard, its card is clicked and
// the time is taken until the editor is usable: the editor screen shown, the
// explorer listing the project and the file painted in the editor. The
// codebase index is then built in the background; the longest time the UI
// thread stays away from its event loop (a 1 ms timer's largest gap) is taken
// from the click to the index ready, and from the editor usable to the index
// ready, beside the most CPU time the thread spent between two ticks (its
// longest slice of work, which other programs on a busy machine do not
// lengthen). With ORVANE_START_TRACE set, the start trace marks the click, the
// editor usable and the index ready among the program's own open marks.
//
// The peer, in the same run and process: what any program must do to show
// the same: `rg --files` lists the tree, a QStandardItemModel in a QTreeView
// shows it with the top folders open, a QPlainTextEdit shows the same file,
// both painted. Three rounds, ours and the peer taking turns; medians printed
// with the ratio, the aim (open within 2 s, no stall over 16 ms) beside them.
//
//   bench_project_open [FILES]   (default 100,000)
// Needs the machine's node, npm, git and rg, and the sidecar's packages.

#include "main_window.h"
#include "road_walk.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/cursor_workspace_controller/controller_cursor_workspace.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "infra/logging/start_trace.h"
#include "view/dashboard_view/dashboard_view.h"
#include "view/project_editor_view/project_editor_view.h"
#include "widgets/dashboard_view/project_card_widget.h"
#include "widgets/project_editor_view/editor/development_editor_widget.h"
#include "widgets/project_editor_view/explorer/project_explorer_tree_pane.h"
#include "widgets/project_editor_view/explorer/project_explorer_widget.h"
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"
#include "widgets/project_editor_view/shell/project_editor_shell_widget.h"
#include "widgets/scrivel/code_area.h"
#include "widgets/scrivel/scrivel_control.h"

#include "common/bench_figures.h"
#include "common/road_bench.h"
#include "common/scale_project.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

namespace {

int generatedFiles = 100000;
constexpr int rounds = 3;
constexpr int openLimitMs = 120000;
const QString projectName = QStringLiteral("Bench Scale");
// The dashboard shows the project's package name.
const QString cardName = QStringLiteral("bench_scale");
const QString openFile = QStringLiteral("app/page.tsx");

[[noreturn]] void fail(const QString& why) { failBench("bench_project_open", why); }

double msOf(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

double threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// The longest time between two ticks of a 1 ms timer on the UI thread, and
// the most CPU time the thread spent between two ticks: its longest slice of
// work, without the time other programs held the processor (a loaded machine
// makes the first longer, not the second).
class StallMeter {
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_longestNs = 0;
        m_longestCpuNs = 0;
        m_clock.start();
        m_lastNs = 0;
        m_lastCpuNs = threadCpuNs();
        m_timer.start();
    }
    // Forgets the longest gap so far; the next gap counts from now.
    void restart()
    {
        tick();
        m_longestNs = 0;
        m_longestCpuNs = 0;
    }
    double longestMs() const { return double(m_longestNs) / 1e6; }
    double longestSliceMs() const { return m_longestCpuNs / 1e6; }
    void stop() { m_timer.stop(); }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longestNs = std::max(m_longestNs, now - m_lastNs);
        m_lastNs = now;
        const double cpu = threadCpuNs();
        m_longestCpuNs = std::max(m_longestCpuNs, cpu - m_lastCpuNs);
        m_lastCpuNs = cpu;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
    double m_lastCpuNs = 0;
    double m_longestCpuNs = 0;
};

void git(const QString& root, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(root);
    process.start(QStringLiteral("git"), arguments);
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        fail(QStringLiteral("git %1: %2").arg(arguments.join(u' '), QString::fromUtf8(process.readAllStandardError())));
}

// How far the open has come: 0 nothing, 1 the editor screen shown, 2 the
// explorer listing the project's rows, 3 the file painted in the editor too.
int openStage(road::RoadWalk& walk)
{
    ProjectEditorView* view = walk.top<ProjectEditorView>();
    if (!view || !view->isVisible() || !view->shell())
        return 0;
    ProjectExplorerWidget* explorer = view->shell()->explorer();
    ProjectExplorerTreePane* pane = explorer ? explorer->pane() : nullptr;
    if (!pane || !pane->isVisible() || pane->rows().size() < 3)
        return 1;
    DevelopmentEditorWidget* area = view->shell()->editor();
    OrvaneScrivEditorWidget* editor = area ? area->codeEditor() : nullptr;
    if (!editor || !editor->isVisible() || editor->isBinding() || editor->text().isEmpty() || !editor->control())
        return 2;
    CodeFieldRenderer* renderer = editor->control()->renderer();
    return renderer && !CodeFieldRenderer::Testing(*renderer).lastLineNumberColors().isEmpty() ? 3 : 2;
}

struct OpenFigures {
    double screen = 0;       // click to the editor screen shown
    double explorer = 0;     // click to the explorer's rows
    double usable = 0;       // click to the editor usable
    double indexReady = 0;   // click to the index ready
    double stallOpen = 0;    // the longest stall from the click to the editor usable
    double stallIndex = 0;   // the longest stall from the editor usable to the index ready
    double sliceOpen = 0;    // the longest UI-thread slice (CPU time) from the click to the editor usable
    double sliceIndex = 0;   // the same from the editor usable to the index ready
    int indexedFiles = 0;
};

OpenFigures openOurs(road::RoadWalk& walk)
{
    ProjectCardWidget* card = nullptr;
    if (!walk.waitFor([&] {
            DashboardView* dashboard = walk.top<DashboardView>();
            for (ProjectCardWidget* candidate : dashboard ? dashboard->cards() : QList<ProjectCardWidget*>{})
                if (candidate->inputs().project.name.compare(projectName, Qt::CaseInsensitive) == 0 ||
                    candidate->inputs().project.name == cardName)
                    card = candidate;
            return card != nullptr;
        }, false))
    {
        QStringList shown;
        if (DashboardView* dashboard = walk.top<DashboardView>())
            for (ProjectCardWidget* candidate : dashboard->cards())
                shown << candidate->inputs().project.name;
        fail(QStringLiteral("no card of the project on the dashboard (cards: %1; pages: %2)")
                 .arg(shown.join(QStringLiteral(", ")), walk.pages().join(u',')));
    }
    ControllerCursorWorkspace& index = appContainer().read(cursorWorkspaceController);
    const std::optional<QDateTime> syncedBefore = index.lastSynced();
    OpenFigures figures;
    StallMeter meter;
    QElapsedTimer timer;
    timer.start();
    meter.start();
    StartTrace::mark("bench-click");
    road::click(card);
    for (int stage = 0; (stage = openStage(walk)) < 3;) {
        if (stage >= 1 && figures.screen == 0) {
            figures.screen = msOf(timer);
            std::fprintf(stderr, "  the editor screen at %.0f ms\n", figures.screen);
        }
        if (stage >= 2 && figures.explorer == 0) {
            figures.explorer = msOf(timer);
            std::fprintf(stderr, "  the explorer's rows at %.0f ms\n", figures.explorer);
        }
        if (timer.elapsed() > openLimitMs)
            fail(QStringLiteral("the editor is not usable after %1 ms; pages: %2").arg(timer.elapsed()).arg(road::shownTexts().left(400)));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    figures.usable = msOf(timer);
    StartTrace::mark("bench-usable");
    if (figures.screen == 0)
        figures.screen = figures.usable;
    if (figures.explorer == 0)
        figures.explorer = figures.usable;
    figures.stallOpen = meter.longestMs();
    figures.sliceOpen = meter.longestSliceMs();
    meter.restart();
    const auto indexed = [&] {
        return index.phase() == CodebaseIndexPhase::ready && index.lastSynced() && index.lastSynced() != syncedBefore;
    };
    while (!indexed()) {
        if (index.phase() == CodebaseIndexPhase::error)
            fail(QStringLiteral("the index failed: ") + index.errorText().value_or(QString()));
        if (timer.elapsed() > openLimitMs)
            fail(QStringLiteral("the index is not ready after %1 ms (%2)").arg(timer.elapsed()).arg(index.statusLabel()));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    figures.indexReady = msOf(timer);
    StartTrace::mark("bench-index-ready");
    figures.stallIndex = meter.longestMs();
    figures.sliceIndex = meter.longestSliceMs();
    figures.indexedFiles = index.fileCount();
    meter.stop();
    return figures;
}

// The same tree and file shown by a plain Qt program: rg lists, a tree view
// shows, a text view shows the file; both painted.
double openPeer(const QString& rg, const QString& root)
{
    QElapsedTimer timer;
    timer.start();
    QProcess listing;
    listing.setWorkingDirectory(root);
    listing.start(rg, {QStringLiteral("--files")});
    if (!listing.waitForFinished(600000) || listing.exitCode() != 0)
        fail(QStringLiteral("rg --files failed"));
    const QList<QByteArray> lines = listing.readAllStandardOutput().split('\n');

    QStandardItemModel model;
    auto* top = new QStandardItem(projectName);
    model.appendRow(top);
    QHash<QString, QStandardItem*> folders;
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        const QStringList parts = QString::fromUtf8(line).split(QLatin1Char('/'));
        QStandardItem* parent = top;
        QString prefix;
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            prefix = i == 0 ? parts[i] : prefix + QLatin1Char('/') + parts[i];
            QStandardItem*& folder = folders[prefix];
            if (!folder) {
                folder = new QStandardItem(parts[i]);
                parent->appendRow(folder);
            }
            parent = folder;
        }
        parent->appendRow(new QStandardItem(parts.last()));
    }
    model.sort(0);
    QFile file(root + QLatin1Char('/') + openFile);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("the peer cannot read ") + openFile);
    QSplitter window;
    auto* tree = new QTreeView(&window);
    tree->setUniformRowHeights(true);
    tree->setHeaderHidden(true);
    tree->setModel(&model);
    tree->expand(model.index(0, 0));
    auto* text = new QPlainTextEdit(&window);
    text->setPlainText(QString::fromUtf8(file.readAll()));
    window.resize(1280, 800);
    window.show();
    tree->viewport()->repaint();
    text->viewport()->repaint();
    return msOf(timer);
}

} // namespace

int main(int argc, char** argv)
{
    RoadBenchProgram program(argc, argv);
    if (argc > 1)
        generatedFiles = std::max(1, QString::fromLocal8Bit(argv[1]).toInt());
    const QString rg = QStandardPaths::findExecutable(QStringLiteral("rg"));
    if (rg.isEmpty())
        fail(QStringLiteral("rg is not on the PATH"));

    host::MainWindow window;
    road::RoadWalk walk(window, nullptr);
    if (const QString failed = walkToNewWebProject(walk, projectName); !failed.isEmpty())
        fail(failed);
    const QString root = appContainer().read(ideSessionController).lastExportPath().value_or(QString());
    if (root.isEmpty())
        fail(QStringLiteral("the new project has no folder"));
    if (const QString opened = walk.openFromExplorer(openFile); !opened.isEmpty())
        fail(opened);
    if (const QString back = walk.backToDashboard(); !back.isEmpty())
        fail(back);

    std::fprintf(stderr, "writing %d files into %s\n", generatedFiles, qPrintable(root));
    if (!scale_project::generate(root, QStringLiteral("src/scale"), generatedFiles, 0, {}))
        fail(QStringLiteral("cannot write the generated files"));
    git(root, {QStringLiteral("add"), QStringLiteral("-A")});
    git(root, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("generated sources")});

    std::vector<double> screens, explorers, usable, indexReady, stallOpen, stallIndex, sliceOpen, sliceIndex, peers;
    int indexedFiles = 0;
    for (int round = 0; round < rounds; ++round) {
        const OpenFigures ours = openOurs(walk);
        if (const QString back = walk.backToDashboard(); !back.isEmpty())
            fail(back);
        const double peer = openPeer(rg, root);
        std::fprintf(stderr,
                     "round %d: screen %.0f ms, explorer %.0f ms, usable %.0f ms (longest stall %.1f ms), index ready "
                     "%.0f ms (longest stall after usable %.1f ms, %d files), peer %.0f ms; longest UI-thread slice "
                     "%.1f ms while opening, %.1f ms while the index builds\n",
                     round + 1, ours.screen, ours.explorer, ours.usable, ours.stallOpen, ours.indexReady, ours.stallIndex,
                     ours.indexedFiles, peer, ours.sliceOpen, ours.sliceIndex);
        screens.push_back(ours.screen);
        explorers.push_back(ours.explorer);
        usable.push_back(ours.usable);
        indexReady.push_back(ours.indexReady);
        stallOpen.push_back(ours.stallOpen);
        stallIndex.push_back(ours.stallIndex);
        sliceOpen.push_back(ours.sliceOpen);
        sliceIndex.push_back(ours.sliceIndex);
        peers.push_back(peer);
        indexedFiles = ours.indexedFiles;
    }
    const double oursMs = median(usable);
    const double peerMs = median(peers);
    std::printf("open of a project of %d files, median of %d alternating rounds: click to the editor usable %.0f ms "
                "(aim within 2000), rg --files + tree view + text view of the same %.0f ms; ratio %.2f\n",
                generatedFiles, rounds, oursMs, peerMs, oursMs / peerMs);
    std::printf("  on the way: the editor screen shown %.0f ms, the explorer's rows %.0f ms (medians)\n", median(screens),
                median(explorers));
    std::printf("longest UI stall: while opening %.1f ms (median; worst %.1f), while the index builds %.1f ms (median; "
                "worst %.1f; aim under 16); index ready %.0f ms after the click (%d files)\n",
                median(stallOpen), *std::max_element(stallOpen.begin(), stallOpen.end()), median(stallIndex),
                *std::max_element(stallIndex.begin(), stallIndex.end()), median(indexReady), indexedFiles);
    std::printf("longest UI-thread slice (its CPU time, without other programs' share of the processor): while "
                "opening %.1f ms (median; worst %.1f), while the index builds %.1f ms (median; worst %.1f)\n",
                median(sliceOpen), *std::max_element(sliceOpen.begin(), sliceOpen.end()), median(sliceIndex),
                *std::max_element(sliceIndex.begin(), sliceIndex.end()));
    std::printf("peak memory %.0f MiB; load %s\n", peakResidentMiB(QStringLiteral("self")), qPrintable(loadAverages()));
    endEverythingStarted();
    return 0;
}
