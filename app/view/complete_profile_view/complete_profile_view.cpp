// The wizard's frame, state, step machine, runner and its first two steps; the
// e-mail, phone and referral steps are in complete_profile_view_steps.cpp.

#include "view/complete_profile_view/complete_profile_view.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/app_wiring/navigator_back_destination_source.h"
#include "model/account/user_model.h"
#include "services/account/account_profile_setup_helper.h"
#include "services/account/country_dial_codes.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/navigation/orvane_navigator.h"
#include "widgets/account/ambient_background.h"
#include "widgets/common/interactive/guarded_buttons.h"
#include "widgets/common/orvane_scroll_configuration.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/toolbar/orvane_dashboard_subview_toolbar.h"
#include "widgets/complete_profile/country_dial_code_picker.h"
#include "widgets/complete_profile/one_time_code_field.h"
#include "widgets/create_project/create_project_step_rail_widget.h"
#include "widgets/create_project/create_project_wizard_panel.h"
#include "widgets/loading/orvane_spinner.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int fieldGap = 10;
constexpr int spinnerSize = 18;

QString trimmed(const std::optional<QString>& text)
{
    // A missing value and one made only of blanks both come out empty, so callers need only one
    // isEmpty() test.
    return text ? text->trimmed() : QString();
}

} // namespace

CompleteProfileView::CompleteProfileView(std::optional<CompleteProfileArgs> args, QWidget* parent)
    : QWidget(parent), m_args(args)
{
    setObjectName(QStringLiteral("CompleteProfileView"));
    // Has to come first: refresh() and the callbacks set up below use the widgets created here
    // without null checks.
    buildFrame();
    // The first-time wizard is left only by finishing.
    if (!isEditMode())
        OrvaneNavigator::setPopScope(this, false);
    // The view follows the account controller: a changed user (an e-mail that
    // became verified) shows at once; the inputs are not seeded again.
    appContainer().watch(controllerAccount, this, [this] { refresh(); });
    // Gives the frame a consistent state while the inputs are still empty; seedFromAccount() fills
    // them and picks the step later.
    refresh();
    // Seeded once, after the first frame.
    GuardedScope::post(this, [this] { seedFromAccount(); });
}

CompleteProfileView::~CompleteProfileView() = default;

CompleteProfileView* CompleteProfileView::create(const QVariant& arguments)
{
    std::optional<CompleteProfileArgs> args;
    // Only an exact CompleteProfileArgs is accepted. An empty variant or one of another type
    // leaves args unset and is not an error.
    if (arguments.metaType() == QMetaType::fromType<CompleteProfileArgs>())
        args = arguments.value<CompleteProfileArgs>();
    return new CompleteProfileView(args);
}

// --- Derived values ---------------------------------------------------------------

bool CompleteProfileView::showsReferralStep() const
{
    if (isEditMode())
        return false;
    // Without a user the step counts as shown. With one, it is shown only while no portfolio owner
    // is recorded, and a blank owner counts as none.
    const UserModel* user = AccountProfileSetupHelper::currentUser();
    return !user || trimmed(user->salesPortfolioOwnerUid).isEmpty();
}

QStringList CompleteProfileView::stepLabels() const
{
    // A label's position must equal the step's enum value, because refresh() passes int(m_step) to
    // the rail as the current index. Referral comes last, so leaving it out shifts no other step;
    // its page stays in the stack either way.
    QStringList labels{QStringLiteral("Profile"), QStringLiteral("Company"), QStringLiteral("Email"),
                       QStringLiteral("Phone")};
    if (showsReferralStep())
        labels.append(QStringLiteral("Referral"));
    return labels;
}

QString CompleteProfileView::finishLabel() const
{
    return isEditMode() ? QStringLiteral("Save") : QStringLiteral("Finish setup");
}

QString CompleteProfileView::selectedCountryName() const
{
    // An ISO code that is not in the table gives an empty name, which in turn keeps
    // canContinueProfile() false.
    const CountryDialCode* row = CountryDialCodes::byIso(m_isoCode);
    return row ? row->name : QString();
}

bool CompleteProfileView::canContinueProfile() const
{
    // The city is not checked, as it is optional; a name of blanks only does not count.
    return !m_fullName->text().trimmed().isEmpty() && !selectedCountryName().isEmpty();
}

