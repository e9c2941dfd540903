#include "services/ai/core/ai_turn_plan.h"

#include "kernels/js/js_json.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"
#include "infra/value/value_changes.h"

#include <algorithm>

namespace {

const JsRegex& whitespaceRun()
{
    static const JsRegex re(uR"(\s+)");
    return re;
}

QString collapse(const QString& text) { return jsTrim(whitespaceRun().replaceAll(text, u" ")); }

QString shorten(const QString& text, qsizetype n)
{
    if (text.size() <= n)
        return text;
    return jsTrim(text.left(n - 1)) + QStringLiteral("…");
}

bool looksLikeQuestion(const QString& message)
{
    static const JsRegex lead(
        uR"(^(what|which|who|whom|whose|where|when|why|how|should|can|could|would|is|are|do|does|did|am i|any)\b)");
    const QString trimmed = jsTrim(message);
    if (trimmed.isEmpty())
        return false;
    return trimmed.endsWith(u'?') || lead.hasMatch(trimmed.toLower());
}

AiTurnIntent guessIntent(AiAgentMode mode, const QString& message)
{
    static const JsRegex bugfix(uR"(\b(bug|fix|error|broken|crash)\b)");
    static const JsRegex scaffold(uR"(\b(scaffold|bootstrap|new project|greenfield)\b)");
    static const JsRegex polish(uR"(\b(ui|design|style|layout|theme|polish)\b)");
    static const JsRegex feature(uR"(\b(look at|explore|reference|same as|mirror|copy)\b)");
    if (mode == AiAgentMode::ask || looksLikeQuestion(message))
        return AiTurnIntent::question;
    if (mode == AiAgentMode::debug)
        return AiTurnIntent::bugfix;
    const QString lower = message.toLower();
    if (bugfix.hasMatch(lower))
        return AiTurnIntent::bugfix;
    if (scaffold.hasMatch(lower))
        return AiTurnIntent::scaffold;
    if (polish.hasMatch(lower))
        return AiTurnIntent::uiPolish;
    if (feature.hasMatch(lower))
        return AiTurnIntent::newFeature;
    return AiTurnIntent::edit;
}

QString goalLine(const QString& message)
{
    QString line = message;
    for (const QString& candidate : message.split(u'\n')) {
        const QString trimmed = jsTrim(candidate);
        if (!trimmed.isEmpty()) {
            line = trimmed;
            break;
        }
    }
    return shorten(whitespaceRun().replaceAll(line, u" "), 160);
}

bool overlaps(const QString& a, const QString& b)
{
    const QString la = a.toLower();
    const QString lb = b.toLower();
    return la.contains(lb) || lb.contains(la);
}

nlohmann::ordered_json stringList(const QStringList& list)
{
    auto json = nlohmann::ordered_json::array();
    for (const QString& item : list)
        json.push_back(item.toStdString());
    return json;
}

} // namespace

