// The main road a new user walks, as one scripted run through the real windows:
// the program's entry sequence in the host's own window with its plug-ins (the
// embedded backend in this test's ORVANE_HOME), sign-in with a new local
// account, the profile wizard with the code from the backend's mail outbox, the
// dashboard, a new basic web project through the create screen (its runtime
// step runs with the machine's node, npm, npx, rg and git), an edit of
// app/page.tsx saved 400 ms after the last key, back to the dashboard, the quit
// through the window's close gate, and a second start of the program.
//
// Everything happens through clicks and keys on the widgets; the screens'
// own objects are only read. Time that the program measures runs on the test's
// clock; waiting for loopback traffic, child processes and worker threads is
// bounded generously in real time. Every failure names its step.

#include "main_window.h"
#include "quit_signals.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "main/orvane_builder_app.h"
#include "process/orvane_safe_process_plugin.h"
#include "services/scrivel/controller.h"
#include "services/runtime/bundled_cursor_sidecar_helper.h"
#include "services/runtime/orvane_runtime_bootstrap_state.h"
#include "services/runtime/orvane_runtime_profile.h"
#include "services/runtime/runtime_component_drivers.h"
#include "infra/navigation_service/app_routes.h"
#include "infra/settings/app_paths.h"
#include "widgets/common/ui_utils/navigation/orvane_navigator.h"
#include "view/complete_profile_view/complete_profile_view.h"
#include "view/create_project_view/create_project_view.h"
#include "view/create_project_view/create_project_view_state.h"
#include "view/dashboard_view/dashboard_view.h"
#include "view/project_editor_view/project_editor_view.h"
#include "view/sign_in_view/sign_in_view.h"
#include "firebase/functions/mail_outbox.h"
#include "firebase/local_backend.h"
#include "widgets/account/sign_in_button_widget.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/interactive/guarded_buttons.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/common/toolbar/orvane_toolbar_back_button.h"
#include "widgets/complete_profile/country_dial_code_picker.h"
#include "widgets/complete_profile/one_time_code_field.h"
#include "widgets/create_project/create_project_stack_widgets.h"
#include "widgets/dashboard_view/dashboard_grid_widget.h"
#include "widgets/dashboard_view/project_card_widget.h"
#include "widgets/popup/local_account_chooser_dialog.h"
#include "widgets/project_editor_view/editor/development_editor_widget.h"
#include "widgets/project_editor_view/editor/open_file_tab_strip.h"
#include "widgets/project_editor_view/explorer/project_explorer_tree_pane.h"
#include "widgets/project_editor_view/explorer/project_explorer_widget.h"
#include "widgets/project_editor_view/ide_session_mode_bar_widget.h"
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"
#include "widgets/project_editor_view/shell/project_editor_shell_widget.h"
#include "widgets/scrivel/scrivel_control.h"

#include "support/fake_clock.h"
#include "support/outbox_mails.h"
#include "support/qt_printers.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Generous: the machine running the tests may be busy.
constexpr int stepLimitMs = 180000;

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Living (not yet reaped) children of this process. The test is the
// subreaper of everything it starts, so orphaned grandchildren count too.
QStringList livingChildren()
{
    QStringList found;
    const QString self = QString::number(::getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString stat = readText(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype close = stat.lastIndexOf(u')');
        if (close < 0)
            continue;
        const QStringList fields = stat.mid(close + 2).split(u' ');
        if (fields.size() > 1 && fields.at(1) == self && fields.at(0) != QStringLiteral("Z"))
            found << pid + QStringLiteral(" ") + stat.mid(stat.indexOf(u'(') + 1, close - stat.indexOf(u'(') - 1);
    }
    return found;
}

QAbstractButton* buttonWithText(QWidget* root, const QString& text)
{
    if (!root)
        return nullptr;
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        if (button->text() == text && button->isVisibleTo(root))
            return button;
    return nullptr;
}

void click(QWidget* widget, QPoint at = QPoint())
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.isNull() ? widget->rect().center() : at);
    QCoreApplication::processEvents(); // what the click queued
}

void typeInto(QLineEdit* field, const QString& text)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

class MainRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Descendants whose parent ended come to this process, so the quit's
        // check sees every process the road started.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        // The agent's sources come from this checkout, as in a developer
        // build of the program (the test programs otherwise name none).
        BundledCursorSidecarHelper::setDeveloperSourceForTesting(std::optional<QString>(ORVANE_ROAD_SIDECAR_SOURCE));
    }
    static void TearDownTestSuite() { BundledCursorSidecarHelper::setDeveloperSourceForTesting(std::nullopt); }

    OrvaneBuilderApp* root() const { return window.findChild<OrvaneBuilderApp*>(); }
    OrvaneNavigator* navigator() const { return root() ? root()->navigator() : nullptr; }
    QStringList pages() const { return navigator() ? navigator()->pageNames() : QStringList(); }
    template <class T>
    T* top() const
    {
        return navigator() ? qobject_cast<T*>(navigator()->topPage()) : nullptr;
    }

    // Waits until `condition` holds, delivering events; with `moveClock` the
    // program's clock moves on by 20 ms each round (animations, holds and
    // debounces of the screens). Bounded in real time.
    bool waitFor(const std::function<bool()>& condition, bool moveClock = true, int limitMs = stepLimitMs)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!condition()) {
            if (elapsed.elapsed() > limitMs)
                return false;
            QTest::qWait(10);
            if (moveClock)
                clock.advance(20ms);
        }
        QCoreApplication::processEvents();
        return true;
    }

    QString outboxFolder() const
    {
        return QDir(AppPaths::dataDir())
            .filePath(orvane::platform::firebase::LocalBackend::defaultFolderName + QLatin1Char('/') +
                      orvane::platform::firebase::MailOutbox::folderName);
    }

    FakeClock clock{QDateTime::currentDateTimeUtc()};
    FakeClockScope clockScope{clock};
    host::MainWindow window;
};

// The wizard's widgets, as the user finds them on its current step.
struct Wizard {
    CompleteProfileView* view;
    QLineEdit* input(const char* name) const { return view->findChild<OrvaneTextField*>(name)->lineEdit(); }
    QPushButton* primary(CompleteProfileStep step) const
    {
        return view->findChild<QStackedWidget*>()->widget(int(step))->findChild<QPushButton*>("primaryButton");
    }
};

