/*
 * Stands in for the six interfaces the current-project controller is built on and gathers their
 * calls in one object, so `events` shows the order of steps across the editor, assistant and
 * dashboard, such as whether the editor was reset before a folder was set. Only `updateProject`
 * can suspend; the other coroutines finish at once.
 */
#pragma once
// A fake of every neighbour of the current-project controller
// (controller/project_controller/current_project_neighbours.h): the user and
// the dashboard's known project as the test sets them, project writes that
// succeed or wait for the test, and the calls as lines in `events`. The
// neighbours it hands out do not own it; it outlives the controller.

#include "controller/project_controller/current_project_neighbours.h"
#include "support/pending_result.h"

#include <QList>
#include <QStringList>

#include <memory>

class FakeCurrentProject final : public ProjectMember,
                                 public CurrentProjectDocuments,
                                 public CurrentProjectDashboard,
                                 public CurrentProjectEditor,
                                 public CurrentProjectAssistant,
                                 public CurrentProjectFolders {
public:
    QString uid = "owner";
    // Returned for any project id; empty means that the dashboard knows no project.
    std::optional<ProjectModel> known;
    // Read when `updateProject` is called; a held write then answers with the value given to
    // `updateGate`, so completing it with false makes the write answer false.
    bool holdUpdate = false;
    PendingResult<bool> updateGate;
    QList<QVariantMap> updates;
    QStringList events;
    QStringList savedDiskPaths;

    CurrentProjectNeighbours dependencies()
    {
        return {unowned<ProjectMember>(),        unowned<CurrentProjectDocuments>(),
                unowned<CurrentProjectDashboard>(), unowned<CurrentProjectEditor>(),
                unowned<CurrentProjectAssistant>(), unowned<CurrentProjectFolders>()};
    }

    QString memberUid() override { return uid; }
    std::optional<UserRole> userRole() override { return std::nullopt; }

    QCoro::Task<bool> updateProject(QString, QVariantMap fields) override
    {
        // Recorded before the wait, so a test can read the fields while the write is still held.
        updates << fields;
        if (holdUpdate) {
            auto holding = updateGate.get();
            co_return co_await holding;
        }
        co_return true;
    }
    QCoro::Task<std::optional<QVariantMap>> readProject(QString) override { co_return std::nullopt; }

    std::optional<ProjectModel> knownProject(QString) override { return known; }
    void recordProjectOpened(QString projectId) override { events << "recorded " + projectId; }

    QCoro::Task<void> resetEditorState() override
    {
        events << "reset";
        co_return;
    }
    void setLastExportPath(QString folder, bool watchDisk) override
    {
        // Folder /p with watching gives "folder /p watch".
        events << QString("folder %1 %2").arg(folder, watchDisk ? "watch" : "nowatch");
    }
    QCoro::Task<void> restoreProjectPathIfExists(std::optional<QString>, QString, bool) override
    {
        events << "restore";
        co_return;
    }
    void restoreOpenEditorFiles(QString) override { events << "tabs"; }

    QCoro::Task<void> prepareForProjectSwitch() override
    {
        events << "switch";
        co_return;
    }
    void syncSkillsForProject() override { events << "skills"; }

    // Goes to its own list and not to `events`, so its order against the other calls is not kept.
    void saveMemberDiskPath(QString folder, QString, QString) override { savedDiskPaths << folder; }
    QCoro::Task<std::optional<QString>> createWebProject(QString, QString, QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> createFlutterProject(QString, QString, QString, QString) override
    {
        co_return std::nullopt;
    }

private:
    template <class Interface>
    std::shared_ptr<Interface> unowned()
    {
        // No owner is attached, so releasing the handle never deletes the fake; the handle is
        // valid only while the fake lives.
        return std::shared_ptr<Interface>(std::shared_ptr<void>(), static_cast<Interface*>(this));
    }
};
