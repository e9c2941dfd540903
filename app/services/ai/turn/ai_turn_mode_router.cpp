#include "services/ai/turn/ai_turn_mode_router.h"

#include "kernels/js/js_json.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

namespace {

bool isEditing(std::optional<AiAgentMode> mode)
{
    return mode && (*mode == AiAgentMode::agent || *mode == AiAgentMode::debug || *mode == AiAgentMode::multitask);
}

bool isPinnedReadOnly(AiAgentMode mode) { return mode == AiAgentMode::ask || mode == AiAgentMode::plan; }

AiTurnModeRouteResult directResult(AiAgentMode mode, const QString& reason)
{
    AiTurnModeRouteResult result;
    result.effectiveMode = mode;
    result.reason = reason;
    return result;
}

const JsRegex& thanksOnly()
{
    static const JsRegex re(uR"(^\s*(thanks?(?:\s*you)?|thx|ty|appreciate\s*it)\s*[.!?]?\s*$)",
                            JsRegex::CaseInsensitive);
    return re;
}

const JsRegex& confirmationPattern()
{
    static const JsRegex re(
        uR"(^\s*(y(?:es|eah|ep)?|yup|ok(?:ay)?|sure|go\s*(?:ahead|on)|do\s*it|please|pls|fix\s*it|you\s*fix\s*it|continue|proceed|ship\s*it|lgtm|sounds?\s*good|that\s*works?|apply\s*it|make\s*the\s*change)\s*[.!?]?\s*$)",
        JsRegex::CaseInsensitive);
    return re;
}

const JsRegex& statusCheck()
{
    static const JsRegex re(
        uR"(^\s*(what\s+changed\??|status\??|any\s+update\??|done\??|did\s+it\s+work\??|still\s+broken\??)\s*$)",
        JsRegex::CaseInsensitive);
    return re;
}

const JsRegex& questionLead()
{
    static const JsRegex re(
        uR"(^\s*(how|what|why|when|where|which|who|can\s+i|should\s+i|is\s+there|do\s+i|does|did|explain|summarize|review)\b)",
        JsRegex::CaseInsensitive);
    return re;
}

const JsRegex& debugSignal()
{
    static const JsRegex re(
        uR"(\b(error|exception|stack\s*trace|crash|regression|bug|broken|fails?|failure|analyzer|PROBLEMS)\b)",
        JsRegex::CaseInsensitive);
    return re;
}

bool matches(QStringView pattern, const QString& text)
{
    return JsRegex(pattern, JsRegex::CaseInsensitive).hasMatch(text);
}

bool isConfirmation(const QString& message)
{
    if (confirmationPattern().hasMatch(message))
        return true;
    return message.size() <= 64 && !matches(uR"(\b(don'?t|do not|never|stop|cancel)\b)", message) &&
           matches(uR"(\b(go\s*ahead|fix\s*it|do\s*it|continue|proceed|ship\s*it|apply\s*(?:it|the\s*change)|make\s*the\s*change)\b)",
                   message);
}

AiAgentMode stickyOrAgent(AiAgentMode composerMode, std::optional<AiAgentMode> stickyMode)
{
    if (composerMode != AiAgentMode::autoMode)
        return AiAgentModeX::fromEffectiveId(AiAgentModeX::id(composerMode));
    return isEditing(stickyMode) ? *stickyMode : AiAgentMode::agent;
}

} // namespace

AiTurnModeRouteResult AiTurnModeRouteResult::pinned(AiAgentMode mode)
{
    return directResult(mode, QStringLiteral("Pinned ") + AiAgentModeX::label(mode) + QStringLiteral(" mode"));
}

AiTurnModeRouteResult AiTurnModeRouteResult::fallback(std::optional<AiAgentMode> mode)
{
    return directResult(mode.value_or(AiAgentMode::agent), QStringLiteral("Router fallback — direct Agent reply"));
}

QString AiTurnModeRouteResult::toString() const
{
    nlohmann::ordered_json json;
    json["effectiveMode"] = AiAgentModeX::id(effectiveMode).toStdString();
    json["needsTurnPlan"] = needsTurnPlan;
    json["replyDirectly"] = replyDirectly;
    json["continuesPriorWork"] = continuesPriorWork;
    json["reason"] = reason.toStdString();
    return JsJson::stringify(json);
}

