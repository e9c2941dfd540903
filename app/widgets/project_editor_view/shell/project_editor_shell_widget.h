#pragma once
// The body of the editor screen: the explorer, the editor area and the
// assistant side by side in the order of the IDE settings, as two nested
// splits over the screen's shared widths. Once per project shown it makes
// sure the project has a folder on disk: a linked folder that holds the
// project, else the session's folder, else an export of the assistant's
// files into the managed folder.

#include "model/project/file_model.h"
#include "model/project/project_model.h"
#include "services/ide/ide_workspace_layout_helper.h"
#include "widgets/project_editor_view/editor/development_editor_widget.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AiAssistantPanelWidget;
class AiFileDiffCardSide;
class ControllerIdeSession;
class QShortcut;
class IdePanelShell;
class IdeSessionSplitLayout;
class IdeTwoPaneSplit;
class ProjectExplorerWidget;

class ProjectEditorShellProject {
public:
    virtual ~ProjectEditorShellProject() = default;
    virtual std::optional<ProjectModel> selectedProject() = 0;
    // A linked folder that holds the project: its own, else the member's.
    virtual QCoro::Task<std::optional<QString>> resolveLinkedDiskPath(std::optional<ProjectModel> project) = 0;
    // The export of `files` into the managed folder; its root, none when it failed.
    virtual QCoro::Task<std::optional<QString>> ensureProjectExport(QList<FileModel> files, QString projectId,
                                                                    QString name, QString typeId) = 0;
    // After an export: readiness, language services, the assistant's reload.
    virtual QCoro::Task<void> attachExportedFolder(QString folder, QString typeId) = 0;
};

class ProjectEditorShellAssistant {
public:
    virtual ~ProjectEditorShellAssistant() = default;
    virtual QList<FileModel> fileModels() = 0;
    // While true the disk check waits.
    virtual bool isLoadingFiles() = 0;
};

class ProjectEditorShellWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int insetLeft = 6;
    static constexpr int insetTop = 6;
    static constexpr int insetBottom = 6;

    // What the shell asks of its screen: the open project and its folder on
    // disk, the assistant's copy of the project's files, the controllers it
    // and the parts it makes read, the assistant panel's file-change cards'
    // side, and the editor area's neighbours (all needed).
    struct Dependencies {
        std::shared_ptr<ProjectEditorShellProject> project;
        std::shared_ptr<ProjectEditorShellAssistant> assistant;
        std::shared_ptr<EditorControllers> controllers;
        std::shared_ptr<AiFileDiffCardSide> fileDiffs;
        DevelopmentEditorWidget::Neighbours editor;
    };

    ProjectEditorShellWidget(IdeSessionSplitLayout& sessionLayout, Dependencies dependencies, QWidget* parent = nullptr);
    ~ProjectEditorShellWidget() override;

    IdeWorkspaceLayoutMode mode() const { return m_mode; }
    IdeTwoPaneSplit* outerSplit() const;
    IdeTwoPaneSplit* innerSplit() const;
    ProjectExplorerWidget* explorer() const;
    DevelopmentEditorWidget* editor() const;
    QWidget* assistant() const;
    QString explorerKey() const { return m_explorerKey; }
    const std::optional<QString>& bootstrappedProjectId() const { return m_bootstrappedProjectId; }
    const std::optional<QString>& diskReadyProjectId() const { return m_diskReadyProjectId; }
    bool isExporting() const { return m_exporting; }
    // The zones from left to right as drawn.
    QList<QWidget*> zonesInDrawingOrder() const;

    // Re-reads every watched value (the screen calls it on each change).
    void rebuild();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct ProjectValues {
        std::optional<ProjectModel> project;
        QString id;
        QString name;
        QString typeId;
    };
    ProjectValues projectValues() const;
    void buildArrangement();
    void releaseArrangement();
    void applyConfigs();
    void syncExplorer();
    void scheduleBootstrap();
    void queuePostFrame(std::function<void()> callback);
    QCoro::Task<void> ensureProjectOnDisk(QList<FileModel> files, QString projectId, QString name, QString typeId);

    IdeSessionSplitLayout& m_layout;
    Dependencies m_deps;
    ControllerIdeSession& m_session;

    IdeWorkspaceLayoutMode m_mode = IdeWorkspaceLayoutMode::explorerEditorAi;
    bool m_explorerOnLeft = true;
    bool m_hasArrangement = false;
    IdeWorkspaceArrangement m_arrangement;

    QPointer<ProjectExplorerWidget> m_explorer;
    QPointer<DevelopmentEditorWidget> m_editor;
    QPointer<AiAssistantPanelWidget> m_assistant;
    QShortcut* m_openAssistantKey = nullptr;
    QPointer<IdePanelShell> m_explorerFrame;
    QPointer<IdePanelShell> m_assistantFrame;
    QPointer<IdeTwoPaneSplit> m_outer;
    QPointer<IdeTwoPaneSplit> m_inner;
    QString m_explorerKey;
    bool m_explorerShowsExporting = false;

    std::optional<QString> m_lastProjectId;
    std::optional<QString> m_diskReadyProjectId;
    bool m_exporting = false;
    std::optional<QString> m_explorerGeneration;
    bool m_postFrameQueued = false;
    std::optional<QString> m_bootstrappedProjectId;
};
