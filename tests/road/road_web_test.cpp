// The main road of a web project after its first edit, as one scripted run
// through the real windows: the edit saved as a version in the Save dialog
// and shared to the embedded backend; a type error typed into a TypeScript
// file shown under Problems and cleared by its fix; an assistant turn that
// edits a file and is stopped by the user while its answer streams; the
// Next.js dev server previewed where a Next.js runtime is installed; the
// project made a plain static site in the explorer (a page created and
// renamed, the Next.js configuration deleted), served by the web preview
// started from the run toolbar and read from the DOM by a headless Chromium,
// the preview stopped and its port free again. Then a second installation
// (this test program again, started with a home of its own whose backend
// setting names this installation's backend folder): a new user whom this
// one shares the project with from its card, who accepts, gets the saved
// version into a folder of their own and saves at the same time as this
// installation: one wins, the other is told to fetch the newer version and,
// once it has, saves again, so nothing is lost. Then both change the first
// lines of the same two files: the member's save is shared first, this
// installation's fetch meets the conflict, its conflict screen lists both
// files, it keeps its own line in one and takes the member's in the other,
// and its Save shares the result, which the member fetches: both end on the
// same version. Last, another installation
// signing in as the same user, opening the project through its own screens
// and finding the edited text, and this installation, signed out, told that
// the account is active elsewhere.
//
// Beside it, the whole road once more as a new user walks it from a fresh
// home: sign-in and profile, the dashboard, a new web project, an edit saved,
// an assistant turn, the edit saved as a version, the page previewed.
//
// Everything happens through clicks and keys on the widgets; the screens' own
// objects are only read. Every failure names its step. The preview's own
// browser is the machine's Chromium, started headless (no display here).

#include "road_fixture.h"
#include "road_walk.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/analyzer_controller/controller_analyzer.h"
#include "controller/debug_controller/controller_debug.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "infra/navigation_service/app_routes.h"
#include "infra/settings/app_settings.h"
#include "services/ai/agent/cursor_agent_runtime.h"
#include "services/ai/tools/cursor_sidecar_process.h"
#include "services/git/git_remote_store.h"
#include "services/preview/web_debug_session.h"
#include "services/runtime/orvane_runtime_paths.h"
#include "view/dashboard_view/dashboard_view.h"
#include "view/project_editor_view/project_editor_view.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/ide/ide_panel_header_icon_button.h"
#include "widgets/common/option_chip/orvane_option_chip.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/common/toolbar/orvane_toolbar_segment_button.h"
#include "widgets/dashboard_view/project_settings_dialog_widget.h"
#include "widgets/preview/preview_run_toolbar_widget.h"
#include "widgets/project_editor_view/ai_assistant/ai_assistant_panel_widget.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_file_diff_block_widget.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_widget.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_stop_button.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_activity_feed_widget.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_click_row.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_markdown_summary_widget.h"
#include "widgets/project_editor_view/bottom_panel/ide_bottom_panel_widget.h"
#include "services/scrivel/controller.h"
#include "widgets/project_editor_view/bottom_panel/problems_panel_widget.h"
#include "widgets/project_editor_view/cloud_sync/cloud_sync_conflict_pane.h"
#include "widgets/project_editor_view/cloud_sync/cloud_sync_toolbar_widget.h"
#include "widgets/project_editor_view/cloud_sync/project_cloud_sync_dialog_widget.h"
#include "widgets/project_editor_view/editor/development_editor_widget.h"
#include "widgets/project_editor_view/explorer/new_file_dialog.h"
#include "widgets/project_editor_view/explorer/project_explorer_context_menu_widget.h"
#include "widgets/project_editor_view/explorer/project_explorer_tree_pane.h"
#include "widgets/project_editor_view/explorer/project_explorer_widget.h"
#include "widgets/project_editor_view/ide_session_mode_bar_widget.h"
#include "widgets/project_editor_view/editor/open_file_tab_strip.h"
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"
#include "widgets/project_editor_view/shell/project_editor_shell_widget.h"
#include "widgets/scrivel/scrivel_control.h"

#include "controller/ai_assistant_controller/context/ai_assistant_stream_display.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "widgets/common/text_input/orvane_inline_rename_field.h"

#include "support/start_task.h"
#include "support/assistant_pieces.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QLabel>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using road::click;
using road::heard;
using road::otherInstallation;
using road::portFree;
using road::press;
using road::buttonWithText;
using road::freshHome;
using road::readText;
using road::shownTexts;
using road::stepLimitMs;
using road::tell;
using road::transcript;

// The second installation's mode: the e-mail address, the project's name and
// the file whose text it reports, separated by newlines.
constexpr const char* secondInstallationVariable = "ORVANE_ROAD_WEB_SECOND";
// The second member's mode: the e-mail address, the name, the project's name,
// the file the member edits and the folder through which both installations
// tell each other where they are, separated by newlines.
constexpr const char* memberVariable = "ORVANE_ROAD_WEB_MEMBER";
// Set in the program the fresh-home road starts: it walks the road there.
constexpr const char* freshRoadVariable = "ORVANE_ROAD_WEB_FRESH";
const QString memberEmail = QStringLiteral("margaret@apollo.example");
const QString memberName = QStringLiteral("Margaret Hamilton");
const QString memberFile = QStringLiteral("app/layout.tsx");
const QString memberLine = QStringLiteral("// saved by the second member\n");
const QString email = QStringLiteral("grace@compiler.example");
const QString userName = QStringLiteral("Grace Hopper");
const QString projectName = QStringLiteral("Road Web");
const QString page = QStringLiteral("app/page.tsx");
const QString editedLine = QStringLiteral("// saved as a version on the web road\n");
// The first lines both installations give the same two files in the conflict step.
const QString ownerConflictLine = QStringLiteral("// the owner's first line\n");
const QString memberConflictLine = QStringLiteral("// the member's first line\n");

// A folder laid out as the managed Next.js runtime (its node_modules holding
// next, react, react-dom, gsap and typescript), as the program's install
// leaves it; the road previews the Next.js project with it when it is set.
constexpr const char* nextRuntimeVariable = "ORVANE_ROAD_NEXT_RUNTIME";

// The Next.js runtime named by the variable, linked where the program looks
// for its managed runtime; empty when none is installed here.
QString placeNextRuntime()
{
    const QString given = qEnvironmentVariable(nextRuntimeVariable);
    if (given.isEmpty() || !QFileInfo(given + QStringLiteral("/node_modules/next/dist/bin/next")).isFile())
        return {};
    const QString managed = OrvaneRuntimePaths::managedPath(QStringLiteral("next"));
    QDir().mkpath(QFileInfo(managed).absolutePath());
    if (!QFileInfo(managed).exists() && !QFile::link(QFileInfo(given).absoluteFilePath(), managed))
        return {};
    return given;
}

// The DOM of `url` as a headless Chromium renders it, once it holds `wanted`
// (a dev server may answer before it has compiled the page); the last DOM
// read otherwise.
QString renderedDom(const QUrl& url, const QString& wanted, const std::function<bool(const std::function<bool()>&)>& waitFor)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        return QStringLiteral("(no chromium on the PATH: scripts/install-deps installs it)");
    QString dom;
    waitFor([&] {
        QTemporaryDir profile;
        QProcess browser;
        browser.start(chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                                 QStringLiteral("--user-data-dir=") + profile.path(), QStringLiteral("--dump-dom"),
                                 url.toString()});
        if (!browser.waitForStarted(stepLimitMs) ||
            !waitFor([&] { return browser.state() == QProcess::NotRunning; })) {
            browser.kill();
            browser.waitForFinished(stepLimitMs);
            return false;
        }
        dom = QString::fromUtf8(browser.readAllStandardOutput());
        return dom.contains(wanted);
    });
    return dom;
}

