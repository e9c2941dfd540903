// The main road a new user walks, as one scripted run through the real windows:
// the program's entry sequence in the host's own window with its plug-ins (the
// embedded backend in this test's ORVANE_HOME), sign-in with a new local
// account, the profile wizard with the code from the backend's mail outbox, the
// dashboard, a new basic web project through the create screen (its runtime
// step runs with the machine's node, npm, npx, rg and git), an edit of
// app/page.tsx typed after a click on its tab and saved 400 ms after the last
// key, back to the dashboard, the quit through the window's close gate, and a
// second start of the program.
//
// Everything happens through clicks and keys on the widgets; the screens'
// own objects are only read. Time that the program measures runs on the test's
// clock; waiting for loopback traffic, child processes and worker threads is
// bounded generously in real time. Every failure names its step.

#include "road_fixture.h"
#include "road_walk.h"
#include "quit_signals.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "process/orvane_safe_process_plugin.h"
#include "services/scrivel/controller.h"
#include "services/runtime/orvane_runtime_bootstrap_state.h"
#include "services/runtime/orvane_runtime_profile.h"
#include "services/runtime/runtime_component_drivers.h"
#include "infra/navigation_service/app_routes.h"
#include "view/dashboard_view/dashboard_view.h"
#include "view/project_editor_view/project_editor_view.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/interactive/guarded_buttons.h"
#include "widgets/common/toolbar/orvane_toolbar_back_button.h"
#include "widgets/dashboard_view/project_card_widget.h"
#include "widgets/project_editor_view/editor/development_editor_widget.h"
#include "widgets/project_editor_view/editor/open_file_tab_strip.h"
#include "widgets/project_editor_view/explorer/project_explorer_tree_pane.h"
#include "widgets/project_editor_view/ide_session_mode_bar_widget.h"
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"
#include "widgets/project_editor_view/shell/project_editor_shell_widget.h"
#include "widgets/scrivel/scrivel_control.h"
#include "widgets/project_editor_view/ai_assistant/ai_assistant_panel_widget.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_question_card_widget.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_status_line_widget.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_status_steps_widget.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_thinking_block_widget.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_activity_feed_widget.h"
#include "widgets/project_editor_view/ai_assistant/work_log/ai_command_block_widget.h"
#include "controller/ai_assistant_controller/context/ai_assistant_stream_display.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_markdown_summary_widget.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_turn_progress_strip.h"
#include <QSet>
#include "controller/account_controller/controller_account.h"
#include "infra/clock/app_clock.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_header_widget.h"
#include "widgets/common/ide/ide_sidebar_toggle.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "infra/settings/app_settings.h"
#include "infra/app_constant/app_constant.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "support/coro_test.h"

#include "support/qt_printers.h"
#include "support/assistant_pieces.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using road::buttonWithText;
using road::click;
using road::livingChildren;
using road::readText;
using road::renderedAnswer;
using road::shownTexts;
using road::stepLimitMs;
using road::transcript;

// What the user's AI turns have paid, as the backend's ledger holds it (each
// turn's row holds minus what it paid); none when it cannot be read.
std::optional<qint64> aiTurnsPaid(const QString& uid)
{
    const std::optional<QList<QVariantMap>> rows = runTask(CRUDFirestore::getDocumentsWhere(
        AppConstant::transactionHistoryCollection, QStringLiteral("userUid"), uid));
    if (!rows)
        return std::nullopt;
    qint64 paid = 0;
    for (const QVariantMap& row : *rows)
        if (row.value(QStringLiteral("type")).toString() == QStringLiteral("ai_debit"))
            paid -= row.value(QStringLiteral("amount")).toLongLong();
    return paid;
}

QJsonObject toolStep(const QString& name, const QJsonObject& arguments)
{
    return QJsonObject{{"toolCalls", QJsonArray{QJsonObject{{"name", name}, {"arguments", arguments}}}},
                       {"usage", QJsonObject{{"prompt_tokens", 1200}, {"completion_tokens", 80}}}};
}

class MainRoad : public road::RoadFixture {
protected:
    QStringList pages() const { return walk.pages(); }
    template <class T>
    T* top() const
    {
        return walk.top<T>();
    }
    bool waitFor(const std::function<bool()>& condition, bool moveClock = true, int limitMs = stepLimitMs)
    {
        return walk.waitFor(condition, moveClock, limitMs);
    }

};

