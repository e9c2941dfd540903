/*
 * Shows a project's files as a tree under a header of actions. Change signals from the session and
 * the disk loader run sync(), which works out the list of paths; startTreeBuild() turns that list
 * into a tree on a worker thread. The result comes back to the UI thread, is stored in the members
 * and goes to the pane, which is created with the first result, so a hint fills the body until
 * then. A generation counter drops results built from older paths. File operations reach the
 * widget through a view that survives its deletion, and the pane reads the session through an
 * adapter.
 */
#include "widgets/project_editor_view/explorer/project_explorer_widget.h"

#include "widgets/project_editor_view/editor_controllers/editor_controllers.h"

#include "controller/analyzer_controller/controller_analyzer.h"
#include "controller/analyzer_controller/scriv_diagnostics_bridge.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "controller/project_controller/controller_project.h"
#include "model/project/project_type.h"
#include "infra/crash/guarded_scope.h"
#include "services/project/flutter_project_scaffold_helper.h"
#include "services/ide/ide_keymap.h"
#include "services/ide/project_explorer_menu_helper.h"
#include "services/project/project_disk_read_cache.h"
#include "services/project/project_explorer_path_filter.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/common/ide/ide_panel_header_icon_button.h"
#include "widgets/common/ide/ide_sidebar_toggle.h"
#include "widgets/project_editor_view/editor_controllers/editor_controllers.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/snack_bar/orvane_snack_bar.h"
#include "widgets/loading/orvane_spinner.h"
#include "widgets/project_editor_view/explorer/project_explorer_disk_paths_loader.h"
#include "widgets/project_editor_view/explorer/project_explorer_menu_app_neighbours.h"
#include "widgets/project_editor_view/explorer/project_explorer_tree_pane.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// What one build carries from the worker to the UI thread. The tree, the index and the folder list
// all come from the same paths, so they have to be taken over together.
struct BuiltTree {
    QStringList paths; // what the tree shows, filtered and sorted
    ProjectFileNodePtr tree;
    std::shared_ptr<const ProjectExplorerTreeIndex> index;
    QStringList folderPaths;
};

// Listings up to this size are filtered and sorted at once on the UI thread
// (a few milliseconds), so the header's count follows the files at once;
// larger ones (a project of many thousand files) on the tree's worker.
constexpr qsizetype pathsFilteredAtOnce = 5000;

// Walks the tree depth first and lists a folder before the folders inside it: for a folder a that
// holds b, a's path comes first.
void collectFolderPaths(const ProjectFileNode& node, QStringList& out)
{
    for (const auto& child : node.children) {
        if (child->isFile)
            continue;
        // A folder without a path is left out of the list, yet its children are still visited.
        if (!child->path.isEmpty())
            out << child->path;
        collectFolderPaths(*child, out);
    }
}

// Runs on a worker thread, so it works only on its arguments and touches no widget or controller.
// The tree must be built first, because the index and the folder list are read from it.
BuiltTree buildTree(const QStringList& paths, const QString& rootName)
{
    BuiltTree built;
    built.paths = paths;
    built.tree = ProjectFileTreeBuilder::buildFromPaths(paths, rootName);
    built.index = std::make_shared<ProjectExplorerTreeIndex>(ProjectExplorerTreeIndex::fromTree(*built.tree));
    collectFolderPaths(*built.tree, built.folderPaths);
    return built;
}

// Gives "Project" when no project is selected or its name is empty, so the result is never empty.
// sync() relies on that to get a first tree even for an empty list of paths.
QString projectName(const ControllerProject& projects)
{
    const auto& project = projects.selectedProject();
    return project && !project->name.isEmpty() ? project->name : QStringLiteral("Project");
}

} // namespace

