/*
 * Builds the editor column of the project screen and keeps it matched to the controllers around
 * it. Controller signals lead to sync() or to one of its narrower steps, which read the current
 * state afresh instead of taking it from the signal. The costlier parts compare a key or identity
 * string with the one they were last built from and rebuild just when it differs, so frequent
 * signals leave widgets, focus and scroll positions alone. User actions go the other way: they
 * change the session, the settings or a member, and the next pass shows the result. Work that
 * waits, such as dialogs and exports, holds a lifetime token and checks it before touching the
 * widget again.
 */
#include "widgets/project_editor_view/editor/development_editor_widget.h"

#include "controller/account_controller/controller_account.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/analyzer_controller/controller_analyzer.h"
#include "controller/analyzer_controller/scriv_diagnostics_bridge.h"
#include "controller/debug_controller/controller_debug.h"
#include "controller/editor_language_controller/controller_editor_language.h"
#include "controller/find_in_file_controller/controller_find_in_file.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "controller/preview_performance_controller/controller_preview_performance.h"
#include "controller/project_controller/controller_project.h"
#include "controller/project_editor_lock_controller/controller_project_editor_lock.h"
#include "model/project/project_type.h"
#include "services/ai/display/chat_mermaid_preview_helper.h"
#include "infra/crash/guarded_scope.h"
#include "services/ide/code_editor_theme_palette.h"
#include "services/project/ide_external_editor_path_helper.h"
#include "services/ide/docs_preview_helper.h"
#include "services/preview/preview_performance_tab_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_workspace_helper.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/common/ide/ide_panel_header_icon_button.h"
#include "widgets/common/ide/ide_sidebar_toggle.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/snack_bar/orvane_snack_bar.h"
#include "widgets/loading/orvane_spinner.h"
#include "widgets/popup/export_active_project.h"
#include "widgets/popup/export_project_dialog.h"
#include "widgets/project_editor_view/docs_preview/docs_preview_widget.h"
#include "widgets/preview/ide_build_performance_view_widget.h"
#include "widgets/preview/media_preview_widget.h"
#include "widgets/preview/preview_run_toolbar_widget.h"
#include "widgets/preview/preview_target_platform_dropdown.h"
#include "widgets/project_editor_view/ai_assistant/markdown/chat_mermaid_preview_widget.h"
#include "widgets/project_editor_view/bottom_panel/ide_bottom_panel_widget.h"
#include "widgets/project_editor_view/changed_on_disk_dialog.h"
#include "widgets/project_editor_view/editor/development_editor_panels.h"
#include "widgets/project_editor_view/editor/open_file_tab_strip.h"
#include "widgets/project_editor_view/editor_diff_review_widget.h"
#include "widgets/project_editor_view/editor_controllers/editor_controllers.h"
#include "widgets/project_editor_view/find_in_file_scriv_bar_widget.h"
#include "widgets/project_editor_view/development_editor_widget_state.h"
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"
#include "infra/file_system/safe_join.h"
#include "widgets/project_editor_view/ide_panel_shell.h"
#include "widgets/scrivel/scrivel_control.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <utility>

namespace {

// The frame of every viewer: the editor theme's background in 8-px corners.
class CodeEditorShell : public QWidget {
public:
    // Adding the viewer to the layout makes this shell its parent, so viewers can be created
    // without one and go away together with the shell.
    CodeEditorShell(QColor background, QWidget* viewer, QWidget* parent)
        : QWidget(parent)
        , m_background(background)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(viewer);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Nothing is painted outside the rounded path, so the parent shows through at the corners.
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, m_background);
    }

private:
    QColor m_background;
};

QColor paletteBackground(EditorControllers& controllers)
{
    // fromRgba() keeps the alpha of the packed colour; building a QColor straight from the QRgb
    // would make it opaque.
    return QColor::fromRgba(controllers.ideSettings().codeEditorPalette().background);
}

QWidget* centredText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    // HexArgb writes the colour as #AARRGGBB, so a translucent muted colour stays translucent in
    // the style sheet.
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                             .arg(ThemeHelper::textMuted.toQColor().name(QColor::HexArgb)).arg(TypeScale::body));
    return label;
}

QWidget* loadingState(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    // This stretch and the equal one at the end keep the spinner and its text in the vertical
    // middle.
    column->addStretch(1);
    column->addWidget(new OrvaneSpinner(24, box), 0, Qt::AlignHCenter);
    column->addWidget(centredText(QStringLiteral("Loading\u2026"), box));
    column->addStretch(1);
    return box;
}

} // namespace

// The 9-px strip above the bottom panel; a row-resize handle while expanded.
class DevelopmentEditorWidget::BottomGap : public QWidget {
public:
    explicit BottomGap(DevelopmentEditorWidget* area)
        : QWidget(area)
        , m_area(area)
    {
        setFixedHeight(bottomGapHeight);
    }
    // Switches dragging and the cursor together. Turning it off during a drag also stops that
    // drag, because mouseMoveEvent() tests the flag on every move.
    void setHandle(bool handle)
    {
        m_handle = handle;
        setCursor(handle ? Qt::SplitVCursor : Qt::ArrowCursor);
    }
    bool isHandle() const { return m_handle; }

protected:
    // Global coordinates are needed because the strip itself moves while the panel below it is
    // resized; a local y would shift along with it and make the drag jitter.
    void mousePressEvent(QMouseEvent* event) override { m_lastY = event->globalPosition().y(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_handle || !(event->buttons() & Qt::LeftButton))
            return;
        const double y = event->globalPosition().y();
        // The distance since the last event, not since the press. Pressed at 500 and moved to 490,
        // then 485, the strip reports -10 and then -5, and dragBottomPanelEdge() adds these up in
        // the stored height.
        const double dy = y - m_lastY;
        m_lastY = y;
        m_area->dragBottomPanelEdge(dy);
    }

private:
    DevelopmentEditorWidget* m_area;
    bool m_handle = false;
    double m_lastY = 0;
};