class WebRoad : public road::RoadFixture {
protected:
    static void SetUpTestSuite()
    {
        RoadFixture::SetUpTestSuite();
        // The preview opens its browser as on a desktop; here Chromium has no
        // display, so it runs headless with the session's own arguments.
        browserFolder = new QTemporaryDir;
        const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        const QString wrapper = browserFolder->filePath(QStringLiteral("chromium-headless"));
        QFile script(wrapper);
        if (!chromium.isEmpty() && script.open(QIODevice::WriteOnly)) {
            script.write("#!/bin/sh\nexec '" + chromium.toUtf8() + "' --headless --no-sandbox --disable-gpu \"$@\"\n");
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            WebDebugSettings settings;
            settings.browserExecutable = wrapper;
            WebDebugHelper::Testing::setSettings(settings);
        }
    }
    static void TearDownTestSuite()
    {
        WebDebugHelper::Testing::setSettings(std::nullopt);
        delete browserFolder;
        browserFolder = nullptr;
        RoadFixture::TearDownTestSuite();
    }
    static inline QTemporaryDir* browserFolder = nullptr;

    template <class T>
    T* top() const
    {
        return walk.top<T>();
    }
    bool waitFor(const std::function<bool()>& condition, bool moveClock = true, int limitMs = stepLimitMs)
    {
        return walk.waitFor(condition, moveClock, limitMs);
    }
    ProjectEditorView* view() const { return walk.editorView(); }
    // The code editor shown now (the area makes it again for another file).
    OrvaneScrivEditorWidget* editor() const { return view()->shell()->editor()->codeEditor(); }
    ControllerProjectGit& git() const { return appContainer().read(projectGitController); }
    QString projectRoot() const
    {
        return appContainer().read(ideSessionController).lastExportPath().value_or(QString());
    }

