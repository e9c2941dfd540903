/*
 * Describes the skills that can be attached to a project and words the labels that tell the user
 * which standards apply. AiSkillCatalog keeps three fixed lists, built on first use and then
 * shared by reference, and optionFor searches them to turn a stored id into a displayable entry.
 * Which skills belong to a project type is decided by ProjectType, to which the catalogue and
 * AiSkillAutoResolver only forward. AiSkillAutoInfo combines the project type, the built-in switch
 * and the enabled custom folders into a short label or a list of status lines.
 */
#include "services/ai/context/ai_skill_catalog.h"

#include "model/project/project_type.h"
#include "services/ai/context/ai_custom_skill_helper.h"

namespace {

// This text and webTypes are globals that webOption copies into the lists, so the lists must first
// be requested after this file's globals are constructed, not from another global's initialiser.
const QString webDescription = QStringLiteral(
    "Static marketing websites \u2014 Next.js or HTML/CSS/JS. Shared stack for Premium, Basic, and Cinematic Web. "
    "UX/motion comes from the matching UX skill. Not for games, databases, or app dashboards.");
const QStringList webTypes{"web_premium", "web_basic", "web_scroll"};

// Builds the web entry for both primary lists, so web_skill has the same content whichever list a
// lookup finds it in.
AiSkillOption webOption()
{
    return {"web_skill", "Web (static sites)", webDescription, AiSkillKind::primary, std::nullopt, {}, webTypes};
}

// Fills the fields by position, so the argument order must follow the declaration of
// AiSkillOption. The label is decoded as UTF-8 because several contain a long dash; id and short
// label are read as Latin-1 and should stay plain ASCII.
AiSkillOption addon(const char* id, const char* label, const QString& description, const char* shortLabel,
                    QStringList types, QList<UserRole> roles = {})
{
    return {QString::fromLatin1(id), QString::fromUtf8(label), description, AiSkillKind::addon,
            QString::fromLatin1(shortLabel), std::move(roles), std::move(types)};
}

// The pointer refers into the given list and stays valid only while that list lives unchanged,
// which holds for the static lists searched here. Null means no entry has the id.
const AiSkillOption* findIn(const QList<AiSkillOption>& options, const QString& id)
{
    for (const AiSkillOption& option : options)
        if (option.id == id)
            return &option;
    return nullptr;
}

// The first enabled folder that names a discovered skill, and how many do.
std::pair<const AiCustomSkill*, int> enabledCustomSkills(const QList<AiCustomSkill>& discovered,
                                                         const QStringList& enabledFolders)
{
    const AiCustomSkill* first = nullptr;
    int count = 0;
    // The outer loop follows the enabled folders, so the user's order decides which skill is
    // first. With "b", "x", "a" enabled and only a and b discovered, the result is b and a count
    // of 2.
    for (const QString& folder : enabledFolders) {
        for (const AiCustomSkill& skill : discovered) {
            if (skill.folderName != folder)
                continue;
            if (!first)
                first = &skill;
            ++count;
            // Stops at the first match, so two discovered skills with the same folder name count
            // once for that folder.
            break;
        }
    }
    // The pointer is null exactly when the count is 0, and it points into the caller's discovered
    // list.
    return {first, count};
}

} // namespace

QString toString(AiSkillKind kind)
{
    return kind == AiSkillKind::primary ? QStringLiteral("AiSkillKind.primary") : QStringLiteral("AiSkillKind.addon");
}

QString AiSkillCatalog::primarySkillIdForProject(const QString& projectTypeId)
{
    // The ids kept in ProjectType have to match ids in the lists below, since optionFor answers an
    // unknown one with its fallback entry instead of an error.
    return ProjectType::fromId(projectTypeId).primarySkillId;
}

QStringList AiSkillCatalog::defaultAddonSkillIdsForProject(const QString& projectTypeId)
{
    return ProjectType::fromId(projectTypeId).defaultAddonSkillIds;
}