// The explorer as its file operations see it: gone once the widget is.
class ProjectExplorerWidgetView final : public ProjectExplorerView {
public:
    explicit ProjectExplorerWidgetView(ProjectExplorerWidget& explorer) : m_explorer(&explorer) {}
    // The guarded pointer turns null when the widget is destroyed. The view is held by shared
    // pointer and may outlive the widget, which is why each method that uses the explorer checks
    // it first.
    bool isMounted() override { return !m_explorer.isNull(); }
    void openFile(const QString& path) override
    {
        if (m_explorer)
            m_explorer->openFile(path);
    }
    void projectChanged() override
    {
        if (m_explorer)
            m_explorer->handleProjectChanged();
    }
    void startRename(const ProjectExplorerTarget& target) override
    {
        if (m_explorer)
            m_explorer->startInlineRename(target);
    }
    void showNotice(const QString& text) override
    {
        if (!m_explorer)
            return;
        // Without a messenger around the explorer the notice is dropped silently.
        if (OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::of(m_explorer)) {
            OrvaneSnackBar notice;
            notice.content = text;
            notice.duration = std::chrono::seconds(4);
            messenger->showSnackBar(notice);
        }
    }
    void copyToSystemClipboard(const QString& text) override
    {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    }

private:
    QPointer<ProjectExplorerWidget> m_explorer;
};

namespace {

// The session's folder, listed through the disk read cache.
class SessionDiskSource final : public ProjectExplorerDiskPathsLoader::Source {
public:
    SessionDiskSource(ControllerIdeSession& session, ControllerProject& projects)
        : m_session(session)
        , m_projects(projects)
    {
    }
    std::optional<QString> root() override { return m_session.lastExportPath(); }
    int diskRevision() override { return m_session.diskRevision(); }
    // Takes its arguments by value, since a coroutine may resume after the caller's own variables
    // are gone.
    QCoro::Task<QStringList> list(int revision, QString root) override
    {
        auto listing = ProjectDiskReadCache::explorerDiskPaths(revision, root);
        const QStringList paths = co_await listing;
        // Read after the wait, so the filter uses the project that is selected when the listing
        // arrives, not the one selected when it was asked for. With no project the type id is
        // empty.
        const auto& project = m_projects.selectedProject();
        co_return ProjectExplorerPathFilter::shownForProjectType(paths, project ? project->typeId : QString());
    }
    void invalidate(const QString& root) override { ProjectDiskReadCache::invalidate(root); }

private:
    // Held by reference: both controllers must outlive the loader that shares this source.
    ControllerIdeSession& m_session;
    ControllerProject& m_projects;
};

} // namespace

// The pane's session: the IDE session's expanded and selected paths; a file
// opens through the explorer. Made and used while the explorer lives.
class ProjectExplorerWidget::PaneSession final : public ProjectExplorerPaneSession {
public:
    explicit PaneSession(ProjectExplorerWidget* explorer) : m_explorer(explorer) {}
    QSet<QString> expandedPaths() override
    {
        // Bound to one name so that begin and end below belong to the same list.
        const QStringList& list = m_explorer->m_session.expandedFolderPaths();
        return QSet<QString>(list.begin(), list.end());
    }
    std::optional<QString> selectedPath() override { return m_explorer->m_session.selectedFilePath(); }
    void toggleFolder(const QString& key) override { m_explorer->m_session.toggleFolder(key); }
    void openFile(const QString& path) override { m_explorer->openFile(path); }

private:
    ProjectExplorerWidget* m_explorer;
};

