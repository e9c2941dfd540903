/*
 * Runs the editor widget against a fake language server and checks what the two keep in step:
 * attachment, priming, text, diagnostics, scroll position, formatting, completions and code
 * actions. LanguageFixture builds a small project behind a symbolic link, attaches it to the
 * shared language controller and shows files through the host, draining events so that the binding
 * can finish. Tests with timed behaviour install a fake clock before the fixture and step it by
 * hand. The fixture takes the host down before it detaches the project, because the controllers
 * and the saved undo and viewport state are shared by all tests here.
 */
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"

#include "controller/analyzer_controller/controller_analyzer.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/editor_language_controller/controller_editor_language.h"
#include "controller/find_in_file_controller/controller_find_in_file.h"
#include "services/lsp/lsp_server_registry.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/scroll.h"
#include "services/scrivel/undo_redo.h"
#include "support/fake_clock.h"
#include "support/coro_test.h"
#include "support/fake_editor_language_tooling.h"
#include "support/fake_lsp_config.h"
#include "support/temp_tree.h"
#include "infra/file_system/safe_join.h"
#include "services/ide/ide_editor_undo_stack_helper.h"
#include "services/ide/ide_editor_viewport_helper.h"
#include "widgets/project_editor_view/scriv_diagnostic_overview_ruler.h"
#include "widgets/scrivel/scrivel_context_menu.h"
#include "widgets/scrivel/scrivel_control.h"
#include "widgets/scrivel/scrivel_popup_list.h"
#include "view/project_editor_view/editor_controllers_app.h"

#include <QApplication>
#include <QKeyEvent>
#include <QDir>
#include <QWheelEvent>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// The controller belongs to the application container, so its project, tooling and attachments
// last from one test to the next unless the fixture removes them.
ControllerEditorLanguage& languageController()
{
    return appContainer().read(editorLanguageController);
}

// A project reached through a symbolic link, with a language server whose
// connection the test holds.
struct LanguageFixture {
    QTemporaryDir temp;
    QString realRoot;
    QString linkRoot;
    std::shared_ptr<FakeLspConfig> server = std::make_shared<FakeLspConfig>();
    int serversStarted = 0;
    std::shared_ptr<FakeEditorLanguageTooling> tooling = std::make_shared<FakeEditorLanguageTooling>();
    std::unique_ptr<OrvaneScrivEditorWidget> host;

