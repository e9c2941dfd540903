/*
 * Answers a turn's questions about its surroundings from the composer's draft, the IDE terminal
 * and the stack infrastructure, and passes a reload on to the project files.
 */
#include "controller/ai_assistant_controller/ai_turn_workspace_least.h"

#include "controller/ai_assistant_controller/ai_assistant_composer_draft.h"
#include "controller/ai_assistant_controller/ai_assistant_project_files.h"
#include "controller/ai_assistant_controller/ai_turn_stack_infrastructure.h"
#include "controller/ide_terminal_controller/controller_ide_terminal.h"
#include "services/ai/integration/integration_binding_model_standin.h"

std::optional<QString> AiTurnWorkspaceLeast::agentTerminalFilesSection()
{
    ControllerIdeTerminal* terminal = ControllerIdeTerminal::existing();
    // Without a terminal the section is absent, which callers can tell from an empty text.
    return terminal ? terminal->agentTerminalFilesSection() : std::nullopt;
}

QStringList AiTurnWorkspaceLeast::contextChipPaths()
{
    QStringList paths;
    // Chips with no path or a blank one are skipped. The others keep the draft's order and any
    // duplicates, and are trimmed, so " lib/a " is listed as "lib/a".
    for (const AiComposerContextChip& chip : m_draft.composerContextChips())
        if (chip.path && !chip.path->trimmed().isEmpty())
            paths << chip.path->trimmed();
    return paths;
}

QCoro::Task<void> AiTurnWorkspaceLeast::reloadDiskFileModels()
{
    auto reloading = m_files.reloadDiskFileModelsAfterAgentWrites();
    co_await reloading;
}

QCoro::Task<void> AiTurnWorkspaceLeast::prepareStackInfrastructure(QString workingFolder, QString projectTypeId)
{
    // The preparation runs inside the call itself, so there is nothing left to await afterwards.
    m_stack.prepare(workingFolder, projectTypeId);
    co_return;
}

std::optional<OrvaneStackMetaModel> AiTurnWorkspaceLeast::stackMeta()
{
    return m_stack.stackMeta();
}

std::optional<IntegrationBindingModel> AiTurnWorkspaceLeast::linkedFirebaseBinding()
{
    return std::nullopt;
}