// m_session is taken from the member m_controllers, not from the parameter, which has been moved
// from by then. This depends on m_controllers being declared before m_session in the class.
ProjectExplorerWidget::ProjectExplorerWidget(std::shared_ptr<EditorControllers> controllers, QList<FileModel> files,
                                             bool isCreatingProject, QWidget* parent)
    : QWidget(parent), m_controllers(std::move(controllers)), m_session(m_controllers->ideSession()),
      m_files(std::move(files)), m_isCreatingProject(isCreatingProject)
{
    // Has to exist before the first sync(), which uses the loader without a null check.
    m_loader = new ProjectExplorerDiskPathsLoader(
        std::make_shared<SessionDiskSource>(m_session, m_controllers->project()), this);

    ProjectExplorerMenuHelper::Neighbours neighbours;
    neighbours.session = std::make_shared<AppProjectExplorerSession>(m_session);
    neighbours.project = std::make_shared<AppProjectExplorerProjectState>(m_controllers);
    neighbours.assistant = std::make_shared<AppProjectExplorerAssistantFiles>(m_controllers);
    neighbours.cloudSync = std::make_shared<AppProjectExplorerCloudSyncNotes>(m_controllers);
    neighbours.dartCleanup = std::make_shared<AppProjectExplorerDartCleanup>(m_controllers, this);
    neighbours.view = std::make_shared<ProjectExplorerWidgetView>(*this);
    neighbours.dialogs = std::make_shared<AppProjectExplorerDialogs>(this);
    m_menu = ProjectExplorerMenuHelper::create(std::move(neighbours), m_controllers->explorerClipboard());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(headerHeight);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(4, 4, 4, 4);
    headerLayout->setSpacing(4);
    // Must stay the first item of this row: countFitsHeaderRow() reads item 0 as the toggle when
    // it works out the free width.
    headerLayout->addWidget(new IdeSidebarToggleButton(IdeSidebarToggleSide::Left, QStringLiteral("Hide project explorer"),
                                                       [this] { m_session.toggleExplorerPanelCollapsed(); }, header));
    m_buttonsBox = new QWidget(header);
    auto* buttons = new QHBoxLayout(m_buttonsBox);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(2);
    // Every button made here joins m_rootButtons, which updateHeader() disables while the session
    // has no project folder. The lambda captures locals by reference, so it may only be called
    // inside this constructor.
    auto addButton = [&](const QString& tooltip, const QString& icon, std::function<void()> action) {
        auto* button = new IdePanelHeaderIconButton(tooltip, icon, std::move(action), m_buttonsBox);
        buttons->addWidget(button);
        m_rootButtons << button;
        return button;
    };
    addButton(QStringLiteral("New File"), QStringLiteral("note_add"),
              [this] { GuardedScope::start(m_menu->createNewFile(newFileFolder())); });
    m_formatButton = addButton(QStringLiteral("Format & cleanup all Dart files (%1)")
                                   .arg(IdeKeymap::primaryModifierShortcut(Qt::Key_L, true, true)),
                               QStringLiteral("auto_fix_high"), [this] { handleProjectChanged(); });
    addButton(QStringLiteral("Refresh"), QStringLiteral("refresh"), [this] { handleProjectChanged(); });
    m_spinner = new OrvaneSpinner(12, m_buttonsBox);
    buttons->addWidget(m_spinner);
    m_countLabel = new QLabel(m_buttonsBox);
    m_countLabel->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(ThemeHelper::textSecondary.css())
        .arg(TypeScale::caption));
    buttons->addWidget(m_countLabel);
    buttons->addStretch(1);
    // The folder list is read at the click, so it is that of the latest finished tree and not of
    // the moment the button was made.
    addButton(QStringLiteral("Expand All"), QStringLiteral("unfold_more"),
              [this] { m_session.expandAllFolders(m_folderPaths); });
    addButton(QStringLiteral("Collapse All"), QStringLiteral("unfold_less"), [this] { m_session.collapseAllFolders(); });
    headerLayout->addWidget(m_buttonsBox, 1);
    m_menuButton = new IdePanelHeaderIconButton(QStringLiteral("Project actions"), QStringLiteral("more_horiz"),
                                                [this] { showHeaderMenu(); }, header);
    headerLayout->addWidget(m_menuButton);
    headerLayout->addStretch(0);
    layout->addWidget(header);

    m_body = new QStackedWidget(this);
    m_hint = new QLabel(m_body);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(ThemeHelper::textMuted.css())
        .arg(TypeScale::small));
    m_body->addWidget(m_hint);
    // An empty host that holds the pane's place in the stack until the first tree is ready and the
    // pane can be created.
    m_paneHost = new QWidget(m_body);
    auto* paneLayout = new QVBoxLayout(m_paneHost);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_paneHost);
    layout->addWidget(m_body, 1);

    // Connected only after the header and body exist, because each of these slots may touch them
    // at once. Settings changes need just the header, and analyzer changes just the marks.
    connect(&m_session, &ControllerIdeSession::changed, this, [this] { sync(); });
    connect(m_loader, &ProjectExplorerDiskPathsLoader::changed, this, [this] { sync(); });
    connect(&m_controllers->ideSettings(), &ControllerIdeSettings::changed, this, [this] { updateHeader(); });
    connect(&m_controllers->analyzer(), &ControllerAnalyzer::changed, this, [this] { syncMarks(); });
    // This first call fills the header and the hint before the listing has been started. Later
    // results arrive through the loader's changed signal.
    sync();
    GuardedScope::start(m_loader->reload());
}