QString aiTurnIntentWireName(AiTurnIntent intent)
{
    switch (intent) {
    case AiTurnIntent::newFeature: return QStringLiteral("new_feature");
    case AiTurnIntent::edit: return QStringLiteral("edit");
    case AiTurnIntent::scaffold: return QStringLiteral("scaffold");
    case AiTurnIntent::bugfix: return QStringLiteral("bugfix");
    case AiTurnIntent::commentOnly: return QStringLiteral("comment_only");
    case AiTurnIntent::uiPolish: return QStringLiteral("ui_polish");
    case AiTurnIntent::question: return QStringLiteral("question");
    case AiTurnIntent::unknown: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

AiTurnPlan AiTurnPlan::empty()
{
    AiTurnPlan plan;
    plan.reason = QStringLiteral("empty user message");
    return plan;
}

bool AiTurnPlan::isUsable() const
{
    return designBriefRequired || intent != AiTurnIntent::unknown || !goal.isEmpty() || !skills.isEmpty() ||
           !todo.isEmpty() || !acceptance.isEmpty();
}

QString AiTurnPlan::toString() const
{
    nlohmann::ordered_json json;
    json["goal"] = goal.toStdString();
    json["intent"] = aiTurnIntentWireName(intent).toStdString();
    json["files"] = nlohmann::ordered_json::array();
    auto skillList = nlohmann::ordered_json::array();
    for (const AiTurnPlanSkill& skill : skills) {
        nlohmann::ordered_json entry;
        entry["id"] = skill.id.toStdString();
        entry["sections"] = stringList(skill.sections);
        skillList.push_back(std::move(entry));
    }
    json["skills"] = std::move(skillList);
    json["todo"] = stringList(todo);
    json["acceptance"] = stringList(acceptance);
    json["designBriefRequired"] = designBriefRequired;
    json["source"] = "deterministicFallback";
    json["reason"] = reason.toStdString();
    return JsJson::stringify(json);
}

AiTurnPlan AiTurnPlan::copyWith(const Changes& changes) const
{
    AiTurnPlan plan = *this;
    plan.files.clear();
    plan.source = AiTurnPlanSource::deterministicFallback;
    takeChange(plan.intent, changes.intent);
    takeChange(plan.skills, changes.skills);
    takeChange(plan.todo, changes.todo);
    takeChange(plan.acceptance, changes.acceptance);
    takeChange(plan.designBriefRequired, changes.designBriefRequired);
    takeChange(plan.reason, changes.reason);
    return plan;
}

AiTurnPlan AiTurnPlanner::fallbackPlanFromUserMessage(AiAgentMode effectiveMode, const QString& message)
{
    const QString trimmed = jsTrim(message);
    if (trimmed.isEmpty())
        return AiTurnPlan::empty();
    AiTurnPlan plan;
    plan.intent = guessIntent(effectiveMode, trimmed);
    plan.goal = goalLine(trimmed);
    plan.todo = todosFromUserMessage(trimmed, plan.intent);
    plan.designBriefRequired = plan.intent == AiTurnIntent::newFeature || plan.intent == AiTurnIntent::scaffold ||
                               plan.intent == AiTurnIntent::uiPolish;
    plan.reason = QStringLiteral("deterministic fallback");
    return plan;
}

QStringList AiTurnPlanner::todosFromUserMessage(const QString& message, AiTurnIntent intent)
{
    static const JsRegex bullet(uR"(^(?:[-*•]|\d+[.)])\s+(.+)$)");
    QStringList items;
    for (const QString& line : message.split(u'\n')) {
        const JsRegexMatch match = bullet.match(jsTrim(line));
        if (!match.hasMatch())
            continue;
        const QString item = jsTrim(match.captured(1));
        if (!item.isEmpty())
            items.append(item);
    }
    if (items.size() >= 2)
        return items.mid(0, 8);
    if (intent == AiTurnIntent::question || looksLikeQuestion(message))
        return {};
    const QString collapsed = collapse(message);
    if (collapsed.isEmpty())
        return {};
    return {QStringLiteral("Explore existing code related to the request"),
            QStringLiteral("Implement: ") + shorten(collapsed, 96), QStringLiteral("Run stack verify (analyze / tests)")};
}

AiTurnPlan AiTurnPlanner::applyReferenceLookup(const AiTurnPlan& plan, const QStringList& acceptanceHints,
                                               const QStringList& preferredTodos, bool needsClarification)
{
    if (preferredTodos.isEmpty() && acceptanceHints.isEmpty() && !needsClarification)
        return plan;
    AiTurnPlan::Changes changes;
    if (needsClarification && !preferredTodos.isEmpty()) {
        changes.todo = preferredTodos;
    } else if (!preferredTodos.isEmpty()) {
        QStringList merged = preferredTodos;
        for (const QString& item : plan.todo) {
            const bool clash = std::any_of(preferredTodos.begin(), preferredTodos.end(),
                                           [&](const QString& preferred) { return overlaps(item, preferred); });
            if (!clash)
                merged.append(item);
        }
        changes.todo = merged.mid(0, 8);
    }
    QStringList acceptance = acceptanceHints;
    for (const QString& item : plan.acceptance) {
        const bool same = std::any_of(acceptanceHints.begin(), acceptanceHints.end(), [&](const QString& hint) {
            return hint.compare(item, Qt::CaseInsensitive) == 0;
        });
        if (!same)
            acceptance.append(item);
    }
    changes.acceptance = acceptance.mid(0, 8);
    if (needsClarification) {
        changes.intent = AiTurnIntent::question;
        changes.designBriefRequired = false;
        changes.reason = QStringLiteral("reference lookup requires clarification");
    }
    return plan.copyWith(changes);
}

QStringList AiTurnPlanner::skillIdsFromPlan(const AiTurnPlan* plan, const QStringList& availableSkillIds)
{
    if (availableSkillIds.isEmpty() || !plan || plan->skills.isEmpty())
        return {};
    QStringList ids;
    for (const AiTurnPlanSkill& skill : plan->skills)
        if (availableSkillIds.contains(skill.id) && !ids.contains(skill.id))
            ids.append(skill.id);
    return ids;
}