// Picks the viewer from its inputs alone; the first test that matches wins, so the order is part
// of the behaviour. syncContent() turns the result into a widget.
DevelopmentEditorViewerKind DevelopmentEditorWidget::chooseViewer(const ViewerInputs& in)
{
    using Kind = DevelopmentEditorViewerKind;
    if (!in.selectedPath)
        return Kind::selectFile;
    const QString& path = *in.selectedPath;
    // Tested before the loading state, so the build performance page stays on screen while files
    // load.
    if (PreviewPerformanceTabHelper::isPerformancePath(path))
        return Kind::buildPerformance;
    if (in.assistantLoadingFiles)
        return Kind::loading;
    // Comes before the media test: a path that both tests accept gets the placeholder, not the
    // media preview.
    if (ProjectWorkspaceHelper::isBinaryAssetPath(path))
        return Kind::binaryAsset;
    if (ProjectWorkspaceHelper::isMediaPreviewPath(path))
        return Kind::media;
    if (ChatMermaidPreviewHelper::isPreviewPath(path))
        return Kind::chatDiagram;
    // Docs paths are settled here, so an open change review does not replace a docs page. For a
    // docs path with source mode on and a review open, the result is docsSource.
    if (DocsPreviewHelper::isDocsPreviewPath(path))
        return in.docsSourceMode ? Kind::docsSource : Kind::docsPreview;
    if (in.diffReviewOpen)
        return Kind::changeReview;
    return Kind::codeEditor;
}

// Editing needs all three conditions at once: the right to edit, an existing file and a path
// inside the project. With the right to edit but no file, the inner test is false and the result
// is read-only.
bool DevelopmentEditorWidget::codeEditorReadOnly(bool canEdit, bool fileExists, const QString& path)
{
    return !(canEdit && fileExists && !IdeExternalEditorPathHelper::isExternalEditorPath(path));
}

// The rule for the panel outside a preview build; syncBottomPanel() shows the panel during a build
// whatever this returns. With no file selected the panel shows, and a docs page has it just while
// its source is being edited.
bool DevelopmentEditorWidget::shouldShowBottomPanel(const std::optional<QString>& path, bool docsSourceMode)
{
    if (!path)
        return true;
    if (!ProjectWorkspaceHelper::isEditableTextPath(*path))
        return false;
    if (DocsPreviewHelper::isDocsPreviewPath(*path))
        return docsSourceMode;
    return true;
}

// The initialisers build on one another: the controllers come from m_neighbours, the session from
// the controllers and the content state from the session. Members are initialised in declaration
// order, so the header must declare them in this order. The controllers pointer is dereferenced
// here and must not be null.
DevelopmentEditorWidget::DevelopmentEditorWidget(Neighbours neighbours, QWidget* parent)
    : QWidget(parent)
    , m_neighbours(std::move(neighbours))
    , m_controllers(*m_neighbours.controllers)
    , m_session(m_controllers.ideSession())
    , m_content(std::make_unique<DevelopmentEditorWidgetState>(m_session, m_neighbours.content))
{
    // When content arrives, a full pass resolves it again and hands it to the editor.
    connect(m_content.get(), &DevelopmentEditorWidgetState::contentLoaded, this, [this] { sync(); });
    // Lets the session ask for typing the editor has not reported yet. The registration is keyed
    // by this widget and is taken back in the destructor; the null test covers viewers without a
    // code editor.
    m_session.addEditorEditReporter(this, [this] {
        if (m_codeEditor)
            m_codeEditor->reportPendingEdit();
    });
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_headerGroup = new QWidget();
    auto* groupColumn = new QVBoxLayout(m_headerGroup);
    groupColumn->setContentsMargins(0, 0, 0, 0);
    groupColumn->setSpacing(0);
    auto* headerBox = new QWidget(m_headerGroup);
    headerBox->setFixedHeight(headerHeight);
    m_headerRow = new QHBoxLayout(headerBox);
    m_headerRow->setContentsMargins(6, 0, 6, 0);
    m_headerRow->setSpacing(6);
    groupColumn->addWidget(headerBox);
    m_tabsBox = new QWidget(m_headerGroup);
    auto* tabsColumn = new QVBoxLayout(m_tabsBox);
    tabsColumn->setContentsMargins(4, 0, 4, 0);
    m_tabs = new OpenFileTabStrip(
        {[this](const QString& path) {
             // Selecting a tab closes the file's change review and shows it.
             const QString resolved = m_session.resolveEditorRelativePath(path);
             m_session.clearDiffReview(resolved);
             // Read before the session is told anything, since afterwards the selection may equal
             // the chosen path in either case.
             const bool alreadyShown = m_session.selectedFilePath() == resolved;
             // The editor takes the focus once the chosen file shows.
             m_focusEditorForTab = true;
             // The focus flag above is already set here because the session's changed signal can
             // run sync() inside these calls, and that pass is the one that uses it up.
             if (m_session.openFilePaths().contains(resolved))
                 m_session.selectOpenFile(resolved);
             else
                 m_session.openFileInEditor(resolved);
             // The tab of the file on screen may change nothing to sync.
             if (alreadyShown)
                 focusEditorOfChosenTab();
         },
         [this](const QString& path) {
             // A file changed on disk under its edit closes once the user chose.
             if (m_session.isChangedOnDisk(path)) {
                 GuardedScope::start(closeAfterChangedOnDiskChoice(path));
                 return;
             }
             m_session.closeFile(path);
         },
         [this](int from, int to) { m_session.reorderOpenFileTabs(from, to); }},
        m_tabsBox);
    tabsColumn->addWidget(m_tabs);
    // The strip starts closed; from then on applyHeaderGroupHeight() gives the box its height.
    m_tabsBox->setMaximumHeight(0);
    groupColumn->addWidget(m_tabsBox);
    m_headerShell = new IdePanelShell(m_headerGroup, {}, false, this);
    m_column->addWidget(m_headerShell);
    m_column->addSpacing(headerGap);

    m_tabsAnimation = new QVariantAnimation(this);
    m_tabsAnimation->setDuration(tabsSlideMs);
    m_tabsAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    // Each step of the slide stores its value as the open fraction, so a slide that is reversed
    // midway can start from where it stands.
    connect(m_tabsAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_tabsFactor = value.toDouble();
        applyHeaderGroupHeight();
    });

    m_contentHost = new QWidget();
    auto* contentColumn = new QVBoxLayout(m_contentHost);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    m_contentShell = new IdePanelShell(m_contentHost, {}, true, this);
    // The stretch gives the viewer all the height that the header, the gap and the bottom panel
    // leave over.
    m_column->addWidget(m_contentShell, 1);

    m_bottomGap = new BottomGap(this);
    m_column->addWidget(m_bottomGap);
    m_bottomHost = new QWidget(this);
    auto* bottomColumn = new QVBoxLayout(m_bottomHost);
    bottomColumn->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_bottomHost);

    // Children (the editor host among them) are destroyed after this class's
    // own destructor, and some of them notify these controllers on their way
    // out; a notification then must not reach the half-destroyed widget.
    const LifetimeGuard::Token alive = m_lifetime.token();
    const auto resync = [this, alive] {
        if (alive)
            sync();
    };
    connect(&m_session, &ControllerIdeSession::changed, this, resync);
    connect(&m_session, &ControllerIdeSession::diskSaveFailed, this,
            [this, alive](const QString& path, const QString& reason) {
                if (alive)
                    showSaveFailure(path, reason);
            });
    connect(&m_controllers.ideSettings(), &ControllerIdeSettings::changed, this, resync);
    connect(&m_controllers.project(), &ControllerProject::changed, this, resync);
    connect(&m_controllers.editorLanguage(), &ControllerEditorLanguage::changed, this, resync);
    connect(&m_controllers.editorLock(), &ControllerProjectEditorLock::changed, this, resync);
    connect(&m_controllers.account(), &ControllerAccount::changed, this, resync);
    connect(&m_controllers.previewPerformance(), &ControllerPreviewPerformance::changed, this, resync);
    // Diagnostics and debug output can change often and matter to the bottom panel, so they skip
    // the header, tab and content steps of sync().
    const auto resyncBottom = [this, alive] {
        if (alive)
            syncBottomPanel();
    };
    connect(&m_controllers.analyzer(), &ControllerAnalyzer::changed, this, resyncBottom);
    connect(&m_controllers.debug(), &ControllerDebug::changed, this, resyncBottom);
    connect(&m_controllers.debug(), &ControllerDebug::changed, this, [this, alive] {
        if (alive && m_previewTargetChip)
            m_previewTargetChip->refreshChoice();
    });
    connect(&m_controllers.assistant(), &ControllerAiAssistant::changed, this, [this, alive] {
        if (alive && m_previewRunToolbar)
            m_previewRunToolbar->refresh();
    });
    // The find bar lives in the header row, so opening or closing it needs no more than a header
    // pass.
    connect(&m_controllers.findInFile(), &ControllerFindInFile::changed, this, [this, alive] {
        if (alive)
            syncHeader();
    });

    // Started once the header row exists, because the task ends in syncHeader(). Until the answer
    // is in, the header is built with the present value of m_xcodeInstalled.
    GuardedScope::start(refreshXcodeStatus());
    sync();
    // Needed besides sync(): when the tabs are already in the wanted state, setTabsShown() returns
    // early and the header's fixed heights would not have been set yet.
    applyHeaderGroupHeight();
}

