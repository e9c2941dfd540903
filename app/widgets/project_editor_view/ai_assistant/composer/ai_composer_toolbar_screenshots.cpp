/*
 * Builds the sample pages that show the composer toolbar and its popups for screenshots. A made-up
 * source stands behind a real toolbar widget, so the widget reads fixed choices and its setters
 * write them back and announce the change, with no assistant or project involved. The menu views
 * put the toolbar on a page first and open the popup from a short timer, because a popup needs an
 * anchor that is already in place. The skill settings view skips the toolbar and places its panel
 * straight on the page. The function at the end pairs each page builder with its view name.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_toolbar_screenshots.h"

#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_toolbar_widget.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_skill_settings_panel.h"
#include "widgets/popup/orvane_popup_panel.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Composer choices with fixed values that change as the assistant would.
class SampleToolbarSource final : public AiComposerToolbarSource {
public:
    // These fields are public so that a view can adjust them before the toolbar is built. Written
    // directly they emit nothing, so a change made later has to go through the setters.
    AiAgentMode mode = AiAgentMode::agent;
    AiComposerModelState model;
    bool projectOpen = true;

    SampleToolbarSource()
    {
        // The full catalog with Auto off gives a menu whose model rows can be picked and one of
        // which is selected; with Auto on the rows would be disabled.
        model.usesFullCatalog = true;
        model.autoModel = false;
        model.selectedModelId = QStringLiteral("claude-sonnet-5");
        model.thinkingEnabled = true;
    }
    AiAgentMode agentMode() const override { return mode; }
    QString modelDisplayLabel() const override
    {
        // Follows the same switch as the model menu: without the full catalog the label names the
        // member tier, and the selected model id plays no part in it.
        if (!model.usesFullCatalog)
            return AiMemberModelTierCatalog::labelFor(model.memberTier);
        return AiModelCatalog::displayLabel(model.autoModel, model.maxMode, false, model.selectedModelId);
    }
    QString skillDisplayLabel() const override { return QStringLiteral("App standards \u00B7 Brand Voice"); }
    bool canOpenSkillMenu() const override { return projectOpen; }
    AiBillingSettings billingSettings() const override { return AiBillingSettings(100, 20, 0); }
    AiComposerModelState modelState() const override
    {
        // Works on a copy and derives capabilities, cost badge and context budget from the current
        // choices at each call. The stored model leaves those fields at their defaults, so they
        // cannot go stale when a setter changes the model or MAX.
        AiComposerModelState state = model;
        state.capabilities = AiModelCatalog::settingsCapabilitiesFor(model.maxMode, model.selectedModelId);
        state.costBadge = AiModelCatalog::formatCostBadgeForSelection(model.autoModel, billingSettings(),
                                                                      model.maxMode, model.selectedModelId);
        state.contextTokenBudget = AiModelCatalog::defaultContextBudgetFor(model.autoModel, model.selectedModelId);
        // Needs the budget from the line before, since the tier id is looked up by that number of
        // tokens.
        state.selectedContextTierId =
            AiModelCatalog::contextBudgetTierIdFor(model.autoModel, state.contextTokenBudget, model.selectedModelId);
        return state;
    }
    void setAgentMode(AiAgentMode next) override
    {
        mode = next;
        Q_EMIT changed();
    }
    void setAutoModel(bool on) override
    {
        model.autoModel = on;
        Q_EMIT changed();
    }
    void setMaxMode(bool on) override
    {
        model.maxMode = on;
        Q_EMIT changed();
    }
    void setSelectedModelId(const QString& id) override
    {
        // Choosing a model also leaves Auto, otherwise the new id would be stored while the
        // display still followed Auto.
        model.selectedModelId = id;
        model.autoModel = false;
        Q_EMIT changed();
    }
    void setMemberModelTier(AiMemberModelTier tier) override
    {
        model.memberTier = tier;
        Q_EMIT changed();
    }
    // Does nothing, because modelState() takes the budget from the model's default on every call.
    // Picking another tier on a sample page therefore changes nothing.
    void setContextBudgetTier(const QString&) override {}
    void setFastMode(bool on) override
    {
        model.fastMode = on;
        Q_EMIT changed();
    }
    void setThinkingEnabled(bool on) override
    {
        model.thinkingEnabled = on;
        Q_EMIT changed();
    }
    void setModelEffort(AiModelEffort effort) override
    {
        model.effort = effort;
        Q_EMIT changed();
    }
    QString projectRootPath() const override { return {}; }
    int diskRevision() const override { return 0; }
    void refreshCustomSkills() override {}
    QCoro::Task<void> openSkillSettings(QWidget*) override { co_return; }
};

// The toolbar above a field-like box, at the bottom of a panel-wide column.
QWidget* toolbarPage(SampleToolbarSource* source, AiComposerToolbarWidget** made)
{
    // Returns the page without a parent, so the caller owns it. The toolbar is handed out through
    // `made`, which must not be null, because the menu views need it to open their popups.
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, ThemeHelper::surface.toQColor());
    page->setPalette(palette);
    // The toolbar keeps only a reference to its source, so the page takes ownership and both live
    // equally long.
    source->setParent(page);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget(page);
    // The fixed width gives the toolbar the same room whatever the size of the page; the stretch
    // added after the panel takes the rest of the row.
    panel->setFixedWidth(440);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 0, 12, 16);
    // The stretch above the toolbar pushes it to the bottom and leaves room above it for a menu.
    column->addStretch(1);
    auto* toolbar = new AiComposerToolbarWidget(*source, panel);
    column->addWidget(toolbar);
    row->addWidget(panel);
    row->addStretch(1);
    *made = toolbar;
    return page;
}

QWidget* toolbarView(QMainWindow*)
{
    AiComposerToolbarWidget* toolbar = nullptr;
    // The toolbar pointer is not needed here, but toolbarPage() writes through it without a check.
    return toolbarPage(new SampleToolbarSource, &toolbar);
}

QWidget* modeMenuView(QMainWindow*)
{
    auto* source = new SampleToolbarSource;
    // Set before the toolbar exists, so its first refresh already shows Auto. In the opened menu
    // the mode rows are then disabled and none is selected.
    source->mode = AiAgentMode::autoMode;
    AiComposerToolbarWidget* toolbar = nullptr;
    QWidget* made = toolbarPage(source, &toolbar);
    // The delay lets the caller receive and show the page before the popup is placed against the
    // pill. With the toolbar as the timer's context the call is dropped if the page is destroyed
    // within those 50 milliseconds.
    QTimer::singleShot(50, toolbar, [toolbar] { GuardedScope::start(toolbar->modeSelector()->openMenu()); });
    return made;
}

QWidget* modelMenuView(QMainWindow*)
{
    AiComposerToolbarWidget* toolbar = nullptr;
    QWidget* made = toolbarPage(new SampleToolbarSource, &toolbar);
    QTimer::singleShot(50, toolbar, [toolbar] { GuardedScope::start(toolbar->modelSelector()->openMenu()); });
    return made;
}

QWidget* memberModelsView(QMainWindow*)
{
    auto* source = new SampleToolbarSource;
    // Without the full catalog the menu lists member tiers instead of switches, search field and
    // model families, and the row of the tier set below is selected.
    source->model.usesFullCatalog = false;
    source->model.memberTier = AiMemberModelTier::pro;
    // The tier menu does not show this id, yet modelState() still derives the capabilities and the
    // cost badge from it.
    source->model.selectedModelId = QStringLiteral("claude-sonnet-5");
    AiComposerToolbarWidget* toolbar = nullptr;
    QWidget* made = toolbarPage(source, &toolbar);
    QTimer::singleShot(50, toolbar, [toolbar] { GuardedScope::start(toolbar->modelSelector()->openMenu()); });
    return made;
}

QWidget* settingsView(QMainWindow*)
{
    AiComposerToolbarWidget* toolbar = nullptr;
    QWidget* made = toolbarPage(new SampleToolbarSource, &toolbar);
    // The settings popup is anchored to the settings segment, which the button shows only when the
    // model's capabilities offer at least one setting. The sample model has to be one that does.
    QTimer::singleShot(50, toolbar, [toolbar] { GuardedScope::start(toolbar->modelSelector()->openSettings()); });
    return made;
}

AiCustomSkill sampleSkill(const QString& folder, const QString& name, const QString& description, bool structure)
{
    AiCustomSkill skill;
    skill.folderName = folder;
    skill.name = name;
    skill.description = description;
    // The same placeholder text serves each sample; they differ in folder, name, description and
    // kind.
    skill.content = QStringLiteral("x");
    skill.isStructureSkill = structure;
    return skill;
}

QWidget* skillSettingsView(QMainWindow*)
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, ThemeHelper::surface.toQColor());
    page->setPalette(palette);
    AiSkillSettingsInputs inputs;
    inputs.projectTypeId = QStringLiteral("flutter_app");
    inputs.skills = {sampleSkill(QStringLiteral("brand-voice"), QStringLiteral("Brand Voice"),
                                 QStringLiteral("Short, warm sentences and the harbour palette."), false),
                     sampleSkill(QStringLiteral("feature-folders"), QStringLiteral("Feature folders"),
                                 QStringLiteral("Groups code by feature instead of by layer."), true)};
    // Skills are enabled by folder name, not by display name: "brand-voice" matches the first
    // sample, and the second one stays off.
    inputs.enabledIds = {QStringLiteral("brand-voice")};
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(24, 24, 24, 24);
    // The panel gets no actions and no popup route, as it only has to be drawn. It sits in the
    // same kind of frame as in the real popup, aligned to the top so that the layout does not
    // stretch it to the page height.
    row->addWidget(new OrvanePopupPanel(new AiSkillSettingsPanel(inputs, nullptr), AiSkillSettingsPanel::panelWidth, 12.0,
                                        10.0),
                   0, Qt::AlignTop);
    row->addStretch(1);
    return page;
}

} // namespace

// Only names and functions are stored here. Each page is built when its function is called and has
// its own source, so a change in one view does not reach another.
ScreenshotViews aiComposerToolbarScreenshotViews()
{
    ScreenshotViews views;
    views.emplaceBack(QStringLiteral("ai-composer-toolbar"), toolbarView);
    views.emplaceBack(QStringLiteral("ai-composer-mode-menu"), modeMenuView);
    views.emplaceBack(QStringLiteral("ai-composer-model-menu"), modelMenuView);
    views.emplaceBack(QStringLiteral("ai-composer-member-models"), memberModelsView);
    views.emplaceBack(QStringLiteral("ai-model-settings"), settingsView);
    views.emplaceBack(QStringLiteral("ai-skill-settings"), skillSettingsView);
    return views;
}
