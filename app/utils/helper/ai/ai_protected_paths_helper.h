#pragma once
// Files the assistant must neither read nor write. The full pattern set
// (credential files, protected markdown) belongs to the agent run helpers;
// until they land, the confidential skill paths are protected.

#include "utils/helper/ai/ai_confidential_asset_catalog.h"

#include <QString>

namespace AiProtectedPathsHelper {

inline bool isProtectedFromAi(const QString& path)
{
    const QString normal = path.trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (normal.isEmpty())
        return false;
    return AiConfidentialAssetCatalog::isConfidentialPath(normal);
}

} // namespace AiProtectedPathsHelper