    LanguageFixture()
    {
        // Undo stacks and viewports are kept statically by file path, and the tests reuse the same
        // paths, so leftovers would restore a scroll position or history from another test.
        IdeEditorUndoStackHelper::discardAll();
        IdeEditorViewportHelper::clear();
        realRoot = QFileInfo(temp.filePath("real")).absoluteFilePath();
        QDir().mkpath(realRoot);
        linkRoot = temp.filePath("link");
        // The project is opened through this link while the server is expected to see the real
        // path, so a path that was never resolved makes the checks fail.
        QFile::link(realRoot, linkRoot);
        QStringList longFile;
        // One arg() call fills both places, giving lines such as "int v7 = 7;". Two hundred of
        // them make the file scroll by more than 1000 pixels in a 300 pixel high host.
        for (int i = 0; i < 200; ++i)
            longFile.append(QStringLiteral("int v%1 = %1;").arg(i));
        writeTreeFile(realRoot + "/lib/a.dart", "int a = 1;\n");
        writeTreeFile(realRoot + "/lib/b.dart", "int b = 2;\n");
        writeTreeFile(realRoot + "/lib/long.dart", longFile.join('\n').toUtf8());
        writeTreeFile(realRoot + "/notes.txt", "plain\n");
        analyzer().setAnalyzing(false);
        ControllerEditorLanguage& language = languageController();
        // Counts each request for a client and answers only a launch whose executable ends in
        // "/dart"; any other launch gets null, meaning no server. The lambda holds a pointer to
        // this fixture, so the tooling has to be taken out of the controller before the fixture
        // dies.
        tooling->clientFor = [this](const LspServerLaunch& launch) -> std::shared_ptr<LspConfig> {
            ++serversStarted;
            return launch.executable.endsWith("/dart") ? server : nullptr;
        };
        language.setTooling(tooling);
        runTask(language.attachProject(linkRoot, "flutter"));
        host = std::make_unique<OrvaneScrivEditorWidget>(editorAppControllers());
        // Paths are resolved through the link, as for a user who opened the project that way, so
        // the host has to find the canonical path itself.
        host->setAbsolutePathResolver([this](const QString& path) { return safeJoin(linkRoot, path); });
        host->resize(600, 300);
        host->show();
    }
    ~LanguageFixture()
    {
        // The order matters: the host goes first so that it can give up its attachment while the
        // project is still attached, the drain lets that finish, and only then is the project
        // detached and the tooling removed.
        host.reset();
        drainEvents();
        runTask(languageController().detach());
        languageController().setTooling(nullptr);
    }
    static ControllerAnalyzer& analyzer() { return appContainer().read(analyzerController); }
    void show(const QString& path, const QString& text)
    {
        // The bind goes on after update() returns, so most checks need the drain that follows. A
        // test that wants the state in between calls update() directly.
        host->update(path, text, CodeEditorThemeId::orvane, {}, false);
        drainEvents();
    }
    // The canonical form is used because the temporary directory may itself lie behind a link.
    QString real(const QString& path) const { return QFileInfo(realRoot + "/" + path).canonicalFilePath(); }
    QString longText() const
    {
        QFile file(realRoot + "/lib/long.dart");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // With lib/long.dart shown: the vertical position, the one that can scroll this far.
    ScrivelScrollPosition* longFileVerticalPosition() const
    {
        // The editor has more than one scroll controller, and a position may not be attached yet.
        // Only the long file's vertical axis can move by more than 1000 pixels, so the extent
        // picks it out.
        for (auto* scroll : host->findChildren<ScrivelScrollController*>()) {
            if (ScrivelScrollPosition* p = scroll->firstPosition(); p && p->maxScrollExtent() > 1000)
                return p;
        }
        return nullptr;
    }
};

// Starts the host's idle wait and records its answer.
struct IdleWait {
    // Declared before the task because members are initialised in this order and the coroutine
    // starts running as soon as it is created. The other way round, an answer written straight
    // away would be wiped by this member's own initialisation.
    std::optional<bool> answer;
    QCoro::Task<void> running;
    IdleWait(OrvaneScrivEditorWidget& host, int stableMs)
        : running(run(host, stableMs))
    {
    }
    QCoro::Task<void> run(OrvaneScrivEditorWidget& host, int stableMs)
    {
        // The coroutine writes into this object when it resumes, so an IdleWait has to stay in
        // place until its answer has come.
        auto wait = host.waitForAnalyzerIdleStable(stableMs);
        answer = co_await wait;
    }
};

} // namespace

