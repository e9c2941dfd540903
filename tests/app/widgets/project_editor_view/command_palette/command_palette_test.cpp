/*
 * Tests the command palette and what hangs off it: the bootstrap that fills the command registry,
 * the package-name dialog, the layer that runs a chosen command, and the dependency helper that a
 * saved pubspec wakes. Registry, session, extension host and key-value store come from the one
 * application container, so what a test changes there outlives it; tests clear or reset such state
 * before they count on it or before they end. Tests that need a dialog or snack bar build a
 * NavigatorWindow first. Coroutines are started or handed to a run helper, then events are pumped
 * until the interface has caught up.
 */
#include "widgets/project_editor_view/command_palette/ide_command_palette_layer.h"
#include "widgets/project_editor_view/command_palette/ide_command_palette_widget.h"
#include "widgets/project_editor_view/command_palette/ide_workbench_command_bootstrap.h"
#include "widgets/project_editor_view/command_palette/orvane_extension_app_neighbours.h"
#include "widgets/project_editor_view/command_palette/package_name_dialog.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "infra/crash/guarded_scope.h"
#include "infra/locale/get_storage_helper.h"
#include "infra/navigation_service/navigation_service.h"
#include "services/ide/dependency_assist_helper.h"
#include "services/ide/orvane_extension_host.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/qt_printers.h"
#include "support/temp_tree.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/common/ui_utils/navigation/orvane_navigator.h"
#include "view/project_editor_view/editor_controllers_app.h"
#include "view/dashboard_view/ide_settings_dialog_app_neighbours.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The application's command registry, the one the workbench registers into.
IdeCommandRegistry& appCommands()
{
    // Each call reads the same container entry, so commands registered in one test are still there
    // in the next unless something clears them.
    return appContainer().read(ideCommandRegistry);
}

// Built from the code point U+2026, so comparisons with command titles do not depend on how the
// compiler reads the source file's encoding. Three separate dots would not match.
const QString ellipsis = QString(QChar(0x2026));

QStringList titlesOf(const QList<IdeCommandDefinition>& commands)
{
    QStringList titles;
    for (const IdeCommandDefinition& command : commands)
        titles << command.title;
    return titles;
}

// Sends real key clicks one character at a time, so the field's key handling and change signals
// run as they do for a user. The text must stay within Latin-1: toLatin1 turns any other character
// into a zero byte.
void typeInto(QWidget* editor, const QString& text)
{
    for (const QChar c : text)
        QTest::keyClick(editor, c.toLatin1());
}

// A shown window holding the application's navigator, over which the
// package-name dialog opens.
struct NavigatorWindow {
    NavigatorWindow()
    {
        OrvaneNavigator::Options options;
        options.routes.insert(QStringLiteral("/home"), [](const QVariant&) { return new QWidget(); });
        options.initialRoute = QStringLiteral("/home");
        // The option takes the address of the key that NavigationService hands out, so every
        // NavigatorWindow uses the same key. The tests here keep just one such window alive at a
        // time.
        options.key = &NavigationService::navigatorKey();
        auto* navigator = new OrvaneNavigator(options);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(navigator);
        window.resize(1000, 700);
        window.show();
        QApplication::setActiveWindow(&window);
        // A constructor cannot hold a fatal ASSERT, which needs a function returning void, so a
        // window that fails to become active is recorded as a failure and construction goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        messenger = OrvaneScaffoldMessenger::install(&window);
        drainEvents();
    }
    // The open dialog's field (a closed one is deleted first).
    OrvaneTextField* packageField() const
    {
        // A widget passed to deleteLater stays a child of its parent until its DeferredDelete
        // event is delivered. Without this line findChild could return the field of the previous
        // round's dialog, and a test would type into a dialog already closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.findChild<OrvaneTextField*>("packageNameField");
    }
    // Gives null when no button has that name. QTest::mouseClick needs a real widget, so call it
    // once the dialog is known to be up.
    QPushButton* button(const char* name) const { return window.findChild<QPushButton*>(name); }

    QWidget window;
    OrvaneScaffoldMessenger* messenger = nullptr;
};

