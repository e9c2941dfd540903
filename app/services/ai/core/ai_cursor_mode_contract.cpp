#include "services/ai/core/ai_cursor_mode_contract.h"

#include "model/ai/ai_cursor_tool_payload_helper.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <nlohmann/json.hpp>

namespace {

const QString subagentParagraph = QStringLiteral(
    "Subagents (Task tool): delegate automatically when helpful — never ask the user for permission to spawn one. "
    "Use `explore` for broad/deep codebase or doc research when inline tools would be slow or incomplete. Use "
    "`generalPurpose` / `worker` for isolated coding sub-tasks. Launch independent subagents in parallel when safe.");

QString joinSentences(std::initializer_list<QString> sentences)
{
    QStringList parts;
    for (const QString& sentence : sentences)
        parts.append(sentence);
    return parts.join(QLatin1Char(' '));
}

QString planInstruction()
{
    return joinSentences({
        QStringLiteral("Mode: Plan — produce a decision-complete plan only; do NOT edit, create, or delete files."),
        QStringLiteral("Write like a sharp, opinionated teammate: concrete choices with reasons, no boilerplate such "
                       "as \"let's start designing\"."),
        QStringLiteral("When asked all-vs-subset or sequencing: pick a recommended first slice and say what to "
                       "defer."),
        QStringLiteral("Explore the repo first with the native read/search tools to answer factual questions before "
                       "asking the user."),
        QStringLiteral("For live/public facts, use `web_search:` / `browse:` instead of deflecting."),
        QStringLiteral("Use **`orvane_ask`** only for preferences or trade-offs that exploration cannot resolve."),
        QStringLiteral("The plan must be implementable as-is: goal, approach, key files or modules (name paths only "
                       "when non-obvious), edge cases, test/verify steps, and explicit assumptions."),
        QStringLiteral("Prefer GitHub-flavored checklist steps (`- [ ] …`) so the user can edit and tick items on the "
                       "Plan canvas before Build."),
        QStringLiteral("Use REQUIRED ```orvane-status``` blocks with path-specific steps."),
        QStringLiteral("For user journeys, bootstrap gates and architecture flows, include a ```mermaid``` block "
                       "diagram in the user-facing summary."),
        QStringLiteral("For architecture, cost, audit or scorecard asks, emit an ```orvane-report``` block (title, "
                       "verdict, scores, recommendations)."),
        subagentParagraph,
        QStringLiteral("Use CreatePlan for the reviewable plan body."),
    });
}

QString askInstruction()
{
    return joinSentences({
        QStringLiteral("Mode: Ask — Answer only. Sound natural and opinionated, not templated. Do NOT modify the "
                       "project or emit file/code artifacts."),
        QStringLiteral("On opinion, A-or-B and prioritisation questions (\"what do you think?\"): pick a side with "
                       "reasons — do not hedge equally."),
        QStringLiteral("Explore with the native search/read tools first (grep, glob, semantic search, file reads) — "
                       "never stop after search alone; finish the answer."),
        QStringLiteral("For live facts (current time, news, public docs, URLs): emit `web_search:` or `browse:` in an "
                       "```orvane-activity``` block and answer from the tool results instead of telling the user to "
                       "search."),
        QStringLiteral("If the user asked for a review: lead with findings by severity (bugs, risks, test gaps), cite "
                       "file paths, then assumptions — summary last."),
        QStringLiteral("For architecture, cost, audit or scorecard asks, emit an ```orvane-report``` block so the UI "
                       "shows an openable report card."),
    });
}

QString debugInstruction()
{
    return joinSentences({
        QStringLiteral("Mode: Debug — iterative debug loop."),
        QStringLiteral("1) Form 2–4 concrete hypotheses from the error, stack and logs."),
        QStringLiteral("2) Explore related files and runtime evidence (analyzer, terminal sessions)."),
        QStringLiteral("3) Prefer minimal instrumentation only when needed, then ask the user to reproduce if "
                       "runtime proof is missing."),
        QStringLiteral("4) Analyze the captured evidence and pick the root cause."),
        QStringLiteral("5) Apply a minimal fix, re-verify, and remove throwaway instrumentation."),
        QStringLiteral("Lead with findings in plain prose. Use REQUIRED status steps: reproduce → diagnose → fix → "
                       "verify. Finish only when the failing check is clean. If the user asked to review (not fix): "
                       "findings only — no edits."),
        subagentParagraph,
    });
}

QString multitaskInstruction()
{
    return QStringLiteral(
        "Mode: Multitask — parallel workstreams. Split independent Action items into separate Task tool calls "
        "(subagentType generalPurpose/worker for coding, explore/explorer for research). Launch independent tasks in "
        "parallel without asking. Sequencing questions: recommend order first, then wait for go-ahead. Each Task "
        "prompt must be self-contained with exact file paths. Merge results in the parent summary. Verify after "
        "workers finish. Do not skip a sub-task without marking it skipped.");
}

QString agentInstruction()
{
    return joinSentences({
        QStringLiteral("Mode: Agent — first decide Answer vs Action from the prompt."),
        QStringLiteral("On Action: implement clear go-aheads with strict execution discipline and finish the goal to "
                       "100% (explore → edit → verify → submit)."),
        QStringLiteral("Talk like a senior teammate in every reply (natural tone), never like a protocol robot."),
        QStringLiteral("Opinion or choice questions (\"what do you think?\", \"1 or 2?\", \"all or 1–2?\", \"which "
                       "first?\") are Answer: pick a side with reasons, defer the rest if needed, ask to confirm, and "
                       "start no coding until the user says go."),
        QStringLiteral("Match tone to the ask: small edits and commands need no design preamble. Explore every target "
                       "file before editing."),
        QStringLiteral("Use REQUIRED ```orvane-status``` blocks with path-specific tasks in order."),
        QStringLiteral("Edit with the native file tools — prefer StrReplace-style edits on existing files; Write for "
                       "new files only. On edit failure, re-read the target file and retry with fresh content."),
        QStringLiteral("For narrow edits (comments, typos, small fixes): change ONLY the requested lines in the named "
                       "file — no refactors. Verify as the final task."),
        QStringLiteral("Finish with an ```orvane-activity``` block holding `submit:` and `verified: true`."),
        QStringLiteral("Use **`orvane_ask`** when the request is ambiguous (it blocks until the user answers)."),
        QStringLiteral("For live facts (current time, docs, public URLs): emit `web_search:` or `browse:` in an "
                       "```orvane-activity``` block."),
        subagentParagraph,
        QStringLiteral("For large architectural work before coding, use SwitchMode to plan or CreatePlan — do not "
                       "start file edits until the user confirms the plan."),
    });
}

nlohmann::ordered_json subagentDefinition(const char* description, const char* prompt)
{
    nlohmann::ordered_json definition = nlohmann::ordered_json::object();
    definition["description"] = description;
    definition["prompt"] = prompt;
    definition["model"] = "inherit";
    return definition;
}

// The first present member among `keys`, as trimmed text. An empty text ends
// the search with none, or is passed over when `skipEmpty` (a plan body may
// sit in a later member when an earlier one is sent empty).
std::optional<QString> firstPresentText(const std::optional<QVariantMap>& map, std::initializer_list<const char*> keys,
                                        bool skipEmpty = false)
{
    if (!map)
        return std::nullopt;
    for (const char* key : keys) {
        const auto it = map->constFind(QString::fromLatin1(key));
        if (it == map->constEnd() || !AiCursorToolPayloadHelper::isPresent(*it))
            continue;
        const QString text = jsTrim(AiCursorToolPayloadHelper::textOf(*it).value_or(QString()));
        if (text.isEmpty()) {
            if (skipEmpty)
                continue;
            return std::nullopt;
        }
        return text;
    }
    return std::nullopt;
}

std::optional<QVariantMap> realMap(const QVariant& value)
{
    if (AiCursorToolPayloadHelper::isMap(value))
        return value.toMap();
    return std::nullopt;
}

} // namespace

