// One scripted run of the whole first visit, offscreen, wired as the host wires
// the application: a new local account signs in, the profile wizard takes it
// through every step (the e-mail code read from the backend's outbox, as its
// owner would read the mail) and the dashboard follows.

#include "view/complete_profile_view/complete_profile_view.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "firebase/auth/local_account_registry.h"
#include "firebase/common/mail_outbox.h"
#include "firebase/local_backend.h"
#include "firebase/store/local_document_backend.h"
#include "infra/locale/get_storage_helper.h"
#include "main/orvane_builder_app.h"
#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/google_sign_in.h"
#include "orvane/platform/plugin_registry.h"
#include "orvane/platform/secure_storage.h"
#include "remote/services/internet_probe.h"
#include "remote/services/services.h"
#include "secure_storage/file_secure_storage.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/fake_window_manager.h"
#include "services/account/account_profile_setup_helper.h"
#include "infra/clock/app_store_clock.h"
#include "infra/navigation_service/app_routes.h"
#include "infra/settings/app_settings.h"
#include "widgets/common/ui_utils/navigation/orvane_navigator.h"
#include "view/sign_in_view/sign_in_view.h"
#include "widgets/account/account_entrance.h"
#include "widgets/account/sign_in_button_widget.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/complete_profile/country_dial_code_picker.h"
#include "widgets/complete_profile/one_time_code_field.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using orvane::platform::GoogleAccountCandidate;
using orvane::platform::GoogleAccountChoice;
using orvane::platform::PluginRegistry;
using Step = CompleteProfileStep;

