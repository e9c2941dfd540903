// The profile wizard over a signed-in user of the embedded backend, inside the
// application's navigator and snack-bar messenger.

#include "view/complete_profile_view/complete_profile_view.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "firebase/functions/callable_endpoint_server.h"
#include "support/profile_backend_fixture.h"
#include "support/qt_printers.h"
#include "support/recording_http_server.h"
#include "services/account/email_verification_code_store.h"
#include "infra/navigation_service/app_routes.h"
#include "infra/navigation_service/navigation_service.h"
#include "widgets/common/ui_utils/navigation/orvane_navigator.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/common/toolbar/orvane_dashboard_subview_toolbar.h"
#include "widgets/common/toolbar/orvane_toolbar_back_button.h"
#include "widgets/complete_profile/country_dial_code_picker.h"
#include "widgets/complete_profile/one_time_code_field.h"
#include "widgets/create_project/create_project_wizard_panel.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Step = CompleteProfileStep;

namespace {

// Each test signs a user in, shapes `held` with prepareUser() where a later step is wanted, and
// then calls open(), because the wizard picks its step and fills its inputs when it opens. Widgets
// are driven with real mouse and key events. waitIdle() must follow any action that saves or
// sends, since the work finishes in the event loop; the checks then compare the screen, `held`,
// the notification count and the backend's request count.
class CompleteProfileViewTest : public ProfileBackendFixture {
protected:
    void SetUp() override
    {
        ProfileBackendFixture::SetUp();
        OrvaneNavigator::Options options;
        options.routes.insert(AppRoutes::dashboardView, [](const QVariant&) {
            auto* page = new QWidget();
            page->setObjectName("dashboard");
            return page;
        });
        options.routes.insert(AppRoutes::completeProfileView,
                              [](const QVariant& arguments) -> QWidget* { return CompleteProfileView::create(arguments); });
        // The dashboard is the bottom page, so a wizard that pops or finishes has a page to land
        // on, and the tests can compare pageNames() with a list holding just that route.
        options.initialRoute = AppRoutes::dashboardView;
        options.key = &NavigationService::navigatorKey();
        navigator = new OrvaneNavigator(options);
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // Adding the navigator to the window's layout makes it a child of the window, which from
        // then on deletes it. The `navigator` member is a plain pointer and must not be used after
        // window.reset().
        layout->addWidget(navigator);
        window->resize(1100, 800);
        window->show();
        messenger = OrvaneScaffoldMessenger::install(window.get());
        // QApplication::focusWidget() reports a widget of the active window, so without this
        // typeKeys() would find no target and the focus checks would fail.
        QApplication::setActiveWindow(window.get());
        // The view watches the account controller, as in the application.
        onNotify = [] { appContainer().read(controllerAccount).notifyListeners(); };
    }

    void TearDown() override
    {
        // The widgets go first, while everything the base fixture set up for them still exists.
        window.reset();
        ProfileBackendFixture::TearDown();
    }

    // Opens the wizard as sign-in does (or, with `edit`, as the profile menu does)
    // and lets it seed itself.
    CompleteProfileView* open(bool edit = false)
    {
        // A CompleteProfileArgs value, even a default one, selects edit mode; an invalid QVariant
        // selects the sign-in setup.
        ControllerNavigator& controller = appContainer().read(navigatorController);
        controller.goToCompleteProfileView(navigator, edit ? QVariant::fromValue(CompleteProfileArgs{}) : QVariant());
        settle();
        // The cast gives null when the top page is not a wizard, so callers that depend on the
        // page assert on the result first.
        return qobject_cast<CompleteProfileView*>(navigator->topPage());
    }

    void settle() { drainEvents(); }

