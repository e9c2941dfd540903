#pragma once
// The folder the language services analyse: the open project's folder on disk
// once it exists.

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

// The workbench session's project folder (its disk root), when it exists.
std::optional<QString> ensureReadyForAnalysis();

} // namespace EditorWorkspaceReadinessHelper