TEST(OrvaneScrivEditorWidgetLanguage, AttachesThroughTheCanonicalPathAndPrimesOnceAnalysed)
{
    LanguageFixture f;
    ControllerEditorLanguage& language = languageController();
    f.show("lib/a.dart", "int a = 1;\n");

    // The server knows the file by its real path, not the link's.
    ASSERT_TRUE(f.host->canonicalPath().has_value());
    EXPECT_EQ(*f.host->canonicalPath(), f.real("lib/a.dart"));
    EXPECT_TRUE(f.server->isDocumentOpen(f.real("lib/a.dart")));
    EXPECT_EQ(f.server->handshakes, 1);
    EXPECT_TRUE(f.host->holdsLspAttachment());
    // Showing one file gives exactly one attachment, the baseline for the counts further down.
    EXPECT_EQ(language.scrivEditorLspAttachmentCount(), 1);
    EXPECT_EQ(language.activeScrivEditorCanonicalPath(), f.real("lib/a.dart"));

    // Before the workspace is analysed the analyzer-rich features stay off.
    ScrivelController* controller = f.host->controller();
    EXPECT_FALSE(controller->language().isSemanticHighlightingEnabled());
    EXPECT_FALSE(controller->language().isLspAnalysisReady());
    EXPECT_FALSE(controller->language().definitionLinksEnabled());
    EXPECT_FALSE(language.isLspInteractiveReady());

    // Stands in for the server finishing its first pass over the workspace, which is what the
    // gated features wait for.
    language.setInitialAnalysisPassCompleteForTesting(true);
    drainEvents();
    EXPECT_TRUE(controller->language().isSemanticHighlightingEnabled());
    EXPECT_TRUE(controller->language().definitionLinksEnabled());
    EXPECT_TRUE(language.isLspInteractiveReady());

    // A tab switch drops the primed state until the new file is primed.
    f.host->update("lib/b.dart", "int b = 2;\n", CodeEditorThemeId::orvane, {}, false);
    // Read before any events are drained, which is why the switch above uses update() and not
    // show(): the old file's ready state must be gone at once, not only when the new file is
    // primed.
    EXPECT_FALSE(language.isLspInteractiveReady());
    drainEvents();
    EXPECT_TRUE(language.isLspInteractiveReady());
    EXPECT_EQ(language.primedScrivEditorPath(), f.real("lib/b.dart"));
    EXPECT_EQ(language.scrivEditorLspAttachmentCount(), 1); // one per host, however many binds
    // Both files were served by the same server; changing tabs starts no second one.
    EXPECT_EQ(f.serversStarted, 1);

    // The analyzer going from busy to idle primes the document again.
    const int primings = f.host->primingsCompleted();
    // The count was taken just before, so the check is for exactly one more priming after a full
    // busy and idle cycle, whatever happened earlier.
    LanguageFixture::analyzer().setAnalyzing(true);
    LanguageFixture::analyzer().setAnalyzing(false);
    drainEvents();
    EXPECT_EQ(f.host->primingsCompleted(), primings + 1);

    // The file's diagnostics are mirrored into the controller.
    LspErrors error;
    error.message = "Undefined name";
    language.recordFileDiagnostics({error}, "lib/b.dart", "dart");
    drainEvents(); // diagnostics notify once per frame
    ASSERT_EQ(controller->language().diagnostics().size(), 1);
    EXPECT_EQ(controller->language().diagnostics()[0].message, "Undefined name");
    // One diagnostic has to arrive in two places, the controller's list and a mark on the overview
    // ruler.
    EXPECT_EQ(f.host->overviewRuler()->marks().size(), 1);

    // A file without a server and a missing file hold no attachment.
    f.show("notes.txt", "plain\n");
    // notes.txt exists but has no server for its type. Going back to a Dart file afterwards shows
    // that the released attachment is taken again and not counted twice.
    EXPECT_FALSE(f.host->holdsLspAttachment());
    EXPECT_FALSE(controller->language().isSemanticHighlightingEnabled());
    EXPECT_FALSE(controller->language().definitionLinksEnabled());
    f.show("lib/a.dart", "int a = 1;\n");
    EXPECT_EQ(language.scrivEditorLspAttachmentCount(), 1);
    // The path is inside the project but no such file was written, so there is nothing to attach
    // to and the previous file's attachment has to be released.
    f.show("lib/gone.dart", "");
    EXPECT_EQ(language.scrivEditorLspAttachmentCount(), 0);

    f.show("lib/a.dart", "int a = 1;\n");
    EXPECT_EQ(language.scrivEditorLspAttachmentCount(), 1);
    // The find bar works on this editor's find controller until it goes.
    ControllerFindInFile& find = appContainer().read(findInFileController);
    // Checked before the host is destroyed, so that the null afterwards shows an unbinding and not
    // a controller that was never bound.
    ASSERT_NE(find.boundFindController(), nullptr);
    find.reveal();
    EXPECT_TRUE(find.isBarVisible());
    f.host.reset();
    EXPECT_EQ(find.boundFindController(), nullptr);
    EXPECT_FALSE(find.isBarVisible());
    drainEvents();
    // The last attachment may be released through the event loop, so the count is read after the
    // drain.
    EXPECT_EQ(language.scrivEditorLspAttachmentCount(), 0);
    EXPECT_FALSE(language.activeScrivEditorCanonicalPath().has_value());
}

