/*
 * Shows the steps of creating a project and turns what the user does into calls on m_state. Data
 * runs in a loop: a field or button calls the state, the state signals changed, and refresh()
 * draws the page for the current step. The basics page is built once and updated in place, while
 * the setup and Firebase cards are emptied and built again on each refresh, so nothing that must
 * last may live in their widgets. The constructor depends on its order: the state first, then the
 * frame, then the first refresh(), which needs both.
 */
#include "view/create_project_view/create_project_view.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/app_wiring/navigator_back_destination_source.h"
#include "infra/crash/guarded_scope.h"
#include "services/project/scaffold/dart_package_name_helper.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"
#include "widgets/account/ambient_background.h"
#include "widgets/common/interactive/guarded_buttons.h"
#include "widgets/common/orvane_scrollable_overflow_hint.h"
#include "widgets/popup/runtime_task_progress_row_widget.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/toolbar/orvane_dashboard_subview_toolbar.h"
#include "widgets/create_project/create_project_stack_widgets.h"
#include "widgets/create_project/create_project_step_rail_widget.h"
#include "widgets/create_project/create_project_wizard_panel.h"
#include "widgets/common/toolbar/orvane_desktop_title_bar_drag_region.h"
#include "widgets/loading/orvane_spinner.h"
#include "widgets/popup/firebase_setup_dialog_widget.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// fromRgba() keeps the alpha byte of the palette value; the QColor constructor that takes a QRgb
// drops it.
QColor qcolor(PaletteColor color)
{
    return QColor::fromRgba(color.argb());
}

// Empties the layout but keeps the layout itself, so a card can be filled again through the same
// pointer. Widgets go by deleteLater(): a rebuild can start inside a click handler of one of them,
// and that button has to outlive its own signal.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        // Widgets in a nested row belong to the card, not to the row, so deleting the row alone
        // would leave them on screen. The recursion removes them first; the setup card's button
        // row is such a case. For a nested layout, item and child are the same object, and the
        // delete below frees it.
        if (QLayout* child = item->layout())
            clearLayout(child);
        delete item;
    }
}

