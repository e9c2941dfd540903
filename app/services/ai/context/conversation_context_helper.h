#pragma once
// Which part of a chat's history fits the context budget (the context window),
// how the agent's context is spent (the usage report), the budget rules for
// skills and messages, and the number formatters the token figures use.

#include "model/ai/ai_cursor_usage.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class AiTokenEstimator;
class GetStorageHelper;
struct MessageModel;
struct AiCursorContextBreakdown;

struct ConversationContextWindow {
    QList<MessageModel> messages;
    int usedTokens = 0;
    int budget = 0;
    int droppedCount = 0;

    double usageRatio() const;
    bool isNearLimit() const { return usageRatio() >= 0.85; }
};

struct AiContextSegment {
    QString id;
    QString label;
    int tokens = 0;
    quint32 color = 0;

    bool operator==(const AiContextSegment&) const = default;
};

struct AiContextUsageReport {
    QList<AiContextSegment> segments;
    int totalTokens = 0;
    int budget = 0;
    int outsideCount = 0;
    std::optional<AiCursorUsage> cursorReportedUsage;

    int billingContextTokens() const;
    int percentFull() const;
    int displaySentTokens() const;
    bool isNearLimit() const;
    bool isOverLimit() const;
    int orvaneOwnedTokens() const;
    QList<AiContextSegment> visibleSegments() const;
    QList<AiContextSegment> windowFillSegments() const;
    QList<AiContextSegment> panelSegments() const;
    QList<AiContextSegment> lastRunSegments() const;
};

class ConversationContextHelper {
public:
    static constexpr int windowReserveTokens = 512;
    static constexpr int messageOverheadTokens = 8;
    static constexpr qsizetype lengthCostedChars = 2000;

    // Counts with `estimator`, which must outlive the helper.
    explicit ConversationContextHelper(AiTokenEstimator& estimator) : m_estimator(estimator) {}

    // The estimates and their calibration this helper counts with.
    AiTokenEstimator& estimator() const { return m_estimator; }

    // Counts as the model bound last counts (none bound: the default
    // encoding); the assistant's composer binds its model.
    void bindModelId(const QString& modelId);
    const std::optional<QString>& boundModelId() const { return m_modelId; }

    int estimateTokens(const QString& text) const;
    static QString contentForContextEstimate(const MessageModel& message);
    int estimateMessageTokens(const MessageModel& message) const;
    static int perMessageTokenCap(int budget);
    int estimateMessageTokensForBudget(const MessageModel& message, int budget) const;

    ConversationContextWindow compute(int summaryTokens, const QSet<QString>& excludedIds, const QList<MessageModel>& messages,
                                      const QString& pendingPromptText, int budget, int workspaceTokens) const;
    QSet<QString> manualExclusions(int summaryTokens, const QList<MessageModel>& messages, const QString& pendingPromptText,
                                   const QSet<QString>& excludedIds, int budget, int workspaceTokens) const;

    static AiContextUsageReport buildCursorUsageReport(const AiCursorContextBreakdown& breakdown, int budget, int outsideCount,
                                                       const std::optional<AiCursorUsage>& cursorReportedUsage = std::nullopt);
    static AiContextUsageReport emptyCursorUsageReport(int budget);
    static QString formatTokenCountPrecise(qint64 n);

private:
    AiTokenEstimator& m_estimator;
    std::optional<QString> m_modelId;
};

namespace AiContextBudgetHelper {
inline constexpr int maxMessageReserveTokens = 18000;
inline constexpr int maxSkillBudgetTokens = 12000;

int messageReserveTokens(int budget);
int baselineOverheadTokens(GetStorageHelper& storage, const ConversationContextHelper& tokens, const QStringList& toolNames,
                           const QString& projectFolder);
bool baselineExceedsBudget(GetStorageHelper& storage, const ConversationContextHelper& tokens, int budget, const QStringList& toolNames,
                           const QString& projectFolder);
int orvaneSkillBudgetForTurn(GetStorageHelper& storage, const ConversationContextHelper& tokens, int budget, const QStringList& toolNames,
                             const QString& projectFolder);
// The same rule with the baseline already known.
int skillBudgetForBaseline(int budget, int baselineTokens);
} // namespace AiContextBudgetHelper

// "1 234 567"
QString formatGroupedNumber(qint64 n);
// "999", "1.5K", "2K", "1.2M", "2.5B", "-1.5K"
QString formatCompactNumber(qint64 n);
QString compactWithSuffix(qint64 n, qint64 unit, const QString& suffix);