// The "None" entry has to stay first: optionFor returns the first element for an empty id.
const QList<AiSkillOption>& AiSkillCatalog::primaryManualSelectable()
{
    static const QList<AiSkillOption> options = {
        {"", "None", QString::fromUtf8("No architecture skill \u2014 general assistant without stack rules."),
         AiSkillKind::primary, std::nullopt, {}, {}},
        {"flutter_skill", "Flutter (Riverpod)",
         "Riverpod + ChangeNotifier MVC layout for Flutter App and Game projects.", AiSkillKind::primary, std::nullopt,
         {}, {"flutter_app", "flutter_game"}},
        webOption(),
    };
    return options;
}

// Splits the combined Flutter skill of the manual list into one entry for apps and one for games.
// The first entry doubles as optionFor's answer for an unknown id, so reordering changes that
// fallback.
const QList<AiSkillOption>& AiSkillCatalog::primaryPerType()
{
    static const QList<AiSkillOption> options = {
        {"flutter_app_skill", "Flutter App (Riverpod)", "Riverpod + ChangeNotifier MVC layout for Flutter App projects.",
         AiSkillKind::primary, std::nullopt, {}, {"flutter_app"}},
        {"flutter_game_skill", "Flutter Game (Riverpod)",
         "Riverpod + ChangeNotifier MVC layout for Flutter Game projects.", AiSkillKind::primary, std::nullopt, {},
         {"flutter_game"}},
        webOption(),
    };
    return options;
}

const QList<AiSkillOption>& AiSkillCatalog::addons()
{
    // Only design_skill carries roles, and it names no project types; the other entries name a
    // type and leave the roles empty through addon's default argument.
    static const QList<AiSkillOption> options = {
        addon("ux_ui_app_skill", "UX/UI \u2014 App",
              QStringLiteral("Mobile, tablet, and desktop app UX \u2014 Material, Cupertino, adaptive layouts."),
              "UX App", {"flutter_app"}),
        addon("ux_ui_game_skill", "UX/UI \u2014 Game",
              QStringLiteral("Game HUD, menus, progression, controls, retention, and monetization UX."), "UX Game",
              {"flutter_game"}),
        addon("ux_ui_web_skill", "UX/UI \u2014 Premium Web",
              QStringLiteral("Premium website design & motion \u2014 agency craft, heavy GSAP (pin, scrub, parallax), "
                             "Awwwards-grade storytelling."),
              "UX Premium", {"web_premium"}),
        addon("ux_ui_web_basic_skill", "UX/UI \u2014 Basic Web",
              QStringLiteral("Clean static marketing UX \u2014 light GSAP load/scroll reveals, no cinematic "
                             "pin/hscroll theater."),
              "UX Basic", {"web_basic"}),
        addon("ux_ui_web_cinematic_skill", "UX/UI \u2014 Cinematic Web",
              QStringLiteral("Scroll-scrubbed fly-through world sites \u2014 scroll-world craft, photoreal scene "
                             "journey, portable scrub engine, light GSAP overlay."),
              "UX Cinematic", {"web_scroll"}),
        addon("threejs_skill", "WebGL / Three.js",
              QStringLiteral("Opt-in Three.js / WebGL addon for Cinematic Web \u2014 enable only when the user or todos "
                             "explicitly request real 3D (Three.js, GLTF/GLB, r3f, product viewer/configurator, "
                             "WebGL)."),
              "Three.js", {"web_premium"}),
        addon("design_skill", "Product Design",
              QStringLiteral("Full product & system design documentation for Orvane Rezidez."), "Design", {},
              {UserRole::admin, UserRole::superAdmin}),
    };
    return options;
}

AiSkillOption AiSkillCatalog::optionFor(const QString& skillId)
{
    if (skillId.isEmpty())
        return primaryManualSelectable().first();
    // Custom skills are recognised by prefix alone, without checking that the folder exists.
    // "user: brand " keeps its full id but gets the label "brand"; a bare "user:" is labelled
    // "Custom".
    if (skillId.startsWith(QLatin1String("user:"))) {
        const QString folder = skillId.mid(5).trimmed();
        return {skillId, folder.isEmpty() ? QStringLiteral("Custom") : folder, QStringLiteral("Custom project skill"),
                AiSkillKind::addon, std::nullopt, {}, {}};
    }
    // Searches manual, per-type and add-on lists in that order, and the first match wins. The
    // entry is returned as a copy, so callers cannot alter the shared lists.
    for (const QList<AiSkillOption>* list : {&primaryManualSelectable(), &primaryPerType(), &addons()})
        if (const AiSkillOption* found = findIn(*list, skillId))
            return *found;
    return primaryPerType().first();
}

