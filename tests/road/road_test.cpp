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
#include "widgets/project_editor_view/ai_assistant/ai_assistant_panel_widget.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_question_card_widget.h"
#include "widgets/project_editor_view/ai_assistant/ai_status_line_widget.h"
#include "widgets/project_editor_view/ai_assistant/ai_status_steps_widget.h"
#include "widgets/project_editor_view/ai_assistant/ai_thinking_block_widget.h"
#include "widgets/project_editor_view/ai_assistant/work_log/ai_activity_feed_widget.h"
#include "widgets/project_editor_view/ai_assistant/work_log/ai_command_block_widget.h"
#include "controller/ai_assistant_controller/ai_assistant_stream_display.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_markdown_summary_widget.h"
#include "widgets/project_editor_view/ai_assistant/ai_turn_progress_strip.h"
#include <QSet>
#include "controller/account_controller/controller_account.h"
#include "infra/clock/app_clock.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_widget.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_send_button.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_header_widget.h"
#include "widgets/common/ide/ide_sidebar_toggle.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "infra/settings/app_settings.h"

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
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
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

// The scripted model endpoint on 127.0.0.1 the assistant's turn talks to:
// node runs tests/support/scripted_model_server.mjs with `steps`, and prints
// its port.
class ScriptedModelServer {
public:
    bool start(const QJsonArray& steps)
    {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (node.isEmpty() || !m_folder.isValid())
            return false;
        QFile script(m_folder.filePath(QStringLiteral("model-script.json")));
        if (!script.open(QIODevice::WriteOnly))
            return false;
        script.write(QJsonDocument(QJsonObject{{"steps", steps}, {"models", QJsonArray{"scripted-model"}}})
                         .toJson(QJsonDocument::Compact));
        script.close();
        m_process.start(node, {QStringLiteral(ORVANE_TEST_FIXTURES "/../support/scripted_model_server.mjs"),
                               script.fileName()});
        if (!m_process.waitForStarted(stepLimitMs))
            return false;
        QElapsedTimer elapsed;
        elapsed.start();
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running && elapsed.elapsed() < stepLimitMs)
            m_process.waitForReadyRead(100);
        port = m_process.readLine().trimmed().toInt();
        return port > 0;
    }
    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(stepLimitMs);
        }
    }
    ~ScriptedModelServer() { stop(); }
    // How many completion requests the server has seen (for failure messages).
    QString requests() const
    {
        QNetworkAccessManager network;
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(baseUrl() + QStringLiteral("/requests"))));
        QElapsedTimer elapsed;
        elapsed.start();
        while (!reply->isFinished() && elapsed.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const QString body = QString::fromUtf8(reply->readAll());
        delete reply;
        return body;
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/v1").arg(port); }
    int port = 0;

private:
    QTemporaryDir m_folder;
    QProcess m_process;
};

