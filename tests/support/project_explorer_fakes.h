#pragma once
// Fakes of the explorer file operations' neighbours. Every call that changes
// something is written to one shared event log, in order, so a test sees what
// was told to whom and when; the dialogs answer from scripted queues.

#include "services/ide/project_explorer_clipboard.h"
#include "services/ide/project_explorer_menu_helper.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QStringList>

#include <deque>
#include <memory>

struct ProjectExplorerEventLog {
    QStringList events;
    QStringList take()
    {
        QStringList out = events;
        events.clear();
        return out;
    }
    QStringList matching(const QString& prefix) const
    {
        QStringList out;
        for (const QString& event : events)
            if (event.startsWith(prefix))
                out << event;
        return out;
    }
};

class FakeExplorerSession final : public ProjectExplorerSessionNotes {
public:
    explicit FakeExplorerSession(ProjectExplorerEventLog& log) : m_log(log) {}
    std::optional<QString> root;

    std::optional<QString> projectRoot() override { return root; }
    void remapTrackedPathsWithPrefix(const QString& from, const QString& to) override
    {
        m_log.events << "remap " + from + " -> " + to;
    }
    void notifyProjectTreeChanged(const QStringList& paths) override
    {
        m_log.events << "tree [" + paths.join(", ") + "]";
    }
    void setFolderExpanded(const QString& folder) override { m_log.events << "expand " + folder; }
    void collapseAllFolders() override { m_log.events << "collapse all"; }
    // Says whether the file was still on disk when its tab closed.
    void closeDeletedPath(const QString& path) override
    {
        const bool onDisk = root && QFileInfo::exists(*root + "/" + path);
        m_log.events << "close " + path + (onDisk ? " (on disk)" : " (gone)");
    }

private:
    ProjectExplorerEventLog& m_log;
};

class FakeExplorerProject final : public ProjectExplorerProjectState {
public:
    bool canEdit = true;
    QString projectId = "p1";
    bool flutter = true;
    bool canEditProject() override { return canEdit; }
    QString currentProjectId() override { return projectId; }
    bool isFlutterProject() override { return flutter; }
};

class FakeExplorerAssistant final : public ProjectExplorerAssistantFiles {
public:
    explicit FakeExplorerAssistant(ProjectExplorerEventLog& log) : m_log(log) {}
    QCoro::Task<void> registerNewFileLocal(QString path, QString content) override
    {
        m_log.events << "ai register " + path + " = " + content;
        co_return;
    }
    QCoro::Task<void> renameFileLocal(QString oldPath, QString newPath) override
    {
        m_log.events << "ai rename " + oldPath + " -> " + newPath;
        co_return;
    }
    QCoro::Task<void> deleteFileLocal(QString path) override
    {
        m_log.events << "ai delete " + path;
        co_return;
    }
    void addExplorerTargetToPrompt(ProjectExplorerTargetKind kind, const QString& path) override
    {
        m_log.events << "ai prompt " + toString(kind) + " '" + path + "'";
    }

private:
    ProjectExplorerEventLog& m_log;
};

class FakeExplorerCloudSync final : public ProjectExplorerCloudSyncNotes {
public:
    explicit FakeExplorerCloudSync(ProjectExplorerEventLog& log) : m_log(log) {}
    void noteLocalPathChanged(const QString& path, const QString& projectId, bool assumePendingChanges) override
    {
        m_log.events << "sync " + path + " @" + projectId + (assumePendingChanges ? " pending" : "");
    }

private:
    ProjectExplorerEventLog& m_log;
};

class FakeExplorerDartCleanup final : public ProjectExplorerDartCleanup {
public:
    explicit FakeExplorerDartCleanup(ProjectExplorerEventLog& log) : m_log(log) {}
    QCoro::Task<void> formatAndCleanupAllDartFiles(std::function<void()> onProjectChanged) override
    {
        m_log.events << "dart cleanup";
        onProjectChanged();
        co_return;
    }

private:
    ProjectExplorerEventLog& m_log;
};