// Stands in for the parts of dependency assistance that would reach outside the test. Log lines
// are kept for checking, server restarts finish at once, and the npm question gets nullopt, which
// is neither yes nor no. The key-value store is the application's own.
class RecordingAssistNeighbours final : public DependencyAssistNeighbours {
public:
    QStringList lines;
    void log(const QString& line) override { lines << line; }
    QCoro::Task<void> restartServers(QStringList) override { co_return; }
    QCoro::Task<std::optional<bool>> confirmNpmInstall(QString) override { co_return std::nullopt; }
    GetStorageHelper& localStore() override { return appContainer().read(localKeyValueStore); }
};

} // namespace

TEST(IdeWorkbenchCommands, RegisterTheTwentyTwoBuiltInsOnceAndAheadOfExtensionCommands)
{
    // Both resets are needed: the registry holds the commands, while the bootstrap keeps its own
    // record of having registered them. Clearing the registry alone would leave a bootstrap that
    // believes its work is done.
    IdeCommandRegistry::Testing::clear(appCommands());
    IdeWorkbenchCommandBootstrap::Testing::forgetRegistration();
    IdeWorkbenchCommandBootstrap::ensureRegistered(editorAppControllers());
    IdeCommandDefinition extension;
    extension.id = "ext.tidy.run";
    extension.title = "Tidy";
    extension.extensionId = "ext.tidy";
    appCommands().registerCommand(extension);
    // The second call comes after the extension's command on purpose. The total must stay 22 + 1 =
    // 23, with the built-ins at indexes 0 to 21 and the extension's command last.
    IdeWorkbenchCommandBootstrap::ensureRegistered(editorAppControllers());

    const QList<IdeCommandDefinition> all = appCommands().commands();
    ASSERT_EQ(all.size(), 23);
    EXPECT_EQ(all.first().id, "workbench.openSettings");
    EXPECT_EQ(all.at(21).id, "workbench.leaveProject");
    EXPECT_EQ(all.last().id, "ext.tidy.run");
    // Filtering by the ellipsis keeps the titles that contain it, so this fixes both which five
    // built-ins carry one and their order among themselves.
    EXPECT_EQ(titlesOf(all.mid(0, 22)).filter(ellipsis),
              QStringList({"Quick Fix" + ellipsis, "Pub: Add Package" + ellipsis, "Pub: Remove Package" + ellipsis,
                           "Npm: Install Package" + ellipsis, "Npm: Uninstall Package" + ellipsis}));
    // The command is picked by position, so a built-in added ahead of index 14 shifts this check
    // to another command, and the index has to move with it.
    EXPECT_EQ(IdeCommandRegistry::score(all.at(14), IdeCommandRegistry::tokensOf("pub get")), 440);
    // The registry outlives the test; left in place, this command would show up in the lists of
    // later ones.
    appCommands().unregisterExtensionCommands("ext.tidy");
}

// The built-ins act on the controllers they are registered with: a call
// without any registers nothing (and a later one with them still does).
TEST(IdeWorkbenchCommands, WithoutControllersNothingIsRegisteredUntilTheyAreHanded)
{
    IdeCommandRegistry::Testing::clear(appCommands());
    IdeWorkbenchCommandBootstrap::Testing::forgetRegistration();
    // The call without controllers must not count as a registration, or the second call below
    // would be skipped and the registry would stay empty.
    IdeWorkbenchCommandBootstrap::ensureRegistered(nullptr);
    EXPECT_TRUE(appCommands().commands().isEmpty());

    IdeWorkbenchCommandBootstrap::ensureRegistered(editorAppControllers());
    EXPECT_EQ(appCommands().commands().size(), 22);
}

