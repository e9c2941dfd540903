#include "controller/ai_assistant_controller/ai_turn_workspace_least.h"

#include "controller/ai_assistant_controller/ai_assistant_composer_draft.h"
#include "services/ai/integration/integration_binding_model_standin.h"

QStringList AiTurnWorkspaceLeast::contextChipPaths()
{
    QStringList paths;
    for (const AiComposerContextChip& chip : m_draft.composerContextChips())
        if (chip.path && !chip.path->trimmed().isEmpty())
            paths << chip.path->trimmed();
    return paths;
}

QCoro::Task<void> AiTurnWorkspaceLeast::prepareStackInfrastructure(QString workingFolder, QString projectTypeId)
{
    m_stackMeta = OrvaneStackMetaHelper::resolve(workingFolder, projectTypeId);
    co_return;
}

std::optional<IntegrationBindingModel> AiTurnWorkspaceLeast::linkedFirebaseBinding()
{
    return std::nullopt;
}
