/*
 * Answers which asset files make up a skill, in what order and under which tier, and turns asset
 * paths into storage and local relative paths. A skill id is looked up among the add-ons first;
 * otherwise it is resolved to a profile, which selects a tier table, a base folder and a tier
 * order that together give the full paths. The list of all assets is gathered through the same
 * lookup, so a path added to a table row whose tier is in the profile's order appears in both. The
 * tables are built on first use and never change afterwards.
 */
#include "services/ai/context/orvane_skill_tier_catalog.h"

#include "model/project/project_type.h"

#include <QHash>
#include <QSet>

namespace {

// These spellings are data as well as labels: they are the tier strings written into the asset
// entries. The switch has no default, so a compiler that checks enum switches can point out a tier
// without a name.
QString tierTextName(OrvaneSkillTier tier)
{
    switch (tier) {
    case OrvaneSkillTier::core:
        return QStringLiteral("core");
    case OrvaneSkillTier::bootstrap:
        return QStringLiteral("bootstrap");
    case OrvaneSkillTier::scaffold:
        return QStringLiteral("scaffold");
    case OrvaneSkillTier::infra:
        return QStringLiteral("infra");
    case OrvaneSkillTier::featureDocs:
        return QStringLiteral("featureDocs");
    case OrvaneSkillTier::functions:
        return QStringLiteral("functions");
    case OrvaneSkillTier::utils:
        return QStringLiteral("utils");
    case OrvaneSkillTier::ui:
        return QStringLiteral("ui");
    }
    // Reached only by a value that matches no enumerator; the result is a null string.
    return {};
}

using TierTable = QList<std::pair<OrvaneSkillTier, QStringList>>;

// Suffixes below the Flutter profiles' base folders.
const TierTable& flutterTierTable()
{
    // Each suffix starts with "/" because the Flutter base folders are joined without a trailing
    // slash: "assets/skills/flutter/app" + "/SKILL.md". The app and game profiles share this
    // table, so a suffix added here yields a path in both folders. Within a tier, the order
    // written here is the order returned.
    static const TierTable table = {
        {OrvaneSkillTier::core, {"/SKILL.md", "/projects.md", "/tiers.md"}},
        {OrvaneSkillTier::bootstrap,
         {"/templates/README.md", "/templates/main.dart.txt", "/templates/view/first_view.dart.txt",
          "/templates/view/sign_in_view.dart.txt", "/templates/controller/app_controllers.dart.txt",
          "/templates/utils/helper/init_app_helper.dart.txt",
          "/templates/controller/account_controller/controller_account.dart.txt",
          "/templates/model/controller_account/user_model.dart.txt",
          "/templates/model/controller_account/user_provider.dart.txt", "/templates/view/main_view.dart.txt",
          "/templates/view/home_view.dart.txt"}},
        {OrvaneSkillTier::scaffold, {"/scaffold.md", "/notifications.md"}},
        {OrvaneSkillTier::infra,
         {"/templates/locale/audio_helper.dart.txt", "/templates/locale/get_storage_helper.dart.txt",
          "/templates/remote/request.dart.txt", "/templates/remote/services.dart.txt",
          "/templates/remote/apis_model.dart.txt", "/templates/remote/firebase/crud_firestore.dart.txt",
          "/templates/remote/firebase/crud_firebase_storage.dart.txt",
          "/templates/remote/firebase/crud_realtime_database.dart.txt",
          "/templates/controller/config_controller/controller_config.dart.txt",
          "/templates/controller/network_controller/controller_network.dart.txt",
          "/templates/controller/first_view_controller/controller_first_view.dart.txt",
          "/templates/controller/navigator_controller/controller_navigator.dart.txt",
          "/templates/model/config_controller/remote_config_model.dart.txt",
          "/templates/model/config_controller/ads_remote_config.dart.txt"}},
        {OrvaneSkillTier::featureDocs, {"/architecture.md", "/database.md"}},
        {OrvaneSkillTier::functions, {"/functions.md"}},
        {OrvaneSkillTier::utils,
         {"/templates/utils/navigation_service.dart.txt", "/templates/utils/app_constant.dart.txt",
          "/templates/utils/app_version.dart.txt", "/templates/utils/custom_colors.dart.txt",
          "/templates/utils/custom_text_size.dart.txt", "/templates/utils/restart_app.dart.txt",
          "/templates/utils/hexColor/hex_color.dart.txt", "/templates/utils/helper/app_check_helper.dart.txt",
          "/templates/utils/helper/app_life_cycle_helper.dart.txt", "/templates/utils/helper/theme_helper.dart.txt",
          "/templates/utils/helper/network_time_helper.dart.txt",
          "/templates/utils/helper/notifications_helper.dart.txt", "/templates/utils/helper/rate_app_helper.dart.txt",
          "/templates/utils/helper/deep_link_helper.dart.txt", "/templates/utils/helper/download_helper.dart.txt",
          "/templates/utils/helper/file_helper.dart.txt"}},
        {OrvaneSkillTier::ui,
         {"/templates/view/loading/loading_view.dart.txt", "/templates/view/loading/loading_no_internet_view.dart.txt",
          "/templates/view/loading/loading_maintenance_view.dart.txt",
          "/templates/view/loading/loading_old_app_version_view.dart.txt",
          "/templates/widgets/loading/loading_widget.dart.txt",
          "/templates/widgets/background_handler/background_handler_default.dart.txt",
          "/templates/widgets/buttons/animated_button.dart.txt"}},
    };
    // The table is a function-local static, so the reference stays valid after the call.
    return table;
}

// Paths below "assets/skills/web/".
const TierTable& webTierTable()
{
    // No leading slash here, because the web base folder already ends in one. The tiers listed are
    // the four in the web profile's tier order; a row for another tier would be passed over until
    // that order names it too.
    static const TierTable table = {
        {OrvaneSkillTier::core, {"SKILL.md", "tiers.md"}},
        {OrvaneSkillTier::scaffold, {"scaffold.md"}},
        {OrvaneSkillTier::featureDocs, {"architecture.md", "performance.md", "accessibility.md", "pwa.md"}},
        {OrvaneSkillTier::ui,
         {"webflow_parity.md", "families/README.md", "families/saas-clean.md", "families/agency-editorial.md",
          "families/dark-tech.md", "families/ecommerce-gallery.md", "families/portfolio-minimal.md",
          "families/hospitality-warm.md", "families/services-trust.md", "families/startup-bold.md",
          "families/product-scroll.md", "recipes/sections.md", "recipes/interactions.md", "animations.md",
          "visual_design.md", "imagery.md", "components.md", "templates/README.md", "templates/index.html.txt",
          "templates/tokens.css.txt", "templates/base.css.txt", "templates/components.css.txt",
          "templates/motion.js.txt"}},
    };
    return table;
}

// Skill ids with full asset paths, since one add-on may draw on several folders. It is a list and
// not a hash so that walking it for the list of all assets gives a fixed order. The same path may
// stand under several ids.
const QList<std::pair<QString, QStringList>>& addOns()
{
    const QString guide = OrvaneSkillTierCatalog::designEngineeringGuide;
    static const QList<std::pair<QString, QStringList>> table = {
        {"ux_ui_app_skill",
         {"assets/skills/flutter/app/ux_ui.md", "assets/skills/vendor/taste/taste_flutter_app.md", guide}},
        {"ux_ui_game_skill", {"assets/skills/flutter/game/ux_ui.md"}},
        {"ux_ui_web_skill",
         {"assets/skills/web/ux_ui.md", "assets/skills/web/webflow_parity.md", "assets/skills/web/visual_design.md",
          "assets/skills/web/imagery.md", "assets/skills/web/families/README.md",
          "assets/skills/web/recipes/sections.md", "assets/skills/web/recipes/interactions.md",
          "assets/skills/web/animations.md", "assets/skills/vendor/taste/taste_cinematic_web.md"}},
        {"ux_ui_web_basic_skill",
         {"assets/skills/web/ux_ui_basic.md", "assets/skills/web/visual_design.md", "assets/skills/web/imagery.md",
          "assets/skills/web/families/README.md", "assets/skills/web/families/services-trust.md",
          "assets/skills/web/families/saas-clean.md", "assets/skills/web/families/portfolio-minimal.md",
          "assets/skills/web/families/hospitality-warm.md", "assets/skills/web/recipes/sections.md",
          "assets/skills/vendor/taste/taste_basic_web.md", guide, "assets/skills/vendor/impeccable/craft_floor.md",
          "assets/skills/vendor/impeccable/layout.md", "assets/skills/vendor/impeccable/typeset.md"}},
        {"ux_ui_web_cinematic_skill",
         {"assets/skills/web/cinematic/SKILL.md", "assets/skills/web/cinematic/prompts.md",
          "assets/skills/web/cinematic/pipeline.md", "assets/skills/vendor/taste/taste_scroll_cinematic.md"}},
        {"threejs_skill", {"assets/skills/threejs/SKILL.md"}},
        {"design_skill", {"assets/skills/design_skill/SKILL.md"}},
    };
    return table;
}

// "assets\skills\web\pwa.md" is first normalised to "assets/skills/web/pwa.md" and then cut to
// "web/pwa.md". The prefix must match in case as well. On failure the exception carries the path
// as the caller gave it, not the normalised form.
QString stripPrefixOrThrow(const QString& path)
{
    const QString normal = OrvaneSkillCloudPaths::normalizeAssetPath(path);
    if (!normal.startsWith(OrvaneSkillCloudPaths::assetPrefix))
        throw OrvaneSkillPathError(path);
    return normal.mid(OrvaneSkillCloudPaths::assetPrefix.size());
}

} // namespace