QJsonObject toolStep(const QString& name, const QJsonObject& arguments)
{
    return QJsonObject{{"toolCalls", QJsonArray{QJsonObject{{"name", name}, {"arguments", arguments}}}},
                       {"usage", QJsonObject{{"prompt_tokens", 1200}, {"completion_tokens", 80}}}};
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

    // The texts of the visible labels (notices, snack bars), for failure messages.
    static QString shownTexts()
    {
        QStringList texts;
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* label = qobject_cast<QLabel*>(widget); label && label->isVisible() && !label->text().isEmpty())
                texts << label->text().left(200);
        return texts.join(QStringLiteral(" | "));
    }

    // A finished answer of the panel rendered as full Markdown.
    static bool renderedAnswer(QWidget* panel)
    {
        for (AiMarkdownSummaryWidget* summary : panel->findChildren<AiMarkdownSummaryWidget*>())
            if (summary->isVisible() && summary->showsFullRendering() && summary->isRichPaintReady())
                return true;
        return false;
    }

    // The selected chat's messages, for failure messages.
    static QString transcript()
    {
        QStringList lines;
        for (const MessageModel& message : appContainer().read(aiAssistantController).chats().messages())
            lines << QStringLiteral("[%1] %2").arg(int(message.role)).arg(message.content.left(6000));
        return lines.join(QStringLiteral(" | "));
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
    // The model endpoint of the assistant's turn (step 5): read the page, edit
    // its first line, run a short command, ask one question, answer in Markdown.
    const QString question = QStringLiteral("Which accent colour should the page use?");
    ScriptedModelServer model;
    ASSERT_TRUE(model.start(QJsonArray{
        QJsonObject{{"reasoning", "The road lives in the page: read it first."},
                    {"toolCalls", QJsonArray{QJsonObject{{"name", "read"}, {"arguments", QJsonObject{{"path", "app/page.tsx"}}}}}},
                    {"usage", QJsonObject{{"prompt_tokens", 1200}, {"completion_tokens", 80}}}},
        toolStep("edit", {{"path", "app/page.tsx"},
                          {"old_string", "// const road = 1;\n"},
                          {"new_string", "// const road = 2;\n"}}),
        toolStep("run_command", {{"command", "echo checked-$((6*7))"}}),
        toolStep("orvane_ask", {{"id", "accent"},
                                {"prompt", question},
                                {"options", QJsonArray{QJsonObject{{"id", "teal"}, {"label", "Teal"}, {"recommended", true}},
                                                       QJsonObject{{"id", "amber"}, {"label", "Amber"}}}},
                                {"allowCustom", false},
                                {"multiSelect", false}}),
        QJsonObject{{"text", "### User-facing summary\n\n## Done\n\nThe road is now 2.\n\n- edited app/page.tsx\n"
                              "- checked it\n\n```sh\necho checked-42\n```\n"},
                    {"usage", QJsonObject{{"prompt_tokens", 2100}, {"completion_tokens", 300}}}},
    })) << "the scripted model server did not start";
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelEndpointBaseUrl), model.baseUrl());
    // The scripted endpoint takes any key; the backend hands the configured one to each billed turn.
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelApiKey), QStringLiteral("road-model-key"));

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

    // --- 5. The assistant: a new chat, a prompt, the turn ----------------------------
    {
        SCOPED_TRACE("step 5: the assistant panel, a new chat and a prompt sent with Enter");
        ProjectEditorView* view = top<ProjectEditorView>();
        auto* panel = qobject_cast<AiAssistantPanelWidget*>(view->shell()->assistant());
        ASSERT_NE(panel, nullptr);
        AiChatHeaderWidget* header = nullptr;
        ASSERT_TRUE(waitFor([&] { return (header = panel->findChild<AiChatHeaderWidget*>()) && header->isVisible(); }))
            << "the assistant panel shows no chat header";
        // Hidden through its header, shown again through the editor's control.
        ASSERT_NE(header->hideButton(), nullptr);
        click(header->hideButton());
        const auto showControl = [&]() -> IdeSidebarToggleButton* {
            for (IdeSidebarToggleButton* button : view->findChildren<IdeSidebarToggleButton*>())
                if (button->toolTip() == QStringLiteral("Show AI assistant") && button->isVisible())
                    return button;
            return nullptr;
        };
        ASSERT_TRUE(waitFor([&] { return showControl() != nullptr && !panel->isVisible(); }))
            << "hiding the assistant left no control to show it";
        click(showControl());
        ASSERT_TRUE(waitFor([&] { return panel->isVisible() && header->isVisible(); })) << "the assistant did not open";

        ASSERT_TRUE(waitFor([&] { return header->newChatButton()->isVisible() &&
                                         header->newChatButton()->toolTip() == AiChatHeaderWidget::newChatTooltip; }))
            << "the new-chat button stays busy: " << header->newChatButton()->toolTip().toStdString();
        click(header->newChatButton());
        AiAssistantComposerBarWidget* bar = nullptr;
        ASSERT_TRUE(waitFor([&] { return (bar = panel->composerBar()) && panel->isComposerShown() && bar->isVisible(); }))
            << "the new chat shows no composer";
        QPlainTextEdit* field = bar->promptField()->plainTextEdit();
        ASSERT_NE(field, nullptr);
        field->setFocus();
        const QString prompt = QStringLiteral("Make the road two and check it.");
        QTest::keyClicks(field, prompt);
        ASSERT_EQ(field->toPlainText(), prompt);
        // As a user would: Enter once the send button says the prompt can go
        // (the codebase index of the project comes first).
        ASSERT_TRUE(waitFor([&] { return bar->sendButton()->isSendEnabled(); }))
            << "the send button stays off: " << bar->sendButton()->toolTip().toStdString();
        ASSERT_EQ(field->toPlainText(), prompt) << "the typed prompt was lost while waiting";
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] {
            for (const MessageModel& message : appContainer().read(aiAssistantController).chats().messages())
                if (message.role == MessageRole::user && message.content.contains(prompt))
                    return true;
            return false;
        })) << "Enter did not send the prompt; the field holds \"" << field->toPlainText().toStdString()
            << "\"; shown: " << shownTexts().toStdString();
    }

    {
        SCOPED_TRACE("step 6: the turn runs: a read, an edit, a command and a question answered in its card");
        ControllerAiAssistant& assistant = appContainer().read(aiAssistantController);
        ProjectEditorView* view = top<ProjectEditorView>();
        auto* panel = qobject_cast<AiAssistantPanelWidget*>(view->shell()->assistant());
        // The live display of the running turn refreshes at most once every
        // 500 ms of the app's clock, the first at once and one trailing.
        const qint64 refreshesBefore = assistant.streamDisplay().refreshCount();
        const QDateTime sentAt = AppClock::instance().nowUtc();
        const qint64 balanceBefore = appContainer().read(controllerAccount).userModel()->tokenBalance;

        const auto shown = [&]<class W>(W*) {
            for (W* each : panel->findChildren<W*>())
                if (each->isVisible())
                    return true;
            return false;
        };
        bool sawStatus = false;
        QSet<QString> seenKinds;
        AiQuestionCardWidget* card = nullptr;
        ASSERT_TRUE(waitFor([&] {
            sawStatus = sawStatus || shown(static_cast<AiStatusStepsWidget*>(nullptr)) ||
                        shown(static_cast<AiStatusLineWidget*>(nullptr)) || shown(static_cast<AiTurnProgressStrip*>(nullptr));
            for (QWidget* each : panel->findChildren<QWidget*>())
                if (each->isVisible() && QString::fromLatin1(each->metaObject()->className()).startsWith(u"Ai"))
                    seenKinds.insert(QString::fromLatin1(each->metaObject()->className()));
            for (AiQuestionCardWidget* each : panel->findChildren<AiQuestionCardWidget*>())
                if (each->isVisible() && !each->isAnswered())
                    card = each;
            return card != nullptr;
        })) << "no question card; model requests: " << model.requests().toStdString() << "; turn busy: "
                 << assistant.anyTurnBusy() << "; messages: " << transcript().toStdString();
        // The agent waits on the question: the turn is still streaming, and
        // its row shows what it did so far.
        EXPECT_TRUE(assistant.anyTurnBusy()) << "the question came after the turn, not during it";
        EXPECT_TRUE(shown(static_cast<AiThinkingBlockWidget*>(nullptr))) << "no thinking block while it streams";
        EXPECT_TRUE(sawStatus) << "no status line or steps while it streamed; shown: "
                               << QStringList(seenKinds.begin(), seenKinds.end()).join(u',').toStdString();
        EXPECT_TRUE(shown(static_cast<AiActivityFeedWidget*>(nullptr))) << "no work log while it streams";
        EXPECT_TRUE(shown(static_cast<AiCommandBlockWidget*>(nullptr))) << "no command card while it streams";
        EXPECT_TRUE(readText(QDir(projectRoot).filePath(page)).startsWith("// const road = 2;\n"))
            << "the edit before the question is not on disk";
        ASSERT_NE(card->continueButton(), nullptr);
        click(card->continueButton());

        // The answer goes back to the waiting agent, which finishes the turn.
        ASSERT_TRUE(waitFor([&] {
            if (assistant.anyTurnBusy())
                return false;
            for (const MessageModel& message : assistant.chats().messages())
                if (message.role == MessageRole::assistant && message.content.contains(QStringLiteral("## Done")))
                    return true;
            return false;
        })) << "the turn did not finish with its answer; busy: " << assistant.anyTurnBusy()
                         << "; model requests: " << model.requests().toStdString()
                         << "; messages: " << transcript().toStdString();
        const qint64 refreshes = assistant.streamDisplay().refreshCount() - refreshesBefore;
        const qint64 spanMs = sentAt.msecsTo(AppClock::instance().nowUtc());
        EXPECT_GT(refreshes, 0) << "the live display never refreshed";
        EXPECT_LE(refreshes, 1 + spanMs / 500 + 1) << refreshes << " refreshes in " << spanMs << " ms of the app's clock";
        EXPECT_EQ(model.requests().count(QStringLiteral("\"finished\":true")), 5)
            << "one model request per step: " << model.requests().toStdString();

        // The Markdown answer renders in full (its heading, list and code block).
        if (!waitFor([&] { return renderedAnswer(panel); })) {
            QStringList states;
            for (AiMarkdownSummaryWidget* summary : panel->findChildren<AiMarkdownSummaryWidget*>())
                states << QStringLiteral("visible=%1 full=%2 ready=%3").arg(summary->isVisible()).arg(summary->showsFullRendering()).arg(summary->isRichPaintReady());
            ADD_FAILURE() << "the answer is not rendered; summaries: " << states.join(u';').toStdString()
                          << "; messages: " << transcript().toStdString();
        }

        // The edit is on disk and in the open editor, with no unsaved mark.
        EXPECT_TRUE(readText(QDir(projectRoot).filePath(page)).startsWith("// const road = 2;\n"));
        DevelopmentEditorWidget* area = view->shell()->editor();
        OpenFileTab* tab = area->tabStrip()->tabFor(page);
        ASSERT_NE(tab, nullptr);
        EXPECT_TRUE(waitFor([&] { return area->codeEditor()->text().startsWith("// const road = 2;\n"); }))
            << "the editor still shows: " << area->codeEditor()->text().left(40).toStdString();
        EXPECT_FALSE(tab->showsUnsaved()) << "the agent's edit shows as unsaved";
        EXPECT_FALSE(pane->showsUnsaved(page));

        // The turn's tokens are settled against the balance the app holds.
        EXPECT_TRUE(waitFor([&] { return appContainer().read(controllerAccount).userModel()->tokenBalance < balanceBefore; }))
            << "the balance stayed at " << balanceBefore;
    }

    // The chat as the turn left it: the project's next opening shows it again.
    const auto chatLines = [] {
        QStringList lines;
        for (const MessageModel& message : appContainer().read(aiAssistantController).chats().messages())
            lines << QStringLiteral("%1: %2").arg(int(message.role)).arg(message.content);
        return lines;
    };
    const QStringList turnChat = chatLines();

    // --- 7. Back to the dashboard, quit, second start ------------------------------
    {
        model.stop();
        SCOPED_TRACE("step 7: back to the dashboard, quit through the close gate, second start");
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

        // Opened again, the project's chat comes back from storage as it was,
        // its answer rendered; then back to the dashboard.
        click(card);
        ASSERT_TRUE(waitFor([&] { return top<ProjectEditorView>() != nullptr; })) << "the project did not open again";
        EXPECT_TRUE(waitFor([&] { return chatLines() == turnChat; }))
            << "the restored chat differs: " << chatLines().join(u'|').left(2000).toStdString();
        EXPECT_TRUE(waitFor([&] {
            auto* again = qobject_cast<AiAssistantPanelWidget*>(top<ProjectEditorView>()->shell()->assistant());
            return again && renderedAnswer(again);
        })) << "the restored answer is not rendered";
        click(top<ProjectEditorView>()->modeBar()->backButton());
        ASSERT_TRUE(waitFor([&] { return pages() == QStringList{AppRoutes::dashboardView}; }))
            << "pages after the second visit: " << pages().join(u',').toStdString();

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
