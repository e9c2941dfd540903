#pragma once
// The motion-tier lock texts of web projects: Premium Static Web
// ("web_premium"), Basic Static Web ("web_basic") and Cinematic Web
// ("web_scroll"). The agent builds in the tier the user chose and never
// switches tiers silently. Every text is empty for a non-web type (empty and
// unknown ids are "flutter_app").

#include <QString>

namespace AiWebTierLockHelper {

// The tier's type id ("web_basic", "web_premium", "web_scroll"), or empty for
// every other type.
QString webTierId(const QString& projectTypeId);
// The sentence that ends every lock text.
QString tierSwitchSentence();
// The three bold-led rules of what is and is not scroll-world ("web_scroll").
QString scrollWorldRuleBlock();

// The tier-lock paragraph of the greenfield overlay and the site-creation
// section.
QString greenfieldParagraph(const QString& projectTypeId);
// One Markdown bullet on a single line.
QString bindingBullet(const QString& projectTypeId);
// The end of the system prompt's web stack section; starts with a line break.
QString stackSectionSuffix(const QString& projectTypeId);

} // namespace AiWebTierLockHelper

namespace AiGreenfieldWebPlanHelper {

// The first design pass of a new web project: a web stack, at most 6 files,
// and a build/create/make/design request for a site in the prompt.
bool shouldChunkPlan(int projectFileCount, const QString& projectTypeId, const QString& prompt);
// The binding overlay that limits such a turn to the first open to-do item.
QString harnessOverlay(const QString& projectTypeId);

} // namespace AiGreenfieldWebPlanHelper