    // Waits (bounded, in real time: loopback traffic) until the view's step
    // action has finished.
    void waitIdle(CompleteProfileView* view)
    {
        // Finishing the last step can remove the wizard from the navigator and delete it. The
        // guarded pointer turns null then, which counts as finished; polling the raw pointer would
        // read freed memory. A timeout after 30 seconds is recorded as a failure but does not stop
        // the test.
        QPointer<CompleteProfileView> watched(view);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !watched || !watched->isBusy(); }, 30000));
        settle();
    }

    // Names such as "primaryButton" occur on more than one step, so the search is limited to the
    // page of the given step. The page index is the numeric value of the enum, which means the
    // order of the stacked pages and the order of CompleteProfileStep must stay the same.
    template <class T = QWidget>
    T* find(CompleteProfileView* view, const char* name, Step step) const
    {
        QWidget* body = view->findChild<QStackedWidget*>()->widget(int(step));
        return body->findChild<T*>(name);
    }
    QPushButton* primary(CompleteProfileView* view, Step step) const { return find<QPushButton>(view, "primaryButton", step); }
    QPushButton* back(CompleteProfileView* view, Step step) const { return find<QPushButton>(view, "backButton", step); }
    // Searches the whole view, so an input can be reached while its step is not on screen. The
    // name must exist, as the result is dereferenced without a check.
    QLineEdit* input(CompleteProfileView* view, const char* name) const
    {
        return view->findChild<OrvaneTextField*>(name)->lineEdit();
    }
    // The snack bar shown now, or empty text.
    QString snackBar() const
    {
        return messenger && messenger->current() ? messenger->current()->snackBar().content : QString();
    }

    // Types as a user does: each key goes to whatever has the focus then.
    static void typeKeys(const QString& text)
    {
        for (const QChar c : text) {
            // The focus is looked up again for each key because the code boxes pass it on while a
            // code is being typed.
            QWidget* focus = QApplication::focusWidget();
            // A fatal assertion leaves this helper but not the test that called it, so the caller
            // still runs its next line.
            ASSERT_NE(focus, nullptr) << "a key went nowhere";
            QTest::keyClick(focus, c.toLatin1());
        }
    }

    // Sends the keys to the given field whatever step is showing. Selecting the text first makes
    // them replace the old value, and real key events take the text through the field's own
    // filtering, which setText() could bypass.
    void typeInto(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    // A user document complete up to (not including) `missing`.
    void prepareUser(std::optional<Step> missing, bool inPortfolio = false, bool markedComplete = false)
    {
        // Fills in every step, then clears the missing step and those after it. With `missing` =
        // company the country stays, while company name, verified mark and phone number go; with
        // nullopt nothing is cleared. This relies on the enum values rising in wizard order.
        // signIn() must have run, because `held` and `auth` are used here; the user's name is left
        // as sign-in set it.
        held->country = QStringLiteral("United Kingdom");
        held->companyName = QStringLiteral("Analytical Engines");
        held->userProvider->emailVerified = true;
        held->userProvider->phoneNumber = QStringLiteral("+447400123456");
        held->salesPortfolioOwnerUid = inPortfolio ? std::optional<QString>(QStringLiteral("rep")) : std::nullopt;
        held->profileComplete = markedComplete;
        // Profile is the first step, so equality is enough here; the later checks use <= to clear
        // their field for an earlier missing step as well.
        if (missing == Step::profile)
            held->country.reset();
        if (missing && *missing <= Step::company)
            held->companyName.reset();
        if (missing && *missing <= Step::email)
            held->userProvider->emailVerified = false;
        if (missing && *missing <= Step::phone)
            held->userProvider->phoneNumber.reset();
        // Stored as the backend would hold it (a verified address is its mark).
        ASSERT_TRUE(runTask(service->setDocument("Users/" + auth->uid, held->toMap(UserMapForm::document))).ok());
    }

    // Owned by `window` through its layout.
    OrvaneNavigator* navigator = nullptr;
    std::unique_ptr<QWidget> window;
    // Guarded, so snackBar() can return empty text instead of following a dangling pointer once
    // the messenger is gone.
    QPointer<OrvaneScaffoldMessenger> messenger;
};

} // namespace

