#include "services/ai/context/ai_cursor_context_estimator.h"

#include "services/ai/context/integration_mcp_attach_helper.h"
#include "services/ai/core/ai_cursor_mode_contract.h"
#include "services/ai/context/ai_cursor_verify_orchestrator.h"
#include "services/ai/context/conversation_context_helper.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

QHash<QString, int>& rulesTokenCache()
{
    static QHash<QString, int> cache;
    return cache;
}

const QStringList rootRuleFiles = {QStringLiteral("AGENTS.md"), QStringLiteral(".cursorrules")};

// Files below <root>/.cursor/rules with a rule extension, links not followed,
// in path order.
QStringList ruleFilesBelow(const QString& root)
{
    QStringList files;
    const QString folder = root + QStringLiteral("/.cursor/rules");
    if (!QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink())
        return files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName().toLower();
        if (name.endsWith(QLatin1String(".md")) || name.endsWith(QLatin1String(".mdc")) || name.endsWith(QLatin1String(".txt")) ||
            name.endsWith(QLatin1String(".json")))
            files.append(path);
    }
    std::sort(files.begin(), files.end());
    return files;
}

QString stamp(const QFileInfo& info)
{
    return QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char(':') + QString::number(info.size());
}

int fileTokens(const ConversationContextHelper& counter, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return counter.estimateTokens(QString::fromUtf8(file.readAll()));
}

} // namespace

AiCursorContextBreakdown AiCursorContextBreakdown::fittedToBudget(int budget) const
{
    const int fixed = fixedTokens();
    if (budget <= 0 || budget >= fixed + summarized + conversation + draft)
        return *this;
    AiCursorContextBreakdown fitted = *this;
    int room = std::max(0, budget - fixed);
    fitted.summarized = std::min(summarized, room);
    room -= fitted.summarized;
    fitted.conversation = std::min(conversation, room);
    fitted.draft = std::max(0, std::min(draft, room - fitted.conversation));
    return fitted;
}

QString AiCursorContextEstimator::rulesFingerprint(const QString& projectRoot)
{
    const QString root = projectRoot.trimmed();
    QString fingerprint = root;
    for (const QString& name : rootRuleFiles) {
        const QFileInfo info(root + QLatin1Char('/') + name);
        if (info.exists())
            fingerprint += QLatin1Char('|') + stamp(info);
    }
    const QStringList files = ruleFilesBelow(root);
    for (qsizetype i = 0; i < std::min<qsizetype>(files.size(), fingerprintedRuleFiles); ++i)
        fingerprint += QLatin1Char('|') + files[i] + QLatin1Char(':') + stamp(QFileInfo(files[i]));
    return fingerprint;
}

int AiCursorContextEstimator::projectRulesTokens(const ConversationContextHelper& counter, const QString& projectRoot)
{
    const QString root = projectRoot.trimmed();
    if (root.isEmpty())
        return 0;
    const QString fingerprint = rulesFingerprint(root);
    if (const auto cached = rulesTokenCache().constFind(fingerprint); cached != rulesTokenCache().cend())
        return *cached;
    int tokens = 0;
    for (const QString& name : rootRuleFiles)
        tokens += fileTokens(counter, root + QLatin1Char('/') + name);
    for (const QString& file : ruleFilesBelow(root))
        tokens += fileTokens(counter, file);
    rulesTokenCache().insert(fingerprint, tokens);
    return tokens;
}

AiCursorContextBreakdown AiCursorContextEstimator::estimate(GetStorageHelper& storage, const ConversationContextHelper& helper,
                                                           int conversationTokens, const QStringList& toolNames,
                                                           int draftTokens, bool includeSubagents, int skillsTokens,
                                                           const QString& projectRoot, int summarizedTokens)
{
    AiCursorContextBreakdown breakdown;
    breakdown.system = helper.estimateTokens(AiCursorVerifyOrchestrator::buildUserTaskMessage(0, QString())) + systemOverheadTokens;
    breakdown.toolDefinitions = tokensPerTool * int(toolNames.isEmpty() ? assumedToolCount : toolNames.size());
    breakdown.rules = projectRulesTokens(helper, projectRoot);
    breakdown.skills = skillsTokens;
    breakdown.mcp = IntegrationMcpAttachHelper::estimateMcpContextTokens(storage, helper, projectRoot);
    breakdown.subagents =
        includeSubagents ? helper.estimateTokens(QString::fromStdString(AiCursorModeContract::cursorSubagentDefinitions().dump())) : 0;
    breakdown.summarized = summarizedTokens;
    breakdown.conversation = conversationTokens;
    breakdown.draft = draftTokens;
    return breakdown;
}

int AiCursorContextEstimator::estimateFixedOverheadTokens(GetStorageHelper& storage, const ConversationContextHelper& tokens,
                                                          const QStringList& toolNames, int skillsTokens,
                                                          const QString& projectRoot, bool includeSubagentDefs)
{
    return estimate(storage, tokens, 0, toolNames, 0, includeSubagentDefs, skillsTokens, projectRoot, 0).totalTokens();
}