ProjectExplorerWidget::~ProjectExplorerWidget() = default;

// While the disk is the source of truth the paths of these files are ignored, but the creating
// flag still counts for the hint.
void ProjectExplorerWidget::setFiles(QList<FileModel> files, bool isCreatingProject)
{
    m_files = std::move(files);
    m_isCreatingProject = isCreatingProject;
    sync();
}

// Only asks for a new listing. The tree follows later, when the loader's changed signal runs
// sync().
void ProjectExplorerWidget::handleProjectChanged()
{
    m_loader->requestReload(true);
}

void ProjectExplorerWidget::openFile(const QString& path)
{
    IdeSessionEditorActions::openEditorFile(m_session, path);
}

// Safe to call as often as wanted: it compares the present state with what it saw last and starts
// work only for a difference. The loader comes first, then the paths, the tree, the pane's state
// and finally the hint and header, as each step reads what the one before it left.
void ProjectExplorerWidget::sync()
{
    const std::optional<QString> root = m_session.lastExportPath();
    const int revision = m_session.diskRevision();
    const bool revisionMoved = revision != m_seenRevision;
    m_seenRoot = root;
    // Stored before the loader is called, so that if the call leads back into sync(), the same
    // revision does not count as moved a second time.
    m_seenRevision = revision;
    // Covers a new revision of the folder that is already loaded. For another folder, or while a
    // listing runs, nothing is requested here and the decision is left to syncWithWorkspace().
    if (revisionMoved && root && root == m_loader->loadedRootPath() && !m_loader->isLoading())
        m_loader->requestReload();
    m_loader->syncWithWorkspace();

    const bool diskMode = m_session.diskSourceOfTruth();
    // Stays empty in disk mode, so a change of the editor's files alone does not cause a rebuild
    // there.
    QStringList editorPaths;
    if (!diskMode) {
        for (const FileModel& file : m_files)
            editorPaths << file.path;
    }
    m_rootName = projectName(m_controllers->project());
    // The last condition lets the first pass through: with no files at all the inputs equal the
    // empty initial values, and the comparisons alone would find no change.
    if (editorPaths != m_editorPathsSeen || m_loader->diskPaths() != m_diskPathsSeen || diskMode != m_diskModeSeen ||
        (m_explorerPaths.isEmpty() && !m_pathsPending)) {
        m_editorPathsSeen = editorPaths;
        m_diskPathsSeen = m_loader->diskPaths();
        m_diskModeSeen = diskMode;
        // The longer of the two lists decides. With 200 editor paths, 5000 disk paths are still
        // filtered here, while 5001 go to the worker.
        if (std::max(editorPaths.size(), m_diskPathsSeen.size()) <= pathsFilteredAtOnce) {
            m_explorerPaths = FlutterProjectScaffoldHelper::explorerPaths(editorPaths, diskMode, m_diskPathsSeen);
            m_pathsPending = false;
            // A tree on its way is of older paths.
            m_buildGeneration.next();
            // The dropped build returns without touching this flag, so it is cleared here.
            // Otherwise the check below would hold back the build for the new list.
            m_treeBuilding = false;
        } else {
            // Filtering and sorting a large listing takes the UI thread too
            // long: the tree's worker does it before it builds the tree.
            m_pathsPending = true;
            startTreeBuild();
        }
    }
    // A changed project name makes the tree outdated too, since the name is compared along with
    // the paths. Only one such build runs at a time: if the name goes from A to B during a build,
    // the result is stored as built for A, and the sync() at its end finds the mismatch and builds
    // for B.
    if (!m_pathsPending && !treeIsCurrent() && !m_treeBuilding)
        startTreeBuild();

    // Pushed on every pass, because folder toggles, selection and unsaved files are session state
    // and have no separate path to the pane from here.
    if (m_pane) {
        const QStringList& expanded = m_session.expandedFolderPaths();
        m_pane->sessionExpandedPathsChanged(QSet<QString>(expanded.begin(), expanded.end()));
        m_pane->sessionSelectedPathChanged(m_session.selectedFilePath());
        m_pane->setUnsavedPaths(m_session.dirtyPaths());
    }

    // A folder that differs from the loaded one counts as loading even before its listing starts,
    // so the hint does not claim that there are no files.
    const bool loading = diskMode && root && (m_loader->isLoading() || root != m_loader->loadedRootPath());
    // The last clause lets a folder that was listed and found empty show its tree instead of the
    // hint.
    const bool showTree = !m_explorerPaths.isEmpty() || (!diskMode && !m_files.isEmpty())
                          || !m_loader->diskPaths().isEmpty() || (!m_isCreatingProject && !loading && root);
    if (m_isCreatingProject)
        m_hint->setText(QStringLiteral("Creating Flutter project…"));
    else if (loading || m_loader->isLoading())
        m_hint->setText(QStringLiteral("Loading project files…"));
    else
        m_hint->setText(QStringLiteral("No files yet"));
    // Paths alone are not enough: before the first build ends there is no pane, and the hint
    // stays.
    m_body->setCurrentWidget(showTree && m_pane ? m_paneHost : static_cast<QWidget*>(m_hint));
    updateHeader();
}