bool CompleteProfileView::canContinueCompany() const
{
    return !m_company->text().trimmed().isEmpty();
}

// --- Frame ------------------------------------------------------------------------

void CompleteProfileView::buildFrame()
{
    // The ambient background lies behind the content and ignores the pointer.
    auto* background = new AmbientBackground(this);
    // Sends the background to the bottom of the stacking order so that it cannot cover its sibling
    // widgets.
    background->lower();
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    if (isEditMode()) {
        // Leaves without saving the step on screen; saved steps stay saved.
        root->addWidget(new OrvaneToolbarBackBar(
            [this] { appContainer().read(navigatorController).popView(this); },
            NavigatorBackDestinationSource::application(), this));
    }

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("contentColumn"));
    column->setMaximumWidth(contentMaxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* columnLayout = new QVBoxLayout(column);
    // The bottom margin is only the resting value: keepActionsClearOf() raises it while a snack
    // bar shows and puts it back afterwards. That method also relies on this layout being a
    // QVBoxLayout.
    columnLayout->setContentsMargins(24, isEditMode() ? 8 : 24, 24, columnBottomMargin);
    m_column = column;
    columnLayout->setSpacing(0);
    m_rail = new CreateProjectStepRailWidget(column);
    columnLayout->addWidget(m_rail);
    columnLayout->addSpacing(24);
    m_steps = new QStackedWidget(column);
    columnLayout->addWidget(m_steps, 1);
    // The column grows to at most 760 px; the rest goes to the sides.
    row->addStretch(1);
    row->addWidget(column, 1000);
    row->addStretch(1);
    root->addLayout(row, 1);

    using Step = CompleteProfileStep;
    // Keep these buildStep() calls in enum order. Each one appends its page to m_steps, and
    // refresh() selects the page by int(m_step), so a swapped pair would show the wrong page for a
    // step.
    m_stepWidgets[int(Step::profile)] =
        buildStep(Step::profile, QStringLiteral("Tell us about you"), QStringLiteral("Personal info"),
                  buildProfileStep(), std::nullopt, [this] { return saveProfileAndContinue(); });
    // buildStep() leaves both subtitles empty, so they are filled in here, after the widgets
    // exist.
    m_stepWidgets[int(Step::profile)].subtitle->setText(QStringLiteral("Your name and where you are based."));
    m_stepWidgets[int(Step::profile)].panel->setSubtitle(QStringLiteral("Name and location"));

    m_stepWidgets[int(Step::company)] =
        buildStep(Step::company, QStringLiteral("Your company"), QStringLiteral("Company info"), buildCompanyStep(),
                  Step::profile, [this] { return saveCompanyAndContinue(); });
    m_stepWidgets[int(Step::company)].subtitle->setText(QStringLiteral("Where you work and what you do."));
    m_stepWidgets[int(Step::company)].panel->setSubtitle(QStringLiteral("Organization and role"));

    // "Continue" on the e-mail step saves nothing: it only moves on.
    m_stepWidgets[int(Step::email)] = buildStep(Step::email, QStringLiteral("Verify your email"),
                                                QStringLiteral("Email address"), buildEmailStep(), Step::company, {});
    // Set directly, not through runStepAction(), so this press never enters the busy state and
    // shows no spinner. The conditions are tested again at the press and do not rest on the
    // button's enabled state alone.
    m_stepWidgets[int(Step::email)].primary->setOnPressed([this]() -> QCoro::Task<void> {
        if (!m_busy && isEmailVerified())
            goToStep(CompleteProfileStep::phone);
        co_return;
    });

    m_stepWidgets[int(Step::phone)] =
        buildStep(Step::phone, QStringLiteral("Your phone number"), QStringLiteral("Mobile number"), buildPhoneStep(),
                  Step::email, [this] { return savePhoneAndContinue(); });
    m_stepWidgets[int(Step::phone)].subtitle->setText(QStringLiteral("We use this for account recovery and important alerts."));
    m_stepWidgets[int(Step::phone)].panel->setSubtitle(QStringLiteral("Country and local mobile number"));

    m_stepWidgets[int(Step::referral)] =
        buildStep(Step::referral, QStringLiteral("Referral code"), QStringLiteral("Sales referral"),
                  buildReferralStep(), Step::phone, [this] { return finishSetup(); });
    m_stepWidgets[int(Step::referral)].subtitle->setText(
        QStringLiteral("Optional — enter an Orvane sales code if someone referred you."));
    m_stepWidgets[int(Step::referral)].panel->setSubtitle(QStringLiteral("8 characters, or skip to finish"));
}

