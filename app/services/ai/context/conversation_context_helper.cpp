// Which part of a chat's history fits the context budget, and how the agent's context is spent.
#include "services/ai/context/conversation_context_helper.h"

#include "model/message/message_model.h"
#include "infra/theme_helper/theme_roles.h"
#include "services/ai/context/ai_cursor_context_estimator.h"
#include "services/ai/core/ai_token_estimator.h"
#include "services/ai/context/conversation_history_sanitizer.h"

#include <algorithm>
#include <cmath>

namespace {

const QStringList lastRunIds = {QStringLiteral("cursorReported"), QStringLiteral("cursorOutput"),
                                QStringLiteral("cursorCacheRead")};

int segmentTokens(const QList<AiContextSegment>& segments, const QString& id)
{
    int tokens = 0;
    for (const AiContextSegment& segment : segments)
        if (segment.id == id)
            tokens += segment.tokens;
    return tokens;
}

} // namespace

double ConversationContextWindow::usageRatio() const
{
    if (budget < 1)
        return 0;
    return std::clamp(double(usedTokens) / double(budget), 0.0, 1.0);
}

int AiContextUsageReport::billingContextTokens() const
{
    return totalTokens + segmentTokens(segments, QStringLiteral("draft"));
}

int AiContextUsageReport::percentFull() const
{
    if (budget <= 0)
        return 0;
    const double percent = double(std::min(billingContextTokens(), budget)) * 100.0 / double(budget);
    return std::clamp(int(std::lround(percent)), 0, 100);
}

int AiContextUsageReport::displaySentTokens() const
{
    return budget > 0 ? std::min(billingContextTokens(), budget) : billingContextTokens();
}

bool AiContextUsageReport::isNearLimit() const
{
    return budget > 0 && std::min(billingContextTokens(), budget) >= int(std::lround(budget * 0.85));
}

bool AiContextUsageReport::isOverLimit() const
{
    return budget > 0 && billingContextTokens() > budget;
}

int AiContextUsageReport::orvaneOwnedTokens() const
{
    int sum = 0;
    for (const char* id : {"skills", "summarized", "conversation", "draft"})
        sum += segmentTokens(segments, QLatin1String(id));
    return sum;
}

QList<AiContextSegment> AiContextUsageReport::visibleSegments() const
{
    QList<AiContextSegment> visible;
    for (const AiContextSegment& segment : segments)
        if (segment.tokens > 0)
            visible.append(segment);
    std::stable_sort(visible.begin(), visible.end(),
                     [](const AiContextSegment& a, const AiContextSegment& b) { return a.tokens > b.tokens; });
    return visible;
}

QList<AiContextSegment> AiContextUsageReport::windowFillSegments() const
{
    QList<AiContextSegment> fill;
    for (const AiContextSegment& segment : visibleSegments())
        if (!lastRunIds.contains(segment.id))
            fill.append(segment);
    return fill;
}

QList<AiContextSegment> AiContextUsageReport::panelSegments() const
{
    static const QStringList order = {"system", "toolDefinitions", "rules",        "skills", "mcp",
                                      "subagents", "summarized",  "conversation", "draft"};
    QList<AiContextSegment> panel;
    for (const QString& id : order) {
        std::optional<AiContextSegment> last;
        for (const AiContextSegment& segment : segments)
            if (segment.id == id)
                last = segment;
        if (last)
            panel.append(*last);
    }
    return panel;
}

QList<AiContextSegment> AiContextUsageReport::lastRunSegments() const
{
    if (!cursorReportedUsage)
        return {};
    const AiCursorUsage& usage = *cursorReportedUsage;
    if (usage.inputTokens <= 0 && usage.outputTokens <= 0 && usage.cacheReadTokens <= 0 && usage.cacheWriteTokens <= 0)
        return {};
    QList<AiContextSegment> out;
    out.append({QStringLiteral("cursorReported"), QStringLiteral("Input"),
                int(usage.inputTokens + usage.cacheWriteTokens), ThemeRole::contextInput.argb()});
    if (usage.outputTokens > 0 || usage.reasoningTokens > 0)
        out.append({QStringLiteral("cursorOutput"), QStringLiteral("Output"),
                    int(usage.outputTokens + usage.reasoningTokens), ThemeRole::contextOutput.argb()});
    if (usage.cacheReadTokens > 0)
        out.append({QStringLiteral("cursorCacheRead"), QStringLiteral("Cache read"), int(usage.cacheReadTokens),
                    ThemeRole::contextCacheRead.argb()});
    return out;
}