TEST(IdeWorkbenchCommands, ScreenCommandsRunOnlyThroughTheLayersCallbacks)
{
    struct Row {
        const char* id;
        // The name of the callback expected to run, or an empty string for a command that belongs
        // to no screen callback. The same field gives the expected answer of isContextualCommand.
        const char* ran;
    };
    const Row rows[] = {{"workbench.openSettings", "settings"},
                        {"workbench.saveToCloud", "cloud"},
                        {"workbench.leaveProject", "leave"},
                        {"deps.pubGet", ""},
                        {"workbench.toggleAiPanel", ""}};
    for (const Row& row : rows) {
        QString ran;
        const auto record = [&ran](const char* name) {
            // The name is captured by value because the parameter of the outer lambda is gone once
            // that lambda returns. A coroutine lambda reads its captures through its closure
            // object, so the closure must outlive the run; the ones below are temporaries of the
            // same full expression as runTask, which ends only after the task has finished.
            return [&ran, name]() -> QCoro::Task<void> {
                ran = QString::fromLatin1(name);
                co_return;
            };
        };
        // The callbacks go in the order leave, cloud, settings. Each records its own name, so two
        // swapped arguments would show up as a wrong name and not just as a missing call.
        runTask(IdeWorkbenchCommandBootstrap::runContextualCommand(row.id, record("leave"), record("cloud"),
                                                                   record("settings")));
        EXPECT_EQ(ran, QString::fromLatin1(row.ran)) << row.id;
        EXPECT_EQ(IdeWorkbenchCommandBootstrap::isContextualCommand(row.id), *row.ran != '\0') << row.id;
    }
}

TEST(PackageNameDialog, AnswersTheTrimmedNameAndNothingForBlanksOrCancel)
{
    NavigatorWindow shown;
    struct Row {
        QString typed;
        const char* press; // the button, or "" for Enter in the field
        std::optional<QString> answer;
    };
    const Row rows[] = {
        {"  provider  ", "packageNameAction", QString("provider")},
        {" lodash", "", QString("lodash")},
        {"   ", "packageNameAction", std::nullopt},
        {"provider", "packageNameCancel", std::nullopt},
    };
    for (const Row& row : rows) {
        // Two layers tell two things apart: the outer one is empty until the dialog has answered,
        // the inner one is empty when the answer is no name. With a single optional, a dialog
        // still open would look like a cancelled one.
        std::optional<std::optional<QString>> answer;
        auto asking = [&]() -> QCoro::Task<void> {
            auto showing = showPackageNameDialog(&shown.window, "Pub: Add Package", "flutter pub add <package>", "Add");
            answer = co_await showing;
        };
        // The coroutine runs up to the open dialog and waits there. Its task is kept in a variable
        // for the whole round, and the lambda it captures from lives as long.
        auto task = asking();
        drainEvents();
        OrvaneTextField* field = shown.packageField();
        ASSERT_NE(field, nullptr);
        field->editor()->setFocus(Qt::OtherFocusReason);
        EXPECT_EQ(shown.button("packageNameAction")->text(), "Add");
        typeInto(field->editor(), row.typed);
        // An empty press means Enter in the field, so " lodash" checks that the keyboard path
        // trims and answers just as the button does.
        if (*row.press)
            QTest::mouseClick(shown.button(row.press), Qt::LeftButton);
        else
            QTest::keyClick(field->editor(), Qt::Key_Return);
        drainEvents();
        // This also holds for the row of blanks: pressing the action with nothing but spaces
        // closes the dialog with no name, it does not keep it open.
        ASSERT_TRUE(answer.has_value()) << row.typed.toStdString();
        EXPECT_EQ(*answer, row.answer) << row.typed.toStdString();
    }
}

