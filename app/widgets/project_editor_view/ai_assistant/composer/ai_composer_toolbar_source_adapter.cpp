#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_toolbar_source_adapter.h"

#include "controller/ai_assistant_controller/context/ai_assistant_context_budget.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ai_assistant_controller/ai_project_skills.h"
#include "infra/crash/guarded_scope.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/popup/anchored_popup_helper.h"
#include "widgets/popup/orvane_popup_panel.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_toolbar_widget.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_skill_settings_panel.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

void showSnack(QWidget* anchor, const QString& text)
{
    OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::ofOrAnyWindow(anchor);
    if (!messenger || text.trimmed().isEmpty())
        return;
    OrvaneSnackBar bar;
    bar.content = text;
    bar.duration = std::chrono::milliseconds(4000);
    messenger->showSnackBar(bar);
}

} // namespace

AiComposerToolbarSourceAdapter::AiComposerToolbarSourceAdapter(ControllerAiAssistant& assistant,
                                                               ControllerIdeSession* session, QObject* parent)
    : AiComposerToolbarSource(parent), m_assistant(assistant), m_session(session)
{
    connect(&assistant, &ControllerAiAssistant::changed, this, &AiComposerToolbarSource::changed);
    if (session)
        connect(session, &ControllerIdeSession::changed, this, &AiComposerToolbarSource::projectFolderChanged);
}

AiAgentMode AiComposerToolbarSourceAdapter::agentMode() const
{
    return m_assistant.agentMode();
}

QString AiComposerToolbarSourceAdapter::modelDisplayLabel() const
{
    return m_assistant.modelDisplayLabel();
}

QString AiComposerToolbarSourceAdapter::skillDisplayLabel() const
{
    return m_assistant.skillDisplayLabel();
}

bool AiComposerToolbarSourceAdapter::canOpenSkillMenu() const
{
    return m_assistant.canOpenSkillMenu();
}

AiBillingSettings AiComposerToolbarSourceAdapter::billingSettings() const
{
    return m_assistant.billingSettings();
}

AiComposerModelState AiComposerToolbarSourceAdapter::modelState() const
{
    const ControllerAiAssistant& composer = m_assistant;
    AiComposerModelState state;
    state.usesFullCatalog = composer.usesFullAiModelCatalog();
    state.memberTier = composer.memberModelTier();
    state.thinkingEnabled = composer.thinkingEnabled();
    state.effort = composer.modelEffort();
    state.autoModel = composer.autoModel();
    state.maxMode = composer.maxMode();
    state.fastMode = composer.fastMode();
    state.selectedModelId = composer.selectedModelId();
    state.capabilities = composer.modelSettingsCapabilities();
    state.costBadge = AiModelCatalog::formatCostBadgeForSelection(state.autoModel, billingSettings(), state.maxMode,
                                                                  state.selectedModelId);
    state.contextTokenBudget = composer.contextTokenBudget();
    state.selectedContextTierId =
        const_cast<ControllerAiAssistant&>(m_assistant).selectedContextBudgetTierId();
    return state;
}

void AiComposerToolbarSourceAdapter::setAgentMode(AiAgentMode mode)
{
    m_assistant.setAgentMode(mode);
}

void AiComposerToolbarSourceAdapter::setAutoModel(bool on)
{
    m_assistant.setAutoModel(on);
}

void AiComposerToolbarSourceAdapter::setMaxMode(bool on)
{
    m_assistant.setMaxMode(on);
}

void AiComposerToolbarSourceAdapter::setSelectedModelId(const QString& modelId)
{
    m_assistant.setSelectedModelId(modelId);
}

void AiComposerToolbarSourceAdapter::setMemberModelTier(AiMemberModelTier tier)
{
    m_assistant.setMemberModelTier(tier);
}

void AiComposerToolbarSourceAdapter::setContextBudgetTier(const QString& tierId)
{
    m_assistant.setContextBudgetTier(tierId);
}