void ConversationContextHelper::bindModelId(const QString& modelId)
{
    const QString trimmed = modelId.trimmed();
    m_modelId = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

int ConversationContextHelper::estimateTokens(const QString& text) const
{
    return m_estimator.estimate(text, m_modelId);
}

QString ConversationContextHelper::contentForContextEstimate(const MessageModel& message)
{
    return message.role == MessageRole::assistant ? ConversationHistorySanitizer::forContext(message.content) : message.content;
}

int ConversationContextHelper::estimateMessageTokens(const MessageModel& message) const
{
    return estimateTokens(contentForContextEstimate(message)) + messageOverheadTokens;
}

int ConversationContextHelper::perMessageTokenCap(int budget)
{
    return std::max(512, int(std::lround(budget * 0.55)));
}

int ConversationContextHelper::estimateMessageTokensForBudget(const MessageModel& message, int budget) const
{
    int cost = 0;
    if (message.role == MessageRole::assistant && message.content.size() > lengthCostedChars)
        cost = int(std::lround(double(message.content.size()) / 3.5)) + messageOverheadTokens;
    else
        cost = estimateMessageTokens(message);
    return std::min(cost, perMessageTokenCap(budget));
}

ConversationContextWindow ConversationContextHelper::compute(int summaryTokens, const QSet<QString>& excludedIds,
                                                             const QList<MessageModel>& messages,
                                                             const QString& pendingPromptText, int budget,
                                                             int workspaceTokens) const
{
    const int prompt = estimateTokens(pendingPromptText);
    qint64 remaining = std::max<qint64>(0, qint64(budget) - (qint64(prompt) + workspaceTokens + summaryTokens + windowReserveTokens));
    qint64 used = qint64(workspaceTokens) + prompt;
    QList<const MessageModel*> candidates;
    for (const MessageModel& message : messages)
        if (!excludedIds.contains(message.uid))
            candidates.append(&message);
    qsizetype firstTaken = candidates.size();
    for (qsizetype i = candidates.size() - 1; i >= 0; --i) {
        const int cost = estimateMessageTokensForBudget(*candidates[i], budget);
        const bool empty = firstTaken == candidates.size();
        if (cost > remaining) {
            if (empty) {
                used += cost;
                firstTaken = i;
            }
            break;
        }
        used += cost;
        remaining -= cost;
        firstTaken = i;
    }
    ConversationContextWindow window;
    for (qsizetype i = firstTaken; i < candidates.size(); ++i)
        window.messages.append(*candidates[i]);
    window.usedTokens = int(std::min<qint64>(used, budget));
    window.budget = budget;
    window.droppedCount = int(candidates.size() - window.messages.size());
    return window;
}

QSet<QString> ConversationContextHelper::manualExclusions(int summaryTokens, const QList<MessageModel>& messages,
                                                          const QString& pendingPromptText, const QSet<QString>& excludedIds,
                                                          int budget, int workspaceTokens) const
{
    if (excludedIds.isEmpty())
        return {};
    const ConversationContextWindow unexcluded = compute(summaryTokens, {}, messages, pendingPromptText, budget, workspaceTokens);
    QSet<QString> out;
    for (const MessageModel& message : unexcluded.messages)
        if (excludedIds.contains(message.uid))
            out.insert(message.uid);
    return out;
}

AiContextUsageReport ConversationContextHelper::buildCursorUsageReport(const AiCursorContextBreakdown& breakdown, int budget,
                                                                       int outsideCount,
                                                                       const std::optional<AiCursorUsage>& cursorReportedUsage)
{
    const AiCursorContextBreakdown fitted = breakdown.fittedToBudget(budget);
    AiContextUsageReport report;
    report.segments = {
        {QStringLiteral("system"), QStringLiteral("System prompt"), fitted.system, ThemeRole::contextSystem.argb()},
        {QStringLiteral("toolDefinitions"), QStringLiteral("Tool definitions"), fitted.toolDefinitions,
         ThemeRole::contextToolDefinitions.argb()},
        {QStringLiteral("rules"), QStringLiteral("Rules"), fitted.rules, ThemeRole::contextRules.argb()},
        {QStringLiteral("skills"), QStringLiteral("Skills"), fitted.skills, ThemeRole::contextSkills.argb()},
        {QStringLiteral("mcp"), QStringLiteral("MCP & dynamic tools"), fitted.mcp, ThemeRole::contextMcp.argb()},
        {QStringLiteral("subagents"), QStringLiteral("Subagent definitions"), fitted.subagents,
         ThemeRole::contextSubagents.argb()},
        {QStringLiteral("summarized"), QStringLiteral("Summarized conversation"), fitted.summarized,
         ThemeRole::contextSummarized.argb()},
        {QStringLiteral("conversation"), QStringLiteral("Conversation"), fitted.conversation,
         ThemeRole::contextConversation.argb()},
    };
    int total = 0;
    for (const AiContextSegment& segment : report.segments)
        total += segment.tokens;
    if (fitted.draft > 0)
        report.segments.append(
            {QStringLiteral("draft"), QStringLiteral("Draft prompt"), fitted.draft, ThemeRole::contextDraft.argb()});
    report.totalTokens = std::max(0, total);
    report.budget = budget;
    report.outsideCount = outsideCount;
    report.cursorReportedUsage = cursorReportedUsage;
    return report;
}

AiContextUsageReport ConversationContextHelper::emptyCursorUsageReport(int budget)
{
    return buildCursorUsageReport(AiCursorContextBreakdown{}, budget, 0);
}

QString ConversationContextHelper::formatTokenCountPrecise(qint64 n)
{
    return QStringLiteral("~") + formatCompactNumber(n);
}

int AiContextBudgetHelper::messageReserveTokens(int budget)
{
    return budget < 1 ? 0 : std::min(maxMessageReserveTokens, budget);
}

int AiContextBudgetHelper::baselineOverheadTokens(GetStorageHelper& storage, const ConversationContextHelper& tokens, const QStringList& toolNames,
                                                  const QString& projectFolder)
{
    return AiCursorContextEstimator::estimateFixedOverheadTokens(storage, tokens, toolNames, 0, projectFolder);
}

bool AiContextBudgetHelper::baselineExceedsBudget(GetStorageHelper& storage, const ConversationContextHelper& tokens, int budget,
                                                 const QStringList& toolNames, const QString& projectFolder)
{
    return budget >= 1 && baselineOverheadTokens(storage, tokens, toolNames, projectFolder) >= budget;
}

int AiContextBudgetHelper::skillBudgetForBaseline(int budget, int baselineTokens)
{
    if (budget < 1)
        return 0;
    const int room = std::max(0, budget - baselineTokens - messageReserveTokens(budget));
    return std::min({room, int(std::lround(budget * 0.2)), maxSkillBudgetTokens});
}

int AiContextBudgetHelper::orvaneSkillBudgetForTurn(GetStorageHelper& storage, const ConversationContextHelper& tokens, int budget,
                                                    const QStringList& toolNames, const QString& projectFolder)
{
    if (budget < 1)
        return 0;
    return skillBudgetForBaseline(budget, baselineOverheadTokens(storage, tokens, toolNames, projectFolder));
}

QString formatGroupedNumber(qint64 n)
{
    const bool negative = n < 0;
    const QString digits = QString::number(negative ? -n : n);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QLatin1Char(' ');
        out += digits[i];
    }
    return negative ? QStringLiteral("-") + out : out;
}

QString compactWithSuffix(qint64 n, qint64 unit, const QString& suffix)
{
    const double x = double(n) / double(unit);
    if (x >= 100)
        return QString::number(std::llround(x)) + suffix;
    const qint64 c = std::llround(x * 10);
    QString text = QString::number(c / 10);
    if (c % 10 != 0)
        text += QLatin1Char('.') + QString::number(c % 10);
    return text + suffix;
}

QString formatCompactNumber(qint64 n)
{
    if (n < 0)
        return QStringLiteral("-") + formatCompactNumber(-n);
    if (n < 1000)
        return QString::number(n);
    if (n < 1000000)
        return compactWithSuffix(n, 1000, QStringLiteral("K"));
    if (n >= 1000000000)
        return compactWithSuffix(n, 1000000000, QStringLiteral("B"));
    return compactWithSuffix(n, 1000000, QStringLiteral("M"));
}
