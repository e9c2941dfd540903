/*
 * Gives the assistant's edit baselines a view of the workbench session, registered on construction
 * and withdrawn on destruction. Each query asks the session afresh, so nothing is cached here.
 */
#include "controller/ide_session_controller/ide_session_ai_baselines.h"

#include "controller/ide_session_controller/controller_ide_session.h"

IdeSessionAiBaselines::IdeSessionAiBaselines(ControllerIdeSession& session) : m_session(session)
{
    AiBaselineWorkbench::setApplication(this);
}

IdeSessionAiBaselines::~IdeSessionAiBaselines()
{
    AiBaselineWorkbench::clearApplication(this);
}

std::optional<QString> IdeSessionAiBaselines::projectRoot()
{
    const std::optional<QString>& root = m_session.lastExportPath();
    // A blank path counts as no root; any other is returned untrimmed.
    if (!root || root->trimmed().isEmpty())
        return std::nullopt;
    return root;
}

FileBaselines IdeSessionAiBaselines::reviewBaselines()
{
    FileBaselines out;
    const IdeSessionPathMap<QString> baselines = m_session.aiDiffBaselinesSnapshot();
    // Walks the local snapshot, whose key list stays valid throughout the loop.
    for (const QString& path : baselines.keys())
        out.insert(path, baselines.value(path).value_or(QString()));
    return out;
}

std::optional<QString> IdeSessionAiBaselines::syncedCleanContent(const QString& path)
{
    return m_session.syncedCleanContentForPath(path);
}
