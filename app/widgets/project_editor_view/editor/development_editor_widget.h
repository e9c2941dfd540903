#pragma once
// The centre column of the editor screen: a header row (toggles for collapsed
// side panels, the preview target, the run toolbar or, while open, the
// in-file find bar, search and export), the open-file tabs, the viewer of the
// selected file and the bottom panel. The
// viewer is chosen by the kind of the selected path; the code editor host
// stays across file switches of one project and is read-only unless the user
// may edit, the file exists in the project and it is not an outside file.

#include "infra/async/lifetime_guard.h"
#include "services/preview/preview_target_platform_helper.h"
#include "widgets/preview/device_manager_neighbours.h"
#include "widgets/project_editor_view/development_editor_widget_state.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class ControllerIdeSession;
class EditorControllers;
class EditorDiffReviewSession;
class DevelopmentEditorPanelHeader;
class EditorAnalysisRetryBanner;
class FindInFileScrivBarWidget;
class IdeBottomPanelWidget;
class IdePanelHeaderIconButton;
class IdePanelShell;
class OpenFileTabStrip;
struct OpenFileTabNote;
class OrvaneScrivEditorWidget;
class PreviewRunToolbarContext;
class PreviewRunToolbarWidget;
class PreviewTargetDevices;
class PreviewTargetPlatformDropdown;
class QHBoxLayout;
class QVariantAnimation;
class QVBoxLayout;

enum class DevelopmentEditorViewerKind {
    selectFile,
    buildPerformance,
    loading,
    binaryAsset,
    media,
    chatDiagram,
    docsPreview,
    docsSource,
    changeReview,
    codeEditor,
};

class DevelopmentEditorWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int headerHeight = 36;
    static constexpr int headerGap = 6;
    static constexpr int tabsSlideMs = 260;
    static constexpr int bottomGapHeight = 9;
    static constexpr const char* selectFileText = "Select a file in the project tree";

    struct ViewerInputs {
        std::optional<QString> selectedPath;
        bool assistantLoadingFiles = false;
        bool docsSourceMode = false;
        bool diffReviewOpen = false;
    };
    static DevelopmentEditorViewerKind chooseViewer(const ViewerInputs& inputs);
    static bool codeEditorReadOnly(bool canEdit, bool fileExists, const QString& path);
    static bool shouldShowBottomPanel(const std::optional<QString>& path, bool docsSourceMode);
    // The build log's text: the preview build's lines when it has any, else
    // the debug session's; with neither, `waitingForPreviewText`.
    static QString previewBuildLog(const QStringList& debugLines, const QStringList& buildLines);
    static inline const QString waitingForPreviewText = QStringLiteral("Waiting for preview output\u2026");
    // How long the notice of a failed save stays.
    static constexpr std::chrono::seconds saveFailureNoticeDuration{8};
    // The marks of the tabs whose file is not on disk: a failed save with its
    // reason, or a change on disk waiting for the user's choice.
    static QHash<QString, OpenFileTabNote> tabNotes(const ControllerIdeSession& session);
    static QString saveFailureText(const QString& path, const QString& reason);

    // What the editor area asks of its screen: the controllers it and its
    // viewers read, the content's edit right and writes, the preview target
    // chip's devices and the run toolbar's project (all needed).
    struct Neighbours {
        std::shared_ptr<EditorControllers> controllers;
        DevelopmentEditorWidgetState::Neighbours content;
        std::shared_ptr<PreviewTargetDevices> previewDevices;
        DeviceManagerNeighbours deviceManager;
        std::shared_ptr<PreviewRunToolbarContext> runToolbar;
        // What the change review of a file reads and does.
        std::shared_ptr<EditorDiffReviewSession> diffReview;
    };

    explicit DevelopmentEditorWidget(Neighbours neighbours, QWidget* parent = nullptr);
    ~DevelopmentEditorWidget() override;

    bool isDocsSourceEditMode(const QString& path) const;
    void setDocsSourceEditMode(const QString& path, bool on);

    DevelopmentEditorViewerKind viewerKind() const { return m_viewerKind; }
    QWidget* viewer() const { return m_viewer; }
    OrvaneScrivEditorWidget* codeEditor() const;
    OpenFileTabStrip* tabStrip() const { return m_tabs; }
    // The in-file find bar in the header; none while the run toolbar shows.
    FindInFileScrivBarWidget* findBar() const;
    EditorAnalysisRetryBanner* analysisBanner() const;
    QWidget* bottomPanelGap() const;
    IdeBottomPanelWidget* bottomPanel() const;
    bool bottomPanelExpanded() const { return m_bottomPanelExpanded; }
    void setBottomPanelExpanded(bool expanded);
    // A vertical drag of the bottom panel's top edge (only while expanded).
    void dragBottomPanelEdge(double dy);
    PreviewTargetPlatform previewTarget() const { return m_previewTargetPlatform; }
    void selectPreviewTargetPlatform(PreviewTargetPlatform target);
    bool isExporting() const { return m_exporting; }
    // The export dialog, then the export; a role that may not export is told so.
    void exportProject();
    static inline const QString exportNotAllowedText = QStringLiteral("Your role does not allow exporting projects.");

