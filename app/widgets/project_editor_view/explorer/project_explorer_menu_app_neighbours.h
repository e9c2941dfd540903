#pragma once
// The explorer's file operations' neighbours as the application has them:
// the editor session, the open project and its edit right, the assistant's
// file copy and prompt, cloud sync, the Dart clean-up, and the kit's menus
// and dialogs over a widget's window.

#include "services/ide/project_explorer_menu_neighbours.h"

#include <QPointer>
#include <QWidget>

class ControllerIdeSession;

class AppProjectExplorerSession final : public ProjectExplorerSessionNotes {
public:
    explicit AppProjectExplorerSession(ControllerIdeSession& session);
    std::optional<QString> projectRoot() override;
    void remapTrackedPathsWithPrefix(const QString& oldPrefix, const QString& newPrefix) override;
    void notifyProjectTreeChanged(const QStringList& paths) override;
    void setFolderExpanded(const QString& folder) override;
    void collapseAllFolders() override;
    void closeDeletedPath(const QString& path) override;

private:
    QPointer<ControllerIdeSession> m_session;
};

class AppProjectExplorerProjectState final : public ProjectExplorerProjectState {
public:
    bool canEditProject() override;
    QString currentProjectId() override;
    bool isFlutterProject() override;
};

class AppProjectExplorerAssistantFiles final : public ProjectExplorerAssistantFiles {
public:
    QCoro::Task<void> registerNewFileLocal(QString path, QString content) override;
    QCoro::Task<void> renameFileLocal(QString oldPath, QString newPath) override;
    QCoro::Task<void> deleteFileLocal(QString path) override;
    void addExplorerTargetToPrompt(ProjectExplorerTargetKind kind, const QString& path) override;
};

class AppProjectExplorerCloudSyncNotes final : public ProjectExplorerCloudSyncNotes {
public:
    void noteLocalPathChanged(const QString& path, const QString& projectId, bool assumePendingChanges) override;
};

// The clean-up over `context`'s window.
class AppProjectExplorerDartCleanup final : public ProjectExplorerDartCleanup {
public:
    explicit AppProjectExplorerDartCleanup(QWidget* context) : m_context(context) {}
    QCoro::Task<void> formatAndCleanupAllDartFiles(std::function<void()> onProjectChanged) override;

private:
    QPointer<QWidget> m_context;
};

// The kit's popup and dialogs over `context`'s window; nothing opens once it is gone.
class AppProjectExplorerDialogs final : public ProjectExplorerDialogs {
public:
    explicit AppProjectExplorerDialogs(QWidget* context) : m_context(context) {}
    QCoro::Task<std::optional<QString>> showContextMenu(QPoint globalPosition,
                                                        QList<ProjectExplorerContextMenuItem> items) override;
    QCoro::Task<std::optional<QString>> promptForName(QString title, QString hint) override;
    QCoro::Task<bool> confirm(ProjectExplorerConfirmation confirmation) override;
    QCoro::Task<std::optional<NewFileDialogResult>> showNewFileDialog(QString folder, bool flutterProject,
                                                                      QStringList takenNames) override;

private:
    QPointer<QWidget> m_context;
};
