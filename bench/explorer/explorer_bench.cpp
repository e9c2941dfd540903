// explorer_bench DIR - lists DIR as the explorer does, then times, for our
// tree pane and for a QStandardItemModel in a QTreeView fed the same paths:
// the time to first rows, expanding every folder, scroll steps, collapsing;
// three rounds in which the two take turns, the medians compared.

#include "model/ide/project_explorer_tree.h"
#include "services/scrivel/frame_scheduler.h"
#include "services/project/flutter_project_scaffold_helper.h"
#include "widgets/project_editor_view/explorer/project_explorer_tree_pane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QListView>
#include <QPixmap>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Each pane is scrolled this many times, and the figure reported is the mean per step.
constexpr int scrollStepCount = 200;

// Goes through nanoseconds to keep fractions of a millisecond: 1,500,000 ns gives 1.5.
double ms(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// One round's result for one side. The times are in milliseconds, with scrollStep the mean of one
// step; rows is a count, not a timing.
struct Figures {
    double firstRows = 0, expandAll = 0, scrollStep = 0, collapse = 0;
    qsizetype rows = 0;
};

void scrollSteps(QScrollBar* bar, QWidget* viewport, double& perStep)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < scrollStepCount; ++i) {
        // setValue clamps to the bar's maximum, so on a list too short for all the steps the last
        // ones draw the same bottom screen again and still count.
        bar->setValue(bar->value() + bar->singleStep() * 3);
        // grab() renders the viewport now, with the rows that came into view.
        const QPixmap frame = viewport->grab();
        if (frame.isNull())
            std::fprintf(stderr, "no frame\n");
    }
    perStep = ms(timer) / scrollStepCount;
}

// A session with the given folders expanded, nothing selected; nothing is told.
class ExpandedOnly final : public ProjectExplorerPaneSession {
public:
    explicit ExpandedOnly(const QSet<QString>& expanded) : m_expanded(expanded) {}
    QSet<QString> expandedPaths() override { return m_expanded; }
    std::optional<QString> selectedPath() override { return std::nullopt; }
    void toggleFolder(const QString&) override {}
    void openFile(const QString&) override {}

private:
    // Refers to the caller's set without copying it, so the set must outlive the session. runOurs
    // declares its set before the pane for this reason: locals are destroyed in reverse order.
    const QSet<QString>& m_expanded;
};

Figures runOurs(const QStringList& paths, const QStringList& folders)
{
    Figures figures;
    QElapsedTimer timer;
    // Started before the tree is built, so the first-rows figure covers tree, index, pane and
    // first paint, as runPeer's covers filling and sorting its model.
    timer.start();
    auto tree = ProjectFileTreeBuilder::buildFromPaths(paths, QStringLiteral("project"));
    auto index = std::make_shared<ProjectExplorerTreeIndex>(ProjectExplorerTreeIndex::fromTree(*tree));
    QSet<QString> expanded{projectRootFolderKey};
    ProjectExplorerTreePane pane(tree, index, std::make_shared<ExpandedOnly>(expanded));
    pane.resize(280, 800);
    pane.show();
    // repaint() paints at once. An update() would wait for an event loop, which this program never
    // runs, and the timer would miss the painting.
    pane.listView()->viewport()->repaint();
    figures.firstRows = ms(timer);

    // Filled before the timer restarts, so building the set is not counted as expanding.
    QSet<QString> all{projectRootFolderKey};
    for (const QString& folder : folders)
        all.insert(folder);
    timer.restart();
    pane.sessionExpandedPathsChanged(all);
    pane.listView()->viewport()->repaint();
    figures.expandAll = ms(timer);
    // Read while everything is expanded; after the collapse below it would no longer be the full
    // count.
    figures.rows = qsizetype(pane.rows().size());
    scrollSteps(pane.listView()->verticalScrollBar(), pane.listView()->viewport(), figures.scrollStep);
    timer.restart();
    pane.tapRow(0); // collapses the root with everything below it
    pane.listView()->viewport()->repaint();
    figures.collapse = ms(timer);
    return figures;
}