TEST_F(CompleteProfileViewTest, StartsOnTheFirstStepWhoseCheckFails)
{
    signIn("ada@example.com");
    // The last three rows separate what "complete" means. With all data present but no mark, the
    // referral step is still open, so the wizard starts there. For a user in a portfolio there is
    // no referral step: the rail has four labels, the phone step becomes the last one and its
    // button reads "Finish setup". When no step is left to do, the wizard starts on the profile
    // step.
    const struct {
        const char* name;
        std::optional<Step> missing;
        bool inPortfolio;
        bool markedComplete;
        Step expected;
        int railLabels;
        QString phoneLabel;
    } cases[] = {
        {"nothing yet", Step::profile, false, false, Step::profile, 5, "Continue"},
        {"no company", Step::company, false, false, Step::company, 5, "Continue"},
        {"unverified email", Step::email, false, false, Step::email, 5, "Continue"},
        {"no phone", Step::phone, false, false, Step::phone, 5, "Continue"},
        {"complete, not marked", std::nullopt, false, false, Step::referral, 5, "Continue"},
        {"complete, in a portfolio", std::nullopt, true, false, Step::profile, 4, "Finish setup"},
        {"complete and marked", std::nullopt, false, true, Step::profile, 5, "Continue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prepareUser(c.missing, c.inPortfolio, c.markedComplete);
        CompleteProfileView* view = open();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->currentStep(), c.expected);
        EXPECT_EQ(view->stepLabels().size(), c.railLabels);
        EXPECT_EQ(primary(view, Step::phone)->text(), c.phoneLabel);
        EXPECT_EQ(input(view, "fullNameInput")->text(), "Ada Lovelace");
        EXPECT_EQ(find<QLabel>(view, "headingTitle", Step::profile)->text(), "Tell us about you");
        // The back bar belongs to edit mode; the setup after sign-in does not offer it.
        EXPECT_EQ(view->findChild<OrvaneToolbarBackBar*>(), nullptr);
    }
    // All inputs filled from the document.
    prepareUser(std::nullopt, true);
    // Changed after prepareUser() has written the document, so the padded city exists in `held`
    // alone. The input must show it trimmed.
    held->city = QStringLiteral(" London ");
    CompleteProfileView* view = open();
    EXPECT_EQ(input(view, "cityInput")->text(), "London");
    EXPECT_EQ(input(view, "companyInput")->text(), "Analytical Engines");
    EXPECT_EQ(input(view, "emailInput")->text(), "ada@example.com");
    // The stored +447400123456 is split on seeding: the +44 part selects GB and the rest,
    // 7400123456, goes into the input.
    EXPECT_EQ(input(view, "phoneInput")->text(), "7400123456");
    EXPECT_EQ(view->selectedIsoCode(), "GB");
}

// At the minimum window nothing of a step is cut off: the panel fits its
// content, the step scrolls with a visible bar when it does not fit, and the
// focused field is scrolled into view.
TEST_F(CompleteProfileViewTest, StepsShowAllTheirContentAtTheMinimumWindow)
{
    signIn("ada@example.com");
    window->resize(1024, 680);
    CompleteProfileView* view = open();
    ASSERT_NE(view, nullptr);
    // All five steps exist because this user is not in a portfolio and the wizard is not in edit
    // mode.
    for (const Step step : {Step::profile, Step::company, Step::email, Step::phone, Step::referral}) {
        SCOPED_TRACE(int(step));
        view->goToStep(step);
        settle();
        auto* panel = find<CreateProjectWizardPanel>(view, "stepPanel", step);
        ASSERT_NE(panel, nullptr);
        EXPECT_GE(panel->height(), panel->sizeHint().height());
        // panelHeight is a lower bound: a panel with little content keeps that height, and one
        // with more content grows beyond it.
        EXPECT_GE(panel->height(), CompleteProfileView::panelHeight);
        for (QWidget* child : panel->content()->findChildren<QWidget*>()) {
            // Hidden children take no part in the layout, and a child that is a window of its own
            // has a position unrelated to the panel.
            if (!child->isVisibleTo(panel) || child->isWindow())
                continue;
            const QRect inPanel(child->mapTo(panel, QPoint(0, 0)), child->size());
            EXPECT_TRUE(panel->rect().contains(inPanel))
                << child->metaObject()->className() << " " << child->objectName().toStdString() << " is cut off";
        }
        auto* scroll = find<QScrollArea>(view, "stepScroll", step);
        ASSERT_NE(scroll, nullptr);
        // Checked in both directions: the bar must show when the content is taller than the
        // viewport and stay hidden when it fits.
        const bool overflows = scroll->widget()->height() > scroll->viewport()->height();
        EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), overflows);
        // The primary button, the last thing of the step, can be scrolled to.
        QPushButton* button = primary(view, step);
        // Taking the focus is what scrolls the button into view. The position is measured after
        // settle(), since the scrolling may not have happened before that.
        button->setFocus();
        settle();
        const QRect shown(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown));
    }
}