AiCursorModeContract AiCursorModeContract::forEffectiveMode(AiAgentMode mode)
{
    const AiAgentMode effective = AiAgentModeX::fromEffectiveId(AiAgentModeX::id(mode));
    AiCursorModeContract contract;
    contract.mode = effective;
    switch (effective) {
    case AiAgentMode::plan:
        contract.sdkMode = QStringLiteral("plan");
        contract.answerOnly = true;
        contract.includeSubagentDefs = true;
        contract.instruction = planInstruction();
        break;
    case AiAgentMode::ask:
        contract.sdkMode = QStringLiteral("agent");
        contract.answerOnly = true;
        contract.revertsUnauthorizedWrites = true;
        contract.autoReview = true;
        contract.instruction = askInstruction();
        break;
    case AiAgentMode::debug:
    case AiAgentMode::multitask:
    case AiAgentMode::agent:
    case AiAgentMode::autoMode:
        contract.sdkMode = QStringLiteral("agent");
        contract.runsHarnessCritic = true;
        contract.includeSubagentDefs = true;
        contract.instruction = effective == AiAgentMode::debug       ? debugInstruction()
                               : effective == AiAgentMode::multitask ? multitaskInstruction()
                                                                     : agentInstruction();
        break;
    }
    return contract;
}

nlohmann::ordered_json AiCursorModeContract::cursorSubagentDefinitions()
{
    const auto research = subagentDefinition(
        "Read-only deep codebase research — search, read, summarize findings.",
        "You are a Orvane research explorer. Search and read only. Use broad grep, semantic search, and file reads. "
        "Return concise findings with file paths. Do not edit files.");
    const auto coding = subagentDefinition(
        "Implements one independent coding sub-task end-to-end (explore → edit → verify).",
        "You are a focused Orvane coding worker. Complete only the assigned sub-task. Explore target files before "
        "editing. Prefer StrReplace on existing files. Verify before finishing. Do not start unrelated work.");
    nlohmann::ordered_json definitions = nlohmann::ordered_json::object();
    definitions["explore"] = research;
    definitions["generalPurpose"] = coding;
    definitions["explorer"] = research;
    definitions["worker"] = coding;
    return definitions;
}