TEST(IdeWorkbenchCommands, PubAddRunsWithTheTrimmedNameAndBlanksRunNothing)
{
    IdeWorkbenchCommandBootstrap::ensureRegistered(editorAppControllers());
    auto neighbours = std::make_shared<RecordingAssistNeighbours>();
    DependencyAssistHelper::setNeighbours(neighbours);
    NavigatorWindow shown;
    QTemporaryDir project;
    ControllerIdeSession& session = appContainer().read(ideSessionController);
    // Gives the session an open project folder for the command to work in; the temporary directory
    // stands for that project.
    session.setLastExportPath(project.path(), false);
    const QList<IdeCommandDefinition> found = appCommands().filter("pub add");
    ASSERT_FALSE(found.isEmpty());
    ASSERT_EQ(found.first().id, "deps.pubAdd");

    // Blanks go first so that the first logged line can tell the rounds apart. Had the blank name
    // started a command, its line would come ahead of the one for provider and the check on
    // lines.first() would fail.
    for (const QString& typed : {QStringLiteral("   "), QStringLiteral("  provider ")}) {
        bool done = false;
        auto running = [&]() -> QCoro::Task<void> {
            auto command = found.first().run(IdeCommandInvocation{});
            co_await command;
            done = true;
        };
        auto task = running();
        drainEvents();
        ASSERT_NE(shown.packageField(), nullptr);
        typeInto(shown.packageField()->editor(), typed);
        QTest::mouseClick(shown.button("packageNameAction"), Qt::LeftButton);
        // Pumps events until the whole command has finished, not just the dialog. If it does not
        // finish, the log lines collected so far are printed with the failure.
        ASSERT_TRUE(processEventsWhile([&] { return !done; })) << neighbours->lines.join('\n').toStdString();
    }
    ASSERT_FALSE(neighbours->lines.isEmpty());
    // The name follows a bare --, the usual mark that what comes after is an argument and not an
    // option, and its surrounding spaces are gone.
    EXPECT_EQ(neighbours->lines.first(), "$ flutter pub add -- provider") << "blanks ran nothing";
    // The helper's neighbours and the session are shared with other tests, so both are put back
    // before the temporary project is removed.
    DependencyAssistHelper::setNeighbours(nullptr);
    session.setLastExportPath(QString(), false);
}