protected:
    // The bottom panel's body follows the window's height.
    void resizeEvent(QResizeEvent* event) override;

private:
    class BottomGap;

    void sync();
    void showSaveFailure(const QString& path, const QString& reason);
    void askAboutSelectedChangedOnDisk();
    QCoro::Task<void> closeAfterChangedOnDiskChoice(QString path);
    void syncHeader();
    void syncTabs();
    void syncContent();
    void syncBottomPanel();
    // After a tab was chosen: the code editor showing its file takes the
    // keyboard focus (none for a file shown without one).
    void focusEditorOfChosenTab();
    void setTabsShown(bool shown);
    void applyHeaderGroupHeight();
    QString projectId() const;
    QCoro::Task<void> refreshXcodeStatus();
    QCoro::Task<void> runExport(QString projectName);
    PreviewTargetPlatform effectivePreviewTarget() const;
    bool isFlutterProject() const;
    bool canEditCurrentProject() const;

    Neighbours m_neighbours;
    EditorControllers& m_controllers;
    ControllerIdeSession& m_session;
    std::unique_ptr<DevelopmentEditorWidgetState> m_content;
    PreviewTargetPlatform m_previewTargetPlatform = PreviewTargetPlatform::chrome;
    bool m_xcodeInstalled = false;
    bool m_exporting = false;
    bool m_bottomPanelExpanded = false;
    bool m_lastPreviewChrome = false;
    QSet<QString> m_docsSourceEditPaths;
    QSet<QString> m_askedChangedOnDisk; // normalised
    std::optional<QString> m_cacheProjectId;

    QVBoxLayout* m_column = nullptr;
    IdePanelShell* m_headerShell = nullptr;
    QWidget* m_headerGroup = nullptr;
    QHBoxLayout* m_headerRow = nullptr;
    QString m_headerKey;
    QPointer<QWidget> m_findBar;
    QPointer<PreviewTargetPlatformDropdown> m_previewTargetChip;
    QPointer<PreviewRunToolbarWidget> m_previewRunToolbar;
    OpenFileTabStrip* m_tabs = nullptr;
    QWidget* m_tabsBox = nullptr;
    double m_tabsFactor = 0.0;
    QVariantAnimation* m_tabsAnimation = nullptr;
    IdePanelShell* m_contentShell = nullptr;
    QWidget* m_contentHost = nullptr;
    QPointer<QWidget> m_viewer;
    QString m_viewerIdentity;
    DevelopmentEditorViewerKind m_viewerKind = DevelopmentEditorViewerKind::selectFile;
    QPointer<OrvaneScrivEditorWidget> m_codeEditor;
    // A tab was chosen and its editor is to take the focus.
    bool m_focusEditorForTab = false;
    QPointer<EditorAnalysisRetryBanner> m_banner;
    int m_bannerStatus = -1;
    BottomGap* m_bottomGap = nullptr;
    QWidget* m_bottomHost = nullptr;
    QPointer<IdeBottomPanelWidget> m_bottomPanel;
    QString m_bottomKey;
    int m_bottomReveals = 0; // the preview build's reveal counter last seen
    LifetimeGuard m_lifetime;
};
