#pragma once
// How the agent's context window is spent, estimated from what this program
// sends or knows: the task message's skeleton, the tool list, the project's
// rule files, skills, MCP servers, subagent definitions, the summary, the
// conversation and the draft.

#include <QString>
#include <QStringList>

class ConversationContextHelper;
class GetStorageHelper;

struct AiCursorContextBreakdown {
    int system = 0;
    int toolDefinitions = 0;
    int rules = 0;
    int skills = 0;
    int mcp = 0;
    int subagents = 0;
    int summarized = 0;
    int conversation = 0;
    int draft = 0;

    int fixedTokens() const { return system + toolDefinitions + rules + skills + mcp + subagents; }
    int totalTokens() const { return fixedTokens() + summarized + conversation + draft; }
    // The flexible counts shrunk (summary first, then conversation, then
    // draft) so the whole fits the budget; fixed counts never shrink.
    AiCursorContextBreakdown fittedToBudget(int budget) const;

    bool operator==(const AiCursorContextBreakdown&) const = default;
};

namespace AiCursorContextEstimator {
inline constexpr int systemOverheadTokens = 480;
inline constexpr int tokensPerTool = 110;
inline constexpr int assumedToolCount = 80;
inline constexpr int fingerprintedRuleFiles = 48;

// Texts are counted by `tokens`.
AiCursorContextBreakdown estimate(GetStorageHelper& storage, const ConversationContextHelper& tokens, int conversationTokens,
                                  const QStringList& toolNames, int draftTokens, bool includeSubagents,
                                  int skillsTokens, const QString& projectRoot, int summarizedTokens);
int estimateFixedOverheadTokens(GetStorageHelper& storage, const ConversationContextHelper& tokens, const QStringList& toolNames,
                                int skillsTokens, const QString& projectRoot, bool includeSubagentDefs = false);
// The tokens of AGENTS.md, .cursorrules and the rule files below .cursor/rules,
// cached under the rules fingerprint.
int projectRulesTokens(const ConversationContextHelper& tokens, const QString& projectRoot);
// The root, then "|mtime:size" of each root rule file and "|path:mtime:size"
// of the first 48 files below .cursor/rules.
QString rulesFingerprint(const QString& projectRoot);
} // namespace AiCursorContextEstimator
