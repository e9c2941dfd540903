/*
 * Adapts the tier catalog and the skill content loader to the asset source interface that Flutter
 * project templates read from, adding no lookup or cache of its own.
 */
#include "services/ai/context/orvane_flutter_template_skill_source.h"

#include "services/ai/context/orvane_skill_content_loader.h"
#include "services/ai/context/orvane_skill_tier_catalog.h"

QList<FlutterProjectTemplateHelper::AssetEntry> OrvaneFlutterTemplateSkillSource::tieredAssetsFor(
    const QString& typeId, const QString& skillId)
{
    QList<FlutterProjectTemplateHelper::AssetEntry> entries;
    for (const OrvaneSkillTierAssetEntry& entry : OrvaneSkillTierCatalog::tieredAssetsFor(typeId, skillId))
        entries.append({entry.tier, entry.assetPath});
    return entries;
}

QCoro::Task<QString> OrvaneFlutterTemplateSkillSource::loadString(QString assetPath)
{
    // A failed load throws through here to the template code.
    auto loading = m_loader.loadString(assetPath);
    co_return co_await loading;
}
