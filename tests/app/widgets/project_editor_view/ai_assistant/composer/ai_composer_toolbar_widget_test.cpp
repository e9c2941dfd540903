/*
 * Checks the composer's toolbar: the menus for mode and model, the panel of model settings, the
 * guidance pill and how pills shrink. A fake source stands in for the assistant. Its setters
 * record the call, and those that change what the toolbar shows also emit changed(), so a test can
 * follow a tap to the source and back to the label. Menus open as modal routes inside a small
 * window whose helpers look up the visible rows, switches and captions of the open route. Events
 * have to be drained after a tap before the result is read.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_toolbar_pieces.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_toolbar_widget.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_model_settings_panel.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_clamped_label.h"

#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/option_chip/orvane_boolean_chip_row.h"
#include "widgets/common/interactive/orvane_ink_well.h"
#include "widgets/common/option_chip/orvane_option_chip.h"
#include "widgets/common/text_input/orvane_search_text_field.h"
#include "widgets/common/text_input/orvane_text_field.h"

#include "infra/crash/guarded_scope.h"

#include "support/fake_clock.h"

#include <QApplication>
#include <QEasingCurve>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The assistant's composer choices, changed as the controller would.
class FakeToolbarSource final : public AiComposerToolbarSource {
public:
    AiAgentMode mode = AiAgentMode::autoMode;
    AiComposerModelState model;
    QString skillLabel = QStringLiteral("App standards");
    bool projectOpen = true;
    QString root;
    int revision = 0;
    int skillRefreshes = 0;
    int skillOpens = 0;
    QStringList calls;

    // The full catalog is the default, so a test about members has to switch it off itself.
    FakeToolbarSource() { model.usesFullCatalog = true; }

    AiAgentMode agentMode() const override { return mode; }
    // A member sees the name of a tier, while the full catalog builds its label from the automatic
    // and MAX switches and the chosen model.
    QString modelDisplayLabel() const override
    {
        if (!model.usesFullCatalog)
            return AiMemberModelTierCatalog::labelFor(model.memberTier);
        return AiModelCatalog::displayLabel(model.autoModel, model.maxMode, false, model.selectedModelId);
    }
    QString skillDisplayLabel() const override { return skillLabel; }
    bool canOpenSkillMenu() const override { return projectOpen; }
    AiBillingSettings billingSettings() const override { return AiBillingSettings(100, 20, 0); }
    // The capabilities are worked out at each call from the current MAX switch and model, so they
    // cannot lag behind a change made directly to the fields.
    AiComposerModelState modelState() const override
    {
        AiComposerModelState state = model;
        state.capabilities = AiModelCatalog::settingsCapabilitiesFor(model.maxMode, model.selectedModelId);
        return state;
    }

    void setAgentMode(AiAgentMode next) override
    {
        // Recorded before the comparison, so even a call that changes nothing leaves a trace. An
        // empty list therefore proves that the setter was not reached.
        calls << "mode:" + AiAgentModeX::id(next);
        if (next == mode)
            return;
        mode = next;
        Q_EMIT changed();
    }
    void setAutoModel(bool on) override
    {
        calls << QStringLiteral("auto:%1").arg(on);
        model.autoModel = on;
        Q_EMIT changed();
    }
    void setMaxMode(bool on) override
    {
        calls << QStringLiteral("max:%1").arg(on);
        model.maxMode = on;
        Q_EMIT changed();
    }
    // Choosing a model by hand also ends the automatic choice, in a single change signal.
    void setSelectedModelId(const QString& id) override
    {
        calls << "model:" + id;
        model.selectedModelId = id;
        model.autoModel = false;
        Q_EMIT changed();
    }
    void setMemberModelTier(AiMemberModelTier tier) override
    {
        calls << "tier:" + AiMemberModelTierCatalog::labelFor(tier);
        model.memberTier = tier;
        Q_EMIT changed();
    }
    // This setter, like those for fast mode and effort, just records the call: the state stays as
    // it was and no change is signalled.
    void setContextBudgetTier(const QString& id) override { calls << "context:" + id; }
    void setFastMode(bool on) override { calls << QStringLiteral("fast:%1").arg(on); }
    void setThinkingEnabled(bool on) override
    {
        calls << QStringLiteral("thinking:%1").arg(on);
        model.thinkingEnabled = on;
        Q_EMIT changed();
    }
    void setModelEffort(AiModelEffort effort) override { calls << "effort:" + AiModelEffortX::name(effort); }
    QString projectRootPath() const override { return root; }
    int diskRevision() const override { return revision; }
    void refreshCustomSkills() override { ++skillRefreshes; }
    QCoro::Task<void> openSkillSettings(QWidget*) override
    {
        ++skillOpens;
        co_return;
    }
};

// Shows a toolbar in an active window and finds what is on screen in its open menu. The source is
// declared before the window, so it outlives the toolbar, which is destroyed with the window as
// its child. The lookups start from the open route each time, so pointers from an earlier menu
// need not be kept.
struct ToolbarWindow {
    FakeToolbarSource source;
    QWidget window;
    AiComposerToolbarWidget* toolbar = nullptr;

    ToolbarWindow()
    {
        window.resize(520, 400);
        auto* column = new QVBoxLayout(&window);
        toolbar = new AiComposerToolbarWidget(source);
        // The layout makes the toolbar a child of the window, which from then on owns it.
        column->addWidget(toolbar);
        column->addStretch(1);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        drainEvents();
    }
    // A closed route may still be among the window's children, so the open state is asked instead
    // of taking the first one found. Null means that no menu is open.
    OrvaneModalRoute* route() const
    {
        for (OrvaneModalRoute* route : window.findChildren<OrvaneModalRoute*>())
            if (route->isOpen())
                return route;
        return nullptr;
    }
    // Visibility is judged relative to the route, which leaves out rows hidden inside the menu.
    // Without an open menu the list is empty, not an error.
    QList<AiComposerMenuRow*> rows() const
    {
        OrvaneModalRoute* open = route();
        QList<AiComposerMenuRow*> shown;
        if (!open)
            return shown;
        for (AiComposerMenuRow* row : open->findChildren<AiComposerMenuRow*>())
            if (row->isVisibleTo(open))
                shown << row;
        return shown;
    }
    // Returns null for a label that isn't shown. Tests that use the result directly rely on the
    // row being there.
    AiComposerMenuRow* row(const QString& label) const
    {
        for (AiComposerMenuRow* row : rows())
            if (row->look().label == label)
                return row;
        return nullptr;
    }
    AiComposerToggleRow* toggle(const QString& title) const
    {
        OrvaneModalRoute* open = route();
        if (!open)
            return nullptr;
        for (AiComposerToggleRow* row : open->findChildren<AiComposerToggleRow*>())
            if (row->title() == title && row->isVisibleTo(open))
                return row;
        return nullptr;
    }
    // Collects the visible labels of the whole menu, not captions alone, so tests ask whether a
    // text is contained in it.
    QStringList captions() const
    {
        QStringList texts;
        if (OrvaneModalRoute* open = route())
            for (QLabel* label : open->findChildren<QLabel*>())
                if (label->isVisibleTo(open))
                    texts << label->text();
        return texts;
    }
    void closeRoute()
    {
        if (OrvaneModalRoute* open = route())
            open->pop();
        drainEvents();
    }
};

} // namespace

TEST(AiComposerModeMenu, AutoDisablesTheManualRowsAndTurningItOffSelectsAgent)
{
    ToolbarWindow w;
    EXPECT_EQ(w.toolbar->modeSelector()->pill()->label(), "Auto");
    w.toolbar->modeSelector()->pill()->tap();
    drainEvents();
    ASSERT_NE(w.route(), nullptr);
    EXPECT_TRUE(w.toggle("Auto")->toggle()->value());
    EXPECT_TRUE(w.captions().contains(AiComposerModeSelector::autoCaption));
    QStringList order;
    for (AiComposerMenuRow* row : w.rows()) {
        order << row->look().label;
        EXPECT_FALSE(row->look().enabled);
        EXPECT_FALSE(row->look().selected);
    }
    EXPECT_EQ(order, QStringList({"Agent", "Plan", "Ask", "Debug", "Multitask"}));
    // Each mode's description is shown whole at the menu's width.
    for (AiComposerMenuRow* row : w.rows()) {
        const auto* hint = row->findChild<AiClampedLabel*>();
        ASSERT_NE(hint, nullptr);
        // The character is the ellipsis that a cut text would end in.
        EXPECT_FALSE(hint->text().endsWith(QChar(0x2026))) << qPrintable(hint->fullText());
        // simplified() turns line breaks and runs of blanks into single blanks, so wrapping
        // doesn't count as a difference.
        EXPECT_EQ(hint->text().simplified(), hint->fullText().simplified());
    }
    // A disabled row does nothing and the menu stays.
    w.row("Plan")->tap();
    drainEvents();
    // The fake records even a choice of the current mode, so an empty list shows that the tap
    // stopped at the row.
    EXPECT_TRUE(w.source.calls.isEmpty());
    ASSERT_NE(w.route(), nullptr);

    // Auto off: Agent at once, rows enabled with Agent checked, menu still open.
    w.toggle("Auto")->toggle()->click();
    drainEvents();
    EXPECT_EQ(w.source.mode, AiAgentMode::agent);
    ASSERT_NE(w.route(), nullptr);
    EXPECT_TRUE(w.captions().contains(AiComposerModeSelector::manualCaption));
    EXPECT_TRUE(w.row("Agent")->look().selected);
    EXPECT_TRUE(w.row("Debug")->look().enabled);
    EXPECT_EQ(w.toolbar->modeSelector()->pill()->label(), "Agent");

    // The selected row closes the menu without another change; another row picks it.
    w.source.calls.clear();
    w.row("Agent")->tap();
    drainEvents();
    EXPECT_EQ(w.route(), nullptr);
    EXPECT_EQ(w.source.mode, AiAgentMode::agent);
    w.toolbar->modeSelector()->pill()->tap();
    drainEvents();
    w.row("Ask")->tap();
    drainEvents();
    EXPECT_EQ(w.route(), nullptr);
    EXPECT_EQ(w.source.mode, AiAgentMode::ask);
}

TEST(AiComposerModelMenu, CatalogMenuFollowsAutoSearchesAndPicksAModel)
{
    ToolbarWindow w;
    // The task is started and not awaited, so the test can go on working in the menu while it is
    // open.
    GuardedScope::start(w.toolbar->modelSelector()->openMenu());
    drainEvents();
    ASSERT_NE(w.route(), nullptr);
    EXPECT_TRUE(w.captions().contains(AiComposerModelSelector::autoCaption));
    ASSERT_FALSE(w.rows().isEmpty());
    for (AiComposerMenuRow* row : w.rows()) {
        EXPECT_FALSE(row->look().enabled) << row->look().label.toStdString();
        EXPECT_FALSE(row->look().selected);
        EXPECT_TRUE(row->look().trailing.startsWith('x')) << row->look().trailing.toStdString();
    }

    // Typing hides the switches and the caption; the family label finds its models.
    auto* search = w.route()->findChild<OrvaneSearchTextField*>();
    ASSERT_NE(search, nullptr);
    // Selecting everything first makes the new text replace the old. An empty text sends no keys
    // at all, so clearing needs its own Backspace. The ASSERT leaves just this lambda and not the
    // test around it.
    const auto type = [search](const QString& text) {
        auto* line = qobject_cast<QLineEdit*>(search->field()->editor());
        ASSERT_NE(line, nullptr);
        line->selectAll();
        if (text.isEmpty())
            QTest::keyClick(line, Qt::Key_Backspace);
        else
            QTest::keyClicks(line, text);
    };
    type(QStringLiteral("gemini text"));
    drainEvents();
    EXPECT_EQ(w.toggle("Auto"), nullptr);
    EXPECT_EQ(w.toggle("MAX"), nullptr);
    EXPECT_FALSE(w.captions().contains(AiComposerModelSelector::autoCaption));
    // The expected rows come from the catalog's own search, so the test holds when models are
    // added or renamed. Equal counts and a row for each label together rule out extra rows.
    const QList<AiModelOption> found = AiModelCatalog::search(QStringLiteral("gemini text"));
    EXPECT_EQ(w.rows().size(), found.size());
    for (const AiModelOption& model : found)
        EXPECT_NE(w.row(model.label), nullptr) << model.label.toStdString();
    type(QStringLiteral("no such model at all"));
    drainEvents();
    EXPECT_TRUE(w.rows().isEmpty());
    type(QString());
    drainEvents();
    // The switches that typing hid must return once the field is empty, and the next step needs
    // this one.
    ASSERT_NE(w.toggle("Auto"), nullptr);

    // Auto off keeps the menu; a row then picks its model and closes it.
    w.toggle("Auto")->toggle()->click();
    drainEvents();
    ASSERT_NE(w.route(), nullptr);
    // Read after the switch was turned off, since the rows checked earlier were disabled.
    const QList<AiComposerMenuRow*> rows = w.rows();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_TRUE(rows.first()->look().enabled);
    // Copied before the tap, because the tap closes the menu and the row may not survive it.
    const QString label = rows.last()->look().label;
    rows.last()->tap();
    drainEvents();
    EXPECT_EQ(w.route(), nullptr);
    EXPECT_EQ(AiModelCatalog::findById(w.source.model.selectedModelId)->label, label);
}

TEST(AiComposerModelMenu, MembersGetTheTierPickerWithTheCurrentTierChecked)
{
    ToolbarWindow w;
    w.source.model.usesFullCatalog = false;
    w.source.model.memberTier = AiMemberModelTier::pro;
    // The fields were set directly and not through the setters, so the signal has to be sent by
    // hand.
    Q_EMIT w.source.changed();
    drainEvents();
    // The tooltip may go on after a middle dot; section() keeps the part in front of the first
    // one.
    EXPECT_EQ(w.toolbar->modelSelector()->button()->labelSegment()->toolTip().section(" \u00B7 ", 0, 0), "pro");
    GuardedScope::start(w.toolbar->modelSelector()->openMenu());
    drainEvents();
    QStringList labels;
    for (AiComposerMenuRow* row : w.rows())
        labels << row->look().label;
    EXPECT_EQ(labels, QStringList({"composer", "grok", "mini", "pro", "MAX", "fable", "nemotron"}));
    EXPECT_TRUE(w.row("pro")->look().selected);
    EXPECT_EQ(w.row("grok")->look().badge, "Powerful");
    EXPECT_EQ(w.toggle("Auto"), nullptr);
    EXPECT_EQ(w.route()->findChild<OrvaneSearchTextField*>(), nullptr);
    w.row("mini")->tap();
    drainEvents();
    EXPECT_EQ(w.route(), nullptr);
    // Exactly one entry: picking a tier reaches the source once and touches neither the model nor
    // the switches.
    EXPECT_EQ(w.source.calls, QStringList({"tier:mini"}));
}

TEST(AiModelSettingsPanel, SectionsFollowTheCapabilitiesAndEffortSlidesWithThinking)
{
    const QList<AiContextBudgetTier> tiers{{"low", "Low", 128000, "128K"}, {"high", "High", 1000000, "1M"}};
    const QList<AiModelEffort> efforts{AiModelEffort::low, AiModelEffort::medium, AiModelEffort::extraHigh};
    // Actions that support every section and record the tier and effort asked.
    struct AllSettings final : AiModelSettingsActions {
        // Keeps a reference to the list, so the list must outlive the panel that owns this object.
        explicit AllSettings(QStringList& calls) : calls(calls) {}
        bool supports(Section) const override { return true; }
        void setContextTier(const QString& id) override { calls << id; }
        void setFast(bool) override {}
        void setThinking(bool) override {}
        void setEffort(AiModelEffort effort) override { calls << AiModelEffortX::name(effort); }
        void close() override {}
        QStringList& calls;
    };
    QStringList calls;
    // Builds a new object at each call, since each panel takes over the ownership of its actions.
    const auto all = [&calls] { return std::make_unique<AllSettings>(calls); };

    struct Case {
        const char* name;
        AiModelSettingsCapabilities caps;
        bool thinking;
        QStringList titles;
    };
    // The capabilities read as tiers, fast switch, thinking switch, thinking always on, efforts. A
    // section needs a real choice: the last case has one tier and one effort and shows nothing.
    // Efforts also need thinking, so "switch off" drops them, while "always on" shows them
    // although the thinking value is false.
    const QList<Case> cases{
        {"always on", {tiers, false, false, true, efforts}, false,
         {AiModelSettingsPanel::alwaysOnText, "Context window", "Reasoning effort"}},
        {"switch on", {{}, true, true, false, efforts}, true, {"Fast", "Thinking", "Reasoning effort"}},
        {"switch off", {{}, false, true, false, efforts}, false, {"Thinking"}},
        {"one of each", {{tiers.first()}, false, false, false, {AiModelEffort::high}}, true, {}},
    };
    for (const Case& c : cases) {
        AiModelSettingsValues values;
        values.capabilities = c.caps;
        values.thinkingEnabled = c.thinking;
        AiModelSettingsPanel panel(values, all());
        EXPECT_EQ(panel.sectionTitles(), c.titles) << c.name;
    }

    // A budget of no tier selects the first chip; effort chips carry their tooltips.
    EXPECT_EQ(AiModelSettingsTexts::selectedTierChip(tiers, std::nullopt, 500000), "low");
    EXPECT_EQ(AiModelSettingsTexts::selectedTierChip(tiers, std::nullopt, 1000000), "high");
    EXPECT_EQ(AiModelSettingsTexts::effortChipTooltip(AiModelEffort::medium), "Medium");
    EXPECT_EQ(AiModelSettingsTexts::effortChipTooltip(AiModelEffort::extraHigh), "Extra High");
    EXPECT_EQ(AiModelSettingsTexts::effortChipTooltip(AiModelEffort::high), std::nullopt);

    // Switching thinking off collapses the effort card in 180 ms, ease-out cubic.
    AiModelSettingsValues values;
    values.capabilities = {tiers, false, true, false, efforts};
    values.thinkingEnabled = true;
    QWidget host;
    // The host owns this panel and deletes it with itself, so it is created with new and not on
    // the stack as above.
    auto* panel = new AiModelSettingsPanel(values, all(), &host);
    host.show();
    drainEvents();
    // The chip is found by its object name, made from "tier_" and the tier's id. The click goes to
    // the ink well inside it, and the id alone reaches the actions.
    QTest::mouseClick(panel->findChild<OrvaneOptionChip*>("tier_high")->inkWell(),
                      Qt::LeftButton);
    EXPECT_TRUE(calls.contains("high"));
    values.thinkingEnabled = false;
    panel->setValues(values);
    // Asked right after setValues, with no events drained in between, so the animation is caught
    // while it still runs.
    EXPECT_EQ(panel->effortAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(panel->effortAnimation()->duration(), 180);
    EXPECT_EQ(panel->effortAnimation()->easingCurve().type(), QEasingCurve::OutCubic);
    EXPECT_EQ(panel->effortAnimation()->endValue().toInt(), 0);
    // The flag gives the new state at once; it doesn't wait for the card to finish collapsing.
    EXPECT_FALSE(panel->showEffort());
}

TEST(AiComposerToolbar, GuidancePillAndCustomSkillRefreshes)
{
    ToolbarWindow w;
    AiComposerPill* pill = w.toolbar->skillPill();
    // With a project open the pill shows a fixed label and leaves the name of the chosen standards
    // to its tooltip.
    EXPECT_EQ(pill->label(), AiComposerToolbarWidget::guidanceLabel);
    EXPECT_EQ(pill->toolTip(), "App standards");
    pill->tap();
    drainEvents();
    EXPECT_EQ(w.source.skillOpens, 1);

    // Without a project: the label itself, no chevron, no tap.
    w.source.projectOpen = false;
    w.source.skillLabel = QStringLiteral("No standards");
    Q_EMIT w.source.changed();
    drainEvents();
    EXPECT_EQ(pill->label(), "No standards");
    EXPECT_FALSE(pill->showsChevron());
    pill->tap();
    // Still the one opening from the first tap, so the tap without a project did nothing.
    EXPECT_EQ(w.source.skillOpens, 1);

    // Another folder refreshes once; closing the folder does not; a disk change does.
    w.source.root = QStringLiteral("/p/one");
    // Sent twice with the same folder: the first signal brings a new path and refreshes, the
    // second finds it unchanged.
    Q_EMIT w.source.projectFolderChanged();
    Q_EMIT w.source.projectFolderChanged();
    EXPECT_EQ(w.source.skillRefreshes, 1);
    w.source.root.clear();
    Q_EMIT w.source.projectFolderChanged();
    EXPECT_EQ(w.source.skillRefreshes, 1);
    // The folder is still empty here, so the changed revision alone causes the second refresh.
    w.source.revision = 4;
    Q_EMIT w.source.projectFolderChanged();
    EXPECT_EQ(w.source.skillRefreshes, 2);
}

TEST(AiComposerPill, NarrowPillsDropTheLabelThenTheChevron)
{
    AiComposerPill pill(QStringLiteral("menu_book"), nullptr);
    pill.setLabel(QStringLiteral("Guidance"));
    pill.setOnTap([] {});
    // Each width is 20 plus the room left for the content. With 19 the label is dropped, with 30
    // the label fits but the chevron does not, and with 36 both are shown. The pill is never
    // shown, and Qt holds back the resize events of a hidden widget, so the answers cannot depend
    // on one having arrived.
    pill.resize(2 * 10 + 19, AiComposerPill::height);
    EXPECT_FALSE(pill.showsLabel());
    pill.resize(2 * 10 + 30, AiComposerPill::height);
    EXPECT_TRUE(pill.showsLabel());
    EXPECT_FALSE(pill.showsChevron());
    pill.resize(2 * 10 + 36, AiComposerPill::height);
    EXPECT_TRUE(pill.showsChevron());
}