    // Pastes `text` at the start of the open file (as typed, brackets and
    // quotes would be closed for the user) and waits until it is saved.
    QString typeAtTop(const QString& text)
    {
        OrvaneScrivEditorWidget* editor = this->editor();
        const QString before = editor->text();
        QWidget* control = editor->control();
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Home, Qt::ControlModifier);
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(control, Qt::Key_V, Qt::ControlModifier);
        if (editor->text() != text + before)
            return QStringLiteral("the editor holds: ") + editor->text().left(80);
        const QString path = QDir(projectRoot()).filePath(walk.editorPath());
        if (!waitFor([&] { return readText(path) == text + before; }))
            return QStringLiteral("not saved to ") + path;
        return {};
    }

    ProblemsPanelWidget* errors() const { return walk.problems(); }
    std::string listed() const { return walk.listedProblems().toStdString(); }

    struct Problem {
        QString file;
        QString wrong;
        QString messageWord; // what the message names; empty: any
        QString otherFile = {}; // open first, then the problem's row is clicked
    };

    // The Problems row that shows `issue`.
    QWidget* problemRow(const CodeIssue& issue) const
    {
        ProblemsPanelWidget* panel = errors();
        if (!panel)
            return nullptr;
        const QString location = ProblemsPanelWidget::locationText(issue);
        for (QWidget* row : panel->findChildren<QWidget*>(QStringLiteral("problem-row")))
            if (auto* place = row->findChild<QLabel*>(QStringLiteral("problem-location"));
                place && place->text() == location && row->isVisible())
                return row;
        return nullptr;
    }
    // The caret of the editor, one-based line and column (UTF-16 units).
    std::pair<int, int> caret() const
    {
        ScrivelController* controller = editor()->controller();
        const ScrivelDocument& document = controller->document();
        const ScalarOffset offset = controller->selection().extentOffset;
        qint64 line = 0;
        while (line + 1 < document.lineCount() && document.getLineStartOffset(line + 1) <= offset)
            ++line;
        const QString before = document.getLineText(line).left(int(offset - document.getLineStartOffset(line)));
        return {int(line) + 1, int(before.size()) + 1};
    }
    bool caretAt(int line, int column) const { return caret() == std::pair{line, column}; }
    std::string caretText() const
    {
        const auto [line, column] = caret();
        return std::to_string(line) + ":" + std::to_string(column);
    }
    // `wrong` pasted on the first line of the file: an error on that line
    // shows under Problems, and goes once the text is deleted again.
    void problemShowsAndClears(const Problem& each)
    {
        SCOPED_TRACE(each.file.toStdString());
        if (walk.editorPath() != each.file) {
            ASSERT_EQ(walk.openFromExplorer(each.file), QString());
        }
        const auto shownError = [&]() -> std::optional<CodeIssue> {
            ProblemsPanelWidget* panel = errors();
            if (!panel)
                return std::nullopt;
            for (const CodeIssue& issue : panel->issues())
                if (issue.file == each.file && issue.type == CodeIssueType::error && issue.line == 1)
                    return issue;
            return std::nullopt;
        };
        QElapsedTimer sinceKey;
        sinceKey.start();
        ASSERT_EQ(typeAtTop(each.wrong), QString());
        std::optional<CodeIssue> issue;
        ASSERT_TRUE(waitFor([&] { return (issue = shownError()).has_value(); }))
            << "no error under Problems; it shows: "
            << (errors() ? errors()->emptyText().toStdString() : std::string("no Problems panel")) << "; "
            << appContainer().read(analyzerController).diagnostics().size() << " diagnostics; " << listed();
        // A figure of the road, not a limit: the time from the key to the row.
        std::printf("keystroke to diagnostic on screen (%s): %lld ms\n", qPrintable(each.file), sinceKey.elapsed());
        EXPECT_TRUE(issue->message.contains(each.messageWord)) << issue->message.toStdString() << "; all: " << listed();
        if (!each.otherFile.isEmpty()) {
            // A click on the problem's row, from another file's tab, opens the
            // file at the problem's line and column.
            ASSERT_EQ(walk.openFromExplorer(each.otherFile), QString());
            QWidget* row = problemRow(*issue);
            ASSERT_NE(row, nullptr) << "no row for the problem; rows: " << listed();
            road::press(row);
            ASSERT_TRUE(waitFor([&] { return walk.editorPath() == each.file; }))
                << "the click opened " << walk.editorPath().toStdString();
            ASSERT_TRUE(waitFor([&] { return caretAt(issue->line, issue->column); }))
                << "the caret is not at " << issue->line << ":" << issue->column << " but at " << caretText();
        }
        // Fixed: the first line's wrong text is taken away again.
        QWidget* control = editor()->control();
        QTest::keyClick(control, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < each.wrong.size(); ++i)
            QTest::keyClick(control, Qt::Key_Delete);
        ASSERT_TRUE(waitFor([&] { return !shownError().has_value(); }))
            << "the fixed error stays under Problems: " << listed();
    }

    // One side of two saves at once: this installation's Save pressed once
    // the other side's is ready too. Either it wins (its version is the
    // cloud's) or it is told to fetch the newer version first; then the user
    // fetches (the other side's version merged in, nothing of this one lost)
    // and saves again. Answers "won" or "lost", else what went wrong.
    QString raceSave(const QString& folder, const QString& mine, const QString& theirs)
    {
        ProjectCloudSyncDialogWidget* dialog = walk.openSaveDialog();
        if (!dialog)
            return QStringLiteral("the save chip opened no Save dialog");
        if (!waitFor([&] { return dialog->saveButton()->isEnabled() && !git().isBusy(); }))
            return QStringLiteral("Save stays disabled: ") + dialog->saveButton()->toolTip();
        tell(folder, mine);
        if (!waitFor([&] { return heard(folder, theirs); }, false, 3 * stepLimitMs))
            return QStringLiteral("the other installation never got ready");
        const int versions = git().log().size();
        click(dialog->saveButton());
        // The version is saved here either way; shared unless a newer one came first.
        if (!waitFor([&] {
                return !git().isBusy() && git().log().size() > versions &&
                       (cloudHoldsHead() || git().lastError() || git().incoming() > 0);
            }))
            return QStringLiteral("the save did not end; outgoing: %1; graph: %2").arg(git().outgoing()).arg(graph());
        if (!git().lastError() && git().incoming() == 0)
            return QStringLiteral("won");
        if (git().lastError() && *git().lastError() != GitRemoteStore::staleMessage)
            return QStringLiteral("the save failed: ") + *git().lastError();
        // Told either way: "Fetch the newer version first", or saved here with
        // "Saved. Fetch the newer version to continue."
        if (!waitFor([&] { return shownTexts().contains(QStringLiteral("Fetch the newer version")); }))
            return QStringLiteral("the loser was not told; shown: ") + shownTexts();
        if (!waitFor([&] { return dialog->fetchButton()->isEnabled(); }))
            return QStringLiteral("Fetch stays disabled: ") + dialog->fetchButton()->toolTip();
        click(dialog->fetchButton());
        if (!waitFor([&] { return !git().isBusy() && git().incoming() == 0 && git().lastFetchAppliedIncoming(); }))
            return QStringLiteral("the fetch did not bring the newer version; graph: ") + graph();
        if (!waitFor([&] { return dialog->saveButton()->isEnabled(); }))
            return QStringLiteral("Save stays disabled after the fetch: ") + dialog->saveButton()->toolTip();
        click(dialog->saveButton());
        if (!waitFor([&] { return !git().isBusy() && (cloudHoldsHead() || git().lastError()); }) || git().lastError())
            return QStringLiteral("the save after the fetch failed: ") + git().lastError().value_or(QString()) + graph();
        return QStringLiteral("lost");
    }

    // `line` put first in the page and the layout, and Save pressed in the Save
    // dialog (left open in `dialog`) until the version is made here.
    QString saveFirstLines(const QString& line, ProjectCloudSyncDialogWidget*& dialog)
    {
        for (const QString& file : {page, memberFile}) {
            if (const QString opened = walk.openFromExplorer(file); !opened.isEmpty())
                return opened;
            if (const QString typed = typeAtTop(line); !typed.isEmpty())
                return typed;
        }
        dialog = walk.openSaveDialog();
        if (!dialog)
            return QStringLiteral("the save chip opened no Save dialog");
        if (!waitFor([&] { return dialog->saveButton()->isEnabled() && !git().isBusy(); }))
            return QStringLiteral("Save stays disabled: ") + dialog->saveButton()->toolTip();
        const int versions = git().log().size();
        click(dialog->saveButton());
        if (!waitFor([&] { return !git().isBusy() && git().log().size() > versions; }))
            return QStringLiteral("the save did not end: ") + git().lastError().value_or(QString()) + graph();
        return {};
    }

    // Whether the cloud's version of the current branch is this repository's
    // HEAD (read from the backend, as the other installations see it).
    bool cloudHoldsHead()
    {
        if (!git().projectId() || git().log().isEmpty())
            return false;
        const auto ref = startTask(GitRemoteStore::getRef(git().currentBranch(), *git().projectId()));
        if (!waitFor([&] { return ref->has_value(); }, false))
            return false;
        return **ref && (**ref)->sha == git().log().first().sha;
    }

    // The project's versions and the cloud's, for failure messages.
    QString graph() const
    {
        QProcess log;
        log.setWorkingDirectory(projectRoot());
        log.start(QStringLiteral("git"), {QStringLiteral("log"), QStringLiteral("--oneline"), QStringLiteral("--all"),
                                          QStringLiteral("--graph"), QStringLiteral("--decorate")});
        log.waitForFinished(stepLimitMs);
        return QString::fromUtf8(log.readAllStandardOutput());
    }

    // The save chip's Save dialog, its Save pressed: a new version, shared
    // (none waits to go out) and the chip says so. The dialog stays open.
    ProjectCloudSyncDialogWidget* saveAVersion()
    {
        ProjectCloudSyncDialogWidget* dialog = walk.openSaveDialog();
        [&] {
            ASSERT_NE(dialog, nullptr) << "the save chip opened no Save dialog";
            ASSERT_TRUE(waitFor([&] { return dialog->saveButton()->isEnabled(); }))
                << "Save stays disabled: " << dialog->saveButton()->toolTip().toStdString();
            const QString before = git().log().isEmpty() ? QString() : git().log().first().sha;
            click(dialog->saveButton());
            ASSERT_TRUE(waitFor([&] {
                return !git().isBusy() && !git().log().isEmpty() && git().log().first().sha != before &&
                       view()->modeBar()->saveChip()->look().label == QStringLiteral("Saved") && git().outgoing() == 0 &&
                       cloudHoldsHead();
            }, true, stepLimitMs)) << "chip: " << view()->modeBar()->saveChip()->look().label.toStdString() << "; busy: " << git().isBusy()
                << "; outgoing: " << git().outgoing() << "; versions: " << git().log().size() << "; before: "
                << before.toStdString() << "; local edits: " << git().hasLocalEdits() << "; unsaved: "
                << appContainer().read(ideSessionController).hasVisibleUnsavedEdits()
                << "; incoming: " << git().incoming() << "; graph: " << graph().toStdString()
                << "; error: " << git().lastError().value_or(QString()).toStdString() << "; shown: " << shownTexts().toStdString();
        }();
        return dialog;
    }

    // Replaces the open file's whole text (select all, paste) and waits until
    // it is saved.
    QString replaceText(const QString& text)
    {
        QWidget* control = editor()->control();
        control->setFocus();
        QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(control, Qt::Key_V, Qt::ControlModifier);
        if (editor()->text() != text)
            return QStringLiteral("the editor holds: ") + editor()->text().left(80);
        const QString path = QDir(projectRoot()).filePath(walk.editorPath());
        if (!waitFor([&] { return readText(path) == text; }))
            return QStringLiteral("not saved to ") + path;
        return {};
    }

    // The explorer's rows as the user sees them; -1 when `key` shows no row.
    ProjectExplorerTreePane* pane() const { return view()->shell()->explorer()->pane(); }
    int rowOf(const QString& key) const
    {
        int index = 0;
        for (const auto& row : pane()->rows()) {
            if (row.listKey() == key)
                return index;
            ++index;
        }
        return -1;
    }
    QPoint rowCentre(int row) const
    {
        QListView* list = pane()->listView();
        const QModelIndex index = list->model()->index(row, 0);
        list->scrollTo(index);
        return list->visualRect(index).center();
    }
    // The row's context menu (the first row: the project's root), and its entry `label` clicked.
    QString chooseFromRowMenu(int row, const QString& label)
    {
        if (row < 0)
            return QStringLiteral("no such row for \"%1\"").arg(label);
        QTest::mousePress(pane()->listView()->viewport(), Qt::RightButton, Qt::NoModifier, rowCentre(row));
        QTest::mouseRelease(pane()->listView()->viewport(), Qt::RightButton, Qt::NoModifier, rowCentre(row));
        ProjectExplorerContextMenuWidget* menu = nullptr;
        if (!waitFor([&] { return (menu = window.findChild<ProjectExplorerContextMenuWidget*>()) && menu->isVisible(); }))
            return QStringLiteral("no context menu");
        for (int i = 0; i < menu->items().size(); ++i)
            if (menu->items().at(i).label == label) {
                click(menu, menu->rowRect(i).center());
                return waitFor([&] { return window.findChild<ProjectExplorerContextMenuWidget*>() == nullptr; })
                           ? QString()
                           : QStringLiteral("the context menu stays open");
            }
        return QStringLiteral("the context menu has no \"%1\"").arg(label);
    }

    // The project made a plain static site in the explorer: its Next.js
    // configuration, open in the editor, deleted from its row's menu (its tab
    // closes with it), and a manifest that names no packages to serve.
    QString makeStaticSite()
    {
        const QString config = QStringLiteral("next.config.ts");
        if (QString opened = walk.openFromExplorer(config); !opened.isEmpty())
            return opened;
        if (QString chosen = chooseFromRowMenu(rowOf(QStringLiteral("f:") + config), QStringLiteral("Delete")); !chosen.isEmpty())
            return chosen;
        QAbstractButton* confirm = nullptr;
        if (!waitFor([&] {
                OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window);
                return (confirm = route ? buttonWithText(route, QStringLiteral("Delete")) : nullptr) != nullptr;
            }))
            return QStringLiteral("no confirmation of the delete; shown: ") + shownTexts();
        click(confirm);
        if (!waitFor([&] { return !QFileInfo::exists(QDir(projectRoot()).filePath(config)); }))
            return config + QStringLiteral(" stays");
        if (!waitFor([&] { return !view()->shell()->editor()->tabStrip()->tabFor(config) && rowOf(QStringLiteral("f:") + config) < 0; }))
            return QStringLiteral("the editor or the explorer still shows ") + config;
        if (QString opened = walk.openFromExplorer(QStringLiteral("package.json")); !opened.isEmpty())
            return opened;
        return replaceText(QStringLiteral("{\n  \"name\": \"road-web\",\n  \"private\": true\n}\n"));
    }

    // A new file of the kind labelled `kind`, named `name`, at the project's
    // top from the root's context menu; `made` is its path once the editor shows it.
    QString newFileAtTop(const QString& kind, const QString& name, QString& made)
    {
        if (QString chosen = chooseFromRowMenu(0, QStringLiteral("New File...")); !chosen.isEmpty())
            return chosen;
        NewFileDialog* dialog = nullptr;
        if (!waitFor([&] { return (dialog = window.findChild<NewFileDialog*>()) && dialog->isVisible(); }))
            return QStringLiteral("no new-file dialog");
        QString kindId;
        for (const ProjectNewFileType& type : dialog->typeList()->types())
            if (type.label == kind)
                kindId = type.id;
        if (kindId.isEmpty())
            return QStringLiteral("no %1 kind").arg(kind);
        click(dialog->typeList(), dialog->typeList()->rowRect(kindId).center());
        if (dialog->state().selectedType().id != kindId)
            return QStringLiteral("the %1 kind is not selected").arg(kind);
        road::typeInto(dialog->nameField()->lineEdit(), name);
        made = dialog->state().previewPath();
        QTest::keyClick(dialog->nameField()->lineEdit(), Qt::Key_Return);
        if (!waitFor([&] { return QFileInfo(QDir(projectRoot()).filePath(made)).isFile(); }))
            return made + QStringLiteral(" was not made");
        if (!waitFor([&] { return walk.editorPath() == made; }))
            return QStringLiteral("the editor did not open %1 but %2").arg(made, walk.editorPath());
        return {};
    }

    IdePanelHeaderIconButton* toolbarButton(const QString& tip) const { return walk.runToolbarButton(tip); }
    // "Run preview" in the run toolbar: the page at `page` relative to the
    // served address holds `wanted` as Chromium renders it, the address has
    // `port`; then "Stop preview" ends the run and frees the port.
    void previewShows(const QString& pagePath, int port, const QString& wanted)
    {
        ControllerDebug& debug = appContainer().read(debugController);
        const auto log = [&] { return debug.logLines().join(u'\n').right(2000).toStdString(); };
        ASSERT_TRUE(waitFor([&] { return toolbarButton(QStringLiteral("Run preview")) != nullptr; })) << "no Run preview";
        click(toolbarButton(QStringLiteral("Run preview")));
        ASSERT_TRUE(waitFor([&] { return debug.session().state == DebugSessionState::running && debug.session().previewUrl; }))
            << "the preview does not run; log: " << log();
        const QUrl address(*debug.session().previewUrl);
        EXPECT_EQ(address.port(), port) << address.toString().toStdString();
        const QUrl url = address.resolved(QUrl(pagePath));
        const QString dom = renderedDom(url, wanted, [&](const std::function<bool()>& condition) { return waitFor(condition, false); });
        EXPECT_TRUE(dom.contains(wanted)) << url.toString().toStdString() << " rendered: " << dom.left(1000).toStdString()
                                          << "; the run's log: " << log();
        ASSERT_TRUE(debug.isSessionActive()) << "the preview stopped by itself; log: " << log();

        ASSERT_TRUE(waitFor([&] { return toolbarButton(QStringLiteral("Stop preview")) != nullptr; }))
            << "no Stop preview in the run toolbar; its status: "
            << (view()->findChild<PreviewRunToolbarWidget*>() ? view()->findChild<PreviewRunToolbarWidget*>()->statusLabel().toStdString()
                                                               : std::string("no run toolbar"));
        click(toolbarButton(QStringLiteral("Stop preview")));
        ASSERT_TRUE(waitFor([&] { return !debug.isSessionActive(); })) << "the run did not stop; log: " << log();
        EXPECT_TRUE(waitFor([&] { return portFree(port); })) << "port " << port << " stays taken";
    }

};