// Copies all inputs into locals on the UI thread, so the worker never reads members that sync()
// may change meanwhile. Taking the next generation makes any earlier build's result stale.
void ProjectExplorerWidget::startTreeBuild()
{
    const quint64 generation = m_buildGeneration.next();
    // Remembered for the finished handler, as m_pathsPending may have another value by then.
    const bool filter = m_pathsPending;
    // When the worker has to filter, m_explorerPaths is still the older list, so it is not passed
    // on.
    const QStringList paths = filter ? QStringList() : m_explorerPaths;
    const QStringList editorPaths = m_editorPathsSeen;
    const QStringList diskPaths = m_diskPathsSeen;
    const bool diskMode = m_diskModeSeen;
    const QString name = m_rootName;
    m_treeBuilding = true;
    // A child of the widget: if the explorer is destroyed first, the watcher goes with it and the
    // handler never runs, while the worker finishes on its own copies.
    auto* watcher = new QFutureWatcher<BuiltTree>(this);
    connect(watcher, &QFutureWatcher<BuiltTree>::finished, this, [this, watcher, generation, filter, name] {
        watcher->deleteLater();
        // m_treeBuilding is left alone here, as it now describes a newer build or was already
        // cleared by sync().
        if (!m_buildGeneration.isCurrent(generation))
            return; // newer paths are on their way
        const BuiltTree built = watcher->result();
        m_treeBuilding = false;
        // Without filtering, m_explorerPaths already is the list this tree was built from, because
        // any newer list would have raised the generation.
        if (filter) {
            m_explorerPaths = built.paths;
            m_pathsPending = false;
        }
        m_tree = built.tree;
        m_index = built.index;
        m_folderPaths = built.folderPaths;
        // These two record what the tree was built from. treeIsCurrent() compares them with the
        // present paths and name.
        m_builtFor = built.paths;
        m_builtName = name;
        // The pane is made once and then kept, so its connections are set up a single time and
        // later trees only replace its content.
        if (!m_pane) {
            m_pane = new ProjectExplorerTreePane(m_tree, m_index, std::make_shared<PaneSession>(this), m_paneHost);
            connect(m_pane, &ProjectExplorerTreePane::renameStarted, this,
                    [this](const ProjectExplorerTarget& t) { startInlineRename(t); });
            connect(m_pane, &ProjectExplorerTreePane::renameCommitted, this,
                    [this](const ProjectExplorerTarget& t, const QString& n) { commitInlineRename(t, n); });
            connect(m_pane, &ProjectExplorerTreePane::renameCancelled, this, [this] { cancelInlineRename(); });
            connect(m_pane, &ProjectExplorerTreePane::contextMenuRequested, this,
                    [this](const ProjectExplorerTarget& t, const QPoint& p) { showContextMenu(t, p); });
            connect(m_pane, &ProjectExplorerTreePane::shortcutActivated, this,
                    [this](const QString& id, const ProjectExplorerTarget& t) {
                        GuardedScope::start(m_menu->runShortcut(id, t));
                    });
            m_paneHost->layout()->addWidget(m_pane);
            // Forced, since a new pane has no marks, and syncMarks() returned without doing
            // anything while there was none.
            syncMarks(true);
        } else {
            m_pane->setTree(m_tree, m_index);
        }
        // Brings the pane into view, gives it the session's expanded, selected and unsaved paths,
        // and starts another build if something moved on meanwhile.
        sync();
    });
    // Set after the signal is connected, so that a build which ends at once is not missed.
    watcher->setFuture(QtConcurrent::run([filter, paths, editorPaths, diskPaths, diskMode, name] {
        return buildTree(filter ? FlutterProjectScaffoldHelper::explorerPaths(editorPaths, diskMode, diskPaths) : paths,
                         name);
    }));
}

