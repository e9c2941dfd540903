/*
 * Keeps the selected path in normalised form, so two spellings that normalise alike count as one
 * selection, and reports real changes to the listener.
 */
#include "widgets/project_editor_view/explorer/explorer_file_selection_controller.h"

#include "services/project/project_disk_sync_helper.h"

namespace {

std::optional<QString> normalised(const std::optional<QString>& path)
{
    if (!path)
        return std::nullopt;
    return ProjectDiskSyncHelper::normalizePath(*path);
}

} // namespace

ExplorerFileSelectionController::ExplorerFileSelectionController(const std::optional<QString>& selectedPath)
    : m_selectedPath(normalised(selectedPath))
{
}

void ExplorerFileSelectionController::setSelected(const std::optional<QString>& path)
{
    const std::optional<QString> next = normalised(path);
    if (next == m_selectedPath)
        return;
    // Copied before the member is overwritten; the listener runs last, so rows it repaints already
    // read the new selection.
    const std::optional<QString> previous = m_selectedPath;
    m_selectedPath = next;
    if (m_listener)
        m_listener(previous, next);
}