DevelopmentEditorWidget::~DevelopmentEditorWidget()
{
    // The editor reports its last typing while the state it reports to lives.
    if (m_codeEditor)
        m_codeEditor->reportPendingEdit();
    // Removed after the last report, so the session cannot call back into a widget that is gone.
    m_session.removeEditorEditReporter(this);
    // From here on the tokens held by the connected lambdas and by waiting coroutines test false.
    m_lifetime.end();
}

QWidget* DevelopmentEditorWidget::bottomPanelGap() const
{
    return m_bottomGap;
}

OrvaneScrivEditorWidget* DevelopmentEditorWidget::codeEditor() const
{
    return m_codeEditor;
}

EditorAnalysisRetryBanner* DevelopmentEditorWidget::analysisBanner() const
{
    return m_banner;
}

IdeBottomPanelWidget* DevelopmentEditorWidget::bottomPanel() const
{
    return m_bottomPanel;
}

// Empty when no project is selected. The id is part of most viewer identities, so choosing another
// project rebuilds those viewers.
QString DevelopmentEditorWidget::projectId() const
{
    const auto& project = m_controllers.project().selectedProject();
    return project ? project->uid : QString();
}

bool DevelopmentEditorWidget::isFlutterProject() const
{
    const auto& project = m_controllers.project().selectedProject();
    // A project without a type counts as a Flutter app, and so does having no project at all.
    const QString typeId = project && !project->typeId.isEmpty() ? project->typeId : QStringLiteral("flutter_app");
    return ProjectType::fromId(typeId).isFlutter;
}

bool DevelopmentEditorWidget::canEditCurrentProject() const
{
    return m_controllers.editorLock().canEditProject();
}

// Converts the stored choice on reading and leaves it unchanged. Switching to a web project shows
// a web target, and going back to a Flutter project starts from the user's earlier choice again.
PreviewTargetPlatform DevelopmentEditorWidget::effectivePreviewTarget() const
{
    return isFlutterProject()
               ? PreviewTargetPlatformHelper::normalizePlatform(m_previewTargetPlatform)
               : PreviewTargetPlatformHelper::webPreviewTarget(m_previewTargetPlatform,
                                                               PreviewTargetPlatformHelper::webPreviewTargets());
}

bool DevelopmentEditorWidget::isDocsSourceEditMode(const QString& path) const
{
    // Both docs mode methods look up the normalised path, so differing spellings that normalise
    // alike share one entry.
    return m_docsSourceEditPaths.contains(ProjectDiskSyncHelper::normalizePath(path));
}

void DevelopmentEditorWidget::setDocsSourceEditMode(const QString& path, bool on)
{
    const QString key = ProjectDiskSyncHelper::normalizePath(path);
    if (on == m_docsSourceEditPaths.contains(key))
        return;
    if (on)
        m_docsSourceEditPaths.insert(key);
    else
        m_docsSourceEditPaths.remove(key);
    // The mode is part of what chooseViewer() decides on, so this pass swaps the preview for the
    // source editor or back.
    sync();
}