AiTurnModeRouteOutcome AiTurnModeRouter::route(bool hasAnalyzerErrors, AiAgentMode composerMode, bool hasAttachments,
                                               std::optional<AiAgentMode> stickyMode,
                                               const QString& userMessage)
{
    AiTurnModeRouteOutcome outcome;
    if (isPinnedReadOnly(composerMode)) {
        outcome.route = AiTurnModeRouteResult::pinned(composerMode);
    } else if (composerMode == AiAgentMode::autoMode) {
        auto fast = AiTurnCostFastPath::tryRoute(hasAnalyzerErrors, composerMode, hasAttachments, stickyMode,
                                                 userMessage);
        outcome.route = fast ? *fast : heuristicFallback(hasAnalyzerErrors, stickyMode, userMessage);
    } else {
        const AiAgentMode mode = AiAgentModeX::fromEffectiveId(AiAgentModeX::id(composerMode));
        outcome.route = directResult(mode, QStringLiteral("Pinned ") + AiAgentModeX::label(mode) +
                                               QStringLiteral(" — Native harness — pinned composer mode"));
    }
    return outcome;
}

AiTurnModeRouteResult AiTurnModeRouter::heuristicFallback(bool hasAnalyzerErrors,
                                                          std::optional<AiAgentMode> stickyMode,
                                                          const QString& userMessage)
{
    const QString message = jsTrim(userMessage);
    const bool question =
        message.endsWith(u'?') ||
        matches(uR"(^\s*(what|which|who|where|when|why|how|should|can|could|would|is|are|do|does|did)\b)", message);
    const bool imperative = matches(uR"(^\s*(please\s+)?(implement|fix|add|create|build|wire|patch|delete)\b)", message);
    if (question && !imperative)
        return directResult(AiAgentMode::ask, QStringLiteral("Heuristic fallback — question → Ask"));
    if (!hasAnalyzerErrors)
        return AiTurnModeRouteResult::fallback(stickyMode);
    AiTurnModeRouteResult result = directResult(AiAgentMode::debug, QStringLiteral("Heuristic fallback — analyzer dirty → Debug"));
    result.replyDirectly = false;
    return result;
}

namespace AiTurnCostFastPath {

std::optional<AiTurnModeRouteResult> tryRoute(bool hasAnalyzerErrors, AiAgentMode composerMode, bool hasAttachments,
                                              std::optional<AiAgentMode> stickyMode, const QString& userMessage)
{
    if (isPinnedReadOnly(composerMode))
        return AiTurnModeRouteResult::pinned(composerMode);
    const QString message = jsTrim(userMessage);
    const qsizetype length = message.size();
    if (length == 0) {
        if (!hasAttachments)
            return std::nullopt;
        return directResult(stickyOrAgent(composerMode, stickyMode),
                            QStringLiteral("Fast-path: attachment-only → direct Agent"));
    }
    if (thanksOnly().hasMatch(message))
        return directResult(AiAgentMode::ask, QStringLiteral("Fast-path: thanks-only → Ask"));
    if (isConfirmation(message)) {
        const AiAgentMode mode = hasAnalyzerErrors ? AiAgentMode::debug : stickyOrAgent(composerMode, stickyMode);
        return directResult(mode, QStringLiteral("Fast-path: confirmation → direct ") + AiAgentModeX::label(mode));
    }
    if (statusCheck().hasMatch(message))
        return directResult(AiAgentMode::ask, QStringLiteral("Fast-path: status check → Ask"));
    const bool pureQuestion =
        (message.endsWith(u'?') || questionLead().hasMatch(message)) &&
        !matches(uR"(^\s*(please\s+)?(fix|patch|implement|add|create|build|scaffold|rewrite|migrate|refactor|delete|remove|rename|wire)\b)",
                 message) &&
        !hasAnalyzerErrors && length <= 280;
    if (pureQuestion)
        return directResult(AiAgentMode::ask, QStringLiteral("Fast-path: pure question → Ask"));
    if (length <= 96 && isEditing(stickyMode) &&
        !matches(uR"(\b(new\s+(screen|page|feature|flow|view)|scaffold|greenfield|from\s+scratch|landing\s+page|whole\s+app)\b)",
                 message)) {
        AiAgentMode mode = *stickyMode;
        if (hasAnalyzerErrors && debugSignal().hasMatch(message))
            mode = AiAgentMode::debug;
        return directResult(mode, QStringLiteral("Fast-path: short sticky follow-up → direct ") +
                                      AiAgentModeX::label(mode));
    }
    if (!hasAnalyzerErrors || length > 160)
        return std::nullopt;
    if (debugSignal().hasMatch(message) || isConfirmation(message))
        return directResult(AiAgentMode::debug, QStringLiteral("Fast-path: analyzer errors + short fix → Debug"));
    return std::nullopt;
}

AiAgentMode previewEffectiveMode(AiAgentMode composerMode, std::optional<AiAgentMode> stickyMode)
{
    if (isPinnedReadOnly(composerMode))
        return composerMode;
    if (composerMode != AiAgentMode::autoMode)
        return AiAgentModeX::fromEffectiveId(AiAgentModeX::id(composerMode));
    if (!stickyMode || *stickyMode == AiAgentMode::autoMode)
        return AiAgentMode::agent;
    return *stickyMode;
}

} // namespace AiTurnCostFastPath
