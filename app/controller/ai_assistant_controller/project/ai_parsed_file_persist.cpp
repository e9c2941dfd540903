/*
 * Checks the target, notes the change, then writes; a refused target answers false before any note
 * is made.
 */
#include "controller/ai_assistant_controller/project/ai_parsed_file_persist.h"

#include "controller/ai_assistant_controller/context/ai_project_files_neighbours.h"
#include "services/project/project_workspace_helper.h"

namespace AiParsedFilePersist {

QCoro::Task<bool> persistParsedFileToDisk(AiProjectFilesWorkspace& workspace, FileModel file, QString projectId)
{
    const std::optional<QString> root = workspace.diskRoot();
    if (!root || !workspace.diskSourceOfTruth() || file.path.isEmpty()
        || !ProjectWorkspaceHelper::isEditableTextPath(file.path))
        co_return false;
    // Both calls come before the write, since the disk watcher could otherwise report the file
    // before its path is suppressed. They stand even when the write then answers false.
    workspace.noteLocalPathChanged(file.path, projectId);
    workspace.suppressDiskWatchForPath(file.path);
    auto writing = ProjectWorkspaceHelper::writeTextFileUnlessDestructive(*root, file.path, file.content, true);
    const bool written = co_await writing;
    if (written)
        workspace.notifyLocalDiskWrite(file.path);
    co_return written;
}

} // namespace AiParsedFilePersist