// Brings everything in line with the current state and can be called at any time. The order
// matters: the content step creates the editor that the focus step needs, and the question about a
// changed file comes last, once that file is on screen.
void DevelopmentEditorWidget::sync()
{
    const QString id = projectId();
    if (!m_cacheProjectId || *m_cacheProjectId != id)
        m_cacheProjectId = id;
    // Told first, because syncContent() resolves the editor's text through the same object.
    m_content->noteProjectForBuild(id);
    syncHeader();
    syncTabs();
    syncContent();
    focusEditorOfChosenTab();
    syncBottomPanel();
    askAboutSelectedChangedOnDisk();
}

// Looks at files with unsaved edits alone, so a path that is not dirty gets no note.
QHash<QString, OpenFileTabNote> DevelopmentEditorWidget::tabNotes(const ControllerIdeSession& session)
{
    QHash<QString, OpenFileTabNote> notes;
    for (const QString& path : session.dirtyPaths()) {
        // Tested before the save error: a file that has both gets the note about the change on
        // disk, since a path holds one note.
        if (session.isChangedOnDisk(path)) {
            notes.insert(path, {QString::fromLatin1(ControllerIdeSession::changedOnDiskLabel),
                                changedOnDiskMessage(path)});
        } else if (const std::optional<QString> error = session.diskSaveErrorForPath(path)) {
            notes.insert(path, {QStringLiteral("Not saved"), saveFailureText(path, *error)});
        }
    }
    return notes;
}

QString DevelopmentEditorWidget::saveFailureText(const QString& path, const QString& reason)
{
    // Passing both values in one arg() call fills the two places in a single pass, so a path that
    // happens to contain %2 is not replaced by the reason. For lib/main.dart and "disk full" the
    // text reads: Could not save lib/main.dart: disk full. Your edit is kept here.
    return QStringLiteral("Could not save %1: %2. Your edit is kept here.").arg(path, reason);
}

void DevelopmentEditorWidget::showSaveFailure(const QString& path, const QString& reason)
{
    // Without a messenger above this widget no notice appears; the note on the tab tells of the
    // failure independently of it.
    if (OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::of(this)) {
        OrvaneSnackBar notice;
        notice.content = saveFailureText(path, reason);
        notice.duration = saveFailureNoticeDuration;
        messenger->showSnackBar(notice);
    }
}

// The path is taken by value so that it lives in the coroutine's frame; a reference from the tab
// callback could dangle while the dialog is open.
QCoro::Task<void> DevelopmentEditorWidget::closeAfterChangedOnDiskChoice(QString path)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto asking = askAboutChangedOnDisk(this, m_session, path);
    co_await asking;
    // The token is tested first because m_session is reached through this widget. A file still
    // marked afterwards means the question was not settled, so its tab stays open with the edit in
    // it.
    if (!alive || m_session.isChangedOnDisk(path))
        co_return;
    m_session.closeFile(path);
}

void DevelopmentEditorWidget::askAboutSelectedChangedOnDisk()
{
    // Asked once per marking of a file, when it is the one on screen; a
    // file no longer marked may be asked about again later.
    m_askedChangedOnDisk.removeIf([this](const QString& path) { return !m_session.isChangedOnDisk(path); });
    const std::optional<QString> selected = m_session.selectedFilePath();
    // Returning here while the widget is hidden records nothing, so the question is still asked by
    // a later pass once the widget is visible.
    if (!selected || !m_session.isChangedOnDisk(*selected) || !isVisible())
        return;
    const QString key = ProjectDiskSyncHelper::normalizePath(*selected);
    if (m_askedChangedOnDisk.contains(key))
        return;
    // Recorded before the question starts: a signal arriving while the dialog is open runs sync()
    // again, and that pass would otherwise ask a second time.
    m_askedChangedOnDisk.insert(key);
    GuardedScope::start(askAboutChangedOnDisk(this, m_session, key));
}