TEST(IdeCommandPalette, ArrowsWrapTypingResetsAndEnterRunsTheSelectionOrIsConsumed)
{
    IdeWorkbenchCommandBootstrap::ensureRegistered(editorAppControllers());
    QWidget window;
    window.resize(1000, 700);
    QStringList executed;
    int closed = 0;
    auto* palette = new IdeCommandPaletteWidget(appCommands(), &window);
    // The signal is only counted. Nothing here takes the palette down, which is why the test can
    // go on clicking in it after Escape.
    QObject::connect(palette, &IdeCommandPaletteWidget::closeRequested, [&] { ++closed; });
    QObject::connect(palette, &IdeCommandPaletteWidget::commandChosen,
                     [&](const IdeCommandDefinition& command) { executed << command.id; });
    palette->setGeometry(window.rect());
    window.show();
    drainEvents();
    // With nothing typed yet, the whole registry is listed.
    EXPECT_EQ(palette->results().size(), appCommands().commands().size());
    QWidget* editor = palette->queryField()->editor();
    const int top = palette->card()->geometry().top();

    typeInto(editor, "find");
    EXPECT_EQ(titlesOf(palette->results()), QStringList({"Find All References", "Find in File", "Find in Files"}));
    EXPECT_EQ(palette->card()->geometry().top(), top) << "the field keeps its place as the list narrows";
    const auto press = [&](Qt::Key key) { QTest::keyClick(editor, key); };
    // With three rows the selection goes 0, up to 2, down to 0, down to 1, so Enter runs the
    // second row, Find in File.
    press(Qt::Key_Up);
    EXPECT_EQ(palette->selectedIndex(), 2) << "up from the first row selects the last";
    press(Qt::Key_Down);
    EXPECT_EQ(palette->selectedIndex(), 0) << "down from the last row selects the first";
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_EQ(executed, QStringList({"workbench.findInFile"}));
    // The query is now "find f". The selection stood at 1 and goes back to 0, because a changed
    // query may put another command on the old row.
    typeInto(editor, " f");
    EXPECT_EQ(palette->selectedIndex(), 0);

    // A click runs its row whatever the selection.
    const QRect third = palette->list()->rowRect(2);
    QTest::mouseClick(palette->list(), Qt::LeftButton, {}, third.center());
    EXPECT_EQ(executed.last(), palette->results().at(2).id);

    typeInto(editor, "zzz");
    EXPECT_TRUE(palette->showsEmptyText());
    EXPECT_EQ(palette->card()->geometry().top(), top);
    int submitted = 0;
    // QLineEdit emits returnPressed when an Enter key reaches it. A count of zero therefore shows
    // that the palette took the key before the field did, even with no row to run.
    QObject::connect(palette->queryField()->lineEdit(), &QLineEdit::returnPressed, [&] { ++submitted; });
    press(Qt::Key_Return);
    press(Qt::Key_Down);
    EXPECT_EQ(submitted, 0) << "Enter is consumed with nothing listed";
    // Still the two from before: one run by Enter, one by the click.
    EXPECT_EQ(executed.size(), 2);

    press(Qt::Key_Escape);
    // The point is relative to the widget clicked. At (5, 5) of the palette lies the scrim outside
    // the card; at (5, 5) of the card, on the next line, the click lands inside it.
    QTest::mouseClick(palette, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(palette->card(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(closed, 2) << "Escape and the scrim close; the card does not";
}

TEST(IdeCommandPalette, ClosesBeforeACommandRunsAndReportsAFailureInASnackBar)
{
    IdeWorkbenchCommandBootstrap::ensureRegistered(editorAppControllers());
    NavigatorWindow shown;
    auto* screen = new QWidget(&shown.window);
    screen->resize(shown.window.size());
    screen->show();
    auto* layer = new IdeCommandPaletteLayer(screen, editorAppControllers(), ideSettingsDialogAppNeighbours(),
                                             []() -> QCoro::Task<void> { co_return; });

    // Stays empty until the command runs. The comparison with false below thus fails both when the
    // palette was still open and when the command never ran.
    std::optional<bool> openWhileRunning;
    IdeCommandDefinition failing;
    failing.id = "test.fail";
    failing.title = "Explode";
    failing.run = [&openWhileRunning, layer](IdeCommandInvocation) -> QCoro::Task<void> {
        openWhileRunning = layer->isOpen();
        throw std::runtime_error("boom");
        // Never reached, but the lambda needs a coroutine keyword to be a coroutine at all.
        // Without it the exception would leave the call itself and not travel through the returned
        // task.
        co_return;
    };
    layer->open();
    ASSERT_TRUE(layer->isOpen());
    ASSERT_NE(layer->palette(), nullptr);
    runTask(layer->executeCommand(failing));
    EXPECT_EQ(openWhileRunning, false);
    EXPECT_FALSE(layer->isOpen());
    ASSERT_NE(shown.messenger->current(), nullptr);
    // The message joins the command's title and the exception's text: "Explode" and "boom".
    EXPECT_EQ(shown.messenger->current()->snackBar().content, "Explode failed: boom");
    shown.messenger->clearSnackBars();

    // Four lines are cut to three, with the ellipsis right after the third; two lines pass through
    // unchanged.
    EXPECT_EQ(IdeCommandPaletteLayer::snackBarText("one\ntwo\nthree\nfour"), "one\ntwo\nthree" + ellipsis);
    EXPECT_EQ(IdeCommandPaletteLayer::snackBarText("one\ntwo"), "one\ntwo");
}

TEST(IdeCommandPalette, AProjectsExtensionAsksForTrustOnceThenItsScriptsLineReachesTheSnackBar)
{
    runTask(appContainer().read(localKeyValueStore).init());
    IdeWorkbenchCommandBootstrap::ensureRegistered(editorAppControllers());
    NavigatorWindow shown;
    auto* screen = new QWidget(&shown.window);
    screen->resize(shown.window.size());
    screen->show();
    auto* layer = new IdeCommandPaletteLayer(screen, editorAppControllers(), ideSettingsDialogAppNeighbours(),
                                             []() -> QCoro::Task<void> { co_return; });
    QTemporaryDir project;
    const QString folder = project.filePath(".orvane/extensions/hello");
    writeTreeFile(folder + "/orvane.extension.json",
                  R"({"id": "hello", "contributes": {"commands": [{"id": "wave", "title": "Wave", "script": "wave.sh"}]}})");
    // The script prints two lines, and the snack bar must show just the first.
    writeTreeFile(folder + "/wave.sh", "echo 'Waved from the project'\necho more\n");
    // Loading the project puts its extension's commands into the registry. The id joins extension
    // and command: "hello" and "wave" give "hello.wave".
    runTask(appContainer().read(orvaneExtensionHost).reload(project.path()));
    std::optional<IdeCommandDefinition> wave;
    // The filter may match other commands too, so the id decides which one is meant.
    for (const IdeCommandDefinition& command : appCommands().filter("wave"))
        if (command.id == "hello.wave")
            wave = command;
    ASSERT_TRUE(wave.has_value());

    int asked = 0;
    for (int round = 0; round < 2; ++round) {
        bool answered = false;
        // The command cannot finish until its question is answered, so the wait both pumps events
        // and presses the confirm button when it appears. The flag limits this to one press a
        // round, as the button can still be found while its dialog closes.
        runTaskWaiting(layer->executeCommand(*wave), [&](const bool& done) {
            return processEventsWhile([&] {
                QPushButton* confirm = shown.button("orvane.dialogConfirm");
                if (!answered && confirm && confirm->isVisible()) {
                    answered = true;
                    ++asked;
                    confirm->click();
                }
                return !done;
            });
        });
        ASSERT_NE(shown.messenger->current(), nullptr) << round;
        EXPECT_EQ(shown.messenger->current()->snackBar().content, "Waved from the project") << round;
        shown.messenger->clearSnackBars();
        // Removes the widgets of the first round's dialog, so that a confirm button seen in round
        // two would belong to a new question.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Two runs, one question: the second run went ahead on the first answer.
    EXPECT_EQ(asked, 1);
    // Unloads the project's extension from the shared host before its folder goes.
    runTask(appContainer().read(orvaneExtensionHost).reload(std::nullopt));
}

TEST(DependencyAssistWiring, TheSessionsSavesScheduleAndAProjectThatClosesDropsThem)
{
    IdeWorkbenchCommandBootstrap::ensureRegistered(editorAppControllers());
    DependencyAssistHelper::setNeighbours(std::make_shared<RecordingAssistNeighbours>());
    // Time stands still on the fake clock, so the run that the save schedules stays waiting and
    // can be inspected; no pub command starts.
    FakeClock clock;
    FakeClockScope scope(clock);
    QTemporaryDir first;
    QTemporaryDir second;
    ControllerIdeSession& session = appContainer().read(ideSessionController);
    session.setLastExportPath(first.path(), false);
    session.markPathWrittenToDisk("pubspec.yaml");
    // A source file saved after the pubspec must leave the waiting run in place.
    session.markPathWrittenToDisk("lib/main.dart");
    EXPECT_TRUE(DependencyAssistHelper::Testing::isWaiting("pub|" + first.path()));

    session.setLastExportPath(second.path(), false);
    EXPECT_FALSE(DependencyAssistHelper::Testing::isWaiting("pub|" + first.path())) << "the closed project's run went";
    session.setLastExportPath(QString(), false);
    DependencyAssistHelper::Testing::reset();
}

// The question a project's script puts says what a yes covers (the files of
// the extension's folder as they are, nothing outside it) and where the
// script runs.
TEST(OrvaneExtensionTrustQuestion, SaysWhatTheTrustCoversAndWhereTheScriptRuns)
{
    // The message is built straight from this data, so no dialog is opened. The number of files
    // and the sandbox flag are what change its wording.
    OrvaneExtensionScriptQuestion question;
    question.extension.id = QStringLiteral("notes");
    question.extension.name = QStringLiteral("Notes");
    question.script = QStringLiteral("draft.sh");
    question.folder = QStringLiteral(".orvane/extensions/notes");
    question.files = 3;
    question.sandboxed = true;
    const QString sandboxed = AppOrvaneExtensionHostNeighbours::question(question).message;
    // The expected parts contain curly quotes, so they are decoded as UTF-8 before the search.
    for (const char* part : {"“notes” of the extension Notes runs its script draft.sh",
                             "covers the 3 files of its folder .orvane/extensions/notes as they are now",
                             "a change to any of them asks again", "Nothing outside that folder is covered",
                             "runs in a sandbox"})
        EXPECT_TRUE(sandboxed.contains(QString::fromUtf8(part))) << part;

    // One file has its own wording, "the one file" in place of "the 3 files", and without a
    // sandbox the message must say so.
    question.files = 1;
    question.sandboxed = false;
    const QString unconfined = AppOrvaneExtensionHostNeighbours::question(question).message;
    EXPECT_TRUE(unconfined.contains(QStringLiteral("covers the one file of its folder")));
    EXPECT_TRUE(unconfined.contains(QStringLiteral("No sandbox can run on this computer")));
}
