/*
 * Declares final adapters that implement the explorer's neighbour interfaces on top of the app's
 * controllers and dialogs, so the file operations can work against the interfaces alone. They keep
 * no results of their own between calls. The editor session and the context widget are held as
 * QPointer, since they can be destroyed while an adapter still exists; answers that need them then
 * fall back to none or false.
 */
#pragma once
// The explorer's file operations' neighbours over the controllers the editor
// screen hands the explorer:
// the editor session, the open project and its edit right, the assistant's
// file copy and prompt, cloud sync, the Dart clean-up, and the kit's menus
// and dialogs over a widget's window.

#include "services/ide/project_explorer_menu_neighbours.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class ControllerIdeSession;
class EditorControllers;

class AppProjectExplorerSession final : public ProjectExplorerSessionNotes {
public:
    explicit AppProjectExplorerSession(ControllerIdeSession& session);
    // No value when no session is left or the session itself has none to give.
    std::optional<QString> projectRoot() override;
    void remapTrackedPathsWithPrefix(const QString& oldPrefix, const QString& newPrefix) override;
    void notifyProjectTreeChanged(const QStringList& paths) override;
    void setFolderExpanded(const QString& folder) override;
    void collapseAllFolders() override;
    void closeDeletedPath(const QString& path) override;

private:
    // Does not keep the session alive; it turns null when the session is destroyed, and the calls
    // are then skipped.
    QPointer<ControllerIdeSession> m_session;
};

class AppProjectExplorerProjectState final : public ProjectExplorerProjectState {
public:
    explicit AppProjectExplorerProjectState(std::shared_ptr<EditorControllers> controllers)
        : m_controllers(std::move(controllers))
    {
    }
    bool canEditProject() override;
    // Trimmed; empty when no project is selected.
    QString currentProjectId() override;
    bool isFlutterProject() override;

private:
    std::shared_ptr<EditorControllers> m_controllers;
};

// The three file calls finish normally even when the assistant's side throws a std::exception,
// which is logged instead. Awaiting one is thus no proof that the assistant's copy changed.
class AppProjectExplorerAssistantFiles final : public ProjectExplorerAssistantFiles {
public:
    explicit AppProjectExplorerAssistantFiles(std::shared_ptr<EditorControllers> controllers)
        : m_controllers(std::move(controllers))
    {
    }
    QCoro::Task<void> registerNewFileLocal(QString path, QString content) override;
    QCoro::Task<void> renameFileLocal(QString oldPath, QString newPath) override;
    QCoro::Task<void> deleteFileLocal(QString path) override;
    void addExplorerTargetToPrompt(ProjectExplorerTargetKind kind, const QString& path) override;

private:
    std::shared_ptr<EditorControllers> m_controllers;
};

class AppProjectExplorerCloudSyncNotes final : public ProjectExplorerCloudSyncNotes {
public:
    explicit AppProjectExplorerCloudSyncNotes(std::shared_ptr<EditorControllers> controllers)
        : m_controllers(std::move(controllers))
    {
    }
    void noteLocalPathChanged(const QString& path, const QString& projectId, bool assumePendingChanges) override;

private:
    std::shared_ptr<EditorControllers> m_controllers;
};

// The clean-up over `context`'s window.
class AppProjectExplorerDartCleanup final : public ProjectExplorerDartCleanup {
public:
    AppProjectExplorerDartCleanup(std::shared_ptr<EditorControllers> controllers, QWidget* context)
        : m_controllers(std::move(controllers))
        , m_context(context)
    {
    }
    QCoro::Task<void> formatAndCleanupAllDartFiles(std::function<void()> onProjectChanged) override;

private:
    std::shared_ptr<EditorControllers> m_controllers;
    QPointer<QWidget> m_context;
};

// The kit's popup and dialogs over `context`'s window; nothing opens once it is gone.
class AppProjectExplorerDialogs final : public ProjectExplorerDialogs {
public:
    explicit AppProjectExplorerDialogs(QWidget* context) : m_context(context) {}
    // No value both for a menu closed without a choice and for a view that is gone.
    QCoro::Task<std::optional<QString>> showContextMenu(QPoint globalPosition,
                                                        QList<ProjectExplorerContextMenuItem> items) override;
    QCoro::Task<std::optional<QString>> promptForName(QString title, QString hint) override;
    // False when the view is gone.
    QCoro::Task<bool> confirm(ProjectExplorerConfirmation confirmation) override;
    QCoro::Task<std::optional<NewFileDialogResult>> showNewFileDialog(QString folder, bool flutterProject,
                                                                      QStringList takenNames) override;

private:
    // Checked before a dialog is opened, not while one is open.
    QPointer<QWidget> m_context;
};