// Rebuilds the whole header row, but just when something it shows has changed. The key must
// contain every value that the code below reads to choose or fill a widget; one left out would
// leave the row stale.
void DevelopmentEditorWidget::syncHeader()
{
    auto& settings = m_controllers.ideSettings();
    const bool aiCollapsed = m_session.aiPanelCollapsed();
    const bool explorerCollapsed = m_session.explorerPanelCollapsed();
    const bool aiOnLeft = settings.aiPanelOnLeft();
    const QString folder = m_session.lastExportPath().value_or(QString());
    auto& findInFile = m_controllers.findInFile();
    // Null unless the bar is open on the code tab. The pointer goes into the key, so binding
    // another find controller builds a new bar for it.
    FindController* find = findInFile.isBarVisible() && m_session.editorTab() == EditorTab::code
                               ? findInFile.boundFindController()
                               : nullptr;
    // Booleans are written as 0 or 1. Collapsing the AI panel, for example, turns a key starting
    // with 0|0 into one starting with 1|0, which no longer matches and rebuilds the row.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10")
                            .arg(aiCollapsed)
                            .arg(explorerCollapsed)
                            .arg(aiOnLeft)
                            .arg(m_exporting)
                            .arg(int(effectivePreviewTarget()))
                            .arg(m_xcodeInstalled)
                            .arg(folder)
                            .arg(isFlutterProject())
                            .arg(quintptr(find))
                            .arg(m_controllers.previewPerformance().isLive());
    // Returning here keeps the find bar's text and focus through the many signals that do not
    // concern the header.
    if (key == m_headerKey)
        return;
    m_headerKey = key;
    // takeAt() hands over the layout item, which is deleted here; its widget is separate. The
    // widget is deleted later because a rebuild can start from a click on one of these very
    // buttons, whose handler is still running.
    while (QLayoutItem* item = m_headerRow->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once: a find bar waiting for deletion must not take
            // the focus when its find controller opens again.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    QWidget* box = m_headerRow->parentWidget();
    if (aiCollapsed && aiOnLeft)
        m_headerRow->addWidget(new IdeSidebarToggleButton(IdeSidebarToggleSide::Left, QStringLiteral("Show AI assistant"),
                                                          [this] { m_session.toggleAiPanelCollapsed(); }, box));
    if (explorerCollapsed)
        m_headerRow->addWidget(new IdeSidebarToggleButton(IdeSidebarToggleSide::Left,
                                                          QStringLiteral("Show project explorer"),
                                                          [this] { m_session.toggleExplorerPanelCollapsed(); }, box));
    auto* dropdown = new PreviewTargetPlatformDropdown(m_neighbours.previewDevices, m_neighbours.deviceManager, box);
    // A web project runs in a browser of this computer; a Flutter project
    // also on the devices of its SDK. The chip is locked while a preview
    // build prepares, builds or runs.
    dropdown->setTargets(PreviewTargetPlatformHelper::webPreviewTargets());
    dropdown->update(
        effectivePreviewTarget(), !m_controllers.previewPerformance().isLive(),
        [this](PreviewTargetPlatform target) { selectPreviewTargetPlatform(target); }, folder,
        isFlutterProject() && !folder.isEmpty());
    m_previewTargetChip = dropdown;
    m_headerRow->addWidget(dropdown);
    // The in-file find bar replaces the toolbar while it is open.
    auto* findBar = find ? new FindInFileScrivBarWidget(find) : nullptr;
    // Null while the toolbar is shown, so findBar() then returns null too.
    m_findBar = findBar;
    m_headerRow->addWidget(
        // No horizontal alignment: the bar starts at the left and its query
        // field takes the width left over.
        findBar ? new DevelopmentEditorPanelHeader(findBar, Qt::Alignment(), box)
                  : new DevelopmentEditorPanelHeader(
                        m_previewRunToolbar = new PreviewRunToolbarWidget(effectivePreviewTarget(), m_xcodeInstalled,
                                                    m_controllers.debug(),
                                                    m_controllers.previewPerformance(),
                                                    m_neighbours.runToolbar), Qt::AlignHCenter, box),
        1);
    m_headerRow->addWidget(makeDevelopmentEditorSearchButton(m_controllers.findInFiles(), box));
    // Shown to every role: one that may not export is told so when it asks.
    m_headerRow->addWidget(makeDevelopmentEditorExportButton(m_exporting, [this] { exportProject(); }, box));
    if (aiCollapsed && !aiOnLeft)
        m_headerRow->addWidget(new IdeSidebarToggleButton(IdeSidebarToggleSide::Right,
                                                          QStringLiteral("Show AI assistant"),
                                                          [this] { m_session.toggleAiPanelCollapsed(); }, box));
}

FindInFileScrivBarWidget* DevelopmentEditorWidget::findBar() const
{
    // The cast holds because syncHeader() stores nothing but a find bar or null in this pointer.
    return static_cast<FindInFileScrivBarWidget*>(m_findBar.data());
}

void DevelopmentEditorWidget::syncTabs()
{
    const QStringList& paths = m_session.openFilePaths();
    setTabsShown(!paths.isEmpty());
    // With no open file the strip keeps its last tabs, so it slides shut with its content instead
    // of going blank first.
    if (!paths.isEmpty())
        m_tabs->setTabs(paths, m_session.selectedFilePath());
    m_tabs->setUnsavedPaths(m_session.dirtyPaths());
    m_tabs->setNotes(tabNotes(m_session));
}

void DevelopmentEditorWidget::setTabsShown(bool shown)
{
    const double target = shown ? 1.0 : 0.0;
    const QVariant end = m_tabsAnimation->endValue();
    // While a slide runs, its end is compared, not the momentary fraction. Otherwise each sync()
    // during the slide would start it again.
    if (m_tabsAnimation->state() == QAbstractAnimation::Running ? end.toDouble() == target : m_tabsFactor == target)
        return;
    m_tabsAnimation->stop();
    // Starts from the current fraction so a change of direction does not jump: hiding at 0.4 runs
    // from 0.4 to 0, not from 1.
    m_tabsAnimation->setStartValue(m_tabsFactor);
    m_tabsAnimation->setEndValue(target);
    if (!isVisible()) {
        // Nothing to animate on a screen not shown yet.
        m_tabsFactor = target;
        applyHeaderGroupHeight();
        return;
    }
    m_tabsAnimation->start();
}

// Derives all the header heights from the open fraction. With a 30-px strip at 0.5, the tabs box
// gets 15 px, the group headerHeight + 15 and the shell 4 px more for its border.
void DevelopmentEditorWidget::applyHeaderGroupHeight()
{
    const int tabsHeight = int(std::lround(OpenFileTabStrip::height * m_tabsFactor));
    m_tabsBox->setFixedHeight(tabsHeight);
    // Hidden at zero height, so closed tabs cannot take the keyboard focus.
    m_tabsBox->setVisible(tabsHeight > 0);
    const int border = 2 * 2;
    m_headerShell->setFixedHeight(headerHeight + tabsHeight + border);
    m_headerGroup->setFixedHeight(headerHeight + tabsHeight);
    // Comes after both heights are set, so the shell places its child by the new sizes.
    m_headerShell->placeChild();
}

// Works in two stages. The first chooses a viewer and replaces the old one when its identity
// differs; the second runs on every pass while a code editor exists and a file is selected, and
// hands it the current text, theme and rights.
void DevelopmentEditorWidget::syncContent()
{
    using Kind = DevelopmentEditorViewerKind;
    const std::optional<QString> path = m_session.selectedFilePath();
    const QString pid = projectId();
    const bool docsMode = path && isDocsSourceEditMode(*path);
    ViewerInputs inputs;
    inputs.selectedPath = path;
    // The assistant does not load project files yet, so it is never loading.
    inputs.assistantLoadingFiles = false;
    inputs.docsSourceMode = docsMode;
    inputs.diffReviewOpen = path && m_session.isDiffReviewOpen(*path);
    const Kind kind = chooseViewer(inputs);
    // Changes whenever the session's disk or content revision does. It goes into the docs
    // preview's identity, so a write rebuilds that page.
    const QString revisionKey =
        QString::number(qHashMulti(0, m_session.diskRevision(), m_session.contentWriteRevision()));
    const QString p = path.value_or(QString());
    QString identity;
    switch (kind) {
    case Kind::selectFile:
        identity = QStringLiteral("select");
        break;
    case Kind::buildPerformance:
        identity = QStringLiteral("performance");
        break;
    case Kind::loading:
        identity = QStringLiteral("loading");
        break;
    case Kind::binaryAsset:
        identity = pid + u'|' + p + QStringLiteral("|binary");
        break;
    case Kind::media:
        identity = pid + u'|' + p + QStringLiteral("|media");
        break;
    case Kind::chatDiagram:
        identity = pid + u'|' + p + QStringLiteral("|chat-mermaid");
        break;
    case Kind::docsPreview:
        // The edit right is included because the page gets its edit action when it is built;
        // gaining or losing the right has to build it again.
        identity = pid + u'|' + p + QStringLiteral("|docs|") + revisionKey + (canEditCurrentProject() ? "|e" : "|r");
        break;
    case Kind::docsSource:
        identity = pid + u'|' + p + QStringLiteral("|docs-source");
        break;
    case Kind::changeReview:
        identity = pid + u'|' + p + QStringLiteral("|review");
        break;
    case Kind::codeEditor:
        // No path here, unlike the other file viewers: one editor serves all code files of a
        // project, and changing files is done through update() below.
        identity = pid + QStringLiteral("|code-editor");
        break;
    }

    const std::optional<QString> folder = m_session.lastExportPath();
    const QColor background = paletteBackground(m_controllers);
    if (identity != m_viewerIdentity || !m_viewer) {
        // Stored before the pending edit is reported, so a nested sync() for the same viewer finds
        // the identity unchanged and does not build a second one.
        m_viewerIdentity = identity;
        m_viewerKind = kind;
        // Must happen before the old editor is dropped, or the last typing in it would be lost.
        if (m_codeEditor)
            m_codeEditor->reportPendingEdit();
        // Deleted later because the switch can come from inside the viewer: the docs source bar's
        // button calls setDocsSourceEditMode(), which leads here while its click is still being
        // handled.
        if (m_viewer)
            m_viewer->deleteLater();
        m_codeEditor.clear();
        // The banner is a child of the old editor and goes with it. Resetting the status to -1 as
        // well lets the second stage make a banner for the new editor even if the language status
        // has not changed.
        m_banner.clear();
        m_bannerStatus = -1;
        QWidget* inner = nullptr;
        switch (kind) {
        case Kind::selectFile:
            inner = centredText(QString::fromUtf8(selectFileText), nullptr);
            break;
        case Kind::buildPerformance:
            inner = new IdeBuildPerformanceViewWidget(m_controllers.previewPerformance());
            break;
        case Kind::loading:
            inner = loadingState(nullptr);
            break;
        case Kind::binaryAsset:
            inner = new BinaryAssetEditorPlaceholder(p, folder);
            break;
        case Kind::media:
            inner = new MediaPreviewWidget(p, folder.value_or(QString()), background, m_controllers.soundPreviews());
            break;
        case Kind::chatDiagram:
            inner = new ChatMermaidPreviewWidget(p, background, m_session);
            break;
        case Kind::docsPreview: {
            std::function<void()> editSource;
            // Without the right to edit the function stays empty, which tells the page that there
            // is no edit action.
            if (canEditCurrentProject())
                editSource = [this, p] { setDocsSourceEditMode(p, true); };
            inner = new DocsPreviewWidget(p, folder.value_or(QString()), background, editSource);
            break;
        }
        case Kind::docsSource: {
            auto* box = new QWidget();
            auto* column = new QVBoxLayout(box);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            column->addWidget(new DocsSourceModeBar(p, [this, p] { setDocsSourceEditMode(p, false); }, box));
            m_codeEditor = new OrvaneScrivEditorWidget(m_neighbours.controllers, box);
            // Typing is reported to the session with the path the editor names, so it does not
            // depend on which file is selected at that moment.
            m_codeEditor->setTypingHandler([this](const QString& typedPath) { m_session.noteEditorTyping(typedPath); });
            column->addWidget(m_codeEditor, 1);
            inner = box;
            break;
        }
        case Kind::changeReview:
            inner = new EditorDiffReviewWidget(p, *m_neighbours.diffReview);
            break;
        case Kind::codeEditor:
            m_codeEditor = new OrvaneScrivEditorWidget(m_neighbours.controllers);
            m_codeEditor->setTypingHandler([this](const QString& typedPath) { m_session.noteEditorTyping(typedPath); });
            inner = m_codeEditor;
            break;
        }
        m_viewer = new CodeEditorShell(background, inner, m_contentHost);
        m_contentHost->layout()->addWidget(m_viewer);
    }

    if (m_codeEditor && path) {
        m_codeEditor->setAbsolutePathResolver([this](const QString& editorPath) -> std::optional<QString> {
            // External paths carry their absolute location encoded in themselves and need no
            // project root, so they are decoded before the root is looked at.
            if (IdeExternalEditorPathHelper::isExternalEditorPath(editorPath))
                return IdeExternalEditorPathHelper::decodeAbsolute(editorPath);
            const auto& root = m_session.lastExportPath();
            // With no folder a relative path cannot be resolved, and the editor gets no path at
            // all.
            if (!root || root->isEmpty())
                return std::nullopt;
            return safeJoin(*root, editorPath);
        });
        // Docs source mode counts the file as existing, so its source is
        // editable whenever the user may edit. Otherwise the session knows
        // whether the file was there when it last read or wrote it; only one
        // it has not seen there is asked of the disk.
        const bool fileExists = kind == Kind::docsSource
                                || (folder
                                    && (m_session.knownOnDisk(*path).value_or(false)
                                        || ProjectWorkspaceHelper::projectRelativeFileExists(*folder, *path)));
        const bool readOnly = codeEditorReadOnly(canEditCurrentProject(), fileExists, *path);
        const TextSnapshot content = m_content->resolveEditorContent(m_content->currentRevisionKey(), {}, false, *path);
        // Runs on each pass, also for a new file in the same editor. The callback uses the path
        // handed to it instead of capturing the selected one, because this editor shows many files
        // in turn.
        m_codeEditor->update(
            *path, content, m_controllers.ideSettings().codeEditorThemeId(),
            [this](const TextSnapshot& text, const QString& changedPath) {
                m_content->onCodeChanged(text, changedPath);
            },
            readOnly);

        const EditorLanguageStatus status = m_controllers.editorLanguage().status();
        const bool wantsBanner = status == EditorLanguageStatus::noRoot || status == EditorLanguageStatus::serverFailed;
        // The value -1 stands for no banner. Going from noRoot to serverFailed replaces the
        // banner, while an unchanged status leaves it in place, so a retry that is running keeps
        // its button state.
        const int bannerKey = wantsBanner ? int(status) : -1;
        if (bannerKey != m_bannerStatus) {
            m_bannerStatus = bannerKey;
            if (m_banner)
                m_banner->deleteLater();
            m_banner.clear();
            if (wantsBanner) {
                const bool hasProject = m_controllers.project().selectedProject().has_value();
                m_banner = new EditorAnalysisRetryBanner(
                    status, hasProject, EditorAnalysisRetryBanner::attachingAgain(m_neighbours.controllers), m_codeEditor);
            }
        }
        if (m_banner && !m_banner->isEmpty()) {
            // At most 520 px wide, with 12 px free on either side in a narrower editor. An 800-px
            // editor gives 520 at x = 140, a 400-px one gives 376 at x = 12, and below 24 px the
            // width is 0.
            const int width = std::min(520, std::max(0, m_codeEditor->width() - 24));
            // heightForWidth() gives -1 for a widget whose height does not depend on its width;
            // the size hint is used then.
            const int height = m_banner->heightForWidth(width) > 0 ? m_banner->heightForWidth(width)
                                                                    : m_banner->sizeHint().height();
            m_banner->setGeometry((m_codeEditor->width() - width) / 2, 10, width, height);
            m_banner->show();
            // The banner is in no layout, so it is placed by hand and raised above the editor's
            // other children.
            m_banner->raise();
        }
    }
}

void DevelopmentEditorWidget::focusEditorOfChosenTab()
{
    // The exchange clears the flag even when there is no editor to focus. Left set, it would let a
    // later, unrelated pass pull the focus away from where the user is working.
    if (!std::exchange(m_focusEditorForTab, false) || !m_codeEditor || !m_codeEditor->control())
        return;
    // Posted: an editor made in this pass is shown by its layout only after
    // it, and a hidden widget cannot take the focus.
    GuardedScope::post(m_codeEditor->control(), [editor = m_codeEditor] {
        // Tested again when the posted call runs, since the editor or its control may be gone by
        // then.
        if (editor && editor->control())
            editor->control()->setFocus(Qt::OtherFocusReason);
    });
}

// Decides whether the bottom panel shows and in which mode, builds it when the mode changes and
// otherwise updates the one in place. It may be called on its own, without the rest of sync().
void DevelopmentEditorWidget::syncBottomPanel()
{
    auto& preview = m_controllers.previewPerformance();
    const bool chrome = preview.showsPreviewBuildChrome();
    if (chrome != m_lastPreviewChrome) {
        // Stored before the session is called: opening or closing the tab can signal a change that
        // leads back here, and that nested pass must not see the same switch again.
        m_lastPreviewChrome = chrome;
        if (chrome)
            m_session.openPreviewPerformanceTab();
        else
            m_session.closePreviewPerformanceTab();
        // The panel opens when a preview build begins and folds when it ends. In between, the
        // user's own choice stands, as this runs on the switch alone.
        m_bottomPanelExpanded = chrome;
    }
    // Read after the performance tab was opened or closed, since that can change the selected
    // file.
    const std::optional<QString> path = m_session.selectedFilePath();
    const bool docsMode = path && isDocsSourceEditMode(*path);
    const bool shown = chrome || shouldShowBottomPanel(path, docsMode);
    // One panel per mode: a change of mode starts from the mode's first tab.
    const QString key = !shown ? QString() : chrome ? QStringLiteral("preview") : QStringLiteral("workspace");
    auto& settings = m_controllers.ideSettings();
    IdeBottomPanelWidget::Config config;
    config.issues =
        ScrivDiagnosticsBridge::codeIssuesFromDiagnostics(m_controllers.analyzer().diagnostics());
    config.showBuildLog = chrome;
    if (chrome) {
        const ControllerDebug& debug = m_controllers.debug();
        config.buildLog = previewBuildLog(debug.logLines(), preview.logLines());
        // The address is passed on while a debug session is active; otherwise the config keeps its
        // default.
        if (debug.isSessionActive())
            config.previewUrl = debug.session().previewUrl;
    }
    if (key != m_bottomKey) {
        m_bottomKey = key;
        while (QLayoutItem* item = m_bottomHost->layout()->takeAt(0)) {
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        // Cleared at once although the old panel is deleted later, so that its late signals no
        // longer match the shown panel.
        m_bottomPanel.clear();
        if (shown) {
            m_bottomPanel = new IdeBottomPanelWidget(
                config, m_bottomPanelExpanded, chrome ? IdeBottomPanelTab::logs : IdeBottomPanelTab::errors, m_session,
                m_controllers.editorLanguage(), m_controllers.project(), m_controllers.ideTerminal());
            // A panel replaced by the other mode's (deleted later) may still
            // report its first frame; only the shown panel's state counts.
            connect(m_bottomPanel, &IdeBottomPanelWidget::expandedChanged, this,
                    [this, panel = m_bottomPanel.data()](bool expanded) {
                        if (panel == m_bottomPanel)
                            setBottomPanelExpanded(expanded);
                    });
            m_bottomPanel->setObjectName(QStringLiteral("ide-bottom-panel-") + key);
            m_bottomHost->layout()->addWidget(new DevelopmentEditorContentInset(m_bottomPanel));
        }
        // Reveals requested before the panel was built count as seen; a new preview panel opens on
        // the log tab anyway.
        m_bottomReveals = preview.revealCount();
    } else if (m_bottomPanel) {
        m_bottomPanel->setConfig(config);
    }
    // The count works as a request number: going from 3 to 4 reveals the log once, and further
    // passes at 4 leave the user's choice of tab alone.
    if (m_bottomPanel && preview.revealCount() != m_bottomReveals) {
        m_bottomReveals = preview.revealCount();
        m_bottomPanel->revealBuildLog();
    }
    // Setting the state makes the panel report it back; setBottomPanelExpanded() then finds the
    // value unchanged and returns, which ends the loop.
    if (m_bottomPanel && m_bottomPanel->isExpanded() != m_bottomPanelExpanded)
        m_bottomPanel->setExpanded(m_bottomPanelExpanded);
    m_bottomGap->setVisible(shown);
    m_bottomHost->setVisible(shown);
    m_bottomGap->setHandle(shown && m_bottomPanelExpanded);
    if (m_bottomPanel) {
        const QWidget* top = window();
        const double available = top ? top->height() : height();
        // The clamped value goes to the panel and not back to the settings, so a height cut down
        // by a small window returns when the window grows.
        m_bottomPanel->setBodyHeight(
            int(std::lround(ControllerIdeSettings::clampBottomPanelHeight(settings.bottomPanelHeight(), available))));
    }
}

// Build lines win over debug lines and the two are not mixed. With debug lines "a" and build lines
// "b" and "c" the log is "b" and "c" on separate lines; with neither, the waiting text is shown.
QString DevelopmentEditorWidget::previewBuildLog(const QStringList& debugLines, const QStringList& buildLines)
{
    const QStringList& lines = buildLines.isEmpty() ? debugLines : buildLines;
    return lines.isEmpty() ? waitingForPreviewText : lines.join(QLatin1Char('\n'));
}

void DevelopmentEditorWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The panel's largest height depends on the window's height, so a resize has to clamp it
    // again.
    if (m_bottomPanel)
        syncBottomPanel();
}

void DevelopmentEditorWidget::setBottomPanelExpanded(bool expanded)
{
    if (expanded == m_bottomPanelExpanded)
        return;
    m_bottomPanelExpanded = expanded;
    syncBottomPanel();
}

// A positive dy means downwards and makes the panel smaller: at a stored height of 240, a dy of
// -10 gives 250 before clamping. This just stores the height; syncBottomPanel() hands it to the
// panel.
void DevelopmentEditorWidget::dragBottomPanelEdge(double dy)
{
    if (!m_bottomPanelExpanded || !m_bottomPanel)
        return;
    auto& settings = m_controllers.ideSettings();
    const QWidget* top = window();
    const double available = top ? top->height() : height();
    settings.setBottomPanelHeight(ControllerIdeSettings::clampBottomPanelHeight(settings.bottomPanelHeight() - dy, available));
}

// --- preview target --------------------------------------------------------------------

QCoro::Task<void> DevelopmentEditorWidget::refreshXcodeStatus()
{
    // Taken before the wait, because the widget can be destroyed while the check runs; no member
    // may be read afterwards until the token has been tested.
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto check = PreviewTargetPlatformHelper::isXcodeInstalled();
    const bool installed = co_await check;
    if (!alive)
        co_return;
    m_xcodeInstalled = installed;
    // The result is part of the header key, so the row is rebuilt just when the answer differs
    // from the value assumed so far.
    syncHeader();
}

void DevelopmentEditorWidget::selectPreviewTargetPlatform(PreviewTargetPlatform target)
{
    // The chip reports only targets that can run here: it refuses the others
    // itself (a snack bar for those that need Xcode).
    m_previewTargetPlatform = target;
    // Rebuilt in every case so the chip shows the kept target again.
    m_headerKey.clear();
    // The cleared key cannot equal a newly made one, which always contains its separators, so this
    // call does rebuild the row.
    syncHeader();
}

// --- export ---------------------------------------------------------------------------------

void DevelopmentEditorWidget::exportProject()
{
    if (m_exporting)
        return;
    // Exporting is tied to the same right as deleting the project. A user without it gets a notice
    // and no dialog.
    if (!m_controllers.account().canDeleteProject()) {
        if (OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::of(this)) {
            OrvaneSnackBar notice;
            notice.content = exportNotAllowedText;
            messenger->showSnackBar(notice);
        }
        return;
    }
    const auto& project = m_controllers.project().selectedProject();
    // A missing project or an empty name falls back to "App", so the dialog has a name to work
    // with.
    const QString name = project && !project->name.isEmpty() ? project->name : QStringLiteral("App");
    GuardedScope::start(runExport(name));
}

QCoro::Task<void> DevelopmentEditorWidget::runExport(QString projectName)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto dialog = showExportProjectDialog(this, projectName);
    const std::optional<ExportProjectDialogResult> choice = co_await dialog;
    // Ends on a cancelled dialog, a destroyed widget or an export begun meanwhile. The last can
    // happen because m_exporting is set after the dialog closes, so it does not prevent a second
    // dialog; this test lets just one of them go on.
    if (!choice || !alive || m_exporting)
        co_return;
    m_exporting = true;
    // The flag is part of the header key, so this puts the busy export button in place.
    syncHeader();
    try {
        // The project's files as the assistant holds them: what its turns
        // wrote and the disk has not caught up with goes along.
        auto running = exportActiveProject(this, {m_controllers.account(), m_controllers.project(), m_session}, *choice,
                                           m_controllers.assistant().effectiveFileModels(), projectName);
        co_await running;
    } catch (...) {
        // The flag has to be reset on failure too; left set, exportProject() would return early on
        // every later click. The exception is then passed on to whoever runs the task.
        if (alive) {
            m_exporting = false;
            syncHeader();
        }
        throw;
    }
    // The export itself may outlast the widget; then there is neither a flag nor a header left to
    // update.
    if (!alive)
        co_return;
    m_exporting = false;
    syncHeader();
}