TEST_F(MainRoad, ANewUserSignsInCreatesAWebProjectEditsAFileAndItIsSaved)
{
    // The model endpoint of the assistant's turn (step 5): read the page, edit
    // its first line, run a short command, ask one question, answer in Markdown.
    const QString question = QStringLiteral("Which accent colour should the page use?");
    road::ScriptedModelServer model;
    ASSERT_TRUE(model.start(QJsonArray{
        QJsonObject{{"reasoning", "The road lives in the page: read it first."},
                    {"toolCalls", QJsonArray{QJsonObject{{"name", "read"}, {"arguments", QJsonObject{{"path", "app/page.tsx"}}}}}},
                    {"usage", QJsonObject{{"prompt_tokens", 1200}, {"completion_tokens", 80}}}},
        toolStep("edit", {{"path", "app/page.tsx"},
                          {"old_string", "// const road = 1;\n"},
                          {"new_string", "// const road = 2;\n"}}),
        toolStep("run_command", {{"command", "git status --short"}}),
        toolStep("orvane_ask", {{"id", "accent"},
                                {"prompt", question},
                                {"options", QJsonArray{QJsonObject{{"id", "teal"}, {"label", "Teal"}, {"recommended", true}},
                                                       QJsonObject{{"id", "amber"}, {"label", "Amber"}}}},
                                {"allowCustom", false},
                                {"multiSelect", false}}),
        QJsonObject{{"text", "### User-facing summary\n\n## Done\n\nThe road is now 2.\n\n- edited app/page.tsx\n"
                              "- checked it\n\n```sh\ngit status --short\n```\n"},
                    {"usage", QJsonObject{{"prompt_tokens", 2100}, {"completion_tokens", 300}}}},
    })) << "the scripted model server did not start";
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelEndpointBaseUrl), model.baseUrl());
    // The scripted endpoint takes any key; the backend hands the configured one to each billed turn.
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelApiKey), QStringLiteral("road-model-key"));

    // --- 1. Entry, sign-in, profile wizard ---------------------------------------
    {
        SCOPED_TRACE("step 1: entry sequence, sign-in and profile wizard");
        ASSERT_EQ(walk.start(), QString());
        ASSERT_EQ(walk.signInNewUser(QStringLiteral("ada@analytical.example"), QStringLiteral("Ada Lovelace")), QString());
    }

    // --- 2. Dashboard, create screen, runtime step --------------------------------
    QString projectRoot;
    QString projectId;
    QList<OrvaneRuntimeTaskItem> runtimeItems;
    {
        SCOPED_TRACE("step 2: dashboard and a new basic web project");
        ASSERT_EQ(walk.createWebProject(QStringLiteral("Road Shop"), &runtimeItems), QString());

        // The runtime step ran on this machine's tools; the agent's runtime is
        // installed from this checkout with the machine's npm, and the managed
        // web runtimes placed above are found ready.
        ASSERT_FALSE(runtimeItems.isEmpty()) << "the runtime step reported nothing";
        for (const OrvaneRuntimeTaskItem& item : runtimeItems) {
            SCOPED_TRACE(OrvaneRuntimeComponents::label(item.component).toStdString());
            EXPECT_EQ(item.status, OrvaneRuntimeTaskStatus::ready);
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
        ASSERT_EQ(walk.openFromExplorer(page), QString());
        editor = walk.editor();
        pane = walk.explorerPane();
        original = editor->text();

        QWidget* control = editor->control();
        // A click on the file's tab puts the keys into its text (a file
        // just opened has its caret at the top).
        OpenFileTab* pageTab = top<ProjectEditorView>()->shell()->editor()->tabStrip()->tabFor(page);
        ASSERT_NE(pageTab, nullptr);
        QTest::mouseClick(pageTab, Qt::LeftButton, {}, QPoint(12, OpenFileTab::height / 2));
        ASSERT_TRUE(waitFor([&] { return control->hasFocus(); }, false))
            << "the tab click left the focus on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        const QString line = QStringLiteral("const road = 1;");
        QTest::keyClicks(QApplication::focusWidget(), line);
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
    // The balance and the ledger before the turn begins (its begin reserves).
    const QString uid = appContainer().read(controllerAccount).userModel()->uid();
    const qint64 balanceBefore = appContainer().read(controllerAccount).userModel()->tokenBalance;
    const std::optional<qint64> paidBefore = aiTurnsPaid(uid);
    ASSERT_TRUE(paidBefore) << "the ledger cannot be read";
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

        ASSERT_EQ(walk.sendPromptInNewChat(QStringLiteral("Make the road two and check it.")), QString());
    }

    {
        SCOPED_TRACE("step 6: the turn runs: a read, an edit, a command and a question answered in its card");
        ControllerAiAssistant& assistant = appContainer().read(aiAssistantController);
        ProjectEditorView* view = top<ProjectEditorView>();
        auto* panel = qobject_cast<AiAssistantPanelWidget*>(view->shell()->assistant());
        // The live display of the running turn refreshes at most once every
        // 500 ms of the app's clock, the first at once and one trailing.
        const qint64 refreshesBefore = piecesOf(assistant).streamDisplay().refreshCount();
        const qint64 streamEndsBefore = piecesOf(assistant).streamDisplay().streamEndRefreshCount();
        const QDateTime sentAt = AppClock::instance().nowUtc();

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
            for (const MessageModel& message : assistant.messages())
                if (message.role == MessageRole::assistant && message.content.contains(QStringLiteral("## Done")))
                    return true;
            return false;
        })) << "the turn did not finish with its answer; busy: " << assistant.anyTurnBusy()
                         << "; model requests: " << model.requests().toStdString()
                         << "; messages: " << transcript().toStdString();
        // The model's next step got the answer picked in the card (the recommended option).
        const QString sent = model.requests();
        const qsizetype answerAt = sent.indexOf(QStringLiteral("selectedOptionIds"));
        EXPECT_TRUE(answerAt >= 0 && sent.mid(answerAt, 60).contains(QStringLiteral("teal")))
            << "the card's answer did not reach the agent: " << sent.toStdString();
        const qint64 refreshes = piecesOf(assistant).streamDisplay().refreshCount() - refreshesBefore;
        const qint64 spanMs = sentAt.msecsTo(AppClock::instance().nowUtc());
        EXPECT_GT(refreshes, 0) << "the live display never refreshed";
        // Besides the throttled ones, each end of a stream refreshes once
        // (twice when it lands during a parse: it runs again after it).
        const qint64 streamEnds = piecesOf(assistant).streamDisplay().streamEndRefreshCount() - streamEndsBefore;
        EXPECT_LE(refreshes, 1 + spanMs / 500 + 1 + 2 * streamEnds)
            << refreshes << " refreshes in " << spanMs << " ms of the app's clock, " << streamEnds << " stream ends";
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

        // The turn is settled, and the balance the app holds dropped by what
        // the backend's ledger settled for it.
        AiTurnBillingIntentStore& intents = piecesOf(assistant).billing().intentStore();
        ASSERT_TRUE(waitFor([&] { return intents.listOpenForUid(uid).isEmpty(); })) << "the turn's bill stays open";
        const std::optional<qint64> paidAfter = aiTurnsPaid(uid);
        ASSERT_TRUE(paidAfter) << "the ledger cannot be read";
        const qint64 settled = *paidAfter - *paidBefore;
        EXPECT_GT(settled, 0) << "the turn paid nothing";
        EXPECT_TRUE(waitFor([&] {
            return appContainer().read(controllerAccount).userModel()->tokenBalance == balanceBefore - settled;
        })) << "the balance went from " << balanceBefore << " to "
            << appContainer().read(controllerAccount).userModel()->tokenBalance << ", the ledger settled " << settled;
    }

    // The chat as the turn left it: the project's next opening shows it again.
    const auto chatLines = [] {
        QStringList lines;
        for (const MessageModel& message : appContainer().read(aiAssistantController).messages())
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
        const QString errors = QString::fromUtf8(again.readAllStandardError());
        EXPECT_EQ(again.exitCode(), 0) << errors.toStdString();
        // It leaves with the page's animations running: they go back to Qt's
        // own driver while the event dispatcher that its timer needs is there.
        EXPECT_FALSE(errors.contains(QLatin1String("QBasicTimer"))) << errors.toStdString();
        EXPECT_TRUE(output.startsWith(QStringLiteral("frame ") + AppRoutes::dashboardView + QLatin1Char(' ')))
            << "the second start showed first: " << output.toStdString();
    }
}

} // namespace
