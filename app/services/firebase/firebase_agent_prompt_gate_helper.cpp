// Keeps the agent's Firebase prompts from piling up, in memory for the life of the program.
#include "services/firebase/firebase_agent_prompt_gate_helper.h"

#include <QSet>

namespace {

QSet<QString>& shownQuestions()
{
    static QSet<QString> shown;
    return shown;
}

QHash<QString, SharedFuture<bool>>& tails()
{
    static QHash<QString, SharedFuture<bool>> queued;
    return queued;
}

} // namespace

QString FirebaseAgentPromptGateHelper::questionKey(const QString& chatId, const QString& questionId)
{
    return chatId.trimmed() + u'|' + questionId.trimmed();
}

bool FirebaseAgentPromptGateHelper::markQuestionShown(const QString& chatId, const QString& questionId)
{
    if (questionId.trimmed().isEmpty())
        return false;
    const QString key = questionKey(chatId, questionId);
    if (shownQuestions().contains(key))
        return false;
    shownQuestions().insert(key);
    return true;
}

QString FirebaseAgentPromptGateHelper::bridgeKey(const QString& projectPath)
{
    return QStringLiteral("firebase_bridge:") + QString(projectPath).replace(u'\\', u'/');
}

QString FirebaseAgentPromptGateHelper::connectKey(const QString& projectId)
{
    return QStringLiteral("firebase_connect:") + projectId.trimmed();
}

bool FirebaseAgentPromptGateHelper::hasQueued(const QString& key)
{
    return tails().contains(key);
}

SharedFuture<bool> FirebaseAgentPromptGateHelper::takeTail(const QString& key, const SharedFuture<bool>& mine)
{
    SharedFuture<bool> previous;
    if (const auto found = tails().constFind(key); found != tails().constEnd())
        previous = *found;
    else
        previous.settle(true);
    tails().insert(key, mine);
    return previous;
}

void FirebaseAgentPromptGateHelper::releaseTail(const QString& key, SharedFuture<bool> mine)
{
    if (const auto found = tails().constFind(key); found != tails().constEnd() && *found == mine)
        tails().erase(found);
    mine.settle(true);
}