// While a snack bar shows, the step's action row moves above it and takes clicks.
TEST_F(CompleteProfileViewTest, TheActionRowStaysClearOfASnackBar)
{
    signIn("ada@example.com");
    window->resize(1024, 680);
    CompleteProfileView* view = open();
    ASSERT_NE(view, nullptr);
    QPushButton* button = primary(view, view->currentStep());
    // The three positions are taken in window coordinates, so they can be compared with each other
    // and with the area of the snack bar.
    const QRect before(button->mapTo(window.get(), QPoint(0, 0)), button->size());
    OrvaneSnackBar notice;
    notice.content = QStringLiteral("A message long enough to span the window, as the failures of a step do.");
    messenger->showSnackBar(notice);
    settle();
    const QRect area = messenger->snackBarArea();
    ASSERT_FALSE(area.isEmpty());
    const QRect during(button->mapTo(window.get(), QPoint(0, 0)), button->size());
    EXPECT_FALSE(during.intersects(area));
    // Not overlapping is not enough, as another widget could still lie on top. childAt() returns
    // what a click at that point would reach: the button itself or something inside it.
    QWidget* hit = window->childAt(during.center());
    EXPECT_TRUE(hit == button || button->isAncestorOf(hit)) << (hit ? hit->metaObject()->className() : "nothing");

    messenger->clearSnackBars();
    settle();
    // The row must return to exactly its former place, not just to somewhere clear of the message.
    const QRect after(button->mapTo(window.get(), QPoint(0, 0)), button->size());
    EXPECT_EQ(after, before);
}