class FakeExplorerView final : public ProjectExplorerView {
public:
    explicit FakeExplorerView(ProjectExplorerEventLog& log) : m_log(log) {}
    bool mounted = true;
    QStringList notices;
    QString systemClipboard;

    bool isMounted() override { return mounted; }
    void openFile(const QString& path) override { m_log.events << "open " + path; }
    void projectChanged() override { m_log.events << "reload"; }
    void startRename(const ProjectExplorerTarget& target) override { m_log.events << "start rename " + target.path; }
    void showNotice(const QString& text) override { notices << text; }
    void copyToSystemClipboard(const QString& text) override { systemClipboard = text; }

private:
    ProjectExplorerEventLog& m_log;
};

class FakeExplorerDialogs final : public ProjectExplorerDialogs {
public:
    // Scripted answers, taken in order; an empty queue answers "dismissed".
    std::deque<std::optional<QString>> menuChoices;
    std::deque<std::optional<QString>> names;
    std::deque<bool> confirmations;
    std::deque<std::optional<NewFileDialogResult>> newFiles;
    // What was asked.
    QList<QList<ProjectExplorerContextMenuItem>> menusShown;
    QStringList asked;
    QStringList takenNamesShown; // the names the last new-file dialog was told are in its folder

    QCoro::Task<std::optional<QString>> showContextMenu(QPoint, QList<ProjectExplorerContextMenuItem> items) override
    {
        menusShown << items;
        co_return take(menuChoices).value_or(std::nullopt);
    }
    QCoro::Task<std::optional<QString>> promptForName(QString title, QString hint) override
    {
        asked << "prompt " + title + " (" + hint + ")";
        co_return take(names).value_or(std::nullopt);
    }
    QCoro::Task<bool> confirm(ProjectExplorerConfirmation confirmation) override
    {
        asked << "confirm " + confirmation.title + ": " + confirmation.message + " [" + confirmation.confirmLabel +
                     (confirmation.destructive ? ", destructive]" : "]");
        co_return take(confirmations).value_or(false);
    }
    QCoro::Task<std::optional<NewFileDialogResult>> showNewFileDialog(QString folder, bool flutterProject,
                                                                      QStringList takenNames) override
    {
        asked << "new file dialog " + folder + (flutterProject ? QString() : QStringLiteral(" (web)"));
        takenNamesShown = takenNames;
        co_return take(newFiles).value_or(std::nullopt);
    }

private:
    template <class T>
    static std::optional<T> take(std::deque<T>& queue)
    {
        if (queue.empty())
            return std::nullopt;
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};

// All the fakes and the helper over them.
struct ProjectExplorerFakes {
    ProjectExplorerEventLog log;
    std::shared_ptr<FakeExplorerSession> session = std::make_shared<FakeExplorerSession>(log);
    std::shared_ptr<FakeExplorerProject> project = std::make_shared<FakeExplorerProject>();
    std::shared_ptr<FakeExplorerAssistant> assistant = std::make_shared<FakeExplorerAssistant>(log);
    std::shared_ptr<FakeExplorerCloudSync> cloudSync = std::make_shared<FakeExplorerCloudSync>(log);
    std::shared_ptr<FakeExplorerDartCleanup> dartCleanup = std::make_shared<FakeExplorerDartCleanup>(log);
    std::shared_ptr<FakeExplorerView> view = std::make_shared<FakeExplorerView>(log);
    std::shared_ptr<FakeExplorerDialogs> dialogs = std::make_shared<FakeExplorerDialogs>();
    std::shared_ptr<ProjectExplorerClipboard> clipboard = std::make_shared<ProjectExplorerClipboard>();

    std::shared_ptr<ProjectExplorerMenuHelper> helper() const
    {
        return ProjectExplorerMenuHelper::create({session, project, assistant, cloudSync, dartCleanup, view, dialogs},
                                                 *clipboard);
    }
};