// The framed card of the "Setup" and "Firebase" steps.
QWidget* framedCard(QWidget* parent)
{
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("createProjectPanel"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    // The id selector keeps the border off the widgets inside the card, which would otherwise take
    // on the same rule. HexArgb carries the palette's alpha into the style sheet.
    card->setStyleSheet(QStringLiteral("#createProjectPanel { background:%1; border:1px solid %2; border-radius:12px; }")
                            .arg(qcolor(ThemeHelper::panel).name(QColor::HexArgb),
                                 qcolor(ThemeHelper::outline).name(QColor::HexArgb)));
    return card;
}

QLabel* centredLabel(QLabel* label)
{
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

// --- Panels host --------------------------------------------------------------------

CreateProjectBasicsPanels::CreateProjectBasicsPanels(QWidget* details, QWidget* parent)
    : QWidget(parent), m_details(details)
{
    m_details->setParent(this);
}

void CreateProjectBasicsPanels::setStackPanel(QWidget* panel)
{
    if (m_stack)
        m_stack->deleteLater();
    m_stack = panel;
    m_stack->setParent(this);
    // setParent() leaves a widget hidden and no layout is at work here to show it, so without this
    // call a panel put in after the window is open would not appear.
    m_stack->show();
    // No resize follows a swap, so the new panel gets its geometry here.
    place();
}

void CreateProjectBasicsPanels::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void CreateProjectBasicsPanels::place()
{
    const int w = width();
    const int h = height();
    if (sideBySide(w)) {
        // The stack is placed from the right edge, so an odd pixel widens the gap and both halves
        // stay equal. With w - gap = 625, each half is 312 and one pixel goes to the gap.
        const int half = (w - gap) / 2;
        m_details->setGeometry(0, 0, half, h);
        if (m_stack)
            m_stack->setGeometry(w - half, 0, half, h);
    } else {
        // One above the other, the details get six elevenths of the height and the stack panel the
        // rest. With h - gap = 500, top is 3000 / 11 = 272 and the stack gets 228. The
        // multiplication has to come first, as 6 / 11 is 0 in integers.
        const int top = (h - gap) * 6 / 11;
        m_details->setGeometry(0, 0, w, top);
        if (m_stack)
            m_stack->setGeometry(0, top + gap, w, h - top - gap);
    }
}

// --- View ---------------------------------------------------------------------------

CreateProjectView::CreateProjectView(std::optional<CreateProjectResumeArgs> resume,
                                     std::optional<CreateProjectViewState::Neighbours> neighbours, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CreateProjectView"));
    m_state = new CreateProjectViewState(neighbours ? *neighbours : CreateProjectViewState::applicationNeighbours(this),
                                         std::move(resume), this);
    buildFrame();
    connect(m_state, &CreateProjectViewState::changed, this, [this] { refresh(); });
    // The account is watched: a change of role shows or hides "Open existing
    // folder" at once.
    if (!neighbours)
        appContainer().watch(controllerAccount, this, [this] { refresh(); });
    refresh();
}

CreateProjectView::~CreateProjectView()
{
    // Runs while the child widgets still exist: QWidget's own destructor deletes them only after
    // this body.
    m_state->dispose();
}

CreateProjectView* CreateProjectView::create(const QVariant& arguments)
{
    std::optional<CreateProjectResumeArgs> resume;
    // An argument of another type, or none, leaves resume empty, and the view opens as a fresh
    // start.
    if (arguments.metaType() == QMetaType::fromType<CreateProjectResumeArgs>())
        resume = arguments.value<CreateProjectResumeArgs>();
    return new CreateProjectView(resume);
}

void CreateProjectView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events can come more than once for the same view, so attach() may be called again on
    // the same state. The name takes the focus only on the basics step; a resumed project can open
    // on another page.
    m_state->attach();
    if (m_state->step() == CreateProjectStep::basics)
        m_name->editor()->setFocus();
}

void CreateProjectView::buildFrame()
{
    auto* background = new AmbientBackground(this);
    background->lower();
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_topBar = new QStackedWidget(this);
    // refresh() picks these two by index, so their order matters: 0 is the back bar for the basics
    // step, 1 the bare strip for the later steps, whose cards bring their own cancel buttons.
    m_topBar->addWidget(
        new OrvaneToolbarBackBar([this] { appContainer().read(navigatorController).popView(this); },
                                 NavigatorBackDestinationSource::application(), this));
    m_topBar->addWidget(new OrvaneMacTrafficLightTitleStrip(this));
    m_topBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    root->addWidget(m_topBar);

    auto* row = new QHBoxLayout();
    auto* column = new QWidget(this);
    column->setMaximumWidth(contentMaxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* columnLayout = new QVBoxLayout(column);
    // The side margins take 48 px: a window of 688 px leaves 640 px for the panels, the width at
    // which they go side by side. Changing the margins moves that breakpoint.
    columnLayout->setContentsMargins(24, 8, 24, 20);
    columnLayout->setSpacing(16);
    m_rail = new CreateProjectStepRailWidget(column);
    columnLayout->addWidget(m_rail);
    m_body = new QStackedWidget(column);
    columnLayout->addWidget(m_body, 1);
    row->addStretch(1);
    // The large stretch gives the column nearly the whole row until contentMaxWidth stops it; the
    // spare width then goes to the two sides in equal parts and centres it.
    row->addWidget(column, 1000);
    row->addStretch(1);
    root->addLayout(row, 1);

    m_basics = buildBasicsStep();
    m_body->addWidget(m_basics);
    m_setup = framedCard(m_body);
    // The empty layouts are needed from the start: both rebuild methods fetch them from the card
    // and cast them to QVBoxLayout without a check.
    new QVBoxLayout(m_setup);
    m_body->addWidget(m_setup);
    m_firebase = framedCard(m_body);
    new QVBoxLayout(m_firebase);
    m_body->addWidget(m_firebase);
}

// Builds the page once; refreshBasics() keeps it current afterwards. The icon host, the grid host
// and the stack half of m_panels stay empty here and are filled by the first refresh.
QWidget* CreateProjectView::buildBasicsStep()
{
    auto* page = new QWidget(m_body);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(themedLabel(QStringLiteral("Start your build"), {24, 700, ThemeHelper::text}, page));
    layout->addWidget(themedLabel(QStringLiteral("Name your product and pick the experience Orvane will build with you."),
                                  {14, 400, ThemeHelper::textSecondary}, page));
    layout->addSpacing(10);

    // Project details: icon and fields, the advanced options, the catalogue.
    auto* content = new QWidget();
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(10);
    auto* topRow = new QHBoxLayout();
    m_iconHost = new QWidget(content);
    new QVBoxLayout(m_iconHost);
    m_iconHost->layout()->setContentsMargins(0, 0, 0, 0);
    topRow->addWidget(m_iconHost, 0, Qt::AlignTop);
    auto* fields = new QVBoxLayout();
    fields->setSpacing(8);
    // A call also appends the field to the column, so the order of the calls is the order on
    // screen; that is why the advanced toggle is added between the second and the third. The
    // lambda captures locals by reference and must not outlive this function.
    const auto field = [&](const QString& label, const QString& hint, const QString& helper, int maxLines) {
        OrvaneTextField::Options options;
        options.maxLines = maxLines;
        options.minLines = 1;
        options.autocorrect = false;
        options.enableSuggestions = false;
        ThemeHelper::DialogFieldTexts texts;
        texts.labelText = label;
        texts.hintText = hint;
        texts.helperText = helper;
        texts.alignLabelWithHint = maxLines > 1;
        options.decoration = ThemeHelper::orvaneDialogFieldDecoration(texts);
        auto* input = new OrvaneTextField(options, content);
        input->editor()->setAccessibleName(label);
        fields->addWidget(input);
        return input;
    };
    m_name = field(QStringLiteral("App / site name"), QStringLiteral("e.g. example_1"),
                   QStringLiteral("lowercase_with_underscores"), 1);
    m_name->setObjectName(QStringLiteral("nameField"));
    m_name->setOnChanged([this](const QString&) {
        // The package-name format applies while typing.
        const TextEditingValue value = m_name->value();
        const auto formatted = DartPackageNameInputFormatter::formatEditUpdate(
            {}, {value.text, value.selectionBase, value.selectionExtent});
        // A text that is already valid is left alone, which keeps the caret where it is. The state
        // is set after this, from the field, and so gets the corrected name.
        if (formatted.text != value.text)
            m_name->setValue({formatted.text, formatted.selectionBase, formatted.selectionExtent});
        m_state->setName(m_name->text());
    });
    m_description = field(QStringLiteral("Description (optional)"), QStringLiteral("What are you building?"), QString(), 2);
    m_description->setOnChanged([this](const QString& text) { m_state->setDescription(text); });
    m_advancedToggle = new QPushButton(content);
    m_advancedToggle->setObjectName(QStringLiteral("advancedToggle"));
    m_advancedToggle->setFlat(true);
    connect(m_advancedToggle, &QPushButton::clicked, this, [this] { m_state->setShowAdvanced(!m_state->showAdvanced()); });
    fields->addWidget(m_advancedToggle, 0, Qt::AlignLeft);
    // The two advanced fields are created in any case; refreshBasics() only shows or hides them,
    // so their text survives closing the options.
    m_bundleId = field(QStringLiteral("Bundle ID"), QStringLiteral("com.company.myapp"),
                       QStringLiteral("Used for Firebase & store IDs (Android + iOS)"), 1);
    m_bundleId->setOnChanged([this](const QString& text) { m_state->setBundleId(text); });
    m_website = field(QStringLiteral("Website URL (optional)"), QStringLiteral("https://www.example.com"), QString(), 1);
    m_website->setOnChanged([this](const QString& text) { m_state->setWebsiteUrl(text); });
    topRow->addLayout(fields, 1);
    contentLayout->addLayout(topRow);
    auto* divider = new QWidget(content);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(qcolor(ThemeHelper::outline).name(QColor::HexArgb)));
    contentLayout->addWidget(divider);
    m_gridHost = new QWidget(content);
    new QVBoxLayout(m_gridHost);
    m_gridHost->layout()->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(m_gridHost);
    contentLayout->addStretch(1);
    auto* hint = new OrvaneScrollableOverflowHint(content, overflowHint, ThemeHelper::panel);
    // Kept so that refreshBasics() can reach the hint again. The static_cast there relies on the
    // object being an OrvaneScrollableOverflowHint, as made here.
    m_overflow = hint;
    auto* details = new CreateProjectWizardPanel(QStringLiteral("Project details"), QStringLiteral("Icon, name, and stack"),
                                                 hint, QMargins(0, 0, 0, 0));
    details->setObjectName(QStringLiteral("projectDetailsPanel"));
    m_panels = new CreateProjectBasicsPanels(details, page);
    layout->addWidget(m_panels, 1);

    auto* actions = new QHBoxLayout();
    m_openExisting = new QPushButton(QStringLiteral("Open existing folder"), page);
    m_openExisting->setObjectName(QStringLiteral("openExistingButton"));
    OrvaneApplicationTheme::setButtonStyle(m_openExisting, ThemeHelper::orvaneDialogCancelButtonStyle());
    connect(m_openExisting, &QPushButton::clicked, this, [this] { GuardedScope::start(m_state->importExisting()); });
    actions->addWidget(m_openExisting);
    actions->addStretch(1);
    m_continue = new GuardedElevatedButton(QStringLiteral("Continue"), page);
    m_continue->setObjectName(QStringLiteral("continueButton"));
    actions->addWidget(m_continue);
    layout->addLayout(actions);
    return page;
}

QWidget* CreateProjectView::currentBody() const
{
    return m_body->currentWidget();
}

// Lists what the current page shows, labels first and then buttons, not in screen order. Only
// m_body's page is searched, so the top bar and the step rail are left out. isVisibleTo() asks
// whether a widget would show if the page did, so this also works before the window is open.
QStringList CreateProjectView::visibleTexts() const
{
    QStringList texts;
    for (QLabel* label : currentBody()->findChildren<QLabel*>())
        if (label->isVisibleTo(currentBody()) && !label->text().isEmpty())
            texts << label->text();
    for (QPushButton* button : currentBody()->findChildren<QPushButton*>())
        if (button->isVisibleTo(currentBody()))
            texts << button->text();
    return texts;
}

// Runs after each change the state signals, and after an account change when the view uses the
// application's neighbours. A page is brought up to date before it is made current, so its old
// content does not flash up.
void CreateProjectView::refresh()
{
    const CreateProjectStep step = m_state->step();
    m_topBar->setCurrentIndex(step == CreateProjectStep::basics ? 0 : 1);
    m_rail->setSteps(m_state->stepLabels(), m_state->railIndex());
    if (step == CreateProjectStep::basics) {
        refreshBasics();
        m_body->setCurrentWidget(m_basics);
    } else if (step == CreateProjectStep::provisioning) {
        rebuildSetup();
        m_body->setCurrentWidget(m_setup);
    } else {
        rebuildFirebase();
        m_body->setCurrentWidget(m_firebase);
    }
}

void CreateProjectView::refreshBasics()
{
    // Written only when the texts differ: typing can come back here through the state, and setting
    // the same text again could move the caret. Bundle ID and website go one way, from field to
    // state.
    if (m_name->text() != m_state->name())
        m_name->setText(m_state->name());
    if (m_description->text() != m_state->description())
        m_description->setText(m_state->description());
    const bool advanced = m_state->showAdvanced();
    m_advancedToggle->setText(advanced ? QStringLiteral("Hide advanced options")
                                       : QStringLiteral("Advanced options (optional)"));
    m_advancedToggle->setIcon(MaterialIcons::icon(advanced ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                                  18, qcolor(ThemeHelper::textSecondary)));
    m_bundleId->setVisible(advanced);
    m_website->setVisible(advanced);
    static_cast<OrvaneScrollableOverflowHint*>(m_overflow)->setContentKey(advanced);

    // An empty layout means the first pass. That test is needed because with no icon chosen
    // m_shownIcon and iconPath() can both be empty and would look unchanged. Later the picker is
    // replaced only when the path changes.
    if (!m_iconHost->layout()->count() || m_shownIcon != m_state->iconPath()) {
        clearLayout(m_iconHost->layout());
        m_shownIcon = m_state->iconPath();
        m_iconHost->layout()->addWidget(new CreateProjectIconPicker(
            m_state->iconPath(), [this] { GuardedScope::start(m_state->pickIcon()); },
            [this] { m_state->setIconPath(std::nullopt); }, m_iconHost));
    }
    // The grid and the detail panel both follow the selected type and are replaced together; a
    // change of name or description leaves them alone, so typing does not rebuild the tiles.
    if (!m_gridHost->layout()->count() || m_shownTypeId != m_state->selectedTypeId()) {
        m_shownTypeId = m_state->selectedTypeId();
        clearLayout(m_gridHost->layout());
        QList<ProjectType> flutter, web;
        for (const ProjectType& type : m_state->wizardTypes())
            (type.isFlutter ? flutter : web) << type;
        m_gridHost->layout()->addWidget(new CreateProjectStackIconGrid(
            flutter, web, m_state->selectedTypeId(),
            [this](const QString& id) {
                // Queued: the tap's own tile is rebuilt by the change.
                GuardedScope::post(this, [this, id] { m_state->setSelectedTypeId(id); });
            },
            m_gridHost));
        m_panels->setStackPanel(new CreateProjectStackDetailPanel(m_state->selectedType()));
    }
    m_openExisting->setVisible(m_state->canImportExisting());
    // The handler returns the task to the button rather than starting it through GuardedScope.
    // While the basics are not ready, an empty handler takes its place, so a press starts no flow.
    if (m_state->canContinueBasics())
        m_continue->setOnPressed([this] { return m_state->startCreateFlow(); });
    else
        m_continue->setOnPressed({});
}

// Serves the setup card only, since m_setup is the parent. The click handler keeps its own copy of
// action, because the button outlives this call.
QPushButton* CreateProjectView::stopButton(std::function<void()> action, bool disabled)
{
    auto* button = new QPushButton(QStringLiteral("Cancel and go back"), m_setup);
    button->setObjectName(QStringLiteral("stopButton"));
    button->setIcon(MaterialIcons::icon(QStringLiteral("close"), 16, qcolor(ThemeHelper::textSecondary)));
    OrvaneApplicationTheme::setButtonStyle(button, ThemeHelper::orvaneDialogCancelButtonStyle());
    button->setEnabled(!disabled);
    connect(button, &QPushButton::clicked, this, [action] { action(); });
    return button;
}

QString CreateProjectView::runtimeStatusLine(const std::optional<OrvaneRuntimeBootstrapState>& runtime,
                                             const QString& detail)
{
    // The label's percentage forms ("N% overall", "100% overall") are the
    // runtimes' own share, a number other than the ring's: the line gives the
    // detail in their place. "Checking…" and "Installing…" stay.
    const QString label = runtime ? runtime->overallStatusLabel() : QString();
    // "Checking…" is returned even when there is a detail. "40% overall" with the detail "Fetching
    // Node" gives the detail, and without one gives "Installing…". No runtime state and no detail
    // gives "Checking…". The result is never empty.
    if (!label.isEmpty() && !label.endsWith(QStringLiteral("% overall")))
        return label;
    if (!detail.isEmpty())
        return detail;
    return label.isEmpty() ? QStringLiteral("Checking…") : QStringLiteral("Installing…");
}

void CreateProjectView::rebuildSetup()
{
    QLayout* layout = m_setup->layout();
    clearLayout(layout);
    auto* column = static_cast<QVBoxLayout*>(layout);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(10);
    const CreateProjectPhase phase = m_state->phase();
    const QString label = m_state->selectedType().label;
    QString title, subtitle, status;
    const QString detail = m_state->statusDetail().value_or(QString());
    switch (phase) {
    case CreateProjectPhase::runtime: {
        title = QStringLiteral("Preparing preview runtimes");
        subtitle = QStringLiteral("Installing tools required to build and preview your %1 project.").arg(label);
        // A failure says itself in the note under the table.
        status = m_state->runtimeFailure() ? QString() : runtimeStatusLine(m_state->runtimeState(), detail);
        break;
    }
    case CreateProjectPhase::project:
        title = QStringLiteral("Provisioning your project");
        subtitle = QStringLiteral("Copying your %1 template and preparing the workspace.").arg(label);
        status = detail.isEmpty() ? QStringLiteral("Working…") : detail;
        break;
    case CreateProjectPhase::opening:
        title = QStringLiteral("Opening your project");
        subtitle = QStringLiteral("Warming up the editor and loading your workspace.");
        status = detail.isEmpty() ? QStringLiteral("Opening project…") : detail;
        break;
    case CreateProjectPhase::cancelling:
        title = QStringLiteral("Stopping setup");
        subtitle = QStringLiteral("Removing downloaded files and undoing changes…");
        status = detail.isEmpty() ? QStringLiteral("Cleaning up…") : detail;
        break;
    }
    QLabel* titleLabel = centredLabel(themedLabel(title, {20, 700, ThemeHelper::text}, m_setup));
    titleLabel->setObjectName(QStringLiteral("setupTitle"));
    column->addWidget(titleLabel);
    column->addWidget(centredLabel(themedLabel(subtitle, {13, 400, ThemeHelper::textSecondary}, m_setup)));
    if (phase == CreateProjectPhase::runtime) {
        const auto& runtime = m_state->runtimeState();
        if (runtime && !runtime->items.isEmpty()) {
            auto* list = new QWidget();
            auto* rows = new QVBoxLayout(list);
            // Once the run has failed, a row it never reached waits for
            // nothing: it says so instead of "Checking…".
            const bool stopped = m_state->runtimeFailure().has_value();
            for (const OrvaneRuntimeTaskItem& item : runtime->items) {
                // A row still checking counts as not run once the failure is known. It is shown as
                // pending with notRunText, like a row that never started; failed and ready rows
                // keep their own look.
                const bool notRun = stopped && (item.status == OrvaneRuntimeTaskStatus::pending
                                                || item.status == OrvaneRuntimeTaskStatus::checking);
                if (notRun)
                    rows->addWidget(new RuntimeTaskProgressRow(item.copyWith({.status = OrvaneRuntimeTaskStatus::pending}),
                                                               notRunText, list));
                else
                    rows->addWidget(new RuntimeTaskProgressRow(item, std::nullopt, list));
            }
            rows->addStretch(1);
            auto* scroll = new QScrollArea(m_setup);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->setWidget(list);
            column->addWidget(scroll, 1);
        } else {
            // Without rows the stretch takes the table's place, so the ring or the failure note
            // stays at the foot of the card.
            column->addStretch(1);
        }
        if (const std::optional<RuntimeFailureAdvice>& failure = m_state->runtimeFailure())
            column->addWidget(runtimeFailureNote(*failure));
        else
            column->addWidget(new CreateProjectProgressRing(m_state->progress(), 72, m_setup), 0, Qt::AlignHCenter);
    } else if (phase == CreateProjectPhase::cancelling) {
        column->addStretch(1);
        column->addWidget(new OrvaneSpinner(32, m_setup), 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else {
        column->addStretch(1);
        column->addWidget(new CreateProjectProgressRing(m_state->progress(), 120, m_setup), 0, Qt::AlignHCenter);
        column->addStretch(1);
    }
    QLabel* statusLabel = centredLabel(themedLabel(status, {13, 500, ThemeHelper::textSecondary}, m_setup));
    statusLabel->setObjectName(QStringLiteral("setupStatus"));
    // Only a runtime failure leaves the status empty; the other paths fall back to a text. Hidden,
    // the label takes no room in the layout.
    statusLabel->setVisible(!status.isEmpty());
    column->addWidget(statusLabel);

    // The card ends here while cancelling, so the clean-up cannot be stopped or retried from it.
    if (phase == CreateProjectPhase::cancelling)
        return;
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    if (phase == CreateProjectPhase::opening) {
        buttons->addWidget(stopButton([this] { m_state->cancelOpeningEditor(); }, false));
    } else {
        // Disabled once cancelling has begun, so a second click cannot ask again even if the phase
        // has not changed yet.
        buttons->addWidget(stopButton([this] { m_state->cancelProvisioning(); }, m_state->cancelling()));
        if (const std::optional<RuntimeFailureAdvice>& failure = m_state->runtimeFailure()) {
            // Offered only if the advice names a page. The address is copied into the handler,
            // since failure is out of scope by the time of a click.
            if (!failure->installPage.isEmpty()) {
                auto* page = new QPushButton(QStringLiteral("Open install page"), m_setup);
                page->setObjectName(QStringLiteral("openInstallPage"));
                OrvaneApplicationTheme::setButtonStyle(page, ThemeHelper::orvaneDialogCancelButtonStyle());
                connect(page, &QPushButton::clicked, this,
                        [url = failure->installPage] { QDesktopServices::openUrl(QUrl(url)); });
                buttons->addWidget(page);
            }
            auto* retry = new GuardedElevatedButton(QStringLiteral("Retry"), m_setup);
            retry->setObjectName(QStringLiteral("retryRuntimes"));
            retry->setOnPressed([this] { return m_state->retryAfterRuntimeFailure(); });
            buttons->addWidget(retry);
        }
        if (m_state->showsContinueToFirebase()) {
            auto* next = new GuardedElevatedButton(QStringLiteral("Continue"), m_setup);
            next->setObjectName(QStringLiteral("continueToFirebase"));
            // continueToFirebase() is a plain call, but the button takes a handler that returns a
            // task, so a coroutine wraps it. The return type must be written out, as C++ does not
            // deduce it for a coroutine.
            next->setOnPressed([this]() -> QCoro::Task<void> {
                m_state->continueToFirebase();
                co_return;
            });
            buttons->addWidget(next);
        }
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
}

// Headline and remedy are shown in any case, the reason only when there is one. The note is not
// placed here: the caller adds it to the card's column.
QWidget* CreateProjectView::runtimeFailureNote(const RuntimeFailureAdvice& failure)
{
    auto* note = new QWidget(m_setup);
    note->setObjectName(QStringLiteral("runtimeFailureNote"));
    auto* lines = new QVBoxLayout(note);
    lines->setContentsMargins(0, 4, 0, 4);
    lines->setSpacing(4);
    QLabel* headline = themedLabel(failure.headline, {14, 600, ThemeHelper::text}, note);
    headline->setObjectName(QStringLiteral("runtimeFailureHeadline"));
    headline->setWordWrap(true);
    lines->addWidget(headline);
    if (!failure.reason.isEmpty()) {
        QLabel* reason = themedLabel(failure.reason, {13, 500, ThemeHelper::primary}, note);
        reason->setObjectName(QStringLiteral("runtimeFailureReason"));
        reason->setWordWrap(true);
        reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines->addWidget(reason);
    }
    QLabel* remedy = themedLabel(failure.remedy, {13, 400, ThemeHelper::textSecondary}, note);
    remedy->setObjectName(QStringLiteral("runtimeFailureRemedy"));
    remedy->setWordWrap(true);
    remedy->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lines->addWidget(remedy);
    return note;
}

// Three outcomes, tested in this order: no project yet gives a spinner, a project without a folder
// path gives a button back into setup, and only with both is the Firebase panel built. The last
// part reads project->name and *diskPath() without a check and relies on the two early returns.
void CreateProjectView::rebuildFirebase()
{
    QLayout* layout = m_firebase->layout();
    clearLayout(layout);
    auto* column = static_cast<QVBoxLayout*>(layout);
    column->setContentsMargins(24, 24, 24, 20);
    const auto& project = m_state->createdProject();
    if (!project) {
        column->addStretch(1);
        column->addWidget(new OrvaneSpinner(32, m_firebase), 0, Qt::AlignHCenter);
        column->addStretch(1);
        return;
    }
    if (!m_state->diskPath() || m_state->diskPath()->isEmpty()) {
        column->addStretch(1);
        column->addWidget(centredLabel(themedLabel(QStringLiteral("Local project files are missing."),
                                              {14, 500, ThemeHelper::text}, m_firebase)));
        auto* finish = new GuardedElevatedButton(QStringLiteral("Finish setup first"), m_firebase);
        finish->setObjectName(QStringLiteral("finishSetupFirst"));
        finish->setOnPressed([this] { return m_state->finishSetupFirst(); });
        column->addWidget(finish, 0, Qt::AlignHCenter);
        column->addStretch(1);
        return;
    }
    column->addWidget(centredLabel(themedLabel(QStringLiteral("Connect Firebase"), {20, 700, ThemeHelper::text}, m_firebase)));
    column->addWidget(centredLabel(themedLabel(
        QStringLiteral("Link \"%1\" for auth, data, and backend services.").arg(project->name),
        {13, 400, ThemeHelper::textSecondary}, m_firebase)));
    FirebaseSetupDialogWidget::Inputs inputs;
    inputs.projectName = project->name;
    inputs.projectId = project->uid;
    inputs.localFolderPath = *m_state->diskPath();
    inputs.onComplete = [this] { GuardedScope::start(m_state->onFirebasePanelDone()); };
    // Takes all the spare height, so the heading above and the cancel button below keep their
    // natural size.
    column->addWidget(new FirebaseSetupDialogWidget(inputs, m_state->firebaseSetupDialog(), m_firebase), 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    // Not built by stopButton(), which puts its button on the setup card. Both carry the same
    // object name, and the setup card keeps its last buttons while another page is shown, so a
    // lookup by name has to start from currentBody() to find the right one.
    auto* stop = new QPushButton(QStringLiteral("Cancel and go back"), m_firebase);
    stop->setObjectName(QStringLiteral("stopButton"));
    stop->setIcon(MaterialIcons::icon(QStringLiteral("close"), 16, qcolor(ThemeHelper::textSecondary)));
    OrvaneApplicationTheme::setButtonStyle(stop, ThemeHelper::orvaneDialogCancelButtonStyle());
    connect(stop, &QPushButton::clicked, this, [this] { GuardedScope::start(m_state->stopFirebaseAndGoBack()); });
    buttons->addWidget(stop);
    buttons->addStretch(1);
    column->addLayout(buttons);
}