TEST(OrvaneScrivEditorWidgetLanguage, TheServerBecomingReadyWhileTheUserTypesKeepsTheTyping)
{
    // The file opens before the project's language server is up; the bind
    // that attaches the server once it is ready comes after typing.
    LanguageFixture f;
    ControllerEditorLanguage& language = languageController();
    // The fixture has already attached the project; detaching it recreates the moment before a
    // server is there.
    runTask(language.detach());
    f.show("lib/a.dart", "int a = 1;\n");
    ASSERT_FALSE(f.host->holdsLspAttachment());
    ScrivelController* controller = f.host->controller();
    // Offset 10 is right after the semicolon of "int a = 1;", so three typed characters move the
    // caret to 13.
    controller->setSelection(TextSelection::collapsed(ScalarOffset(10)));
    QTest::keyClicks(f.host->control(), "xyz");

    runTask(language.attachProject(f.linkRoot, "flutter"));
    drainEvents();
    ASSERT_TRUE(f.host->holdsLspAttachment());
    EXPECT_EQ(f.host->text(), "int a = 1;xyz\n");
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(13)));
    // The server has to receive the text in the editor, not the file on disk, which still lacks
    // the typed letters.
    EXPECT_EQ(f.server->documentText(f.real("lib/a.dart")), "int a = 1;xyz\n");
}

TEST(OrvaneScrivEditorWidgetLanguage, TheFileIsShownInItsPlaceAndEditedBeforeItsServerAnswers)
{
    // The server of a large project takes seconds to start: the file's text,
    // its saved place and the typing into it do not wait for it, and the
    // server gets the typed text once it is up.
    FakeClock clock;
    // Set up before the fixture so that the timers of the host run on the fake clock, and
    // destroyed after it for the same reason.
    FakeClockScope scope(clock);
    LanguageFixture f;
    ControllerEditorLanguage& language = languageController();
    runTask(language.detach());
    // A baseline, since the fixture attached the project once already; only starts after this
    // point matter.
    const int startedBefore = f.serversStarted;
    f.tooling->holdStarts = true;
    // The task is kept and not awaited: the held start would block it, and the point is what the
    // editor does in the meantime.
    auto attaching = language.attachProject(f.linkRoot, "flutter");
    // Stored before the file is shown, because the bind reads the saved place. It asks for a
    // vertical offset of 600 and a caret at 40.
    IdeEditorViewportHelper::store("lib/long.dart", IdeEditorViewport{600, 0, 40, 40});
    f.show("lib/long.dart", f.longText());
    // The saved place is applied over frames, so six steps of 16 ms are given, with the events
    // between them.
    for (int i = 0; i < 6; ++i) {
        clock.advance(16ms);
        drainEvents();
    }
    OrvaneScrivEditorWidget& host = *f.host;
    ASSERT_EQ(f.serversStarted, startedBefore); // the server's start is still held
    // Binding the text and attaching the server are separate states: the first is over while the
    // second still waits.
    EXPECT_FALSE(host.isBinding());
    EXPECT_TRUE(host.isAttachingLanguageServer());
    ScrivelScrollPosition* position = f.longFileVerticalPosition();
    ASSERT_NE(position, nullptr);
    EXPECT_DOUBLE_EQ(position->pixels(), 600);
    EXPECT_EQ(host.controller()->selection(), TextSelection::collapsed(ScalarOffset(40)));
    QTest::keyClicks(host.control(), "x");
    // The same edit made on a plain string. Offset 40 is the restored caret, so this also shows
    // that typing went to the saved place, and the caret ends at 41.
    const QString typed = f.longText().insert(40, "x");
    EXPECT_EQ(host.text(), typed);

    f.tooling->release();
    // Now the start can finish, so the task is run to its end before the attachment is checked.
    runTask(std::move(attaching));
    drainEvents();
    EXPECT_FALSE(host.isAttachingLanguageServer());
    ASSERT_TRUE(host.holdsLspAttachment());
    EXPECT_EQ(f.server->documentText(f.real("lib/long.dart")), typed);
    EXPECT_EQ(host.controller()->selection(), TextSelection::collapsed(ScalarOffset(41)));
}