QString AiSkillAutoResolver::primarySkillIdFor(const QString& projectTypeId)
{
    return AiSkillCatalog::primarySkillIdForProject(projectTypeId);
}

QStringList AiSkillAutoResolver::addonSkillIdsFor(const QString& projectTypeId)
{
    return AiSkillCatalog::defaultAddonSkillIdsForProject(projectTypeId);
}

QString AiSkillAutoInfo::projectStandardsLabel(const QString& projectTypeId)
{
    const ProjectType& type = ProjectType::fromId(projectTypeId);
    // The game id is tested before the general Flutter flag, which would otherwise be able to
    // claim it with the app label.
    if (type.id == QLatin1String("flutter_game"))
        return QStringLiteral("Game standards");
    if (type.isFlutter)
        return QStringLiteral("App standards");
    if (type.id == QLatin1String("web_basic"))
        return QStringLiteral("Basic Web standards");
    if (type.id == QLatin1String("web_scroll"))
        return QStringLiteral("Cinematic Web standards");
    // Covers every type not matched above, not just web_premium.
    return QStringLiteral("Premium Web standards");
}

QString AiSkillAutoInfo::composerLabel(const QList<AiCustomSkill>& discovered, const QStringList& enabledFolders,
                                       bool builtInOn, const QString& projectTypeId)
{
    // Folders without a discovered skill do not count here, so with the built-in standards off
    // they alone still give "No standards".
    const auto [first, count] = enabledCustomSkills(discovered, enabledFolders);
    if (!builtInOn && count == 0)
        return QStringLiteral("No standards");
    QStringList parts;
    if (builtInOn)
        parts.append(projectStandardsLabel(projectTypeId));
    // A count of 1 guarantees that first is not null. For web_basic with the built-in standards
    // on, two matching folders give "Basic Web standards · 2 custom", and none gives just "Basic
    // Web standards".
    if (count == 1)
        parts.append(first->name);
    else if (count >= 2)
        parts.append(QString::number(count) + QStringLiteral(" custom"));
    return parts.join(QString::fromUtf8(" \u00B7 "));
}

QStringList AiSkillAutoInfo::guidanceStatusLines(const QList<AiCustomSkill>& discovered,
                                                 const QStringList& enabledFolders, bool builtInOn,
                                                 const QString& projectTypeId)
{
    QStringList lines;
    lines.append(builtInOn ? projectStandardsLabel(projectTypeId) +
                                 QString::fromUtf8(" \u2014 architecture, UX, and design rules.")
                           : QStringLiteral("Built-in Orvane standards are off for this project."));
    // Unlike composerLabel, this gives each enabled folder its own line, even when no discovered
    // skill matches it.
    for (const QString& folder : enabledFolders) {
        const AiCustomSkill* skill = nullptr;
        for (const AiCustomSkill& candidate : discovered)
            if (candidate.folderName == folder) {
                skill = &candidate;
                break;
            }
        // Falls back to the folder name when the skill was not found or has an empty name. An
        // unmatched folder "x" is therefore shown as "Custom design: x", since only a found skill
        // can be marked as a structure skill.
        const QString name = skill && !skill->name.isEmpty() ? skill->name : folder;
        lines.append((skill && skill->isStructureSkill ? QStringLiteral("Custom structure: ")
                                                       : QStringLiteral("Custom design: ")) +
                     name);
    }
    // Looks at the folder list itself and not at matches, so this line appears only when nothing
    // is enabled, as the second of two lines.
    if (!builtInOn && enabledFolders.isEmpty())
        lines.append(QStringLiteral("Only general assistant behavior \u2014 no project standards."));
    return lines;
}