void AiComposerToolbarSourceAdapter::setFastMode(bool on)
{
    m_assistant.setFastMode(on);
}

void AiComposerToolbarSourceAdapter::setThinkingEnabled(bool on)
{
    m_assistant.setThinkingEnabled(on);
}

void AiComposerToolbarSourceAdapter::setModelEffort(AiModelEffort effort)
{
    m_assistant.setModelEffort(effort);
}

QString AiComposerToolbarSourceAdapter::projectRootPath() const
{
    return m_session ? m_session->lastExportPath().value_or(QString()) : QString();
}

int AiComposerToolbarSourceAdapter::diskRevision() const
{
    return m_session ? m_session->diskRevision() : 0;
}

void AiComposerToolbarSourceAdapter::refreshCustomSkills()
{
    m_assistant.refreshDiscoveredCustomSkills(projectRootPath(), false);
    m_assistant.refreshEffectiveSkill();
}

AiSkillSettingsInputs AiComposerToolbarSourceAdapter::skillSettingsInputs() const
{
    AiSkillSettingsInputs inputs;
    inputs.builtInOn = m_assistant.projectSkillsEnabled();
    inputs.skills = m_assistant.discoveredCustomSkills();
    inputs.enabledIds = m_assistant.enabledCustomSkillFolderIds();
    if (const std::optional<ProjectModel> project = m_assistant.selectedProject())
        inputs.projectTypeId = project->typeId;
    inputs.mayEdit = m_assistant.mayEditProjectSkills();
    return inputs;
}

QCoro::Task<void> AiComposerToolbarSourceAdapter::openSkillSettings(QWidget* anchor)
{
    ControllerAiAssistant* assistant = &m_assistant;
    AiComposerToolbarSourceAdapter* self = this;
    AnchoredPopupOptions options;
    options.width = AiComposerToolbarWidget::skillMenuWidth;
    options.maxHeight = AiComposerToolbarWidget::skillMenuMaxHeight;
    auto showing = AnchoredPopupHelper::show(
        anchor,
        [assistant, self](OrvaneModalRoute& route) -> QWidget* {
            const QPointer<OrvaneModalRoute> guard(&route);
            auto* holder = new QWidget;
            auto* column = new QVBoxLayout(holder);
            column->setContentsMargins(0, 0, 0, 0);
            const auto build = [assistant, self, guard, holder, column] {
                for (QWidget* old : holder->findChildren<AiSkillSettingsPanel*>(Qt::FindDirectChildrenOnly)) {
                    old->hide();
                    old->deleteLater();
                }
                AiSkillSettingsActions actions;
                actions.setStandards = [assistant](bool on) { assistant->projectSkills().setOrvaneSkillEnabled(on); };
                actions.setCustomSkill = [assistant](const QString& folder, bool on) {
                    assistant->projectSkills().setCustomSkillEnabled(folder, on);
                };
                const QPointer<QWidget> live(holder);
                actions.importSkill = [assistant, live](QString path) -> QCoro::Task<void> {
                    const std::optional<QString> message = assistant->projectSkills().importCustomSkill(path);
                    if (message && live)
                        showSnack(live, *message);
                    co_return;
                };
                actions.removeSkill = [assistant, live](const QString& folder) {
                    const std::optional<QString> message = assistant->projectSkills().removeCustomSkill(folder);
                    if (message && live)
                        showSnack(live, *message);
                };
                actions.close = [guard] {
                    if (guard && guard->isOpen())
                        guard->pop();
                };
                column->addWidget(new AiSkillSettingsPanel(self->skillSettingsInputs(), actions, holder));
            };
            build();
            QObject::connect(assistant, &ControllerAiAssistant::changed, holder, build, Qt::QueuedConnection);
            return new OrvanePopupPanel(holder, AiComposerToolbarWidget::skillMenuWidth, 12.0, 10.0);
        },
        options);
    co_await showing;
}