TEST(OrvaneScrivEditorWidgetLanguage, IdleWaitIsCappedAndNeedsTheWholeStablePeriod)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    LanguageFixture f;
    f.show("lib/a.dart", "int a = 1;\n");

    // Continuous activity: no answer before 30 s, false right after.
    LanguageFixture::analyzer().setAnalyzing(true);
    IdleWait capped(*f.host, 500);
    // The cap is 30 s: 50 ms short of it there is no answer, and 200 ms later, at 30.15 s, the
    // wait gives up with false.
    clock.advance(29950ms);
    EXPECT_FALSE(capped.answer.has_value());
    clock.advance(200ms);
    EXPECT_EQ(capped.answer, std::optional<bool>(false));
    // Set back to idle, since a busy analyzer would also hold up the waits in the loop below.
    LanguageFixture::analyzer().setAnalyzing(false);

    // Server progress counts as activity; idleness must last the whole period.
    for (const int stable : {OrvaneScrivEditorWidget::primeStableMs, OrvaneScrivEditorWidget::primeSecondStableMs}) {
        // Progress is begun before the wait, so the stable period can start only when it ends. The
        // 200 ms already spent must not count: at the stable time less 100 ms there is still no
        // answer, and 200 ms later it is true.
        f.server->beginProgress();
        IdleWait wait(*f.host, stable);
        clock.advance(200ms);
        f.server->endProgress();
        clock.advance(std::chrono::milliseconds(stable - 100));
        EXPECT_FALSE(wait.answer.has_value()) << stable;
        clock.advance(200ms);
        EXPECT_EQ(wait.answer, std::optional<bool>(true)) << stable;
    }
}

TEST(OrvaneScrivEditorWidgetLanguage, FormattingAppliesTheReplyInOneStep)
{
    LanguageFixture f;
    f.show("lib/a.dart", "int a = 1;\n");
    ScrivelController* controller = f.host->controller();

    // An empty reply changes nothing.
    f.host->formatDocument();
    drainEvents();
    // The request went out even though its reply was empty, and it names the file by its real
    // path.
    EXPECT_EQ(f.server->formattedPaths, QStringList{f.real("lib/a.dart")});
    EXPECT_EQ(f.host->text(), "int a = 1;\n");

    // Both ranges refer to the text before formatting: columns 3 to 4 and 7 to 8 each hold one
    // space that becomes two. Applied one after the other from the left, the first edit would
    // shift the second by a column.
    f.server->formattingReply = {fakeTextEdit(0, 3, 0, 4, "  "), fakeTextEdit(0, 7, 0, 8, "  ")};
    f.host->formatDocument();
    drainEvents();
    EXPECT_EQ(f.host->text(), "int  a =  1;\n");
    EXPECT_EQ(f.server->documentText(f.real("lib/a.dart")), "int  a =  1;\n");
    // A single undo has to take back both edits, so they must have been recorded as one step.
    f.host->undoController()->undo();
    EXPECT_EQ(controller->document().text(), "int a = 1;\n");
}