TEST_F(WebRoad, AVersionIsSavedFetchedElsewherePreviewedAndItsProblemsShow)
{
    if (qEnvironmentVariableIsSet(secondInstallationVariable) || qEnvironmentVariableIsSet(memberVariable))
        GTEST_SKIP() << "the first installation's road";
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    ASSERT_TRUE(road::placeLanguageServers(QStringLiteral(ORVANE_ROAD_LANGSERVERS)))
        << "no language servers in " << ORVANE_ROAD_LANGSERVERS << " (./dev installs them)";
    const QString nextRuntime = placeNextRuntime();
    // The assistant's model (step 4): an edit of the page, then an answer
    // whose first words stream and whose rest never comes.
    const QString agentLine = QStringLiteral("// edited by the agent on the web road\n");
    const QString partialAnswer = QStringLiteral("The page now says who edited it; next I will check");
    road::ScriptedModelServer model;
    ASSERT_TRUE(model.start(QJsonArray{
        QJsonObject{{"toolCalls", QJsonArray{QJsonObject{{"name", "edit"},
                                                         {"arguments", QJsonObject{{"path", page},
                                                                                   {"old_string", editedLine},
                                                                                   {"new_string", agentLine}}}}}},
                    {"usage", QJsonObject{{"prompt_tokens", 1200}, {"completion_tokens", 80}}}},
        QJsonObject{{"text", partialAnswer}, {"holdMs", -1}},
    })) << "the scripted model server did not start";
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelEndpointBaseUrl), model.baseUrl());
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelApiKey), QStringLiteral("road-model-key"));

    {
        SCOPED_TRACE("step 1: sign-in, a new web project, an edit of app/page.tsx");
        ASSERT_EQ(walk.start(), QString());
        ASSERT_EQ(walk.signInNewUser(email, userName), QString());
        ASSERT_EQ(walk.createWebProject(projectName), QString());
        ASSERT_EQ(walk.openFromExplorer(page), QString());
        ASSERT_EQ(typeAtTop(editedLine), QString());
    }

    {
        SCOPED_TRACE("step 2: the Save dialog saves the edit as a version and shares it");
        ProjectCloudSyncDialogWidget* dialog = saveAVersion();
        if (HasFatalFailure())
            return;
        // The versions pane lists it.
        OrvaneOptionChip* history = nullptr;
        for (OrvaneOptionChip* chip : dialog->findChildren<OrvaneOptionChip*>())
            if (chip->label().startsWith(QStringLiteral("History")))
                history = chip;
        ASSERT_NE(history, nullptr) << "no History tab";
        press(history);
        ASSERT_EQ(dialog->tab(), ProjectCloudSyncDialogWidget::Tab::history);
        EXPECT_GE(git().historySummaries().size(), 1);
        QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return window.findChild<ProjectCloudSyncDialogWidget*>() == nullptr; }))
            << "the Save dialog did not close";
    }

    {
        SCOPED_TRACE("step 3: an error typed into a TypeScript, a CSS and a JSON file (step 6: an HTML page) shows under Problems; its fix clears it");
        ASSERT_NE(view(), nullptr) << "the editor left; pages: " << walk.pages().join(u',').toStdString()
                                   << "; shown: " << shownTexts().toStdString();
        const Problem cases[] = {
            {page, QStringLiteral("const roadCount: number = \"seven\";\n"), QStringLiteral("number"),
             QStringLiteral("app/globals.css")},
            {QStringLiteral("app/globals.css"), QStringLiteral("main { color: ; }}\n"), QString()},
            {QStringLiteral("tsconfig.json"), QStringLiteral("{,\n"), QString()},
        };
        for (const Problem& each : cases) {
            problemShowsAndClears(each);
            if (HasFatalFailure())
                return;
        }
    }

    {
        SCOPED_TRACE("step 4: an assistant turn edits a file, its answer streams, the user's Stop ends it cleanly");
        ASSERT_EQ(walk.sendPromptInNewChat(QStringLiteral("Mark the page as edited by the agent.")), QString());
        ControllerAiAssistant& assistant = appContainer().read(aiAssistantController);
        auto* panel = qobject_cast<AiAssistantPanelWidget*>(view()->shell()->assistant());
        ASSERT_NE(panel, nullptr);
        const auto diffCard = [&]() -> AiFileDiffBlockWidget* {
            for (AiFileDiffBlockWidget* card : panel->findChildren<AiFileDiffBlockWidget*>())
                if (card->isVisible() && card->currentCard().path.endsWith(page))
                    return card;
            return nullptr;
        };
        // The model holds its answer open after the first words: the turn
        // streams until the user stops it.
        ASSERT_TRUE(waitFor([&] {
            return diffCard() != nullptr && model.requests().count(QStringLiteral("\"endedAt\":null")) == 1 &&
                   model.requests().count(QStringLiteral("\"startedAt\"")) == 2;
        })) << "no file-diff card while the answer streams; model requests: " << model.requests().toStdString()
                 << "; messages: " << transcript().toStdString();
        EXPECT_TRUE(readText(QDir(projectRoot()).filePath(page)).startsWith(agentLine)) << "the agent's edit is not on disk";
        EXPECT_EQ(diffCard()->currentCard().additions, 1);
        EXPECT_EQ(diffCard()->currentCard().deletions, 1);
        ASSERT_TRUE(assistant.anyTurnBusy()) << "the turn ended before the Stop";
        // The answer's first words show as they arrive, and stay after the Stop.
        const auto answerShown = [&] {
            for (AiMarkdownSummaryWidget* summary : panel->findChildren<AiMarkdownSummaryWidget*>())
                if (summary->isVisible() && summary->markdown().contains(partialAnswer))
                    return true;
            return false;
        };
        const auto live = [&] {
            const std::optional<ParsedAiChatDisplay> shown = assistant.liveStreamDisplay();
            QString cards;
            for (const AiActivityItem& item : shown ? shown->activities : QList<AiActivityItem>())
                cards += QString::number(int(item.kind())) + (item.kind() == AiActivityKind::fileDiff && item.fileDiff()->isStreaming ? "s " : " ");
            return (QStringLiteral("summary [") + (shown ? shown->visibleSummary : QStringLiteral("none")) + "] cards " + cards +
                    " text [" + piecesOf(assistant).turns().uiTurn().currentStreamText() + "] busy " + QString::number(assistant.anyTurnBusy()) +
                    " label [" + piecesOf(assistant).turns().uiTurn().display().cachedStreamingStatusLabel.value_or("none") + "] internal " +
                    QString::number(assistant.isInternalTurnPhase()))
                .toStdString();
        };
        EXPECT_TRUE(waitFor(answerShown, true, 20000)) << "the streaming answer is not shown; live: " << live();
        AiComposerStopButton* stop = panel->composerBar() ? panel->composerBar()->stopButton() : nullptr;
        ASSERT_TRUE(waitFor([&] { return stop && stop->isVisible(); })) << "no Stop while the turn runs";
        click(stop);
        ASSERT_TRUE(waitFor([&] { return !assistant.anyTurnBusy(); })) << "the stopped turn stays busy";
        // The partial answer stays in the chat, with the edit's card.
        EXPECT_TRUE(waitFor([&] { return transcript().contains(partialAnswer); }))
            << "the partial answer is lost: " << transcript().toStdString();
        EXPECT_TRUE(waitFor(answerShown)) << "the stopped answer is not shown; shown: " << shownTexts().toStdString();
        // The finished message folds its work log into one line; unfolded, the card is there.
        const auto unfoldWorkLogs = [&] {
            for (AiCollapsibleActivityLogWidget* log : panel->findChildren<AiCollapsibleActivityLogWidget*>())
                if (log->isVisible() && log->isCollapsed())
                    click(&log->header());
        };
        EXPECT_TRUE(waitFor([&] {
            if (diffCard())
                return true;
            unfoldWorkLogs();
            return false;
        })) << "the file-diff card went with the Stop";
        // Nothing runs on: the model's stream is closed, the agent holds no run.
        EXPECT_TRUE(waitFor([&] { return !model.requests().contains(QStringLiteral("\"endedAt\":null")); }))
            << "the stopped stream stays open: " << model.requests().toStdString();
        std::shared_ptr<std::optional<SidecarHealthSnapshot>> health;
        EXPECT_TRUE(waitFor([&] {
            if (health && *health && !(*health)->probeFailed && (*health)->activeRuns == 0)
                return true;
            if (!health || *health)
                health = startTask(appContainer().read(cursorAgentRuntime).sidecar().probeHealth());
            return false;
        })) << "the agent still reports runs: " << (health && *health ? (*health)->activeRuns : -1);
    }

    // The page as this installation leaves it for the saves below.
    QString pageText = agentLine;
    {
        SCOPED_TRACE("step 5: the Next.js dev server previews the page on 3851 (where a Next.js runtime is installed)");
        if (nextRuntime.isEmpty()) {
            std::printf("step 5 skipped: no Next.js runtime installed here (%s names one)\n", nextRuntimeVariable);
        } else {
            ASSERT_EQ(walk.openFromExplorer(page), QString());
            pageText = QStringLiteral("export default function Page() {\n"
                                      "  return <h1 id=\"road\">Served by the dev server</h1>;\n}\n");
            ASSERT_EQ(replaceText(pageText), QString());
            previewShows(QStringLiteral("/"), 3851, QStringLiteral("Served by the dev server"));
            if (HasFatalFailure())
                return;
        }
    }

    const QString index = QStringLiteral("index.html");
    {
        SCOPED_TRACE("step 6: the explorer makes the project a static site: a page created and renamed, next.config.ts deleted");
        const auto tabs = [&] { return view()->shell()->editor()->tabStrip(); };
        ASSERT_EQ(makeStaticSite(), QString());
        // A new HTML page at the project's top.
        QString draft;
        ASSERT_EQ(newFileAtTop(QStringLiteral("HTML"), QStringLiteral("draft"), draft), QString());
        ASSERT_EQ(draft, QStringLiteral("draft.html"));

        // Renamed in place (two quick clicks on its row): the editor follows.
        ASSERT_TRUE(waitFor([&] { return rowOf(QStringLiteral("f:") + draft) >= 0; })) << "no draft.html row";
        click(pane()->listView()->viewport(), rowCentre(rowOf(QStringLiteral("f:") + draft)));
        click(pane()->listView()->viewport(), rowCentre(rowOf(QStringLiteral("f:") + draft)));
        OrvaneInlineRenameField* rename = nullptr;
        ASSERT_TRUE(waitFor([&] { return (rename = pane()->renameField()) && rename->isVisible() && rename->isArmed(); }))
            << "no rename field on draft.html";
        road::typeInto(rename->field()->lineEdit(), index);
        QTest::keyClick(rename->field()->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return QFileInfo(QDir(projectRoot()).filePath(index)).isFile(); })) << "index.html was not made";
        EXPECT_FALSE(QFileInfo::exists(QDir(projectRoot()).filePath(draft)));
        EXPECT_TRUE(waitFor([&] { return walk.editorPath() == index && tabs()->tabFor(index) && !tabs()->tabFor(draft); }))
            << "the editor shows " << walk.editorPath().toStdString() << " after the rename";

        // An error in the page's style shows under Problems too.
        problemShowsAndClears({index, QStringLiteral("<style>main { color: ; }}</style>\n"), QString()});
        if (HasFatalFailure())
            return;
        ASSERT_EQ(typeAtTop(QStringLiteral("<h1 id=\"road\">Served from the road</h1>\n")), QString());
    }

    {
        SCOPED_TRACE("step 7: the static site is served on 3850 and read by Chromium; its Stop frees the port");
        previewShows(index, 3850, QStringLiteral("<h1 id=\"road\">Served from the road</h1>"));
        if (HasFatalFailure())
            return;
    }

    // The second member's installation, from step 8 through step 9.
    QTemporaryDir signalling;
    QProcess member;
    QString memberLog;
    const auto memberOutput = [&] {
        memberLog += QString::fromUtf8(member.readAll());
        return memberLog;
    };
    {
        SCOPED_TRACE("step 8: the project shared with a second member; both save at the same time: one wins, the other is told, nothing is lost");
        QProcessEnvironment memberEnvironment = otherInstallation();
        memberEnvironment.insert(QString::fromLatin1(memberVariable),
                                 QStringList{memberEmail, memberName, projectName, memberFile, signalling.path()}.join(u'\n'));
        member.setProcessEnvironment(memberEnvironment);
        member.setProcessChannelMode(QProcess::MergedChannels);
        member.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=WebRoad.AMemberSavesAtTheSameTime")});
        ASSERT_TRUE(member.waitForStarted(stepLimitMs));
        ASSERT_TRUE(waitFor([&] { return heard(signalling.path(), QStringLiteral("member-signed-in")) || member.state() == QProcess::NotRunning; },
                            false, 3 * stepLimitMs))
            << "the member did not sign in";
        ASSERT_EQ(member.state(), QProcess::Running) << memberOutput().right(4000).toStdString();

        // Shared from the project's card: Team & access, the member's address, Edit, Send invite.
        ASSERT_EQ(walk.backToDashboard(), QString());
        ProjectTeamAccessPanel* team = nullptr;
        ASSERT_EQ(walk.openTeamAccess({QStringLiteral("road_web"), projectName}, team), QString());
        ASSERT_EQ(walk.inviteMember(team, memberEmail, QStringLiteral("Edit")), QString());
        EXPECT_EQ(team->inviteRole(), ProjectRole::edit);
        tell(signalling.path(), QStringLiteral("invited"));
        ASSERT_EQ(walk.closeTeamAccess(), QString());
        ASSERT_EQ(walk.openProjectCard({projectName, QStringLiteral("road_web")}), QString());

        const QString mine = raceSave(signalling.path(), QStringLiteral("owner-ready"), QStringLiteral("member-ready"));
        ASSERT_TRUE(waitFor([&] { return memberOutput().contains(QStringLiteral("road-member-race:")) || member.state() == QProcess::NotRunning; },
                            false, 3 * stepLimitMs))
            << "the member did not report its save";
        ASSERT_EQ(member.state(), QProcess::Running) << memberLog.right(4000).toStdString();
        const QString output = memberLog;
        // The member got the version saved in step 2, in a folder of its own.
        const auto reported = [&](const QString& key) {
            const qsizetype from = output.indexOf(key);
            return from < 0 ? QStringLiteral("(not reported)") : output.mid(from + key.size()).section(u'\n', 0, 0);
        };
        EXPECT_EQ(reported(QStringLiteral("road-member-page:")), editedLine.trimmed());
        EXPECT_NE(reported(QStringLiteral("road-member-root:")), projectRoot());
        const qsizetype at = output.indexOf(QStringLiteral("road-member-race:"));
        ASSERT_GE(at, 0) << output.right(4000).toStdString();
        const QString theirs = output.mid(at + 17).section(u'\n', 0, 0).trimmed();
        ASSERT_TRUE((mine == QStringLiteral("won") && theirs == QStringLiteral("lost")) ||
                    (mine == QStringLiteral("lost") && theirs == QStringLiteral("won")))
            << "this installation: " << mine.toStdString() << "; the member's: " << theirs.toStdString()
            << "; the member's output: " << output.right(3000).toStdString();
        std::printf("the race: this installation %s, the member %s\n", qPrintable(mine), qPrintable(theirs));
        // Nothing lost: the newest version holds both saves.
        ProjectCloudSyncDialogWidget* dialog = window.findChild<ProjectCloudSyncDialogWidget*>();
        ASSERT_NE(dialog, nullptr);
        if (mine == QStringLiteral("won")) {
            ASSERT_TRUE(waitFor([&] { return dialog->fetchButton()->isEnabled() && !git().isBusy(); }));
            click(dialog->fetchButton());
            ASSERT_TRUE(waitFor([&] { return !git().isBusy() && git().lastFetchAppliedIncoming(); }))
                << "the member's version was not fetched: " << graph().toStdString();
        }
        EXPECT_TRUE(waitFor([&] { return readText(QDir(projectRoot()).filePath(memberFile)).startsWith(memberLine); }))
            << "the member's line is not here: " << readText(QDir(projectRoot()).filePath(memberFile)).left(200).toStdString();
        EXPECT_TRUE(readText(QDir(projectRoot()).filePath(page)).startsWith(pageText));
        EXPECT_TRUE(QFileInfo(QDir(projectRoot()).filePath(index)).isFile());
        QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return window.findChild<ProjectCloudSyncDialogWidget*>() == nullptr; }))
            << "the Save dialog did not close";
    }

    {
        SCOPED_TRACE("step 9: both change the first lines of two files; the conflict screen takes a choice per file and both end in sync");
        tell(signalling.path(), QStringLiteral("conflict-start"));
        ASSERT_TRUE(waitFor([&] { return heard(signalling.path(), QStringLiteral("member-saved")) || member.state() == QProcess::NotRunning; },
                            false, 3 * stepLimitMs))
            << "the member did not save";
        ASSERT_EQ(member.state(), QProcess::Running) << memberOutput().right(4000).toStdString();

        // This installation gives both files another first line and saves: the member's version came first.
        ProjectCloudSyncDialogWidget* dialog = nullptr;
        ASSERT_EQ(saveFirstLines(ownerConflictLine, dialog), QString());
        ASSERT_FALSE(cloudHoldsHead()) << "the member's version was shared first";

        // Fetch meets both versions of both files: the conflict screen lists them.
        ASSERT_TRUE(waitFor([&] { return dialog->fetchButton()->isEnabled(); }))
            << "Fetch stays disabled: " << dialog->fetchButton()->toolTip().toStdString();
        click(dialog->fetchButton());
        CloudSyncConflictPane* conflict = dialog->conflictPane();
        ASSERT_TRUE(waitFor([&] { return !git().isBusy() && dialog->showsConflict() && conflict->paths().size() == 2; }))
            << "no conflict screen; shown: " << shownTexts().toStdString() << "; graph: " << graph().toStdString();
        EXPECT_TRUE(shownTexts().contains(QStringLiteral("Choose what to keep in each"))) << shownTexts().toStdString();
        EXPECT_EQ(conflict->paths(), (QStringList{memberFile, page}));
        EXPECT_FALSE(dialog->saveButton()->isEnabled()) << "nothing chosen yet";

        // Mine for the page, theirs for the layout; Save settles and shares.
        const auto chooseFor = [&](const QString& file, QPushButton* (CloudSyncConflictPane::*choice)() const) {
            click(conflict->rowFor(file));
            ASSERT_TRUE(waitFor([&] { return conflict->selectedPath() == file && conflict->keepMineButton()->isEnabled(); }));
            click((conflict->*choice)());
        };
        chooseFor(page, &CloudSyncConflictPane::keepMineButton);
        chooseFor(memberFile, &CloudSyncConflictPane::takeTheirsButton);
        EXPECT_EQ(conflict->choiceLabel(page), QStringLiteral("Mine"));
        EXPECT_EQ(conflict->choiceLabel(memberFile), QStringLiteral("Theirs"));
        ASSERT_TRUE(waitFor([&] { return dialog->saveButton()->isEnabled(); }))
            << "Save stays disabled: " << dialog->saveButton()->toolTip().toStdString();
        click(dialog->saveButton());
        ASSERT_TRUE(waitFor([&] { return !git().isBusy() && !git().conflict() && cloudHoldsHead(); }))
            << "the choices were not saved and shared: " << git().lastError().value_or(QString()).toStdString()
            << "; graph: " << graph().toStdString();
        // The dialog follows the controller's notification, which comes once its refresh has ended.
        EXPECT_TRUE(waitFor([&] { return !dialog->showsConflict(); })) << "the conflict screen stays";
        EXPECT_TRUE(readText(QDir(projectRoot()).filePath(page)).startsWith(ownerConflictLine));
        EXPECT_TRUE(readText(QDir(projectRoot()).filePath(memberFile)).startsWith(memberConflictLine));
        tell(signalling.path(), QStringLiteral("owner-settled"));

        // The member fetches the result: both installations hold the same version.
        ASSERT_TRUE(waitFor([&] { return member.state() == QProcess::NotRunning; }, false, 3 * stepLimitMs))
            << "the member did not end: " << memberOutput().right(4000).toStdString();
        const QString output = memberOutput();
        ASSERT_EQ(member.exitCode(), 0) << output.right(4000).toStdString();
        const auto reported = [&](const QString& key) {
            const qsizetype from = output.indexOf(key);
            return from < 0 ? QStringLiteral("(not reported)") : output.mid(from + key.size()).section(u'\n', 0, 0);
        };
        EXPECT_EQ(reported(QStringLiteral("road-conflict-head:")), git().log().first().sha);
        EXPECT_EQ(reported(QStringLiteral("road-conflict-page:")), ownerConflictLine.trimmed());
        EXPECT_EQ(reported(QStringLiteral("road-conflict-layout:")), memberConflictLine.trimmed());
        pageText = ownerConflictLine + pageText;
        QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return window.findChild<ProjectCloudSyncDialogWidget*>() == nullptr; }))
            << "the Save dialog did not close";
    }

    {
        SCOPED_TRACE("step 10: a second installation signs in as the same user, opens the project and finds the edit");
        const QString savedLine = pageText.section(u'\n', 0, 0);
        QProcess second;
        QProcessEnvironment environment = otherInstallation();
        environment.insert(QString::fromLatin1(secondInstallationVariable), QStringList{email, projectName, page}.join(u'\n'));
        second.setProcessEnvironment(environment);
        second.setProcessChannelMode(QProcess::SeparateChannels);
        second.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=WebRoad.SecondInstallationGetsTheVersion")});
        ASSERT_TRUE(second.waitForStarted(stepLimitMs));
        // This installation's backend answers while the other one works.
        ASSERT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }, false, 3 * stepLimitMs))
            << "the second installation did not end";
        const QString output = QString::fromUtf8(second.readAllStandardOutput());
        std::printf("%s\n", output.right(3000).toUtf8().constData());
        ASSERT_EQ(second.exitCode(), 0) << output.right(4000).toStdString()
                                        << QString::fromUtf8(second.readAllStandardError()).right(2000).toStdString();
        const qsizetype at = output.indexOf(QStringLiteral("road-second-file:"));
        ASSERT_GE(at, 0) << output.right(4000).toStdString();
        EXPECT_TRUE(output.mid(at).startsWith(QStringLiteral("road-second-file:") + savedLine + QLatin1Char('\n')))
            << "the second installation's file starts: " << output.mid(at, 200).toStdString();
        // One account is active on one computer at a time: the shared backend
        // tells this installation that it was signed out.
        EXPECT_TRUE(waitFor([&] { return walk.pages().endsWith(AppRoutes::multiAccountView); }))
            << "this installation was not told of the other; pages: " << walk.pages().join(u',').toStdString();
    }

}

