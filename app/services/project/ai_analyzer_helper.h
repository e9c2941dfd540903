#pragma once
// Which verification command fits a project: "dart analyze" for Flutter, and
// for web projects "web check", "web check + tsc" with Next.js, or
// "web check + next build" when a production build is asked for.

#include <QString>

#include <optional>

namespace AiAnalyzerHelper {

// Web by its type id when one is given; otherwise by what the project root
// holds on disk.
bool isWebProject(const std::optional<QString>& projectTypeId, const std::optional<QString>& projectRoot = std::nullopt);

QString verifyCommandFor(const std::optional<QString>& projectTypeId, bool includeNextProductionBuild = false,
                         const std::optional<QString>& projectRoot = std::nullopt);

} // namespace AiAnalyzerHelper