TEST_F(MainRoad, ANewUserSignsInCreatesAWebProjectEditsAFileAndItIsSaved)
{
    // --- 1. Entry, sign-in, profile wizard ---------------------------------------
    {
        SCOPED_TRACE("step 1: entry sequence, sign-in and profile wizard");
        window.setUp(); // the plug-ins, then the library's entry sequence
        window.resize(1280, 860);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(waitFor([&] { return top<SignInView>() != nullptr; })) << "no sign-in screen; pages: "
                                                                           << pages().join(u',').toStdString();
        ASSERT_EQ(pages(), QStringList{AppRoutes::signInView});

        click(top<SignInView>()->googleButton());
        LocalAccountChooserDialog* chooser = nullptr;
        ASSERT_TRUE(waitFor([&] { return (chooser = window.findChild<LocalAccountChooserDialog*>()) != nullptr; }))
            << "the local account chooser did not open";
        typeInto(chooser->emailField(), QStringLiteral("ada@analytical.example"));
        typeInto(chooser->nameField(), QStringLiteral("Ada Lovelace"));
        OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window);
        ASSERT_NE(route, nullptr);
        click(route->findChild<QPushButton*>(QStringLiteral("continue")));

        ASSERT_TRUE(waitFor([&] { return top<CompleteProfileView>() != nullptr; })) << "no profile wizard";
        Wizard w{top<CompleteProfileView>()};
        const auto idle = [&] { return waitFor([&] { return !w.view->isBusy(); }); };
        // The step's primary button, then the wizard on the next step.
        const auto next = [&](CompleteProfileStep from, CompleteProfileStep to) {
            click(w.primary(from));
            return idle() && w.view->currentStep() == to;
        };
        ASSERT_TRUE(waitFor([&] { return w.input("fullNameInput")->text() == "Ada Lovelace"; }));
        ASSERT_EQ(w.view->currentStep(), CompleteProfileStep::profile);
        click(w.view->findChild<CountryDialCodePicker*>("countryPicker")->field());
        QTest::keyClicks(QApplication::focusWidget(), "united k");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(next(CompleteProfileStep::profile, CompleteProfileStep::company));
        typeInto(w.input("companyInput"), QStringLiteral("Analytical Engines"));
        ASSERT_TRUE(next(CompleteProfileStep::company, CompleteProfileStep::email));

        click(w.view->findChild<QPushButton*>("sendCodeButton"));
        ASSERT_TRUE(idle());
        NewestMailedCode newest;
        QString code;
        ASSERT_TRUE(waitFor([&] { return (code = newest.of(outboxMails(outboxFolder()))).size() == 5; }))
            << "no verification mail in " << outboxFolder().toStdString();
        const QList<QLineEdit*> boxes = w.view->findChild<OneTimeCodeField*>()->boxes();
        ASSERT_EQ(boxes.size(), 5);
        for (int i = 0; i < 5; ++i) {
            boxes.at(i)->setFocus();
            QTest::keyClicks(boxes.at(i), code.mid(i, 1));
        }
        ASSERT_TRUE(waitFor([&] { return w.view->statusMessage() == QStringLiteral("Email verified."); }))
            << "status: " << w.view->statusMessage().value_or(QString()).toStdString();
        ASSERT_TRUE(next(CompleteProfileStep::email, CompleteProfileStep::phone));
        typeInto(w.input("phoneInput"), QStringLiteral("07400 123456"));
        ASSERT_TRUE(next(CompleteProfileStep::phone, CompleteProfileStep::referral));
        click(w.primary(CompleteProfileStep::referral));
    }

    // --- 2. Dashboard, create screen, runtime step --------------------------------
    QString projectRoot;
    QString projectId;
    QList<OrvaneRuntimeTaskItem> runtimeItems;
    {
        SCOPED_TRACE("step 2: dashboard and a new basic web project");
        ASSERT_TRUE(waitFor([&] { return pages() == QStringList{AppRoutes::dashboardView}; }))
            << "pages: " << pages().join(u',').toStdString();
        DashboardView* dashboard = top<DashboardView>();
        ASSERT_NE(dashboard, nullptr);
        DashboardCreateProjectCardWidget* createCard = nullptr;
        ASSERT_TRUE(waitFor([&] {
            return dashboard->body() == DashboardView::Body::projects &&
                   (createCard = dashboard->findChild<DashboardCreateProjectCardWidget*>()) != nullptr;
        })) << "no new-project tile on the dashboard";
        click(createCard);

        ASSERT_TRUE(waitFor([&] { return top<CreateProjectView>() != nullptr; })) << "no create screen";
        CreateProjectView* create = top<CreateProjectView>();
        QObject::connect(&create->state(), &CreateProjectViewState::changed, create, [&runtimeItems, create] {
            if (const auto& state = create->state().runtimeState())
                runtimeItems = state->items;
        });
        CreateProjectStackOptionTile* webTile = nullptr;
        for (CreateProjectStackOptionTile* tile : create->findChildren<CreateProjectStackOptionTile*>())
            if (tile->type().id == QStringLiteral("web_basic"))
                webTile = tile;
        ASSERT_NE(webTile, nullptr) << "no basic web tile";
        click(webTile);
        ASSERT_EQ(create->state().selectedTypeId(), QStringLiteral("web_basic"));
        typeInto(create->nameField()->lineEdit(), QStringLiteral("Road Shop"));
        ASSERT_TRUE(create->continueButton()->hasAction());
        click(create->continueButton());

        // The runtime step installs the agent's packages with npm: a longer bound.
        ASSERT_TRUE(waitFor([&] { return top<ProjectEditorView>() != nullptr; }, true, 3 * stepLimitMs))
            << "the editor did not open; pages: " << pages().join(u',').toStdString();

        // The runtime step ran on this machine's tools; what has no installer
        // yet reports that it is not built.
        ASSERT_FALSE(runtimeItems.isEmpty()) << "the runtime step reported nothing";
        for (const OrvaneRuntimeTaskItem& item : runtimeItems) {
            SCOPED_TRACE(OrvaneRuntimeComponents::label(item.component).toStdString());
            EXPECT_EQ(item.status, OrvaneRuntimeTaskStatus::ready);
            // Next.js and Three.js have no installer yet; the agent's runtime
            // is installed from this checkout with the machine's npm.
            const bool leastBehaviour = QList<OrvaneRuntimeComponent>{
                OrvaneRuntimeComponent::nextJs, OrvaneRuntimeComponent::threeJs}.contains(item.component);
            if (leastBehaviour)
                EXPECT_EQ(item.installedVersion.value_or(QString()), RuntimeComponentDrivers::skippedVersion)
                    << "built now: take it off the road's list of least behaviour";
            else
                EXPECT_NE(item.installedVersion.value_or(RuntimeComponentDrivers::skippedVersion),
                          RuntimeComponentDrivers::skippedVersion);
        }
    }

    // --- 3. Editor: explorer, tab, typing, undo, two carets ------------------------
    OrvaneScrivEditorWidget* editor = nullptr;
    ProjectExplorerTreePane* pane = nullptr;
    QString original;
    QString expected;
    const QString page = QStringLiteral("app/page.tsx");
    {
        SCOPED_TRACE("step 3: the editor opens the project; app/page.tsx is edited");
        ProjectEditorView* view = top<ProjectEditorView>();
        ProjectExplorerWidget* explorer = nullptr;
        ASSERT_TRUE(waitFor([&] {
            explorer = view->shell() ? view->shell()->explorer() : nullptr;
            pane = explorer ? explorer->pane() : nullptr;
            if (!pane)
                return false;
            for (const auto& row : pane->rows())
                if (row.listKey() == QStringLiteral("d:app"))
                    return true;
            return false;
        })) << "the explorer shows no app folder";
        const auto rowOf = [&](const QString& key) {
            int index = 0;
            for (const auto& row : pane->rows()) {
                if (row.listKey() == key)
                    return index;
                ++index;
            }
            return -1;
        };
        const auto clickRow = [&](const QString& key) {
            const int row = rowOf(key);
            ASSERT_GE(row, 0) << key.toStdString();
            QListView* list = pane->listView();
            const QModelIndex index = list->model()->index(row, 0);
            list->scrollTo(index);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(index).center());
            clock.advance(600ms); // two clicks, not a double click
        };
        if (rowOf(QStringLiteral("f:") + page) < 0)
            clickRow(QStringLiteral("d:app"));
        ASSERT_TRUE(waitFor([&] { return rowOf(QStringLiteral("f:") + page) >= 0; })) << "no app/page.tsx row";
        clickRow(QStringLiteral("f:") + page);

        DevelopmentEditorWidget* area = view->shell()->editor();
        ASSERT_NE(area, nullptr);
        ASSERT_TRUE(waitFor([&] {
            editor = area->codeEditor();
            return editor && area->tabStrip()->tabFor(page) && !editor->isBinding() && !editor->text().isEmpty();
        })) << "app/page.tsx did not open in the editor";
        ASSERT_TRUE(area->tabStrip()->tabFor(page)->isSelected());
        original = editor->text();

        QWidget* control = editor->control();
        control->setFocus(); // a file just opened has its caret at the top
        const QString line = QStringLiteral("const road = 1;");
        QTest::keyClicks(control, line);
        QTest::keyClick(control, Qt::Key_Return);
        ASSERT_EQ(editor->text(), line + "\n" + original);
        // Undo takes the line back a piece at a time (the line break, then
        // words), each press a shorter prefix of what was typed.
        QStringList seen;
        for (int press = 0; press < line.size() + 1 && editor->text() != original; ++press) {
            QTest::keyClick(control, Qt::Key_Z, Qt::ControlModifier);
            seen << editor->text().left(editor->text().size() - original.size());
            ASSERT_TRUE(editor->text().endsWith(original) && (line + "\n").startsWith(seen.last()))
                << "undo left: " << editor->text().toStdString();
        }
        ASSERT_EQ(editor->text(), original) << "undo did not take the typed line back; steps: "
                                            << seen.join(u'|').toStdString();
        QTest::keyClicks(control, line);
        QTest::keyClick(control, Qt::Key_Return);
        ASSERT_EQ(editor->text(), line + "\n" + original);

        // Up to the typed line, a second caret on the line below; both lines
        // get the same text.
        QTest::keyClick(control, Qt::Key_Up);
        QTest::keyClick(control, Qt::Key_Down, Qt::ShiftModifier | Qt::AltModifier);
        ASSERT_TRUE(editor->controller()->hasMultiCursors()) << "no second caret";
        QTest::keyClicks(control, QStringLiteral("// "));
        expected = "// " + line + "\n// " + original;
        ASSERT_EQ(editor->text(), expected);
    }

    // --- 4. The save, 400 ms after the last key -----------------------------------
    {
        SCOPED_TRACE("step 4: saved 400 ms after the last key; explorer and tab show it");
        ProjectEditorView* view = top<ProjectEditorView>();
        DevelopmentEditorWidget* area = view->shell()->editor();
        projectRoot = appContainer().read(ideSessionController).lastExportPath().value_or(QString());
        ASSERT_FALSE(projectRoot.isEmpty());
        const QString onDisk = QDir(projectRoot).filePath(page);
        EXPECT_EQ(readText(onDisk), original);
        OpenFileTab* tab = area->tabStrip()->tabFor(page);
        ASSERT_NE(tab, nullptr);
        EXPECT_TRUE(waitFor([&] { return tab->showsUnsaved() && pane->showsUnsaved(page); }, false))
            << "the tab or the explorer does not show the file unsaved";

        clock.advance(399ms);
        QTest::qWait(50);
        EXPECT_EQ(readText(onDisk), original) << "written before the delay";
        clock.advance(1ms);
        ASSERT_TRUE(waitFor([&] { return readText(onDisk) == expected; }, false)) << "not written";
        ASSERT_TRUE(waitFor([&] { return !tab->showsUnsaved() && !pane->showsUnsaved(page); }, false))
            << "the tab or the explorer still shows the file unsaved";
        EXPECT_EQ(readText(onDisk), expected);
    }

    // --- 5. Back to the dashboard, quit, second start ------------------------------
    {
        SCOPED_TRACE("step 5: back to the dashboard, quit through the close gate, second start");
        ProjectEditorView* view = top<ProjectEditorView>();
        click(view->modeBar()->backButton());
        ASSERT_TRUE(waitFor([&] { return pages() == QStringList{AppRoutes::dashboardView}; }))
            << "pages: " << pages().join(u',').toStdString();
        DashboardView* dashboard = top<DashboardView>();
        ProjectCardWidget* card = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (ProjectCardWidget* candidate : dashboard->cards())
                if (candidate->inputs().project.name == QStringLiteral("road_shop") ||
                    candidate->inputs().project.name == QStringLiteral("Road Shop"))
                    card = candidate;
            return card != nullptr;
        })) << "no card of the new project";
        // The time shown is the opening's, not only the creation's.
        ASSERT_TRUE(card->inputs().lastOpenedAt.has_value()) << "the card does not know the project was opened";
        EXPECT_GE(*card->inputs().lastOpenedAt, card->inputs().project.createdAt);
        EXPECT_EQ(card->timeText(), QStringLiteral("just now"));

        // The window's close button: the gate asks, "Yes" quits; the event
        // loop then ends and the host stops its children.
        bool asked = false;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, &window, [&] {
            clock.advance(20ms);
            OrvaneModalRoute* question = OrvaneModalRoute::topOf(&window);
            if (QAbstractButton* yes = question ? buttonWithText(question, QStringLiteral("Yes")) : nullptr) {
                asked = true;
                click(yes);
            }
        });
        QTimer::singleShot(0, &window, [&] {
            window.close();
            driver.start(10);
        });
        QTimer::singleShot(stepLimitMs, &window, [] { QCoreApplication::exit(99); });
        const int status = host::runUntilQuit(window);
        driver.stop();
        EXPECT_TRUE(asked) << "the close gate did not ask";
        ASSERT_EQ(status, 0) << "the quit did not end the event loop (99: timed out)";
        // The plug-in forgets each child once its end has been seen.
        EXPECT_TRUE(waitFor([&] { return window.processPlugin().trackedIds().isEmpty(); }, false, 30000))
            << "still tracked: " << window.processPlugin().trackedIds().size();
        QStringList children;
        EXPECT_TRUE(waitFor([&] { return (children = livingChildren()).isEmpty(); }, false, 30000))
            << "still running: " << children.join(u',').toStdString();

        // A second start with the same home goes straight to the dashboard.
        QProcess again;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ORVANE_HOME", qEnvironmentVariable("ORVANE_HOME"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        again.setProcessEnvironment(environment);
        again.start(QStringLiteral(ORVANE_START_PROBE), {});
        ASSERT_TRUE(again.waitForStarted(stepLimitMs));
        ASSERT_TRUE(again.waitForFinished(stepLimitMs)) << "the second start did not end";
        const QString output = QString::fromUtf8(again.readAllStandardOutput());
        EXPECT_EQ(again.exitCode(), 0) << QString::fromUtf8(again.readAllStandardError()).toStdString();
        EXPECT_TRUE(output.startsWith(QStringLiteral("frame ") + AppRoutes::dashboardView + QLatin1Char(' ')))
            << "the second start showed first: " << output.toStdString();
    }
}

} // namespace