// The whole road once more, as a new user walks it in one run of the program
// from a fresh home: sign-in, the profile wizard, the dashboard, a new web
// project, an edit saved, an assistant turn that reads the saved edit, the
// edit saved as a version in the Save dialog, and the page previewed in
// Chromium. Each run of the test starts this program again in a home of its
// own, so a repeated run starts from a fresh home too. The road prints the
// time of each step and of the whole.
TEST_F(WebRoad, ANewUserWalksTheWholeRoadFromAFreshHome)
{
    if (qEnvironmentVariableIsSet(secondInstallationVariable) || qEnvironmentVariableIsSet(memberVariable))
        GTEST_SKIP() << "the first installation's road";
    if (!qEnvironmentVariableIsSet(freshRoadVariable)) {
        QProcess program;
        QProcessEnvironment environment = freshHome();
        environment.insert(QString::fromLatin1(freshRoadVariable), QStringLiteral("1"));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--gtest_filter=WebRoad.ANewUserWalksTheWholeRoadFromAFreshHome")});
        ASSERT_TRUE(program.waitForStarted(stepLimitMs));
        QString output;
        const bool ended = waitFor([&] {
            output += QString::fromUtf8(program.readAll());
            return program.state() == QProcess::NotRunning;
        }, false, 8 * stepLimitMs);
        if (!ended) {
            program.kill();
            program.waitForFinished(stepLimitMs);
        }
        output += QString::fromUtf8(program.readAll());
        std::printf("%s\n", output.toUtf8().constData());
        ASSERT_TRUE(ended) << "the road did not end";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test."))) << "the road did not walk";
        return;
    }

    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const QString line = QStringLiteral("// the new user's first line\n");
    const QString answer = QStringLiteral("The first line of the page is your comment: **the new user's first line**.");
    const QString heading = QStringLiteral("<h1 id=\"road\">A new user's page</h1>");
    // The assistant's model: the page read, then an answer about it.
    road::ScriptedModelServer model;
    ASSERT_TRUE(model.start(QJsonArray{
        QJsonObject{{"toolCalls", QJsonArray{QJsonObject{{"name", "read"}, {"arguments", QJsonObject{{"path", page}}}}}},
                    {"usage", QJsonObject{{"prompt_tokens", 1200}, {"completion_tokens", 40}}}},
        QJsonObject{{"text", answer}, {"usage", QJsonObject{{"prompt_tokens", 1500}, {"completion_tokens", 60}}}},
    })) << "the scripted model server did not start";
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelEndpointBaseUrl), model.baseUrl());
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelApiKey), QStringLiteral("road-model-key"));

    QElapsedTimer road;
    road.start();
    qint64 stepStart = 0;
    const auto took = [&](const char* step) {
        std::printf("road step \"%s\": %lld ms\n", step, road.elapsed() - stepStart);
        stepStart = road.elapsed();
    };

    {
        SCOPED_TRACE("step 1: the entry sequence, sign-in with a new local account and the profile wizard");
        ASSERT_EQ(walk.start(), QString());
        ASSERT_EQ(walk.signInNewUser(QStringLiteral("katherine@orbit.example"), QStringLiteral("Katherine Johnson")), QString());
        took("sign-in and profile");
    }

    {
        SCOPED_TRACE("step 2: the dashboard of the new account, with its profile and no projects yet");
        const std::optional<UserModel>& user = appContainer().read(controllerAccount).userModel();
        ASSERT_TRUE(user.has_value()) << "no signed-in user on the dashboard";
        EXPECT_TRUE(user->profileComplete);
        EXPECT_EQ(user->companyName.value_or(QString()), QStringLiteral("Analytical Engines"));
        DashboardView* dashboard = top<DashboardView>();
        ASSERT_NE(dashboard, nullptr) << "pages: " << walk.pages().join(u',').toStdString();
        EXPECT_TRUE(waitFor([&] { return dashboard->body() == DashboardView::Body::projects && dashboard->cards().isEmpty(); }))
            << "a fresh home shows projects: " << dashboard->cards().size();
        took("dashboard");
    }

    {
        SCOPED_TRACE("step 3: a new basic web project from the dashboard's tile, up to its editor");
        ASSERT_EQ(walk.createWebProject(QStringLiteral("First Site")), QString());
        took("create a web project");
    }

    {
        SCOPED_TRACE("step 4: a line typed into app/page.tsx, saved to the project folder");
        ASSERT_EQ(walk.openFromExplorer(page), QString());
        ASSERT_EQ(typeAtTop(line), QString());
        OpenFileTab* tab = view()->shell()->editor()->tabStrip()->tabFor(page);
        ASSERT_NE(tab, nullptr);
        EXPECT_TRUE(waitFor([&] { return !tab->showsUnsaved(); })) << "the tab still shows the file unsaved";
        took("edit and save");
    }

    {
        SCOPED_TRACE("step 5: an assistant turn reads the saved page and answers about it");
        ASSERT_EQ(walk.sendPromptInNewChat(QStringLiteral("What does the first line of my page say?")), QString());
        ControllerAiAssistant& assistant = appContainer().read(aiAssistantController);
        auto* panel = qobject_cast<AiAssistantPanelWidget*>(view()->shell()->assistant());
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(waitFor([&] {
            if (assistant.anyTurnBusy())
                return false;
            for (const MessageModel& message : assistant.messages())
                if (message.role == MessageRole::assistant && message.content.contains(answer))
                    return true;
            return false;
        })) << "the turn did not finish with its answer; model requests: " << model.requests().toStdString()
                 << "; messages: " << transcript().toStdString();
        EXPECT_TRUE(waitFor([&] { return road::renderedAnswer(panel); })) << "the answer is not shown";
        // The agent read the page as the editor saved it.
        const QJsonArray requests = QJsonDocument::fromJson(model.requests().toUtf8()).array();
        ASSERT_EQ(requests.size(), 2) << model.requests().toStdString();
        EXPECT_TRUE(requests.at(1)[QStringLiteral("lastToolResult")].toString().contains(line.trimmed()))
            << "the read did not see the saved edit: " << model.requests().toStdString();
        EXPECT_TRUE(readText(QDir(projectRoot()).filePath(page)).startsWith(line)) << "the turn changed the page";
        took("an AI turn");
    }

    {
        SCOPED_TRACE("step 6: the Save dialog saves the edit as a version and shares it; Escape closes it");
        ProjectCloudSyncDialogWidget* dialog = saveAVersion();
        if (HasFatalFailure())
            return;
        QProcess version;
        version.setWorkingDirectory(projectRoot());
        version.start(QStringLiteral("git"), {QStringLiteral("show"), QStringLiteral("HEAD:") + page});
        version.waitForFinished(stepLimitMs);
        EXPECT_TRUE(QString::fromUtf8(version.readAllStandardOutput()).startsWith(line)) << "the version lacks the edit";
        // Escape where the user's keys go once the save is done.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "nothing has the keyboard focus";
        QTest::keyClick(focus, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return window.findChild<ProjectCloudSyncDialogWidget*>() == nullptr; }))
            << "the Save dialog stays open after the save; the keys go to " << focus->metaObject()->className()
            << "; may close: " << dialog->rules().mayClose << "; busy: " << git().isBusy();
        took("save a version");
    }

    {
        SCOPED_TRACE("step 7: the page previewed in Chromium, served as a static site (the Next.js compiler is not here offline)");
        ASSERT_EQ(makeStaticSite(), QString());
        QString index;
        ASSERT_EQ(newFileAtTop(QStringLiteral("HTML"), QStringLiteral("index"), index), QString());
        ASSERT_EQ(index, QStringLiteral("index.html"));
        ASSERT_EQ(typeAtTop(heading + QLatin1Char('\n')), QString());
        previewShows(index, 3850, heading);
        if (HasFatalFailure())
            return;
        took("preview in Chromium");
    }
    std::printf("the whole road: %lld ms\n", road.elapsed());
}

