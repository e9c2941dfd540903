#pragma once
// The open tabs of each project in the local store: written when they change
// (at most once per persistDebounce burst) and read back when the project is
// opened again, once both the project id and the project folder are known.

#include "services/ide/ide_open_editor_files_restore_helper.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppTimer;
class IdeProjectFiles;

class IdeOpenTabsStore {
public:
    static constexpr std::chrono::milliseconds persistDebounce{50};

    // `files` (the open project's id, which files exist) outlives the store.
    explicit IdeOpenTabsStore(IdeProjectFiles& files);
    ~IdeOpenTabsStore();

    // (Re)starts the debounce; `persist` runs when it ends. Nothing while a
    // restore applies its tabs.
    void schedule(std::function<void()> persist);
    // Writes the tabs (and where each editor was scrolled) for the project now.
    void persist(const QStringList& tabs, const std::optional<QString>& selected);
    // The tabs stored for `projectId` are restored once the folder is known.
    void requestRestore(const QString& projectId);
    // The stored tabs that still exist below `root`, when a restore is due and
    // no tab was opened meanwhile; the request is then used up.
    std::optional<IdeOpenEditorFilesSnapshot> takeRestorable(const std::optional<QString>& root, bool tabsOpen);
    // While set, nothing is scheduled or written.
    void setRestoring(bool restoring) { m_restoring = restoring; }
    // Forgets the project and a restore still due.
    void reset();

private:
    IdeProjectFiles& m_files;
    std::optional<QString> m_projectId;
    // The account whose tabs these are, taken with the project id.
    QString m_userId;
    std::optional<QString> m_pendingRestoreProjectId;
    bool m_restoring = false;
    std::unique_ptr<AppTimer> m_timer;
};
