#include "services/ai/context/ai_skill_section_policy.h"

#include "model/project/project_type.h"
#include "services/ai/context/ai_custom_skill_helper.h"
#include "services/ai/core/ai_turn_plan.h"

#include <algorithm>
#include <functional>

namespace {

bool isFlutterType(const QString& projectTypeId)
{
    return projectTypeId.isEmpty() || projectTypeId == QLatin1String("flutter_app") ||
           projectTypeId == QLatin1String("flutter_game");
}

qint64 totalTokens(const QList<OrvaneSkillSection>& sections)
{
    qint64 sum = 0;
    for (const OrvaneSkillSection& section : sections)
        sum += section.tokens;
    return sum;
}

bool isCore(const OrvaneSkillSection& section)
{
    return section.tier == QLatin1String("core") || section.tags.contains(QStringLiteral("core"));
}

bool isDesign(const OrvaneSkillSection& section)
{
    static const char* const markers[] = {"visual_design.md", "webflow_parity.md", "/families/", "/recipes/",
                                          "components.md",    "ux_ui",             "animations.md", "/skills/threejs/"};
    if (section.tags.contains(QStringLiteral("ui")) || section.tags.contains(QStringLiteral("ux")) ||
        section.tags.contains(QStringLiteral("threejs")) || section.tier == QLatin1String("ui"))
        return true;
    return std::any_of(std::begin(markers), std::end(markers),
                       [&](const char* marker) { return section.assetPath.contains(QLatin1String(marker)); });
}

// One pass from the end: drops what `keep` refuses while over budget.
void dropFromEnd(QList<OrvaneSkillSection>& sections, qint64 budget, const std::function<bool(const OrvaneSkillSection&)>& keep)
{
    qint64 sum = totalTokens(sections);
    for (qsizetype i = sections.size() - 1; i >= 0 && sum > budget; --i) {
        if (keep(sections.at(i)))
            continue;
        sum -= sections.at(i).tokens;
        sections.removeAt(i);
    }
}

} // namespace

bool AiSkillTurnSignals::designBriefRequired() const
{
    if (mode != AiAgentMode::agent && mode != AiAgentMode::multitask)
        return false;
    if (isFlutterType(projectTypeId) || ProjectType::isWebTypeId(projectTypeId))
        return true;
    return fullSkillContext || fullDesignContext;
}

QStringList AiSkillSectionPolicy::tagsFor(const AiSkillTurnSignals& turn, const QString& skillId)
{
    if (turn.fullSkillContext || turn.fullDesignContext)
        return {"core", "ui", "verify", "scaffold", "bootstrap", "architecture", "functions", "utils", "infra", "ux",
                "threejs"};
    QStringList tags{"core"};
    const auto add = [&](const char* tag) {
        if (!tags.contains(QLatin1String(tag)))
            tags.append(QString::fromLatin1(tag));
    };
    const bool flutter = isFlutterType(turn.projectTypeId);
    const bool web = ProjectType::isWebTypeId(turn.projectTypeId);
    const bool small = turn.projectFileCount >= 1 && turn.projectFileCount <= 7;
    switch (turn.mode) {
    case AiAgentMode::ask:
        return tags;
    case AiAgentMode::plan:
        if (flutter || web)
            add("architecture");
        return tags;
    default:
        break;
    }
    if (turn.codingTurn || turn.mode == AiAgentMode::agent || turn.mode == AiAgentMode::debug ||
        turn.mode == AiAgentMode::multitask)
        add("verify");
    if (turn.mode == AiAgentMode::debug) {
        add("architecture");
        if (flutter)
            add("infra");
        return tags;
    }
    if (small) {
        if (flutter || web)
            add("architecture");
        add("scaffold");
        add("bootstrap");
    }
    if (skillId.startsWith(QLatin1String("ux_ui_"))) {
        add("ux");
        add("ui");
    }
    if (skillId == QLatin1String("threejs_skill")) {
        add("threejs");
        add("ui");
    }
    if (ProjectType::fromId(turn.projectTypeId).requiresFirebase && small)
        add("functions");
    return tags;
}

QList<OrvaneSkillSection> AiSkillSectionResolver::fitToBudget(bool designBrief, QList<OrvaneSkillSection> sections,
                                                              int budget)
{
    if (totalTokens(sections) <= budget)
        return sections;
    dropFromEnd(sections, budget, [](const OrvaneSkillSection& section) {
        return isCore(section) || section.assetPath.toLower().endsWith(QLatin1String(".md"));
    });
    dropFromEnd(sections, budget, [designBrief](const OrvaneSkillSection& section) {
        return isCore(section) || (designBrief && isDesign(section));
    });
    return sections;
}

QList<OrvaneSkillSection> AiSkillSectionResolver::resolve(const OrvaneSkillSectionIndex& index, bool fullLoad,
                                                          const QString& projectRoot, const AiSkillTurnSignals& turn,
                                                          const QString& skillId, int skillBudget,
                                                          const AiTurnPlan* plan)
{
    if (skillId.isEmpty())
        return {};
    const bool designBrief = plan && plan->designBriefRequired;
    if (skillId.startsWith(QLatin1String("user:")))
        return fitToBudget(designBrief, AiCustomSkillHelper::sectionsFor(index.tokens(), projectRoot, skillId), skillBudget);
    const QList<OrvaneSkillSection> all = index.sectionsFor(skillId);
    if (all.isEmpty())
        return {};
    if (fullLoad || turn.fullSkillContext || turn.fullDesignContext)
        return fitToBudget(designBrief, all, skillBudget);
    const QList<OrvaneSkillSection> matching =
        index.sectionsMatchingTags(skillId, AiSkillSectionPolicy::tagsFor(turn, skillId));
    QList<OrvaneSkillSection> documents;
    for (const OrvaneSkillSection& section : matching)
        if (!section.isTemplate())
            documents.append(section);
    const QList<OrvaneSkillSection> chosen = documents.isEmpty() ? matching : documents;
    if (chosen.isEmpty())
        return index.coreSectionsFor(skillId);
    return fitToBudget(designBrief, chosen, skillBudget);
}