// The qualified form, such as "OrvaneSkillTier.core"; asset entries use the bare name from
// `tierName`.
QString toString(OrvaneSkillTier tier)
{
    return QStringLiteral("OrvaneSkillTier.") + tierTextName(tier);
}

QString tierName(OrvaneSkillTier tier)
{
    return tierTextName(tier);
}

QString profileName(OrvaneSkillProfile profile)
{
    switch (profile) {
    case OrvaneSkillProfile::web:
        return QStringLiteral("web");
    case OrvaneSkillProfile::flutterApp:
        return QStringLiteral("flutterApp");
    case OrvaneSkillProfile::flutterGame:
        return QStringLiteral("flutterGame");
    }
    // As with the tiers, only a value outside the enumeration gets here.
    return {};
}

QString toString(OrvaneSkillProfile profile)
{
    return QStringLiteral("OrvaneSkillProfile.") + profileName(profile);
}

// The base class is initialised before the member, so the message is made from `value` before it
// is moved away.
OrvaneSkillPathError::OrvaneSkillPathError(QString value)
    : std::invalid_argument(("Invalid argument (assetPath): must start with assets/skills/: " + value).toStdString()),
      m_value(std::move(value))
{
}

// Changes only backslashes and the whitespace at both ends; letter case, doubled slashes and inner
// spaces stay as they are.
QString OrvaneSkillCloudPaths::normalizeAssetPath(const QString& path)
{
    QString normal = path;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return normal.trimmed();
}