void ProjectExplorerWidget::syncMarks(bool force)
{
    if (!m_pane)
        return;
    const ControllerAnalyzer& analyzer = m_controllers->analyzer();
    const qint64 signature = analyzer.errorFileSignature();
    // The signature is unset until the first marks, and an unset optional equals no value, so the
    // first call always passes.
    if (!force && m_marksSignature == signature)
        return; // the same files have errors: the same marks
    m_marksSignature = signature;
    m_pane->setMarks(ScrivDiagnosticsBridge::explorerMarksByPath(analyzer.diagnostics()));
}

bool ProjectExplorerWidget::showsHeaderButtons() const
{
    // isHidden() tells the widget's own state. isVisible() would be false whenever the window
    // itself is not shown.
    return !m_buttonsBox->isHidden();
}

QString ProjectExplorerWidget::fileCountText() const
{
    return m_countLabel->isHidden() ? QString() : m_countLabel->text();
}

QString ProjectExplorerWidget::hintText() const
{
    return m_body->currentWidget() == m_hint ? m_hint->text() : QString();
}

// Sets the spinner, count and format button first, because countFitsHeaderRow() measures only what
// is not hidden. The width decides between the row of buttons and the single menu button.
void ProjectExplorerWidget::updateHeader()
{
    const bool hasRoot = m_session.lastExportPath().has_value();
    const bool diskMode = m_session.diskSourceOfTruth();
    // The count comes from the disk listing whenever there is one or the disk is the source of
    // truth. Only otherwise does it use the tree's own paths.
    const QStringList& source = diskMode || !m_loader->diskPaths().isEmpty() ? m_loader->diskPaths() : m_explorerPaths;
    int files = 0;
    for (const QString& path : source) {
        // A trailing slash marks a folder: "lib/", "lib/a.dart" and "b.yaml" count as 2 files.
        if (!path.endsWith(QLatin1Char('/')))
            ++files;
    }
    // Only a listing with nothing to show yet brings up the spinner. A reload keeps the old count
    // on screen.
    const bool ring = m_loader->isLoading() && m_loader->diskPaths().isEmpty();
    m_spinner->setVisible(ring);
    m_countLabel->setVisible(!ring);
    m_countLabel->setText(QString::number(files) + QStringLiteral(" files"));
    m_formatButton->setVisible(isFlutterProject());
    for (IdePanelHeaderIconButton* button : m_rootButtons) {
        if (button == m_formatButton)
            button->setOnPressed(hasRoot ? std::function<void()>([this] { handleProjectChanged(); }) : std::function<void()>());
    }
    // Without a project folder the button gets an empty function, so it has no action to run.
    m_menuButton->setOnPressed(hasRoot ? std::function<void()>([this] { showHeaderMenu(); }) : std::function<void()>());
    const QWidget* window = this->window();
    const int available = qMax(0, width() - headerHeight);
    // In a window 1200 px wide the limit is 180 px, and 36 px are taken off first: a panel of 216
    // px shows the buttons, one of 215 px the menu.
    const bool wide = window && available >= headerButtonsMinWindowShare * window->width();
    m_buttonsBox->setVisible(wide);
    m_menuButton->setVisible(!wide);
    // The count was made visible again above, so it comes back by itself once the panel is wide
    // enough.
    if (wide && !ring && !countFitsHeaderRow())
        m_countLabel->setVisible(false); // never shown clipped
    for (QWidget* button : m_rootButtons)
        button->setEnabled(hasRoot);
}