TEST(OrvaneScrivEditorWidgetLanguage, ATabSwitchSavesTheOldViewportAndTheReturnRestoresIt)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    LanguageFixture f;
    const QString longText = f.longText();
    f.show("lib/long.dart", longText);
    // Gives the first bind time to settle, so that the position set below is not overwritten by a
    // restore still under way.
    clock.advance(100ms);

    OrvaneScrivEditorWidget& host = *f.host;
    ScrivelController* controller = host.controller();
    // The base and extent differ so that the test can tell a saved range from a saved caret.
    controller->setSelectionSilently(TextSelection{ScalarOffset(120), ScalarOffset(130)});
    ScrivelScrollPosition* position = f.longFileVerticalPosition();
    ASSERT_NE(position, nullptr);
    position->jumpTo(1500);

    // Showing another file is what saves the old one's place; nothing in the test stores it by
    // hand.
    f.show("lib/b.dart", "int b = 2;\n");
    const std::optional<IdeEditorViewport> saved = IdeEditorViewportHelper::viewportForPath("lib/long.dart");
    ASSERT_TRUE(saved.has_value());
    EXPECT_DOUBLE_EQ(saved->verticalOffset, 1500);
    EXPECT_EQ(saved->selectionBase, 120);
    EXPECT_EQ(saved->selectionExtent, 130);

    f.show("lib/long.dart", longText);
    // Stops as soon as the offset is back, or after 30 frames, about half a second, so that a
    // failed restore ends in the check below.
    for (int i = 0; i < 30 && position->pixels() != 1500; ++i) {
        clock.advance(16ms);
        drainEvents();
    }
    EXPECT_DOUBLE_EQ(position->pixels(), 1500);
    EXPECT_EQ(controller->selection(), (TextSelection{ScalarOffset(120), ScalarOffset(130)}));

    // New text from the session (an agent edit at the end) keeps the reader's
    // place and selection.
    f.show("lib/long.dart", longText + "\n// appended");
    // Only one frame is given here: the place has to be kept, not lost and then restored over
    // several frames.
    clock.advance(16ms);
    drainEvents();
    EXPECT_DOUBLE_EQ(position->pixels(), 1500);
    EXPECT_EQ(controller->selection(), (TextSelection{ScalarOffset(120), ScalarOffset(130)}));
}

TEST(OrvaneScrivEditorWidgetLanguage, ASavedPlaceBeyondTheContentIsReappliedUntilTheContentReachesIt)
{
    // The saved offsets are 100 down and 2 across. A difference of 1.5 still counts as being there
    // and 2.5 does not; without a horizontal axis, a saved 2 passes and a saved 3 fails.
    const IdeEditorViewport saved{100, 2, 0, 0};
    EXPECT_TRUE(saved.matchesLiveOffsets(101.5, std::nullopt)); // no horizontal axis: up to 2
    EXPECT_FALSE(saved.matchesLiveOffsets(102.5, std::nullopt));
    EXPECT_FALSE((IdeEditorViewport{100, 3, 0, 0}).matchesLiveOffsets(100, std::nullopt));

    FakeClock clock;
    FakeClockScope scope(clock);
    LanguageFixture f;
    const QString longText = f.longText();
    f.show("lib/long.dart", longText);
    clock.advance(100ms);
    OrvaneScrivEditorWidget& host = *f.host;
    ScrivelScrollPosition* position = f.longFileVerticalPosition();
    ASSERT_NE(position, nullptr);
    const double reach = position->maxScrollExtent();

    f.show("lib/b.dart", "int b = 2;\n");
    const double target = reach + 200;
    // Stored after the switch to b.dart, because leaving long.dart saves its current place and
    // would overwrite this one. The offset lies 200 pixels past the end of the content.
    IdeEditorViewportHelper::store("lib/long.dart", IdeEditorViewport{target, 0, 3, 3});
    const auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            clock.advance(16ms);
            drainEvents();
        }
    };
    f.show("lib/long.dart", longText);
    frames(3);
    EXPECT_DOUBLE_EQ(position->pixels(), reach); // as far as the content goes yet
    // The view was held at the end of the content, but that smaller offset must not replace the
    // saved one, or the place could not be reached once the content grows.
    EXPECT_EQ(IdeEditorViewportHelper::viewportForPath("lib/long.dart")->verticalOffset, target);

    // The content grows (more text arrives): the loop gets there.
    QStringList more;
    // Forty more lines make the content long enough for the extra 200 pixels.
    for (int i = 0; i < 40; ++i)
        more.append(QStringLiteral("int w%1 = %1;").arg(i));
    f.show("lib/long.dart", longText + "\n" + more.join('\n'));
    frames(6);
    EXPECT_DOUBLE_EQ(position->pixels(), target);
    EXPECT_EQ(host.controller()->selection(), TextSelection::collapsed(ScalarOffset(3)));

    // A wheel step is the user's: its place is captured at the gesture's end.
    QWheelEvent wheel(QPointF(100, 100), host.control()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // The event marks the start of a gesture by the user; the jump on the next line then sets an
    // exact offset to check, 300 pixels above the target.
    QApplication::sendEvent(host.control(), &wheel);
    position->jumpTo(target - 300); // where the step took the view
    frames(2);
    EXPECT_DOUBLE_EQ(IdeEditorViewportHelper::viewportForPath("lib/long.dart")->verticalOffset, position->pixels());
    // Far more frames than the restore needed earlier, so a loop that was still active would show
    // itself by moving the view back to the target.
    frames(30);
    EXPECT_DOUBLE_EQ(position->pixels(), target - 300); // no loop pulls it back
}