// Uses the same normalisation and prefix as the two conversions below, so a path accepted here
// does not make them throw OrvaneSkillPathError.
bool OrvaneSkillCloudPaths::isSkillAssetPath(const QString& path)
{
    return normalizeAssetPath(path).startsWith(assetPrefix);
}

// Keeps the folder structure below the asset prefix and only exchanges the prefix; throws
// OrvaneSkillPathError for a path outside it.
QString OrvaneSkillCloudPaths::storagePathForAsset(const QString& path)
{
    return storagePrefix + stripPrefixOrThrow(path);
}

// Gives the same remainder with no prefix, for the caller to place below a folder of its own;
// throws under the same condition.
QString OrvaneSkillCloudPaths::localRelativeForAsset(const QString& path)
{
    return stripPrefixOrThrow(path);
}

// The first three ids settle the profile by themselves, and `projectTypeId` is not looked at.
// Add-on ids and unknown ids give nullopt.
std::optional<OrvaneSkillProfile> OrvaneSkillTierCatalog::profileFor(const QString& projectTypeId,
                                                                    const QString& skillId)
{
    if (skillId == QLatin1String("web_skill"))
        return OrvaneSkillProfile::web;
    if (skillId == QLatin1String("flutter_app_skill"))
        return OrvaneSkillProfile::flutterApp;
    if (skillId == QLatin1String("flutter_game_skill"))
        return OrvaneSkillProfile::flutterGame;
    // Only this id depends on the project: "flutter_game" gives the game profile, and every other
    // resolved type gives the app profile.
    if (skillId == QLatin1String("flutter_skill"))
        return ProjectType::fromId(projectTypeId).id == QLatin1String("flutter_game") ? OrvaneSkillProfile::flutterGame
                                                                                      : OrvaneSkillProfile::flutterApp;
    return std::nullopt;
}