// Members are destroyed in reverse order of declaration, after TearDown has run: the window goes
// first and takes the application widget with it, then the backend, and the temporary folder that
// holds their files last. A new member that uses the folder or the clock has to be declared below
// them.
class NewLocalUser : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A static switch, so it outlives this fixture; TearDown turns it back on for the tests
        // that follow in the same process.
        AccountEntrance::setAnimationsEnabled(false);
        // A failed ASSERT here leaves SetUp and skips the test body, but TearDown still runs. That
        // is why TearDown touches neither the backend nor the root widget, which may still be
        // null.
        auto started = orvane::platform::firebase::LocalBackend::start({folder.filePath("backend"), appStoreClock()});
        ASSERT_TRUE(started.ok()) << started.error().toStdString();
        backend = started.value();
        // The plugins and settings are in place before the application widget is built further
        // down, so its first page already finds the local backend behind them.
        backend->registerPlugins();
        // Stands in for the account chooser: it ignores the parent and the candidates and answers
        // at once, so no dialog waits for input. The wizard's prefilled name and e-mail address
        // are later compared with these two values.
        backend->registerAuthPlugins(folder.filePath("auth_session.json"),
                                     [](QObject*, QList<GoogleAccountCandidate>)
                                         -> QCoro::Task<std::optional<GoogleAccountChoice>> {
                                         co_return GoogleAccountChoice{"ada@analytical.example", "Ada Lovelace"};
                                     });
        PluginRegistry::instance().registerService<orvane::platform::SecureStorage>(
            std::make_shared<orvane::secure_storage::FileSecureStorage>(folder.filePath("secure.json")));
        AppSettings::instance().set(SettingKey::endpointTemplate, backend->endpointTemplate());
        AppSettings::instance().set(SettingKey::networkTimeUrl, backend->serverRootUrl());
        // The probe looks up the endpoint server's own host, 127.0.0.1.
        AppSettings::instance().set(SettingKey::internetProbeHost, QString());
        appContainer().read(backendServices).internetProbe().setLookup({});
        // Runs the store's initialisation to its end before the application widget is constructed.
        runTask(appContainer().read(localKeyValueStore).init());

        root = new OrvaneBuilderApp(OrvaneBuilderApp::applicationOptions(&manager, AppRoutes::signInView), &window);
        window.setCentralWidget(root);
        window.resize(1280, 860);
        window.show();
        OrvaneScaffoldMessenger::install(&window);
        // Qt reports a focus widget only for the active window, and offscreen no window manager
        // activates one. The country picker steps send their keys to QApplication::focusWidget()
        // and depend on this.
        QApplication::setActiveWindow(&window);
        drainEvents();
    }

    void TearDown() override
    {
        AccountEntrance::setAnimationsEnabled(true);
        // The settings and the plugin registry are process-wide singletons. Without this reset a
        // later test would be pointed at the endpoint of a backend that no longer runs.
        AppSettings::instance().set(SettingKey::endpointTemplate, QString());
        AppSettings::instance().set(SettingKey::networkTimeUrl, QString());
        PluginRegistry::instance().clear();
    }

    QWidget* top() const { return root->navigator()->topPage(); }
    // Null while another page is on top. input() and primary() dereference the result unchecked,
    // so call them only once the wizard is known to be showing.
    CompleteProfileView* wizard() const { return qobject_cast<CompleteProfileView*>(top()); }

    // Waits (bounded, in real time: loopback traffic) for a condition.
    bool waitFor(const std::function<bool()>& condition)
    {
        // Returns as soon as the condition holds, so the 30 seconds are spent only on a failure.
        // The drain afterwards lets queued follow-up events land before the caller checks the
        // widgets.
        const bool met = QTest::qWaitFor(condition, 30000);
        drainEvents();
        return met;
    }
    // Needs the wizard to be on top as well as idle, so it cannot serve for the last step, where
    // the dashboard replaces the wizard; the test waits on the page names there.
    bool waitIdle() { return waitFor([this] { return wizard() && !wizard()->isBusy(); }); }

    QLineEdit* input(const char* name) const { return wizard()->findChild<OrvaneTextField*>(name)->lineEdit(); }
    // The enum value doubles as the page index of the stacked widget, so the order of the steps
    // and of the pages must agree. The search starts at the page because the pages share the
    // object name "primaryButton".
    QPushButton* primary(Step step) const
    {
        return wizard()->findChild<QStackedWidget*>()->widget(int(step))->findChild<QPushButton*>("primaryButton");
    }
    // Selecting everything first makes the typed text replace a prefilled value, so "Ada Lovelace"
    // becomes "Ada King" and not a mixture. Key events take the path of real typing, which
    // setText() would bypass.
    void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    // The code in the newest verification mail to `address`.
    QString mailedCode(const QString& address) const
    {
        QDir outbox(backend->outbox()->folder());
        QString code;
        // QDir::Time alone lists the newest file first; Reversed puts it last. The loop overwrites
        // the code at each match, so the newest matching mail wins, and the result stays empty
        // when none matches.
        for (const QString& name : outbox.entryList({"*.eml"}, QDir::Files, QDir::Time | QDir::Reversed)) {
            QFile file(outbox.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString mail = QString::fromUtf8(file.readAll());
            // The code counts only as the first line of the body: the blank line that ends the
            // headers, exactly five digits, then a line end. Digits elsewhere in the mail are not
            // picked up.
            const auto match = QRegularExpression("\\r\\n\\r\\n(\\d{5})\\r\\n").match(mail);
            if (mail.contains("\r\nTo: " + address + "\r\n") && match.hasMatch())
                code = match.captured(1);
        }
        return code;
    }

    QTemporaryDir folder;
    FakeClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC)};
    // The scope is built from the clock, so the clock must be declared first. Both exist before
    // SetUp hands appStoreClock() to the backend.
    FakeClockScope clockScope{clock};
    std::shared_ptr<orvane::platform::firebase::LocalBackend> backend;
    FakeWindowManager manager;
    QMainWindow window;
    // Not owned here: the window takes ownership when the widget becomes its central widget.
    OrvaneBuilderApp* root = nullptr;
};

} // namespace

