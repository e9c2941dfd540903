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

// The workbench session's project folder (its disk root, none before the
// project was written out), when it exists.
inline std::optional<QString> ensureReadyForAnalysis(const std::optional<QString>& sessionRoot)
{
    return sessionRoot ? ensureReadyForAnalysisRoot(*sessionRoot) : std::nullopt;
}

} // namespace EditorWorkspaceReadinessHelper
