#pragma once
// The explorer zone of the editor screen: a header with the file count and
// the explorer's actions (a menu when the zone is narrow), and the tree pane
// or a hint. It lists the project folder when the session's folder or disk
// revision changes (one listing at a time), builds the tree and its index on
// a worker when the paths change, and owns the inline rename state. The
// tree's error marks follow the analyzer: they are computed again only when
// the set of files with errors changes (the analyzer's error signature).

#include "infra/async/generation.h"
#include "model/ide/project_explorer_tree.h"
#include "model/project/file_model.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class ControllerIdeSession;
class EditorControllers;
class ProjectExplorerMenuHelper;
class ProjectExplorerDiskPathsLoader;
class ProjectExplorerTreePane;
class QLabel;
class QStackedWidget;
class IdePanelHeaderIconButton;
class OrvaneSpinner;

class ProjectExplorerWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int headerHeight = 36;
    static constexpr double headerButtonsMinWindowShare = 0.15;

    // The controllers come from the screen: the session whose folder it shows,
    // the open project, the settings and the analysis.
    ProjectExplorerWidget(std::shared_ptr<EditorControllers> controllers, QList<FileModel> files,
                          bool isCreatingProject, QWidget* parent = nullptr);
    ~ProjectExplorerWidget() override;

    void setFiles(QList<FileModel> files, bool isCreatingProject);

    // What the panel shows, for tests and the screen.
    bool showsHeaderButtons() const;
    QString fileCountText() const;
    QString hintText() const;
    ProjectExplorerTreePane* pane() const { return m_pane; }
    ProjectExplorerDiskPathsLoader* loader() const { return m_loader; }
    const QStringList& explorerPaths() const { return m_explorerPaths; }
    // Completes when the tree for the current paths is on screen.
    bool treeIsCurrent() const
    {
        return !m_pathsPending && m_builtFor == m_explorerPaths && m_builtName == m_rootName;
    }

    void handleProjectChanged();
    void openFile(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool countFitsHeaderRow() const;
    void showEvent(QShowEvent* event) override;

private:
    class PaneSession;

    friend class ProjectExplorerWidgetView;

    void sync();
    void updateHeader();
    // Gives the pane the marks of the analyzer's diagnostics when the error
    // signature moved since the pane last got them (or the pane is new).
    void syncMarks(bool force = false);
    void startTreeBuild();
    void startInlineRename(const ProjectExplorerTarget& target);
    void commitInlineRename(const ProjectExplorerTarget& target, const QString& name);
    void cancelInlineRename();
    void endRename();
    void showContextMenu(const ProjectExplorerTarget& target, const QPoint& position);
    void showHeaderMenu();
    QString newFileFolder() const;
    QStringList folderPaths() const;
    bool isFlutterProject() const;

    std::shared_ptr<EditorControllers> m_controllers;
    ControllerIdeSession& m_session;
    std::shared_ptr<ProjectExplorerMenuHelper> m_menu;
    QList<FileModel> m_files;
    bool m_isCreatingProject = false;
    ProjectExplorerDiskPathsLoader* m_loader = nullptr;

    std::optional<QString> m_seenRoot;
    int m_seenRevision = -1;
    std::optional<QString> m_renamingPath;
    QStringList m_editorPathsSeen;
    QStringList m_diskPathsSeen;
    bool m_diskModeSeen = false;
    // A listing too large to filter at once is filtered by the tree's worker.
    bool m_pathsPending = false;
    bool m_treeBuilding = false;
    QStringList m_explorerPaths;
    QString m_rootName;
    QStringList m_builtFor;
    QString m_builtName;
    Generation m_buildGeneration;
    ProjectFileNodePtr m_tree;
    std::shared_ptr<const ProjectExplorerTreeIndex> m_index;
    QStringList m_folderPaths;
    std::optional<qint64> m_marksSignature; // what the pane's marks were computed for

    QWidget* m_buttonsBox = nullptr;
    IdePanelHeaderIconButton* m_menuButton = nullptr;
    QList<IdePanelHeaderIconButton*> m_rootButtons;
    IdePanelHeaderIconButton* m_formatButton = nullptr;
    QLabel* m_countLabel = nullptr;
    OrvaneSpinner* m_spinner = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_hint = nullptr;
    ProjectExplorerTreePane* m_pane = nullptr;
    QWidget* m_paneHost = nullptr;
};