Figures runPeer(const QStringList& paths)
{
    Figures figures;
    QElapsedTimer timer;
    timer.start();
    QStandardItemModel model;
    auto* root = new QStandardItem(QStringLiteral("project"));
    model.appendRow(root);
    // Maps a folder's path, without a trailing slash, to its item. The empty path stands for the
    // root.
    QHash<QString, QStandardItem*> folders;
    folders.insert(QString(), root);
    for (const QString& raw : paths) {
        const bool isFolder = raw.endsWith(QLatin1Char('/'));
        const QString path = isFolder ? raw.chopped(1) : raw;
        const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QString prefix;
        QStandardItem* parent = root;
        // Walks down one path, creating folders as needed: "lib/src/a.dart" finds or makes "lib",
        // then "lib/src", then appends "a.dart" there as a leaf. Parents therefore need not be
        // listed, or come first.
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const bool last = i == parts.size() - 1;
            prefix = i == 0 ? parts[i] : prefix + QLatin1Char('/') + parts[i];
            if (last && !isFolder) {
                parent->appendRow(new QStandardItem(parts[i]));
                break;
            }
            QStandardItem* folder = folders.value(prefix);
            if (!folder) {
                folder = new QStandardItem(parts[i]);
                parent->appendRow(folder);
                folders.insert(prefix, folder);
            }
            parent = folder;
        }
    }
    // Sorts the children at every level too, so once after filling is enough. It is part of the
    // first-rows time.
    model.sort(0);
    QTreeView view;
    // Lets the view take one row's height for all instead of measuring each.
    view.setUniformRowHeights(true);
    view.setHeaderHidden(true);
    view.setModel(&model);
    view.resize(280, 800);
    // Opens the root alone, the same starting state as in runOurs.
    view.expand(model.index(0, 0));
    view.show();
    view.viewport()->repaint();
    figures.firstRows = ms(timer);
    timer.restart();
    view.expandAll();
    view.viewport()->repaint();
    figures.expandAll = ms(timer);
    figures.rows = folders.size() + paths.size();
    scrollSteps(view.verticalScrollBar(), view.viewport(), figures.scrollStep);
    timer.restart();
    view.collapseAll();
    view.viewport()->repaint();
    figures.collapse = ms(timer);
    return figures;
}

Figures medians(const std::vector<Figures>& rounds)
{
    const auto middle = [&](double Figures::*field) {
        std::vector<double> values;
        for (const Figures& f : rounds)
            values.push_back(f.*field);
        std::sort(values.begin(), values.end());
        // With three rounds of 12, 9 and 30 this takes index 1 of 9, 12, 30, so 12; one slow round
        // does not move the figure.
        return values[values.size() / 2];
    };
    // Copied for its row count, which is not a median. The list of rounds must not be empty.
    Figures out = rounds.front();
    out.firstRows = middle(&Figures::firstRows);
    out.expandAll = middle(&Figures::expandAll);
    out.scrollStep = middle(&Figures::scrollStep);
    out.collapse = middle(&Figures::collapse);
    return out;
}

void print(const char* label, const Figures& f)
{
    std::printf("  %-30s first rows %8.1f ms  expand all %8.1f ms  scroll step %7.3f ms  collapse %7.1f ms  (%lld rows)\n",
                label, f.firstRows, f.expandAll, f.scrollStep, f.collapse, static_cast<long long>(f.rows));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Checked after QApplication is constructed, which removes Qt's own options such as -platform
    // from argc.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    ManualFrameScheduler frames;
    // Listed once, before any timer, so disk reading is in no figure and both sides get the same
    // paths.
    const QStringList paths = FlutterProjectScaffoldHelper::listExplorerDiskPathsSync(QString::fromLocal8Bit(argv[1]));
    QStringList folders;
    for (const QString& path : paths) {
        if (path.endsWith(QLatin1Char('/')))
            folders << path.chopped(1);
    }
    std::printf("paths: %lld (%lld folders)\n", static_cast<long long>(paths.size()),
                static_cast<long long>(folders.size()));
    // The two take turns, round by round, so that both meet the same load;
    // each figure is the median of the rounds.
    std::vector<Figures> oursRounds;
    std::vector<Figures> peerRounds;
    for (int round = 0; round < 3; ++round) {
        oursRounds.push_back(runOurs(paths, folders));
        peerRounds.push_back(runPeer(paths));
    }
    const Figures ours = medians(oursRounds);
    const Figures peer = medians(peerRounds);
    std::printf("medians of 3 alternating rounds\n");
    print("explorer tree pane", ours);
    print("QStandardItemModel+QTreeView", peer);
    // Below 1 ours is faster: 20 ms against 40 ms prints 0.50.
    std::printf("  ratio ours/peer: first rows %.2f  expand all %.2f  scroll step %.2f  collapse %.2f\n",
                ours.firstRows / peer.firstRows, ours.expandAll / peer.expandAll, ours.scrollStep / peer.scrollStep,
                ours.collapse / peer.collapse);
    return 0;
}