bool ProjectExplorerWidget::countFitsHeaderRow() const
{
    // The header row holds the side toggle, then the buttons box; the count
    // is shown only when everything in the box fits at its natural width.
    const QLayout* row = m_buttonsBox->parentWidget()->layout();
    const QMargins margins = row->contentsMargins();
    // Takes off the margins and the one gap between toggle and box: a width of 300 with margins of
    // 4 and a gap of 4 leaves 288, less the toggle.
    int room = width() - margins.left() - margins.right() - row->spacing();
    if (const QLayoutItem* toggle = row->itemAt(0); toggle && toggle->widget())
        room -= toggle->widget()->sizeHint().width();
    const QLayout* buttons = m_buttonsBox->layout();
    int needed = 0;
    int shown = 0;
    // Direct children only, since the buttons may hold widgets of their own that their size hints
    // already include.
    for (QWidget* child : m_buttonsBox->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The count is measured even while hidden, because the question is whether it would fit.
        if (child->isHidden() && child != m_countLabel)
            continue;
        needed += child->sizeHint().width();
        ++shown;
    }
    // Widgets have one gap fewer than their number, so 6 of them at 2 px add 10. The max keeps an
    // empty box from giving a negative gap.
    needed += buttons->spacing() * std::max(0, shown - 1);
    return needed <= room;
}

void ProjectExplorerWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateHeader();
}

// The limit depends on the top-level window, which may be another one now than when the header was
// last worked out.
void ProjectExplorerWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateHeader();
}

// Gives the folder of the selected file, or "lib" when there is none: "lib/src/a.dart" gives
// "lib/src", while "pubspec.yaml" and "/a", with no slash or only a leading one, give "lib".
QString ProjectExplorerWidget::newFileFolder() const
{
    const auto& selected = m_session.selectedFilePath();
    if (!selected)
        return QStringLiteral("lib");
    const qsizetype slash = selected->lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("lib") : selected->left(slash);
}