// The second installation's side of the road, in its own process and home:
// sign-in as the first installation's user, the project's card, its editor,
// and the text of the file as this installation's project folder holds it.
TEST_F(WebRoad, SecondInstallationGetsTheVersion)
{
    const QStringList task = qEnvironmentVariable(secondInstallationVariable).split(u'\n');
    if (task.size() != 3)
        GTEST_SKIP() << "started by the first installation's road only";
    ASSERT_EQ(walk.start(), QString());
    ASSERT_EQ(walk.signInKnownUser(task.at(0)), QString());
    ASSERT_EQ(walk.openProjectCard({task.at(1), QStringLiteral("road_web")}), QString());
    ASSERT_EQ(walk.openFromExplorer(task.at(2)), QString());
    // The editor shows what the project folder holds.
    const QString path = QDir(projectRoot()).filePath(task.at(2));
    ASSERT_TRUE(waitFor([&] { return editor()->text() == readText(path) && !readText(path).isEmpty(); }));
    std::printf("road-second-file:%s\n", readText(path).section(u'\n', 0, 0).toUtf8().constData());
    std::fflush(stdout);
}

// The second member's side of the road, in its own process and home: a new
// account, the owner's invitation accepted under Notifications, the project
// opened from its card, a line typed into a file and the Save pressed once
// both installations are ready; prints how its save came out. Then its side
// of the conflict step.
TEST_F(WebRoad, AMemberSavesAtTheSameTime)
{
    const QStringList task = qEnvironmentVariable(memberVariable).split(u'\n');
    if (task.size() != 5)
        GTEST_SKIP() << "started by the first installation's road only";
    const QString folder = task.at(4);
    ASSERT_EQ(walk.start(), QString());
    ASSERT_EQ(walk.signInNewUser(task.at(0), task.at(1)), QString());
    tell(folder, QStringLiteral("member-signed-in"));
    ASSERT_TRUE(waitFor([&] { return heard(folder, QStringLiteral("invited")); }, true, 3 * stepLimitMs)) << "no invitation came";

    ASSERT_EQ(walk.acceptInvitation(), QString());
    ASSERT_EQ(walk.openProjectCard({task.at(2), QStringLiteral("road_web")}), QString());
    // The shared version, fetched into a folder of this installation's own.
    std::printf("road-member-root:%s\nroad-member-page:%s\n", qPrintable(projectRoot()),
                qPrintable(readText(QDir(projectRoot()).filePath(page)).section(u'\n', 0, 0)));
    ASSERT_EQ(walk.openFromExplorer(task.at(3)), QString());
    ASSERT_EQ(typeAtTop(memberLine), QString());
    const QString result = raceSave(folder, QStringLiteral("member-ready"), QStringLiteral("owner-ready"));
    std::printf("road-member-race:%s\n", result.toUtf8().constData());
    std::fflush(stdout);
    ASSERT_TRUE(result == QStringLiteral("won") || result == QStringLiteral("lost")) << result.toStdString();
    ProjectCloudSyncDialogWidget* dialog = window.findChild<ProjectCloudSyncDialogWidget*>();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return window.findChild<ProjectCloudSyncDialogWidget*>() == nullptr; }));

    // The conflict step: the page and the layout get a first line of this
    // member's, shared first; once the owner has settled the conflict, the
    // result is fetched here, and the version and both first lines printed.
    ASSERT_TRUE(waitFor([&] { return heard(folder, QStringLiteral("conflict-start")); }, true, 3 * stepLimitMs))
        << "the owner never started the conflict step";
    ASSERT_EQ(saveFirstLines(memberConflictLine, dialog), QString());
    ASSERT_TRUE(waitFor([&] { return !git().isBusy() && cloudHoldsHead(); }))
        << "the member's version was not shared: " << git().lastError().value_or(QString()).toStdString()
        << "; shown: " << shownTexts().toStdString() << "; graph: " << graph().toStdString();
    tell(folder, QStringLiteral("member-saved"));
    ASSERT_TRUE(waitFor([&] { return heard(folder, QStringLiteral("owner-settled")); }, true, 3 * stepLimitMs))
        << "the owner never settled the conflict";
    ASSERT_TRUE(waitFor([&] { return dialog->fetchButton()->isEnabled(); }));
    click(dialog->fetchButton());
    ASSERT_TRUE(waitFor([&] { return !git().isBusy() && git().lastFetchAppliedIncoming() && git().incoming() == 0; }))
        << "the settled version was not fetched: " << git().lastError().value_or(QString()).toStdString()
        << "; shown: " << shownTexts().toStdString();
    EXPECT_FALSE(git().conflict()) << "the member has nothing to choose";
    std::printf("road-conflict-head:%s\nroad-conflict-page:%s\nroad-conflict-layout:%s\n",
                qPrintable(git().log().first().sha),
                qPrintable(readText(QDir(projectRoot()).filePath(page)).section(u'\n', 0, 0)),
                qPrintable(readText(QDir(projectRoot()).filePath(memberFile)).section(u'\n', 0, 0)));
    std::fflush(stdout);
}

} // namespace