CompleteProfileView::StepWidgets CompleteProfileView::buildStep(CompleteProfileStep step, const QString& title,
                                                                const QString& panelTitle, QWidget* content,
                                                                std::optional<CompleteProfileStep> backTo,
                                                                Action primaryAction)
{
    // The result holds plain pointers for refresh() to update.
    StepWidgets widgets;
    widgets.body = new QWidget(m_steps);
    widgets.body->setObjectName(QStringLiteral("step%1").arg(int(step)));
    // The step scrolls as a whole when the window is too small for it, with a
    // bar that shows whenever there is more to see; the focused field is
    // always scrolled into view.
    auto* stepScroll = new QScrollArea(widgets.body);
    stepScroll->setObjectName(QStringLiteral("stepScroll"));
    stepScroll->setFrameShape(QFrame::NoFrame);
    stepScroll->setWidgetResizable(true);
    stepScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stepScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    OrvaneScrollConfiguration::setBehavior(stepScroll, OrvaneLocalScrollbarScrollBehavior(false));
    auto* stepContent = new QWidget();
    stepContent->setObjectName(QStringLiteral("stepContent"));
    // The scroll area, its viewport and its content each paint a background of their own; one
    // opaque layer would be enough to hide the ambient background.
    for (QWidget* layer : {static_cast<QWidget*>(stepScroll), stepScroll->viewport(), stepContent}) {
        QPalette clear = layer->palette();
        clear.setColor(QPalette::Window, Qt::transparent);
        clear.setColor(QPalette::Base, Qt::transparent);
        layer->setPalette(clear);
        layer->setAutoFillBackground(false);
    }
    // QScrollArea::setWidget() turns the content's autoFillBackground on again, so it is the
    // transparent Window colour set above that keeps this layer see-through.
    stepScroll->setWidget(stepContent);
    stepFieldsLayout(widgets.body)->addWidget(stepScroll);
    // Focus changes are reported for the whole application, so the ancestor test keeps a step from
    // reacting to fields elsewhere. The new focus widget is null when focus leaves the
    // application. The 24 keeps some room above and below the field.
    connect(qApp, &QApplication::focusChanged, stepScroll, [stepScroll, stepContent](QWidget*, QWidget* now) {
        if (now && stepContent->isAncestorOf(now))
            stepScroll->ensureWidgetVisible(now, 0, 24);
    });
    QVBoxLayout* layout = stepFieldsLayout(stepContent);

    // Heading: a bold title and a subtitle line under it.
    widgets.title = themedLabel(title, {24, 700, ThemeHelper::text}, stepContent);
    widgets.title->setObjectName(QStringLiteral("headingTitle"));
    widgets.subtitle = themedLabel(QString(), {14, 400, ThemeHelper::textSecondary}, stepContent);
    widgets.subtitle->setObjectName(QStringLiteral("headingSubtitle"));
    widgets.subtitle->setWordWrap(true);
    layout->addWidget(widgets.title);
    layout->addSpacing(4);
    layout->addWidget(widgets.subtitle);
    layout->addSpacing(12);

    // The panel fits its content (at least the design's 272 px): the captions
    // over the fields make some steps taller than that, and nothing in it may
    // be cut off.
    QPalette clear = content->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    content->setPalette(clear);
    content->setAutoFillBackground(false);
    widgets.panel = new CreateProjectWizardPanel(panelTitle, QString(), content, QMargins(18, 14, 18, 14), stepContent);
    widgets.panel->setObjectName(QStringLiteral("stepPanel"));
    // Only a lower bound: taller content still makes the panel grow, and the scroll area takes up
    // what does not fit the window.
    widgets.panel->setMinimumHeight(panelHeight);
    widgets.panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    layout->addWidget(widgets.panel);
    layout->addStretch(1);

    // Footer: "Back" at the left (when the step has one), the primary button at the right.
    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(0, 16, 0, 0);
    // The first step passes no target and gets no button, which is why refresh() tests
    // widgets.back before using it.
    if (backTo) {
        widgets.back = new QPushButton(QStringLiteral("Back"), stepContent);
        widgets.back->setObjectName(QStringLiteral("backButton"));
        widgets.back->setFlat(true);
        const CompleteProfileStep target = *backTo;
        // Back changes the step at once: nothing is saved, no step action runs.
        connect(widgets.back, &QPushButton::clicked, this, [this, target] {
            if (!m_busy)
                goToStep(target);
        });
        footer->addWidget(widgets.back);
    }
    footer->addStretch(1);
    widgets.primary = new GuardedElevatedButton(QStringLiteral("Continue"), stepContent);
    widgets.primary->setObjectName(QStringLiteral("primaryButton"));
    widgets.primary->setMinimumWidth(132);
    // An empty action leaves the button without a handler, and the caller must set one, as
    // buildFrame() does for the e-mail step. Actions given here all go through runStepAction(),
    // which handles the busy state and failures.
    if (primaryAction)
        widgets.primary->setOnPressed([this, primaryAction] { return runStepAction(primaryAction); });
    // A child of the button but in no layout; refresh() centres it by hand.
    widgets.spinner = new OrvaneSpinner(spinnerSize, widgets.primary);
    widgets.spinner->setColor(ThemeHelper::text.toQColor());
    widgets.spinner->hide();
    footer->addWidget(widgets.primary);
    layout->addLayout(footer);

    // The page's index in the stack is decided here, by the order of the calls.
    m_steps->addWidget(widgets.body);
    return widgets;
}