bool ProjectExplorerWidget::isFlutterProject() const
{
    const auto& project = m_controllers->project().selectedProject();
    return ProjectType::fromId(project ? project->typeId : QString()).isFlutter;
}

// Reached both from the pane and from the menu's file operations. The root is refused, and a file
// is opened before its row turns into an input.
void ProjectExplorerWidget::startInlineRename(const ProjectExplorerTarget& target)
{
    if (target.kind == ProjectExplorerTargetKind::root)
        return;
    if (target.kind == ProjectExplorerTargetKind::file)
        openFile(target.path);
    m_renamingPath = target.path;
    if (m_pane)
        m_pane->setRenamingPath(m_renamingPath);
}

void ProjectExplorerWidget::commitInlineRename(const ProjectExplorerTarget& target, const QString& name)
{
    // Read before endRename() clears it. A commit that arrives when no rename is running starts
    // nothing on disk.
    const bool wasRenaming = m_renamingPath.has_value();
    endRename();
    if (!wasRenaming || !m_session.lastExportPath())
        return;
    // A refused or failed rename tells the user itself.
    GuardedScope::start(m_menu->commitRename(name, target));
}

void ProjectExplorerWidget::cancelInlineRename()
{
    if (m_renamingPath)
        endRename();
}

void ProjectExplorerWidget::endRename()
{
    // Takes the focus from whichever widget of the application has it, not just from the rename
    // input.
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    m_renamingPath.reset();
    if (m_pane)
        m_pane->setRenamingPath(std::nullopt);
}

void ProjectExplorerWidget::showContextMenu(const ProjectExplorerTarget& target, const QPoint& position)
{
    GuardedScope::start(m_menu->show(position, target));
}

// The menu lives on the stack and exec() returns only once it is closed, so the local lambdas and
// references stay valid for as long as its actions can fire.
void ProjectExplorerWidget::showHeaderMenu()
{
    auto& settings = m_controllers->ideSettings();
    QMenu menu(this);
    auto changed = [this] { handleProjectChanged(); };
    menu.addAction(QStringLiteral("New File"), this,
                   [this] { GuardedScope::start(m_menu->createNewFile(newFileFolder())); });
    if (isFlutterProject()) {
        menu.addAction(QStringLiteral("New Dart File"), this,
                       [this] { GuardedScope::start(m_menu->createNewDartFile(newFileFolder())); });
        menu.addAction(QStringLiteral("Format & Cleanup All Dart"), this,
                       [this] { GuardedScope::start(m_menu->formatAndCleanupAllDart()); });
    }
    menu.addAction(QStringLiteral("Refresh"), this, changed);
    menu.addAction(QStringLiteral("Expand All"), this, [this] { m_session.expandAllFolders(m_folderPaths); });
    menu.addAction(QStringLiteral("Collapse All"), this, [this] { m_session.collapseAllFolders(); });
    menu.addSeparator();
    // The entries come in pairs over one boolean, the second with the value negated, so exactly
    // one of each pair is ticked. The ticks are read from the settings each time the menu opens.
    auto checked = [&](const QString& text, bool on, std::function<void()> run) {
        QAction* action = menu.addAction(text, this, std::move(run));
        action->setCheckable(true);
        action->setChecked(on);
    };
    checked(QStringLiteral("AI assistant on the left"), settings.aiPanelOnLeft(), [&settings] { settings.setAiPanelOnLeft(true); });
    checked(QStringLiteral("AI assistant on the right"), !settings.aiPanelOnLeft(), [&settings] { settings.setAiPanelOnLeft(false); });
    menu.addSeparator();
    checked(QStringLiteral("Project explorer on the left"), settings.explorerOnLeft(),
            [&settings] { settings.setExplorerOnLeft(true); });
    checked(QStringLiteral("Project explorer on the right"), !settings.explorerOnLeft(),
            [&settings] { settings.setExplorerOnLeft(false); });
    menu.exec(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
}
