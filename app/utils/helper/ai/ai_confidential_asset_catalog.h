#pragma once
// The product's confidential skill assets. The catalogue of skill packs is the
// assistant context layer's; until it lands, the skill-pack folders that the
// skill sync writes are the only confidential paths.

#include "utils/helper/ai/orvane_cursor_skill_sync_helper.h"

#include <QString>

namespace AiConfidentialAssetCatalog {

inline bool isConfidentialPath(const QString& path)
{
    const QString normal = path.trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (normal.isEmpty())
        return false;
    return OrvaneCursorSkillSyncHelper::isOrvaneLeakPath(normal);
}

} // namespace AiConfidentialAssetCatalog