QVBoxLayout* CompleteProfileView::stepFieldsLayout(QWidget* content)
{
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// Returns the label so that createInput() can tie it to its editor; the country picker's caption
// is not tied to anything.
QLabel* CompleteProfileView::createCaption(QVBoxLayout* layout, const QString& label)
{
    QLabel* caption = themedLabel(label, {12, 500, ThemeHelper::textSecondary});
    layout->addWidget(caption);
    layout->addSpacing(4);
    return caption;
}

OrvaneTextField* CompleteProfileView::createInput(QVBoxLayout* layout, const QString& objectName, const QString& label,
                                                  const QString& hint, Qt::InputMethodHints keyboard)
{
    // The label sits over the field (the kit's fields draw no label of their own).
    QLabel* caption = createCaption(layout, label);
    OrvaneTextField::Options options;
    FieldDecoration decoration = ThemeHelper::instance().darkTheme().inputDecoration;
    decoration.labelText = label;
    decoration.hintText = hint;
    options.decoration = decoration;
    // With no hints the field keeps its own default keyboard type instead of being given an
    // explicit "none".
    if (keyboard != Qt::ImhNone)
        options.keyboardType = keyboard;
    // Every change rebuilds, so the primary button follows its rule while typing.
    options.onChanged = [this](const QString&) { refresh(); };
    auto* input = new OrvaneTextField(options);
    input->setObjectName(objectName);
    // The visible label is a separate widget, so the editor needs the name itself for assistive
    // technology.
    input->editor()->setAccessibleName(label);
    caption->setBuddy(input->editor());
    layout->addWidget(input);
    return input;
}

QWidget* CompleteProfileView::buildProfileStep()
{
    auto* content = new QWidget();
    QVBoxLayout* layout = stepFieldsLayout(content);
    m_fullName = createInput(layout, QStringLiteral("fullNameInput"), QStringLiteral("Full name"),
                             QStringLiteral("Jane Doe"));
    layout->addSpacing(fieldGap);

    createCaption(layout, QStringLiteral("Country"));
    CountryDialCodePicker::Options picker;
    picker.isoCode = m_isoCode;
    picker.displayMode = CountryPickerDisplayMode::countryName;
    // The choice goes through setIsoCode() and is not kept by the picker alone, so the phone
    // step's picker follows it.
    picker.onChanged = [this](const QString& isoCode) { setIsoCode(isoCode); };
    FieldDecoration decoration;
    decoration.labelText = QStringLiteral("Country");
    decoration.hintText = QStringLiteral("United States");
    picker.decoration = decoration;
    m_countryPicker = new CountryDialCodePicker(picker);
    m_countryPicker->setObjectName(QStringLiteral("countryPicker"));
    layout->addWidget(m_countryPicker);
    layout->addSpacing(fieldGap);

    m_city = createInput(layout, QStringLiteral("cityInput"), QStringLiteral("City (optional)"),
                         QStringLiteral("San Francisco"));
    layout->addStretch(1);
    return content;
}

QWidget* CompleteProfileView::buildCompanyStep()
{
    auto* content = new QWidget();
    QVBoxLayout* layout = stepFieldsLayout(content);
    m_company = createInput(layout, QStringLiteral("companyInput"), QStringLiteral("Company"),
                            QStringLiteral("Orvane Studio"));
    layout->addSpacing(fieldGap);
    m_jobTitle = createInput(layout, QStringLiteral("jobTitleInput"), QStringLiteral("Role (optional)"),
                             QStringLiteral("Product designer"));
    layout->addStretch(1);
    return content;
}

void CompleteProfileView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Looked up on show because create() builds the view without a parent, so at construction
    // there is no surrounding window to search.
    OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::of(this);
    // Showing the view again under the same messenger stops here; otherwise each show would add
    // another connection.
    if (!messenger || messenger == m_messenger)
        return;
    // After a move to another messenger, the old one must no longer change the margin.
    if (m_messenger)
        disconnect(m_messenger, nullptr, this, nullptr);
    m_messenger = messenger;
    connect(messenger, &OrvaneScaffoldMessenger::snackBarAreaChanged, this,
            [this](const QRect& area) { keepActionsClearOf(area); });
    // Applies the present area at once, so a snack bar that is already up is respected without
    // waiting for the next change.
    keepActionsClearOf(messenger->snackBarArea());
}