TEST(OrvaneScrivEditorWidgetLanguage, TypingOpensTheServersCompletionsBehindTheTemplatesAndTheMenuAsksForCodeActions)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    LanguageFixture f;
    // The fake gives this list for a completion request, whatever word was typed.
    f.server->replies["textDocument/completion"] = QVariantList{QVariantMap{{"label", "StatelessWidget"}, {"kind", 7}}};
    f.show("lib/a.dart", "int a = 1;\n");
    ScrivelController* controller = f.host->controller();
    Scrivel* control = f.host->control();
    controller->setSelection(TextSelection::collapsed(ScalarOffset(controller->document().length())));
    // The events carry text and no key code, so each one acts as plain typed input.
    for (const QString& typed : {QStringLiteral("s"), QStringLiteral("t")}) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, typed);
        QCoreApplication::sendEvent(control, &key);
    }
    // Lets the pause after typing run out, so that the request is sent and its reply can be merged
    // in.
    clock.advance(100ms);
    drainEvents();
    ASSERT_TRUE(controller->language().suggestions().has_value());
    // Templates matching "st" come first and the server's entry last. "StatelessWidget" is matched
    // although the typed letters are lower case.
    EXPECT_EQ(*controller->language().suggestions(),
              (QStringList{"stf", "stl", "stful", "stanim", "stless", "StatelessWidget"}));

    controller->language().closeSuggestions();
    // Setting the offset is what opens the menu at that point, without a mouse event. The
    // suggestions are closed first so that only the menu is open.
    control->notifiers().contextMenuOffsetNotifier.setValue(QPointF(20, 20));
    ASSERT_TRUE(control->contextMenu()->isVisibleTo(control));
    ASSERT_EQ(control->contextMenu()->entries().first().label, "Show context actions");
    control->contextMenu()->onChosen(ScrivelPopupContent::ContextMenuAction::showContextActions);
    drainEvents();
    bool asked = false;
    // Attaching and completing send requests too, so the whole record is searched instead of only
    // its last entry.
    for (const auto& request : f.server->sent)
        asked = asked || request.method == "textDocument/codeAction";
    EXPECT_TRUE(asked);
    EXPECT_FALSE(control->contextMenu()->isVisibleTo(control)) << "closed while the actions are fetched";
}