TEST_F(CompleteProfileViewTest, EditModeStartsOnTheProfileStepAndLeavesByPopping)
{
    signIn("ada@example.com");
    prepareUser(std::nullopt);
    // The controller keeps its own list of routes beside the navigator's pages. Both are compared
    // below, since a pop that updates one of them alone would leave them out of step.
    const QStringList mirrorBefore = appContainer().read(navigatorController).routeStack();
    CompleteProfileView* view = open(/*edit=*/true);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(appContainer().read(navigatorController).routeStack(), mirrorBefore + QStringList{AppRoutes::completeProfileView});
    EXPECT_EQ(navigator->pageNames(), (QStringList{AppRoutes::dashboardView, AppRoutes::completeProfileView}));
    EXPECT_EQ(view->currentStep(), Step::profile);
    EXPECT_EQ(find<QLabel>(view, "headingTitle", Step::profile)->text(), "Edit profile");
    EXPECT_NE(view->findChild<OrvaneToolbarBackBar*>(), nullptr);
    // This user is not in a portfolio, so it is edit mode that drops the referral step here and
    // makes the phone step the last one.
    EXPECT_EQ(view->stepLabels().size(), 4);
    EXPECT_EQ(primary(view, Step::phone)->text(), "Save");

    // "Save" on the phone step saves the number, finalises and returns below.
    view->goToStep(Step::phone);
    // The national form is stored internationally: with GB selected the leading 0 gives way to
    // +44, so 07797712345 becomes +447797712345.
    typeInto(input(view, "phoneInput"), "07797712345");
    QTest::mouseClick(primary(view, Step::phone), Qt::LeftButton);
    // The save pops the wizard, so `view` may point to a deleted page after this line. It is not
    // used again until open() assigns a new one.
    waitIdle(view);
    EXPECT_EQ(navigator->pageNames(), QStringList{AppRoutes::dashboardView});
    EXPECT_EQ(held->userProvider->phoneNumber, QStringLiteral("+447797712345"));
    // prepareUser() left this mark false, so true here shows that saving the phone step also
    // finalised the profile.
    EXPECT_TRUE(held->profileComplete);
    EXPECT_EQ(appContainer().read(navigatorController).routeStack(), mirrorBefore) << "the mirror drops the route too";

    // The toolbar's back action leaves without saving the step on screen.
    view = open(true);
    // The company step is not on screen at this point; the text is typed into its hidden input,
    // and leaving must discard it all the same.
    typeInto(input(view, "companyInput"), "Unsaved Ltd");
    QTest::mouseClick(view->findChild<OrvaneToolbarBackBar*>()->backButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(navigator->pageNames(), QStringList{AppRoutes::dashboardView});
    EXPECT_EQ(held->companyName, QStringLiteral("Analytical Engines"));
}

TEST_F(CompleteProfileViewTest, RunsOneStepActionAtATimeAndShowsItsFailures)
{
    // An empty name makes the profile step incomplete, so its button starts disabled.
    signIn("ada@example.com", "");
    CompleteProfileView* view = open();
    ASSERT_EQ(view->currentStep(), Step::profile);
    EXPECT_FALSE(primary(view, Step::profile)->isEnabled()) << "no name yet";
    typeInto(input(view, "fullNameInput"), "Ada King");
    EXPECT_TRUE(primary(view, Step::profile)->isEnabled());

    // Two quick presses save once; while busy the button shows a spinner.
    QTest::mouseClick(primary(view, Step::profile), Qt::LeftButton);
    // Busy is set within the click itself, before the event loop runs again. That is what leaves
    // no gap for a second press.
    EXPECT_TRUE(view->isBusy());
    EXPECT_FALSE(primary(view, Step::profile)->isEnabled());
    EXPECT_EQ(primary(view, Step::profile)->text(), "");
    // A mouse click on a disabled button is swallowed by Qt. Emitting the signal gets past that
    // and tests the view's own check for a running action.
    Q_EMIT primary(view, Step::profile)->clicked(); // as a second press would, if it got through
    waitIdle(view);
    // One notification stands for one completed save, so 2 here would mean the second press had
    // saved as well.
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(view->currentStep(), Step::company);
    EXPECT_EQ(held->country, QStringLiteral("United States"));
    EXPECT_EQ(primary(view, Step::profile)->text(), "Continue");

    // A failure that is not a refusal: the general message, the step stays.
    typeInto(input(view, "companyInput"), "Analytical Engines");
    // Saving reads the network time first, so an address where nothing answers makes the company
    // save fail without any refusal from the rules of the step.
    AppSettings::instance().set(SettingKey::networkTimeUrl, QStringLiteral("http://127.0.0.1:1/"));
    QTest::mouseClick(primary(view, Step::company), Qt::LeftButton);
    waitIdle(view);
    EXPECT_EQ(snackBar(), "Something went wrong. Try again.");
    EXPECT_EQ(view->currentStep(), Step::company);
    EXPECT_FALSE(view->isBusy());
    // Put back before going on, so that a later failure cannot come from the clock.
    AppSettings::instance().set(SettingKey::networkTimeUrl, backend->serverRootUrl());

    // Back changes the step at once, without saving.
    QTest::mouseClick(back(view, Step::company), Qt::LeftButton);
    // There is no waitIdle() before this check: Back starts no action, so the step has changed by
    // the time the click returns.
    EXPECT_EQ(view->currentStep(), Step::profile);

    // A refusal shows its own message.
    messenger->clearSnackBars();
    view->goToStep(Step::email);
    typeInto(input(view, "emailInput"), "ada@example");
    QTest::mouseClick(view->findChild<QPushButton*>("sendCodeButton"), Qt::LeftButton);
    waitIdle(view);
    EXPECT_EQ(snackBar(), "Enter a valid email address.");
    EXPECT_FALSE(view->codeSent());
}

TEST_F(CompleteProfileViewTest, EmailStepSendsCountsDownAndVerifies)
{
    const QString uid = signIn("ada@example.com");
    prepareUser(Step::email);
    CompleteProfileView* view = open();
    ASSERT_EQ(view->currentStep(), Step::email);
    auto* send = view->findChild<QPushButton*>("sendCodeButton");
    EXPECT_EQ(send->text(), "Send verification code");
    EXPECT_FALSE(primary(view, Step::email)->isEnabled());
    // The field is emptied and then given a single space, so it is not empty but still blank. The
    // send button must judge the trimmed text.
    input(view, "emailInput")->clear();
    QTest::keyClick(input(view, "emailInput"), Qt::Key_Space);
    EXPECT_FALSE(send->isEnabled()) << "blank address";
    typeInto(input(view, "emailInput"), "ada@work.example");
    EXPECT_TRUE(send->isEnabled());

    QTest::mouseClick(send, Qt::LeftButton);
    waitIdle(view);
    ASSERT_TRUE(view->codeSent());
    EXPECT_EQ(view->statusMessage(), QStringLiteral("We sent a 5-digit code to ada@work.example."));
    // The countdown starts at 45 seconds and keeps the button disabled until it ends.
    EXPECT_EQ(send->text(), "Resend code (45)");
    EXPECT_FALSE(send->isEnabled());
    auto* code = view->findChild<OneTimeCodeField*>();
    EXPECT_TRUE(code->isVisibleTo(view));

    // The sent code is typed straight away: the first box has the focus.
    EXPECT_EQ(QApplication::focusWidget(), code->boxes().first());

    // The countdown follows the fixture's clock, so moving that clock stands in for waiting.
    clock.advance(1s);
    EXPECT_EQ(send->text(), "Resend code (44)");
    // A wrong code, typed, empties the boxes and the keys go to the first box
    // again (the boxes were disabled while the code was checked); the
    // countdown goes on.
    const QString right = lastMailedCode();
    // Picks a code that is certain to differ from the mailed one: 12345 normally, 54321 if 12345
    // happens to be right. Typing the fifth digit starts the check by itself; no button is
    // pressed.
    typeKeys(right == "12345" ? "54321" : "12345");
    waitIdle(view);
    EXPECT_EQ(snackBar(), "Invalid code. Try again.");
    EXPECT_EQ(code->code(), "");
    // Fatal, because the key typed next goes to whichever widget has the focus and would otherwise
    // prove nothing about the boxes.
    ASSERT_EQ(QApplication::focusWidget(), code->boxes().first());
    typeKeys("7");
    EXPECT_EQ(code->code(), "7");
    // One second has passed already, so 43 more bring the label from 44 to 1, and the last second
    // ends the countdown at 45 in total.
    clock.advance(43s);
    EXPECT_EQ(send->text(), "Resend code (1)");
    clock.advance(1s);
    EXPECT_EQ(send->text(), "Resend code");
    EXPECT_TRUE(send->isEnabled());

    // A new send starts again at 45 and empties the code input.
    code->boxes().first()->setText("9");
    QTest::mouseClick(send, Qt::LeftButton);
    waitIdle(view);
    EXPECT_EQ(send->text(), "Resend code (45)");
    EXPECT_EQ(code->code(), "");

    // Read again after the second send, as the code mailed first is no longer the newest.
    const QString newest = lastMailedCode();
    // Setting the complete code at once starts the check just as typing the last digit does.
    code->setCode(newest);
    waitIdle(view);
    EXPECT_EQ(view->statusMessage(), QStringLiteral("Email verified."));
    EXPECT_EQ(find<CreateProjectWizardPanel>(view, "stepPanel", Step::email)->subtitle(), "Verified");
    EXPECT_FALSE(input(view, "emailInput")->isEnabled());
    EXPECT_TRUE(view->findChild<QLabel*>("emailVerifiedCheck")->isVisibleTo(view));
    EXPECT_FALSE(send->isVisibleTo(view));
    EXPECT_FALSE(code->isVisibleTo(view));
    ASSERT_TRUE(primary(view, Step::email)->isEnabled());

    // "Continue" saves nothing and moves on; the status line stays until the next action.
    const int before = notifications;
    QTest::mouseClick(primary(view, Step::email), Qt::LeftButton);
    // Checked straight after the click, without waiting: a verified address leaves nothing to
    // save, so the step changes at once.
    EXPECT_EQ(view->currentStep(), Step::phone);
    EXPECT_EQ(notifications, before);
    EXPECT_EQ(view->findChild<QLabel*>("phoneStatus")->text(), "Email verified.");
}

TEST_F(CompleteProfileViewTest, PhoneStepKeepsDigitsAndShowsValidation)
{
    signIn("ada@example.com");
    prepareUser(Step::phone);
    CompleteProfileView* view = open();
    ASSERT_EQ(view->currentStep(), Step::phone);
    auto* phone = input(view, "phoneInput");
    auto* error = view->findChild<QLabel*>("phoneError");
    auto* hint = view->findChild<QLabel*>("phoneHint");
    // Seeded from the country: United Kingdom.
    EXPECT_EQ(view->findChild<CountryDialCodePicker*>("dialCodePicker")->displayText(), "+44");
    EXPECT_FALSE(error->isVisibleTo(view));
    EXPECT_TRUE(hint->isVisibleTo(view));
    EXPECT_EQ(hint->text(), "Example: 07400 123456");

    // Brackets, spaces, the dash and the letter are dropped while typing. The eleven digits left
    // begin with 01, not with a mobile prefix, so the error shows and the button stays disabled.
    // The hint remains beside the error and goes away once the number is valid.
    typeInto(phone, "(0121) 234-5678x");
    EXPECT_EQ(phone->text(), "01212345678");
    EXPECT_TRUE(error->isVisibleTo(view));
    EXPECT_EQ(error->text(), "That number is not a valid United Kingdom mobile prefix or pattern.");
    EXPECT_TRUE(hint->isVisibleTo(view));
    EXPECT_FALSE(primary(view, Step::phone)->isEnabled());

    typeInto(phone, "+44 7400 123456");
    EXPECT_EQ(phone->text(), "447400123456") << "the plus sign is dropped too";
    typeInto(phone, "07400123456");
    EXPECT_FALSE(error->isVisibleTo(view));
    EXPECT_FALSE(hint->isVisibleTo(view));
    EXPECT_TRUE(primary(view, Step::phone)->isEnabled());

    // The one selected country: choosing a dial code changes the profile step's country.
    view->findChild<CountryDialCodePicker*>("dialCodePicker")->open();
    // The opened picker takes the focus, so the keys go to its search. The match is selected while
    // typing, without Enter.
    QTest::keyClicks(QApplication::focusWidget(), "swe");
    EXPECT_EQ(view->selectedIsoCode(), "SE");
    EXPECT_EQ(view->findChild<CountryDialCodePicker*>("countryPicker")->displayText(), "Sweden");
    EXPECT_EQ(held->country, QStringLiteral("United Kingdom")) << "stored only when the profile step is saved";

    // Escape closes the picker and keeps the selection. The number typed next is therefore read as
    // Swedish: 0701234567 loses its 0 and is stored as +46701234567.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    typeInto(phone, "0701234567");
    QTest::mouseClick(primary(view, Step::phone), Qt::LeftButton);
    waitIdle(view);
    EXPECT_EQ(view->currentStep(), Step::referral);
    EXPECT_EQ(held->userProvider->phoneNumber, QStringLiteral("+46701234567"));
}

TEST_F(CompleteProfileViewTest, ReferralIsNormalisedRefusedLocallyOrByTheBackendAndFinishes)
{
    signIn("ada@example.com");
    prepareUser(std::nullopt);
    CompleteProfileView* view = open();
    ASSERT_EQ(view->currentStep(), Step::referral);
    auto* referral = input(view, "referralInput");
    EXPECT_EQ(QApplication::focusWidget(), referral);
    EXPECT_EQ(primary(view, Step::referral)->text(), "Finish setup");

    // Letters are raised to capitals as they are typed. Three characters are too few for a code,
    // so the step refuses without asking the backend.
    typeInto(referral, "ab1");
    EXPECT_EQ(referral->text(), "AB1");
    const int requests = backend->endpoints().requestCount();
    QTest::mouseClick(primary(view, Step::referral), Qt::LeftButton);
    waitIdle(view);
    EXPECT_EQ(snackBar(), "Enter a valid 8-character referral code, or leave it blank.");
    EXPECT_EQ(backend->endpoints().requestCount(), requests) << "refused locally: nothing sent";

    messenger->clearSnackBars();
    // Without its dash this code has eight characters, so it passes the local check and the
    // refusal comes from the backend, with a different message.
    typeInto(referral, "nn23-nn45");
    QTest::mouseClick(primary(view, Step::referral), Qt::LeftButton);
    waitIdle(view);
    EXPECT_EQ(snackBar(), "That referral code is not valid.");
    EXPECT_EQ(view->currentStep(), Step::referral);
    EXPECT_FALSE(held->profileComplete);

    // Empty: finishes without a referral call, to the dashboard.
    referral->clear();
    // Counted again here because the refused code has already cost a request; the difference below
    // then covers finishing alone.
    const int beforeFinish = backend->endpoints().requestCount();
    QTest::mouseClick(primary(view, Step::referral), Qt::LeftButton);
    waitIdle(view);
    EXPECT_TRUE(held->profileComplete);
    EXPECT_EQ(navigator->pageNames(), QStringList{AppRoutes::dashboardView});
    // Two saves read the network clock, and the welcome mail: no referral call.
    EXPECT_EQ(backend->endpoints().requestCount() - beforeFinish, 2 + 1);
}

// The backend's reply applies the code only with a JSON true for "ok".
TEST_F(CompleteProfileViewTest, AReferralReplyWithoutAJsonTrueIsNotApplied)
{
    signIn("ada@example.com");
    prepareUser(std::nullopt);
    CompleteProfileView* view = open();
    ASSERT_EQ(view->currentStep(), Step::referral);
    RecordingHttpServer backendStandIn;
    // Set after sign-in and opening, which still need the embedded backend. The callable's name
    // takes the place of {name}, which is why the recorded path can be checked at the end.
    AppSettings::instance().set(SettingKey::endpointTemplate, backendStandIn.url("/{name}"));
    // Typed once: a failed attempt leaves the code in the field, so each click in the loop sends
    // it again.
    typeInto(input(view, "referralInput"), "nn23-nn45");
    // Several of these values, such as 1, "true" or an object, would count as true in a loose
    // conversion. The others are null or have no "ok" at all.
    const QByteArray replies[] = {
        R"({"result":{"ok":"no"}})", R"({"result":{"ok":1}})", R"({"result":{"ok":"true"}})",
        R"({"result":{"ok":{}}})", R"({"result":{"ok":null}})", R"({"result":{}})", R"({"result":null})",
    };
    for (const QByteArray& body : replies) {
        SCOPED_TRACE(body.toStdString());
        backendStandIn.setDefaultReply({200, body});
        // Removes the message of the previous round, so the text checked below must come from this
        // reply.
        messenger->clearSnackBars();
        QTest::mouseClick(primary(view, Step::referral), Qt::LeftButton);
        waitIdle(view);
        EXPECT_EQ(snackBar(), "That referral code could not be applied.");
        EXPECT_EQ(view->currentStep(), Step::referral);
        EXPECT_FALSE(held->profileComplete);
    }
    // One request per reply shows that each click reached the server and that none was repeated.
    // It is fatal because first() below needs a non-empty list.
    ASSERT_EQ(backendStandIn.requests().size(), qsizetype(std::size(replies)));
    EXPECT_TRUE(backendStandIn.requests().first().path.endsWith("apply-sales-referral-code"))
        << backendStandIn.requests().first().path.toStdString();
}

TEST_F(CompleteProfileViewTest, AViewThatGoesAwayDuringASaveShowsNothing)
{
    signIn("ada@example.com", "Ada");
    CompleteProfileView* view = open();
    QPointer<CompleteProfileView> watched(view);
    typeInto(input(view, "fullNameInput"), "Ada King");
    QTest::mouseClick(primary(view, Step::profile), Qt::LeftButton);
    ASSERT_TRUE(view->isBusy());
    appContainer().read(navigatorController).goToDashboardView(navigator);
    // Delivers just the pending deletions. The rest of the event loop does not run, so the view is
    // destroyed while its save is still under way.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(watched.isNull());
    // waitIdle() would return at once for a deleted view, so the test waits for the notification
    // that the save itself raises.
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifications > 0; }, 30000));
    settle();
    // Compared after settle(), so a second notification arriving late would be noticed too.
    EXPECT_EQ(notifications, 1) << "the save completes";
    EXPECT_EQ(held->userProvider->displayName, "Ada King");
    EXPECT_EQ(snackBar(), "");
}