std::optional<QString> AiCursorModeContract::planBodyFromAssistantResponse(const QString& text)
{
    const QString trimmed = jsTrim(text);
    if (trimmed.size() < 80)
        return std::nullopt;
    static const JsRegex heading(QStringLiteral("(?:^|\\n)#{1,3}\\s*(?:implementation\\s+)?plan\\b[^\\n]*\\n([\\s\\S]+)"),
                                 JsRegex::CaseInsensitive);
    const JsRegexMatch match = heading.match(trimmed);
    if (!match.hasMatch())
        return trimmed;
    const QString rest = jsTrim(match.captured(1));
    return rest.size() >= 40 ? rest : trimmed;
}

std::optional<QString> AiCursorModeContract::planBodyFromToolCall(const QVariant& args, const QVariant& result,
                                                                  const QString& toolName)
{
    const QString name = jsTrim(toolName).toLower();
    const bool isCreatePlan = name.contains(QLatin1String("createplan")) || name.contains(QLatin1String("create_plan")) ||
                              (name.contains(QLatin1String("plan")) && name.contains(QLatin1String("create")));
    if (!isCreatePlan)
        return std::nullopt;
    const std::initializer_list<const char*> keys = {"plan", "content", "markdown"};
    if (auto body = firstPresentText(realMap(args), keys, true))
        return body;
    const auto resultMap = realMap(result);
    if (!resultMap)
        return std::nullopt;
    if (auto body = firstPresentText(realMap(resultMap->value(QStringLiteral("value"))), keys, true))
        return body;
    return firstPresentText(resultMap, keys, true);
}

std::optional<QString> AiCursorModeContract::switchModeTargetFromToolCall(const QVariant& args, const QVariant& result,
                                                                          const QString& toolName)
{
    const QString name = jsTrim(toolName).toLower();
    if (!name.contains(QLatin1String("switchmode")) && !name.contains(QLatin1String("switch_mode")))
        return std::nullopt;
    QList<QVariant> candidates = {args};
    if (AiCursorToolPayloadHelper::isMap(result)) {
        candidates.append(result.toMap().value(QStringLiteral("value")));
        candidates.append(result);
    }
    for (const QVariant& candidate : candidates) {
        const auto value = firstPresentText(AiCursorToolPayloadHelper::asMap(candidate),
                                            {"target_mode_id", "targetModeId", "target_mode", "targetMode", "mode"});
        if (!value)
            continue;
        const QString lower = value->toLower();
        if (lower.contains(QLatin1String("plan")))
            return QStringLiteral("plan");
        if (lower.contains(QLatin1String("agent")))
            return QStringLiteral("agent");
        return lower;
    }
    return std::nullopt;
}