// Step changes are checked with ASSERT, since the input that follows addresses the fields of the
// next page; plain values use EXPECT, so one wrong value does not hide the others.
TEST_F(NewLocalUser, SignsInThroughTheWizardToTheDashboard)
{
    auto* signIn = qobject_cast<SignInView*>(top());
    ASSERT_NE(signIn, nullptr);
    ASSERT_NE(signIn->googleButton(), nullptr);
    QTest::mouseClick(signIn->googleButton(), Qt::LeftButton);

    // A new account: its document is created, and the wizard replaces the stack.
    ASSERT_TRUE(waitFor([this] { return wizard() != nullptr; }));
    EXPECT_EQ(root->navigator()->pageNames(), QStringList{AppRoutes::completeProfileView});
    // The name is filled in asynchronously, possibly after the page appears. Typing before it has
    // arrived would race with the prefill.
    ASSERT_TRUE(waitFor([this] { return input("fullNameInput")->text() == "Ada Lovelace"; }));
    EXPECT_EQ(wizard()->currentStep(), Step::profile);
    EXPECT_EQ(wizard()->stepLabels().size(), 5);

    // Name and country.
    type(input("fullNameInput"), "Ada King");
    wizard()->findChild<CountryDialCodePicker*>("countryPicker")->open();
    // The open picker holds the focus, so the keys filter its list. The "k" is needed to tell this
    // country from others that begin with "United"; Return takes the match.
    QTest::keyClicks(QApplication::focusWidget(), "united k");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(wizard()->selectedCountryName(), "United Kingdom");
    QTest::mouseClick(primary(Step::profile), Qt::LeftButton);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(wizard()->currentStep(), Step::company);

    type(input("companyInput"), "Analytical Engines");
    QTest::mouseClick(primary(Step::company), Qt::LeftButton);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(wizard()->currentStep(), Step::email);

    // The Google address is not taken as verified: a mailed code proves it.
    EXPECT_EQ(input("emailInput")->text(), "ada@analytical.example");
    EXPECT_FALSE(primary(Step::email)->isEnabled());
    QTest::mouseClick(wizard()->findChild<QPushButton*>("sendCodeButton"), Qt::LeftButton);
    ASSERT_TRUE(waitIdle());
    const QString code = mailedCode("ada@analytical.example");
    // Also catches a missing mail, for which mailedCode() returns an empty string.
    ASSERT_EQ(code.size(), 5);
    // Filling in the whole code is enough to start the check; no button is pressed before the
    // wait.
    wizard()->findChild<OneTimeCodeField*>()->setCode(code);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(wizard()->statusMessage(), QStringLiteral("Email verified."));
    QTest::mouseClick(primary(Step::email), Qt::LeftButton);
    // No wait is needed: the address is already verified, so the click itself moves on to the
    // phone step.
    ASSERT_EQ(wizard()->currentStep(), Step::phone);

    // The dial code follows from the country picked in the first step.
    EXPECT_EQ(wizard()->findChild<CountryDialCodePicker*>("dialCodePicker")->displayText(), "+44");
    // Typed in national form, with a trunk zero and a space. With +44 in front and both of those
    // dropped it has to be stored as +447400123456, which is checked below.
    type(input("phoneInput"), "07400 123456");
    QTest::mouseClick(primary(Step::phone), Qt::LeftButton);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(wizard()->currentStep(), Step::referral);

    // Nothing is entered here, so the referral step must let the user pass with an empty field.
    QTest::mouseClick(primary(Step::referral), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return root->navigator()->pageNames() == QStringList{AppRoutes::dashboardView}; }));
    // The controller keeps a route stack of its own, which has to agree with the pages the
    // navigator shows.
    EXPECT_EQ(appContainer().read(navigatorController).routeStack(), QStringList{AppRoutes::dashboardView});

    // What the backend holds now.
    const auto& held = appContainer().read(controllerAccount).userModel();
    ASSERT_TRUE(held.has_value());
    const QString uid = held->uid();
    // Reads the document straight from the backend under the service identity, so the checks below
    // see what was stored and not the application's copy in memory.
    const auto service = backend->documents()->storeActingAs(orvane::platform::firebase::ActingUser::service());
    const QVariantMap stored = runTask(service->getDocument("Users/" + uid)).value().data;
    EXPECT_EQ(stored.value("profileComplete"), QVariant(true));
    EXPECT_EQ(stored.value("country").toString(), "United Kingdom");
    EXPECT_EQ(stored.value("companyName").toString(), "Analytical Engines");
    const QVariantMap identity = stored.value("userProvider").toMap();
    EXPECT_EQ(identity.value("displayName").toString(), "Ada King");
    EXPECT_EQ(identity.value("email").toString(), "ada@analytical.example");
    EXPECT_EQ(identity.value("emailVerified"), QVariant(true));
    EXPECT_EQ(identity.value("phoneNumber").toString(), "+447400123456");
    EXPECT_EQ(backend->accounts()->account(uid)->displayName, "Ada King") << "the authentication account follows";
    EXPECT_FALSE(AccountProfileSetupHelper::needsProfileSetup(held));
}