TEST(OrvaneScrivEditorWidgetLanguage, ALateCompletionOpensNoListWhereTheUserHasLeftAndEnterBreaksTheLine)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    LanguageFixture f;
    // The server's list for an empty word: every global name, the first one
    // with its import.
    const QVariantMap header{{"label", "ACTION_HEADER"}, {"kind", 21}};
    // The resolved item adds an import line at the very start of the file. If the wrong entry were
    // ever accepted, that line would appear in the document, which the last check looks for.
    QVariantMap resolved = header;
    resolved.insert("additionalTextEdits",
                    QVariantList{fakeTextEdit(0, 0, 0, 0, "import { ACTION_HEADER } from './actions';\n")});
    f.server->replies["textDocument/completion"]
        = QVariantList{header, QVariantMap{{"label", "Zone"}, {"kind", 7}}};
    f.server->replies["completionItem/resolve"] = resolved;
    f.show("lib/a.dart", "int a = 1;\nfoo");
    ScrivelController* controller = f.host->controller();
    Scrivel* control = f.host->control();
    // Counts completion requests alone; others, such as resolves, go through the same record.
    const auto completionsAsked = [&] {
        return std::count_if(f.server->sent.cbegin(), f.server->sent.cend(),
                             [](const FakeLspConfig::SentRequest& r) { return r.method == "textDocument/completion"; });
    };
    const auto key = [&](int k, const QString& text = {}) {
        QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier, text);
        QCoreApplication::sendEvent(control, &event);
    };
    // A user's pace: each key a little after the list's pause.
    const auto typeSlowly = [&](const QString& text) {
        // Each 150 ms step outlasts the typing pause, so every letter that asks for completions
        // sends its own request.
        for (const QChar c : text) {
            key(0, QString(c));
            clock.advance(150ms);
            drainEvents();
        }
    };
    // Goes on until nothing is held, because handling one reply may send another request, such as
    // a resolve.
    const auto answerAll = [&] {
        while (f.server->releaseOldestHeld())
            drainEvents();
    };
    const auto lineText = [&](qint64 line) { return controller->document().getLineText(line); };
    // Replies are held from here on, so the test decides what the user has done by the time one
    // arrives.
    f.server->holdReplies = true;

    // The statement of the report: a digit asks for nothing, and Enter is a
    // new line.
    controller->setSelection(TextSelection::collapsed(controller->document().end()));
    const qint64 asked = completionsAsked();
    typeSlowly("(1);");
    answerAll();
    // More time with nothing typed, so that a request that was merely delayed would show up as
    // well.
    clock.advance(500ms); // the user looks at the screen
    drainEvents();
    EXPECT_EQ(completionsAsked(), asked) << "a request went out for the digit";
    EXPECT_FALSE(controller->language().suggestions().has_value());
    key(Qt::Key_Return);
    answerAll();
    // With no list open, Enter adds only a line break; the import line would show at the top if an
    // entry had been accepted.
    EXPECT_EQ(controller->document().text(), "int a = 1;\nfoo(1);\n");

    // An answer on its way while the user types on in the word opens the
    // list for the longer word; one for a place the caret has left opens
    // nothing.
    typeSlowly("Zo");
    ASSERT_GT(completionsAsked(), asked) << "a word asks the server";
    // No time passes and no events run after this key, so the held reply was asked for "Zo" but
    // arrives when the word is already "Zon".
    key(0, "n");
    answerAll();
    EXPECT_EQ(controller->language().suggestions(), QStringList{"Zone"});
    key(Qt::Key_Escape);
    typeSlowly("e");
    // Makes sure that a reply is really on its way before the caret moves; without one, the check
    // for no list would pass for nothing.
    ASSERT_GT(f.server->heldCount(), 0);
    key(Qt::Key_Home);
    answerAll();
    EXPECT_FALSE(controller->language().suggestions().has_value()) << "the caret left the word";

    // A list that opens as Enter is pressed was not seen: Enter breaks the
    // line. One that stood on screen is accepted.
    key(Qt::Key_End);
    key(Qt::Key_Return);
    typeSlowly("Zo");
    answerAll();
    ASSERT_EQ(controller->language().suggestions(), QStringList{"Zone"});
    // The list is on screen, but the clock has not moved since it opened, so it still counts as
    // not seen when Enter comes.
    ASSERT_TRUE(control->completionList()->isVisibleTo(control));
    key(Qt::Key_Return);
    answerAll();
    EXPECT_EQ(lineText(2), "Zone");
    EXPECT_EQ(lineText(3), "Zo");
    EXPECT_FALSE(controller->language().suggestions().has_value());
    // The next entry is meant to be accepted, so its resolve reply now carries no import and the
    // final check for ACTION_HEADER stays meaningful.
    f.server->replies["completionItem/resolve"] = QVariantMap{{"label", "Zone"}, {"kind", 7}};
    typeSlowly("Zon");
    answerAll();
    ASSERT_EQ(controller->language().suggestions(), QStringList{"Zone"});
    clock.advance(std::chrono::milliseconds(Scrivel::completionListSeenAfterMs));
    key(Qt::Key_Return);
    answerAll();
    EXPECT_EQ(lineText(4), "Zone");
    EXPECT_FALSE(controller->document().text().contains("ACTION_HEADER"));
}
