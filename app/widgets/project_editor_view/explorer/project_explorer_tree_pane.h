#pragma once
// The explorer's scrolling tree: one 26-px row per visible entry, painted by a
// delegate so only rows in view cost anything. Expanding and collapsing edit
// the row list around one folder (stored rows of the index when nothing below
// is expanded), the selection highlight moves by repainting the two affected
// rows, and the selected file is kept in view (a path that has no row yet
// stays pending until a later publish shows it).
//
// The pane mirrors the session's expanded folders and selected file through
// `ProjectExplorerPaneSession`; the panel owns the rename state and actions.
//
// A click gives the pane the keyboard focus; while it has it, the keys the
// context menu lists (duplicate, rename, delete) act on the row tapped last,
// else on the selected file.

#include "model/ide/ide_diagnostic_mark.h"
#include "model/ide/project_explorer_tree.h"

#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QListView;
class ExplorerFileSelectionController;
class OrvaneInlineRenameField;
class ProjectExplorerRowModel;
class ProjectExplorerRowDelegate;

// The IDE session's view of the tree: what is expanded and selected, and
// where the pane's own changes go.
class ProjectExplorerPaneSession {
public:
    virtual ~ProjectExplorerPaneSession() = default;
    virtual QSet<QString> expandedPaths() = 0;
    virtual std::optional<QString> selectedPath() = 0;
    // Told after the pane changed its own rows (a queued call).
    virtual void toggleFolder(const QString& folderKey) = 0;
    virtual void openFile(const QString& path) = 0;
};

class ProjectExplorerTreePane : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 26;
    static constexpr int bottomSpace = 12;

    ProjectExplorerTreePane(ProjectFileNodePtr tree, std::shared_ptr<const ProjectExplorerTreeIndex> index,
                            std::shared_ptr<ProjectExplorerPaneSession> session, QWidget* parent = nullptr);
    ~ProjectExplorerTreePane() override;

    // A different tree object rebuilds the rows; the same object is ignored.
    void setTree(ProjectFileNodePtr tree, std::shared_ptr<const ProjectExplorerTreeIndex> index);
    void setRenamingPath(const std::optional<QString>& path);
    void setMarks(QHash<QString, IdeDiagnosticMark> marks);
    // Files with unsaved edits (the session's dirty paths) get a dot at the
    // end of their row until they are written.
    void setUnsavedPaths(const QStringList& paths);
    bool showsUnsaved(const QString& path) const;
    // The session's selected file or expanded set changed.
    void sessionSelectedPathChanged(const std::optional<QString>& path);
    void sessionExpandedPathsChanged(const QSet<QString>& expanded);

    // A primary tap on a row (what a click does) and a secondary tap.
    void tapRow(int row);
    void secondaryTapRow(int row, const QPoint& globalPosition);
    // Commits the rename field when there is one, else cancels a rename.
    void finishRename();
    // What the explorer's keys act on: the row tapped last while it is
    // listed, else the selected file's row; none without either.
    std::optional<ProjectExplorerTarget> keyTarget() const;
    bool scrollToSelectedFileIfNeeded();

    const ProjectExplorerRows& rows() const;
    const QSet<QString>& expandedPaths() const { return m_expandedPaths; }
    const std::optional<QString>& pendingScrollPath() const { return m_pendingScrollPath; }
    const std::optional<QString>& renamingPath() const { return m_renamingPath; }
    QListView* listView() const { return m_list; }
    OrvaneInlineRenameField* renameField() const;
    std::optional<QString> selectedPath() const;
    // How many rows the last selection change asked to repaint.
    int lastSelectionRepaints() const { return m_lastSelectionRepaints; }
    // Label, selection and mark of a row as it is drawn.
    bool isRowSelected(int row) const;
    IdeDiagnosticMark rowMark(int row) const;
    static QString rowKey(const ProjectExplorerVisibleRow& row);

Q_SIGNALS:
    // A double tap on a row; the rename field's answer; a secondary tap (on no
    // row: the project root's).
    void renameStarted(const ProjectExplorerTarget& target);
    void renameCommitted(const ProjectExplorerTarget& target, const QString& name);
    void renameCancelled();
    void contextMenuRequested(const ProjectExplorerTarget& target, const QPoint& globalPosition);
    // A menu entry's key ("duplicate", "rename", "delete") pressed for the target.
    void shortcutActivated(const QString& id, const ProjectExplorerTarget& target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class ProjectExplorerRowDelegate;

    void rebuildAllVisibleRows();
    void reindexFolderRows(int from = 0);
    void publishViewState(int changedFolderRow = -1);
    void mergeExpandedAncestors(const std::optional<QString>& path);
    void handleRowTap(int row);
    void toggleFolder(const QString& key);
    void expandFolder(const QString& key);
    void collapseFolder(const QString& key);
    ProjectExplorerRows rowsToInsert(int depth, const QString& key) const;
    void scheduleScrollToSelectedFile();
    void scrollToPendingFile();
    int fileRowIndex(const QString& normalisedPath) const;
    bool rowFullyVisibleOrJump(int row);
    void syncRenameField();
    void repaintFileRows(const std::optional<QString>& previous, const std::optional<QString>& next);

    ProjectFileNodePtr m_tree;
    std::shared_ptr<const ProjectExplorerTreeIndex> m_index;
    std::shared_ptr<ProjectExplorerPaneSession> m_session;
    QSet<QString> m_expandedPaths;
    QSet<QString> m_publishedExpanded;
    std::unique_ptr<ExplorerFileSelectionController> m_fileSelection;
    QHash<QString, int> m_folderRowIndex;
    QHash<QString, IdeDiagnosticMark> m_marks;
    QSet<QString> m_unsaved; // normalised
    std::optional<QString> m_renamingPath;
    std::optional<QString> m_pendingScrollPath;
    std::optional<qint64> m_lastTapMicros;
    std::optional<QString> m_lastTapKey;
    std::optional<QString> m_keyTargetKey; // the row tapped last, either button
    bool m_skipNextAutoScroll = false;
    int m_lastSelectionRepaints = 0;
    int m_hoverRow = -1;

    QListView* m_list = nullptr;
    ProjectExplorerRowModel* m_model = nullptr;
    ProjectExplorerRowDelegate* m_delegate = nullptr;
    QPointer<QWidget> m_renameRow;
    QPointer<OrvaneInlineRenameField> m_renameField;
    QString m_renameRowKey;
    QPersistentModelIndex m_renameIndex;
};