void CompleteProfileView::keepActionsClearOf(const QRect& snackBarArea)
{
    // The column's bottom margin grows so the step's action row (the last row
    // of the column) ends above the snack bar while one shows.
    auto* layout = static_cast<QVBoxLayout*>(m_column->layout());
    QMargins margins = layout->contentsMargins();
    // An empty area, or a view without a window, falls back to this value, which is how the margin
    // shrinks again when the snack bar goes.
    int bottom = columnBottomMargin;
    if (QWidget* top = window(); !snackBarArea.isEmpty() && top) {
        const int columnBottom = m_column->mapTo(top, QPoint(0, m_column->height())).y();
        const int belowColumn = top->height() - columnBottom;
        // The window height cancels out, leaving the column's bottom minus the bar's top plus the
        // gap. With the column ending at 800 and the bar starting at 740, the margin is 60 plus
        // snackBarGap. A bar lying below the column gives a small or negative value, and the
        // maximum then keeps the resting margin.
        bottom = std::max(columnBottomMargin, top->height() - belowColumn - snackBarArea.top() + snackBarGap);
    }
    // Skips the layout pass that setting the margins would start when nothing has changed.
    if (margins.bottom() == bottom)
        return;
    margins.setBottom(bottom);
    layout->setContentsMargins(margins);
}

// --- Rebuild ----------------------------------------------------------------------

void CompleteProfileView::refresh()
{
    // Each derived value once per rebuild: the phone check parses the number.
    const bool emailVerified = isEmailVerified();
    const PhoneNumberValidationResult phone = phoneValidation();
    // The rail and the stack take the same index. The labels are worked out anew each time because
    // the referral step can appear or vanish with the account's data.
    m_rail->setSteps(stepLabels(), int(m_step));
    m_steps->setCurrentIndex(int(m_step));

    using Step = CompleteProfileStep;
    m_stepWidgets[int(Step::profile)].title->setText(isEditMode() ? QStringLiteral("Edit profile")
                                                                  : QStringLiteral("Tell us about you"));
    // One rule per step, in enum order, since the loop below indexes this array and m_stepWidgets
    // alike. Referral is always allowed because its code may be left out.
    const bool enabled[] = {
        canContinueProfile(),
        canContinueCompany(),
        emailVerified,
        phone.isValid,
        true,
    };
    for (int i = 0; i < 5; ++i) {
        StepWidgets& widgets = m_stepWidgets[i];
        widgets.primary->setEnabled(enabled[i] && !m_busy);
        if (widgets.back)
            widgets.back->setEnabled(!m_busy);
    }
    // Phone is the last step when there is no referral step, so its button then carries the
    // finishing label. Both labels must be set before the next loop, which copies them to the
    // buttons.
    m_stepWidgets[int(Step::phone)].primaryLabel = showsReferralStep() ? QStringLiteral("Continue") : finishLabel();
    m_stepWidgets[int(Step::referral)].primaryLabel = finishLabel();
    for (int i = 0; i < 5; ++i) {
        StepWidgets& widgets = m_stepWidgets[i];
        // While busy the primary button shows a spinner instead of its label.
        widgets.primary->setText(m_busy ? QString() : widgets.primaryLabel);
        // Keeps the button's name for assistive technology while its visible text is empty.
        widgets.primary->setAccessibleName(widgets.primaryLabel);
        widgets.spinner->setVisible(m_busy);
        // Worked out again on each refresh from the button's current size: a button 132 wide puts
        // the 18-pixel spinner at x = 57.
        widgets.spinner->move((widgets.primary->width() - spinnerSize) / 2,
                              (widgets.primary->height() - spinnerSize) / 2);
    }

    // Both pickers are set from m_isoCode, so a choice made in one shows in the other.
    m_countryPicker->setIsoCode(m_isoCode);
    m_countryPicker->setPickerEnabled(!m_busy);
    m_dialCodePicker->setIsoCode(m_isoCode);
    m_dialCodePicker->setPickerEnabled(!m_busy);

    refreshEmailStep(emailVerified);
    refreshPhoneStep(phone);
    m_referral->setFieldEnabled(!m_busy);
}