// This order decides both which tiers a profile has and the sequence of its assets. A tier missing
// here is left out even if the table has a row for it.
QList<OrvaneSkillTier> OrvaneSkillTierCatalog::tierOrderFor(OrvaneSkillProfile profile)
{
    if (profile == OrvaneSkillProfile::web)
        return {OrvaneSkillTier::core, OrvaneSkillTier::scaffold, OrvaneSkillTier::featureDocs, OrvaneSkillTier::ui};
    return {OrvaneSkillTier::core,        OrvaneSkillTier::bootstrap, OrvaneSkillTier::scaffold,
            OrvaneSkillTier::infra,       OrvaneSkillTier::featureDocs, OrvaneSkillTier::functions,
            OrvaneSkillTier::utils,       OrvaneSkillTier::ui};
}

QList<OrvaneSkillTierAssetEntry> OrvaneSkillTierCatalog::tieredAssetsFor(const QString& projectTypeId,
                                                                         const QString& skillId)
{
    QList<OrvaneSkillTierAssetEntry> entries;
    // Add-ons come before profiles and ignore the project type.
    for (const auto& [id, paths] : addOns()) {
        if (id != skillId)
            continue;
        // Add-ons are not divided into tiers, so all their files count as "core", in table order.
        for (const QString& path : paths)
            entries.append({QStringLiteral("core"), path});
        return entries;
    }
    const std::optional<OrvaneSkillProfile> profile = profileFor(projectTypeId, skillId);
    // An id that is neither an add-on nor tied to a profile gives an empty list, not an error.
    if (!profile)
        return entries;
    const bool web = *profile == OrvaneSkillProfile::web;
    const TierTable& table = web ? webTierTable() : flutterTierTable();
    // The web base ends in a slash and the Flutter ones do not, to match how each table writes its
    // paths; changing one side alone would give doubled or missing slashes.
    const QString base = web ? QStringLiteral("assets/skills/web/")
                             : *profile == OrvaneSkillProfile::flutterGame ? QStringLiteral("assets/skills/flutter/game")
                                                                           : QStringLiteral("assets/skills/flutter/app");
    // The tier order drives the outer loop, so moving rows in a table does not change the order of
    // tiers. For "web_skill" the result starts with "assets/skills/web/SKILL.md" and
    // "assets/skills/web/tiers.md" as "core", followed by "assets/skills/web/scaffold.md" as
    // "scaffold".
    for (const OrvaneSkillTier tier : tierOrderFor(*profile))
        for (const auto& [tableTier, paths] : table)
            if (tableTier == tier)
                for (const QString& path : paths)
                    entries.append({tierName(tier), base + path});
    return entries;
}

QList<QString> OrvaneSkillTierCatalog::allAssetPaths()
{
    QList<QString> paths;
    // The set only answers whether a path was taken already; the list keeps the order, which a
    // QSet does not.
    QSet<QString> seen;
    // The first occurrence wins. "assets/skills/web/imagery.md", for example, comes from the web
    // profile and from two add-ons but is listed once.
    const auto add = [&](const QString& path) {
        if (!seen.contains(path)) {
            seen.insert(path);
            paths.append(path);
        }
    };
    // The empty project type passed below does no harm, because these three ids fix their profile
    // without it. "flutter_skill" needs no turn of its own: it resolves to the app or the game
    // profile, both covered here.
    for (const QString& skill : {QStringLiteral("flutter_app_skill"), QStringLiteral("flutter_game_skill"),
                                 QStringLiteral("web_skill")})
        for (const OrvaneSkillTierAssetEntry& entry : tieredAssetsFor({}, skill))
            add(entry.assetPath);
    // Add-on paths are read straight from the table, since their tier does not matter here.
    for (const auto& [id, list] : addOns())
        for (const QString& path : list)
            add(path);
    // Added by name after the tables, through the same check, so it is listed once in any case.
    add(cinematicScrubEngine);
    return paths;
}
