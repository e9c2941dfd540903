/*
 * Connects the composer toolbar to the running application: reads and changes are passed to the
 * assistant controller, and the project folder and its disk revision come from the workbench
 * session, if there is one. Change signals of both are passed on as the signals of the toolbar's
 * source, so the toolbar needs to know neither controller. The skill settings popup is also built
 * here. Its panel is replaced by a new one whenever the assistant changes, except while the panel
 * is waiting for an answer from the user. Its actions go back to the assistant's project skills,
 * and a message they return appears as a snack bar.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_toolbar_source_adapter.h"

#include "controller/ai_assistant_controller/context/ai_assistant_context_budget.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ai_assistant_controller/skills/ai_project_skills.h"
#include "infra/crash/guarded_scope.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/popup/anchored_popup_helper.h"
#include "widgets/popup/orvane_popup_panel.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_toolbar_widget.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_skill_settings_panel.h"

#include <QPointer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// Shows nothing when no messenger is found or the text is blank, so callers can pass on a message
// without checking it.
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
    // A signal connected to a signal: the toolbar hears of a change directly, with no handler in
    // between. Both controllers are held without ownership and must outlive this adapter.
    connect(&assistant, &ControllerAiAssistant::changed, this, &AiComposerToolbarSource::changed);
    if (session)
        connect(session, &ControllerIdeSession::changed, this, &AiComposerToolbarSource::projectFolderChanged);
}

AiAgentMode AiComposerToolbarSourceAdapter::agentMode() const
{
    // Like the other plain getters, this asks the assistant each time. Nothing is cached here, so
    // a read after changed() gives the new value.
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
    // The const reference keeps the reads that follow from changing the assistant by accident.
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
    // Uses Auto, MAX and the model id already copied into `state`, so those assignments have to
    // come first.
    state.costBadge = AiModelCatalog::formatCostBadgeForSelection(state.autoModel, billingSettings(), state.maxMode,
                                                                  state.selectedModelId);
    state.contextTokenBudget = composer.contextTokenBudget();
    state.selectedContextTierId =
        const_cast<ControllerAiAssistant&>(m_assistant).selectedContextBudgetTierId();
    return state;
}

void AiComposerToolbarSourceAdapter::setAgentMode(AiAgentMode mode)
{
    // The setters emit nothing themselves. The toolbar is refreshed when the assistant reports its
    // own change through the connection made in the constructor.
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
    // An empty string stands both for no session and for a session without an export path; the
    // toolbar treats either as no folder.
    return m_session ? m_session->lastExportPath().value_or(QString()) : QString();
}

int AiComposerToolbarSourceAdapter::diskRevision() const
{
    // Without a session the revision stays 0, so it never looks like a change on disk.
    return m_session ? m_session->diskRevision() : 0;
}

void AiComposerToolbarSourceAdapter::refreshCustomSkills()
{
    // The search comes first, because the skills in force are then worked out from what it found.
    // In the other order they would rest on the previous list.
    m_assistant.refreshDiscoveredCustomSkills(projectRootPath(), false);
    m_assistant.refreshEffectiveSkill();
}

AiSkillSettingsInputs AiComposerToolbarSourceAdapter::skillSettingsInputs() const
{
    // Takes a fresh snapshot for each panel. The panel does not follow the assistant by itself,
    // which is why openSkillSettings() builds it anew after a change.
    AiSkillSettingsInputs inputs;
    inputs.builtInOn = m_assistant.projectSkillsEnabled();
    inputs.skills = m_assistant.discoveredCustomSkills();
    inputs.enabledIds = m_assistant.enabledCustomSkillFolderIds();
    // With no project selected the type id keeps its default value.
    if (const std::optional<ProjectModel> project = m_assistant.selectedProject())
        inputs.projectTypeId = project->typeId;
    inputs.mayEdit = m_assistant.mayEditProjectSkills();
    return inputs;
}

namespace {

// The skill panel's actions on the open project's skills; a refusal shows as
// a snack bar over the panel, and closing pops the popup.
class ProjectSkillActions final : public AiSkillSettingsActions {
public:
    // The panel holds these actions and may still call them while the popup is being taken down.
    // The assistant, the holder and the route are therefore kept as guarded pointers and tested
    // before each use.
    ProjectSkillActions(ControllerAiAssistant& assistant, QWidget* holder, QPointer<OrvaneModalRoute> route)
        : m_assistant(&assistant), m_holder(holder), m_route(std::move(route))
    {
    }

    void setStandards(bool on) override
    {
        if (m_assistant)
            m_assistant->projectSkills().setOrvaneSkillEnabled(on);
    }
    void setCustomSkill(const QString& folderName, bool on) override
    {
        if (m_assistant)
            m_assistant->projectSkills().setCustomSkillEnabled(folderName, on);
    }
    // The path is taken by value, since a coroutine keeps its own copy of a value parameter but
    // not of what a reference points to. Nothing is awaited, so the import has already run when
    // the caller gets the task.
    QCoro::Task<void> importSkill(QString sourcePath) override
    {
        if (m_assistant)
            tell(m_assistant->projectSkills().importCustomSkill(sourcePath));
        co_return;
    }
    void removeSkill(const QString& folderName) override
    {
        if (m_assistant)
            tell(m_assistant->projectSkills().removeCustomSkill(folderName));
    }
    void close() override
    {
        // The route may already have been closed another way, for instance by a click outside;
        // then there is nothing left to pop.
        if (m_route && m_route->isOpen())
            m_route->pop();
    }

private:
    // An action returns a message only when there is something to tell; no value means silence.
    // The holder is tested too, as the popup may have gone while the action ran.
    void tell(const std::optional<QString>& message)
    {
        if (message && m_holder)
            showSnack(m_holder, *message);
    }

    QPointer<ControllerAiAssistant> m_assistant;
    QPointer<QWidget> m_holder;
    QPointer<OrvaneModalRoute> m_route;
};

} // namespace

QCoro::Task<void> AiComposerToolbarSourceAdapter::openSkillSettings(QWidget* anchor)
{
    // The popup code captures plain pointers to the assistant and this adapter, so both must stay
    // alive while the popup is open.
    ControllerAiAssistant* assistant = &m_assistant;
    AiComposerToolbarSourceAdapter* self = this;
    AnchoredPopupOptions options;
    options.width = AiComposerToolbarWidget::skillMenuWidth;
    options.maxHeight = AiComposerToolbarWidget::skillMenuMaxHeight;
    auto showing = AnchoredPopupHelper::show(
        anchor,
        [assistant, self](OrvaneModalRoute& route) -> QWidget* {
            // The actions outlive this call and may be used after the route has been deleted, when
            // the guarded pointer reads as null.
            const QPointer<OrvaneModalRoute> guard(&route);
            auto* holder = new QWidget;
            auto* column = new QVBoxLayout(holder);
            column->setContentsMargins(0, 0, 0, 0);
            // The rebuild function has to call itself again later, so it is held by a shared
            // pointer and captures itself only weakly. A strong capture would be a cycle and would
            // never be freed. The strong reference is kept by the connection to the assistant
            // below.
            const auto build = std::make_shared<std::function<void()>>();
            *build = [assistant, self, guard, holder, column, again = std::weak_ptr(build)] {
                const QList<AiSkillSettingsPanel*> shown =
                    holder->findChildren<AiSkillSettingsPanel*>(Qt::FindDirectChildrenOnly);
                // A panel whose dialog or chooser is open still has to take
                // its answer: it is built again once it has.
                for (AiSkillSettingsPanel* old : shown)
                    if (old->isAsking())
                        return;
                // deleteLater() leaves the old panel in the layout until the event loop runs.
                // Hiding it first frees its room, so the old and new panels do not appear
                // together.
                for (AiSkillSettingsPanel* old : shown) {
                    old->hide();
                    old->deleteLater();
                }
                auto* panel = new AiSkillSettingsPanel(
                    self->skillSettingsInputs(), std::make_shared<ProjectSkillActions>(*assistant, holder, guard), holder);
                // Makes up for a rebuild skipped while the panel was asking. The call is queued
                // because the rebuild discards the very panel that sends the signal, which should
                // first return from its own code.
                QObject::connect(
                    panel, &AiSkillSettingsPanel::askingEnded, holder,
                    [again] {
                        if (const std::shared_ptr<std::function<void()>> rebuild = again.lock())
                            (*rebuild)();
                    },
                    Qt::QueuedConnection);
                column->addWidget(panel);
            };
            (*build)();
            // Queued, so that a switch in the panel which changes the assistant finishes its click
            // before the panel is replaced. The holder as context ends the connection with the
            // popup, and that releases the rebuild function.
            QObject::connect(assistant, &ControllerAiAssistant::changed, holder, [build] { (*build)(); },
                             Qt::QueuedConnection);
            return new OrvanePopupPanel(holder, AiComposerToolbarWidget::skillMenuWidth, 12.0, 10.0);
        },
        options);
    // Resumes when the popup has closed, so the caller's task lasts as long as the panel is on
    // screen.
    co_await showing;
}