void CompleteProfileView::goToStep(CompleteProfileStep step)
{
    // Nothing is checked or saved here; callers decide whether the move is allowed. The page is
    // switched before the focus moves, so the focus lands on an input of the step now on screen.
    m_step = step;
    refresh();
    focusStepInput();
}

void CompleteProfileView::focusStepInput()
{
    switch (m_step) {
    case CompleteProfileStep::profile:
        m_fullName->editor()->setFocus(Qt::OtherFocusReason);
        break;
    case CompleteProfileStep::company:
        m_company->editor()->setFocus(Qt::OtherFocusReason);
        break;
    case CompleteProfileStep::referral:
        m_referral->editor()->setFocus(Qt::OtherFocusReason);
        break;
    // These two steps leave the focus where it is.
    case CompleteProfileStep::email:
    case CompleteProfileStep::phone:
        break;
    }
}

void CompleteProfileView::setIsoCode(const QString& isoCode)
{
    // One value: the profile step's country and the phone step's dial code.
    m_isoCode = isoCode;
    // Needed because the country takes part in canContinueProfile(), and so in whether "Continue"
    // is enabled.
    refresh();
}

void CompleteProfileView::showSnackBar(const QString& text)
{
    // Without a messenger around the view the text goes to the log, so the message is not lost
    // silently.
    if (OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::of(this)) {
        OrvaneSnackBar snackBar;
        snackBar.content = text;
        messenger->showSnackBar(snackBar);
    } else
        qWarning().noquote() << "CompleteProfileView: no snack-bar messenger for:" << text;
}

// --- Seeding ------------------------------------------------------------------------

void CompleteProfileView::seedFromAccount()
{
    const UserModel* user = AccountProfileSetupHelper::currentUser();
    // With no account data the inputs and the current step stay as they are.
    if (!user || !user->userProvider) {
        refresh();
        return;
    }
    const UserProvider& identity = *user->userProvider;
    m_fullName->setText(identity.displayName.trimmed());
    // An address that does not pass as a contact e-mail is not shown; the field starts empty.
    m_email->setText(UserProvider::isUsableContactEmail(identity.email) ? trimmed(identity.email) : QString());
    const SplitPhoneNumber split = AccountProfileSetupHelper::splitPhoneNumber(identity.phoneNumber);
    // A stored phone number decides the country for both pickers. The account's country name is
    // used only when the number yields no national part.
    if (!split.nationalNumber.isEmpty()) {
        m_isoCode = split.isoCode;
        m_phone->setText(split.nationalNumber);
    } else {
        m_isoCode = CountryDialCodes::resolveIsoCode(std::nullopt, user->country);
        m_phone->setText(QString());
    }
    m_company->setText(trimmed(user->companyName));
    m_city->setText(trimmed(user->city));
    m_jobTitle->setText(trimmed(user->jobTitle));

    // Opens on the first unfinished step, in wizard order: with personal and company details
    // present but the e-mail not verified, it opens on Email. If nothing is left to do it starts
    // at Profile. In edit mode the current step is kept.
    if (!isEditMode()) {
        if (!AccountProfileSetupHelper::isPersonalStepComplete(*user))
            m_step = CompleteProfileStep::profile;
        else if (!AccountProfileSetupHelper::isCompanyStepComplete(*user))
            m_step = CompleteProfileStep::company;
        else if (!AccountProfileSetupHelper::isEmailStepComplete(*user))
            m_step = CompleteProfileStep::email;
        else if (!AccountProfileSetupHelper::hasPhoneNumber(*user))
            m_step = CompleteProfileStep::phone;
        else if (showsReferralStep() && !user->profileComplete)
            m_step = CompleteProfileStep::referral;
        else
            m_step = CompleteProfileStep::profile;
    }
    refresh();
    // Comes after refresh(), which has brought the chosen page to the front.
    focusStepInput();
}

