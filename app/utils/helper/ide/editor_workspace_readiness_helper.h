#pragma once
// The folder the language services analyse. The workbench session owns the
// full readiness checks; until they land the folder itself, when it exists.

#include <QFileInfo>
#include <QString>

#include <optional>

namespace EditorWorkspaceReadinessHelper {

inline std::optional<QString> ensureReadyForAnalysisRoot(const QString& folder)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.exists() || !info.isDir())
        return std::nullopt;
    return folder;
}

} // namespace EditorWorkspaceReadinessHelper