// --- Step actions -------------------------------------------------------------------

void CompleteProfileView::startStepAction(Action action)
{
    // Runs on its own; the runner guards every touch of the view.
    GuardedScope::start(runStepAction(std::move(action)));
}

// The common frame around a step's save: it locks the controls, runs the action, reports a failure
// and unlocks again. The action itself moves to the next step on success. The parameter is taken
// by value so that the callable lives in the coroutine for as long as the action may use it.
QCoro::Task<void> CompleteProfileView::runStepAction(Action action)
{
    // A second press during a running action is dropped, not queued, so two saves from this view
    // cannot overlap.
    if (m_busy)
        co_return;
    // Taken before the first suspension, since the view may be destroyed while the action waits.
    QPointer<CompleteProfileView> self(this);
    m_busy = true;
    m_statusMessage.reset();
    // Shows the locked state before the action starts.
    refresh();
    std::optional<QString> failure;
    try {
        // Calling the action is inside the try block too, so an exception thrown before it returns
        // its task is handled like one from the wait.
        QCoro::Task<void> running = action();
        co_await running;
    } catch (const AccountProfileSetupException& refusal) {
        // A refusal carries a message meant for the user and is shown as it is. Other errors are
        // logged where they have a text, and the user sees only genericFailure.
        failure = refusal.message();
    } catch (const std::exception& error) {
        qWarning().noquote() << "CompleteProfileView: step action failed:" << error.what();
        failure = genericFailure;
    } catch (...) {
        failure = genericFailure;
    }
    // Members must not be touched past this point if the view is gone; in that case a failure is
    // not shown either.
    if (!self)
        co_return;
    if (failure)
        showSnackBar(*failure);
    // Reached after success and failure alike, so the controls never stay locked. After a failed
    // save the step is unchanged and the user can try again.
    m_busy = false;
    refresh();
}

QCoro::Task<void> CompleteProfileView::saveProfileAndContinue()
{
    QPointer<CompleteProfileView> self(this);
    // The inputs are read here, before the wait. The country goes out as its name, not as the ISO
    // code the pickers use.
    QCoro::Task<void> saving =
        AccountProfileSetupHelper::savePersonalDetails(m_city->text(), selectedCountryName(), m_fullName->text());
    // If saving throws, the exception leaves through here to runStepAction(), and goToStep() below
    // is not reached.
    co_await saving;
    if (!self)
        co_return;
    // Runs while m_busy is still set, so the new step first appears locked; runStepAction()
    // unlocks it right after.
    goToStep(CompleteProfileStep::company);
}

QCoro::Task<void> CompleteProfileView::saveCompanyAndContinue()
{
    QPointer<CompleteProfileView> self(this);
    QCoro::Task<void> saving = AccountProfileSetupHelper::saveCompanyDetails(m_company->text(), m_jobTitle->text());
    co_await saving;
    // The save may have finished after the view was closed; then there is no step left to change.
    if (!self)
        co_return;
    goToStep(CompleteProfileStep::email);
}

void CompleteProfileView::exitAfterSuccess()
{
    ControllerNavigator& navigator = appContainer().read(navigatorController);
    // Edit mode returns to the screen it was opened from. The first-time wizard goes to the
    // dashboard instead, since the constructor has turned popping off for it.
    if (isEditMode())
        navigator.popView(this);
    else
        navigator.goToDashboardView(this);
}
