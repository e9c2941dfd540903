/*
 * Drives a real editor host through go-to-definition, find usages and rename, with a scripted
 * language server answering in place of a real one. A fixture builds a project on disk, attaches
 * the shared language controller to it and binds lib/a.dart to the host. A test scripts a reply,
 * places the caret, triggers the action and drains events. A navigation changes the session's
 * selected tab and may leave a pending reveal there. The host shows that tab only after follow()
 * hands it the text, so tests check the session first and the caret afterwards. The controllers
 * live in an application-wide container, which is why teardown has to empty them.
 */
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"

#include "controller/analyzer_controller/controller_analyzer.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/editor_language_controller/controller_editor_language.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "services/lsp/lsp_file_path.h"
#include "services/lsp/lsp_server_registry.h"
#include "services/scrivel/undo_redo.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/snack_bar/orvane_snack_bar.h"
#include "widgets/scrivel/code_area.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/scalar_offsets.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/coro_test.h"
#include "support/fake_editor_language_tooling.h"
#include "support/fake_lsp_config.h"
#include "support/temp_tree.h"
#include "infra/file_system/safe_join.h"
#include "services/ide/ide_editor_undo_stack_helper.h"
#include "services/ide/ide_editor_viewport_helper.h"
#include "services/project/ide_external_editor_path_helper.h"
#include "services/ide/ide_symbol_navigation_helper.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/interactive/orvane_ink_well.h"
#include "widgets/project_editor_view/editor/development_editor_widget.h"
#include "widgets/project_editor_view/ide_symbol_navigation_popup.h"
#include "widgets/scrivel/scrivel_control.h"
#include "widgets/scrivel/scroll_view.h"
#include "view/project_editor_view/editor_controllers_app.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

ControllerEditorLanguage& navigationLanguageController()
{
    // The container hands out a shared controller, so whatever a fixture sets on it stays for the
    // next test until the destructor detaches it.
    return appContainer().read(editorLanguageController);
}

QString numberedLines(const QString& name, int count)
{
    QStringList lines;
    // The second arg() fills both places of %2, the suffix and the value. The name goes in first,
    // so it must not hold a place marker of its own.
    for (int i = 0; i < count; ++i)
        lines.append(QStringLiteral("int %1%2 = %2;").arg(name).arg(i));
    // The closing newline gives the document one more, empty line: 60 declarations make 61 lines.
    return lines.join('\n') + '\n';
}

// A project with an analysed language server, an IDE session that holds the
// tabs, and a host showing what the session selects, as the editor pane does.
struct NavigationFixture {
    // The session exists before the host, which listens to it.
    ControllerIdeSession& session = appContainer().read(ideSessionController);
    QTemporaryDir temp;
    // The project root that tab paths are relative to. The constructor replaces it with its
    // canonical form once the files are written.
    QString root;
    // A sibling of the root in the same temporary directory, so its files exist on disk but do not
    // belong to the project.
    QString outside;
    // Answers from its replies map and records the requests in sent. It is shared with the
    // language controller, so a test can release held replies even after the host is gone.
    std::shared_ptr<FakeLspConfig> server = std::make_shared<FakeLspConfig>();
    std::shared_ptr<FakeEditorLanguageTooling> tooling = std::make_shared<FakeEditorLanguageTooling>();
    // Owned through a pointer so that a test can destroy the host while a request is still open.
    std::unique_ptr<OrvaneScrivEditorWidget> host;

    NavigationFixture()
    {
        // Undo stacks and viewports are kept statically by path, and every fixture uses the same
        // relative paths. Without this, lib/a.dart could start with the history or scroll position
        // of an earlier test.
        IdeEditorUndoStackHelper::discardAll();
        IdeEditorViewportHelper::clear();
        root = QFileInfo(temp.filePath("project")).absoluteFilePath();
        outside = QFileInfo(temp.filePath("cache")).absoluteFilePath();
        writeTreeFile(root + "/lib/a.dart", numberedLines("a", 60).toUtf8());
        writeTreeFile(root + "/lib/b.dart", numberedLines("b", 200).toUtf8());
        writeTreeFile(root + "/lib/c.dart", numberedLines("c", 20).toUtf8());
        writeTreeFile(outside + "/pkg/lib/x.dart", "// package\nclass X {}\n");
        // The length is given because the bytes end in a zero, which would otherwise be taken for
        // the end of the string. 0xff never occurs in UTF-8, so this file cannot be read as text.
        writeTreeFile(outside + "/pkg/lib/bad.dart", QByteArray("\xff\xfe\x00", 3));
        // Taken after the files are written, and used from here on for every path, so that
        // locations built by the tests and uris sent by the host are compared in one form.
        root = lspCanonicalFilePath(root);
        outside = lspCanonicalFilePath(outside);
        appContainer().read(analyzerController).setAnalyzing(false);
        ControllerEditorLanguage& language = navigationLanguageController();
        // Only a launch of an executable named dart gets the scripted server; others get none,
        // which is how notes.txt comes to have no server. The lambda keeps this pointer, so the
        // tooling must be taken off the controller before the fixture dies.
        tooling->clientFor = [this](const LspServerLaunch& launch) -> std::shared_ptr<LspConfig> {
            return launch.executable.endsWith("/dart") ? server : nullptr;
        };
        language.setTooling(tooling);
        runTask(language.attachProject(root, "flutter"));
        // Navigation asks the server nothing until the first analysis pass is done. Left false,
        // goToDefinition() would sit in its readiness wait and the tests would see no request.
        language.setInitialAnalysisPassCompleteForTesting(true);
        host = std::make_unique<OrvaneScrivEditorWidget>(editorAppControllers());
        // Tabs are named in two ways: project files by a path relative to the root, outside files
        // by an encoded absolute path. The external form has to be tested first, since joining it
        // to the root would give a wrong file.
        host->setAbsolutePathResolver([this](const QString& path) -> std::optional<QString> {
            if (IdeExternalEditorPathHelper::isExternalEditorPath(path))
                return IdeExternalEditorPathHelper::decodeAbsolute(path);
            return safeJoin(root, path);
        });
        // Shown at a fixed size because the tests click at coordinates and check that the popup
        // lies within the host.
        host->resize(900, 640);
        host->show();
        // Every test therefore starts with lib/a.dart selected in the session and bound to the
        // host.
        open("lib/a.dart");
    }
    ~NavigationFixture()
    {
        // The host goes first because it listens to the session; closing the tabs below would
        // otherwise still reach it.
        host.reset();
        drainEvents();
        // Iterates over a copy, as closeFile() changes the session's list during the loop.
        for (const QString& path : QStringList(session.openFilePaths()))
            session.closeFile(path);
        // A reveal left pending would be performed by the next test that opens the same path. With
        // none pending this passes an empty path.
        session.consumePendingReveal(session.pendingRevealPath().value_or(QString()));
        drainEvents();
        // Detaching is run to its end while the tooling is still set; only then is the tooling,
        // with its pointer to this fixture, removed.
        runTask(navigationLanguageController().detach());
        navigationLanguageController().setTooling(nullptr);
    }
    QString file(const QString& relative) const { return root + "/" + relative; }
    // Selects the tab in the session and then shows it. A navigation does only the first half, so
    // the tests call follow() themselves after one.
    void open(const QString& path)
    {
        session.openFileInEditor(path);
        follow();
    }
    // The pane's part: the selected tab with its text (the seed for an
    // outside file), read-only as the pane decides.
    void follow()
    {
        // With no tab selected the path is empty, which names the root directory below; that
        // cannot be opened as a file and yields empty text.
        const QString path = session.selectedFilePath().value_or(QString());
        QString text = session.openFileContentSeedForPath(path).value_or(QString());
        // Project files are read from disk each time, so unsaved edits held by the session do not
        // appear in the host. An outside file keeps the seed that the session stored when it was
        // opened.
        if (!IdeExternalEditorPathHelper::isExternalEditorPath(path)) {
            QFile disk(file(path));
            text = disk.open(QIODevice::ReadOnly) ? QString::fromUtf8(disk.readAll()) : QString();
        }
        // The two flags are the same for every file, so only the path can make a tab read-only.
        // Binding the path also lets the host perform a reveal that waits for it, which the drain
        // below completes.
        host->update(path, text, CodeEditorThemeId::orvane, {},
                     DevelopmentEditorWidget::codeEditorReadOnly(true, true, path));
        drainEvents();
    }
    // Line and column both start at 0, and the column counts scalar values, not UTF-16 units. It
    // is not checked against the length of the line, so a larger column lands on a later line.
    void caretAt(qint64 line, qint64 column)
    {
        ScrivelController* controller = host->controller();
        controller->setSelection(TextSelection::collapsed(ScalarOffset(controller->document().getLineStartOffset(line) + column)));
    }
    // The reverse of caretAt(): the line holding the selection's base and the distance from that
    // line's start, in scalar values.
    std::pair<qint64, qint64> caret() const
    {
        const ScrivelController* controller = host->controller();
        const qint64 offset = controller->selection().baseOffset.value();
        const qint64 line = controller->document().getLineAtOffset(ScalarOffset(offset));
        return {line, offset - controller->document().getLineStartOffset(line).value()};
    }
    // The whole of a line is selected, as a reveal leaves it.
    bool lineSelected(qint64 line) const
    {
        const ScrivelController* controller = host->controller();
        const qint64 start = controller->document().getLineStartOffset(line).value();
        // The end excludes the newline, and the base must be the start of the line: a caret on the
        // line, or the same range selected backwards, does not count. The length is taken in
        // scalars to match the offsets.
        return controller->selection() == TextSelection{ScalarOffset(start), ScalarOffset(start + ScalarOffsets::scalarLength(controller->document().getLineText(line)))};
    }
    void goToDefinition()
    {
        // What the document's opening asked (colours, folds) is not the
        // navigation's.
        server->sent.clear();
        host->goToDefinition();
        drainEvents();
    }
    // Null when no modal is open over the host. It is looked up anew each time, so a closed popup
    // is not reached through an old pointer.
    OrvaneModalRoute* popup() const { return OrvaneModalRoute::topOf(host.get()); }
    // Gives an empty string both when there is no popup and when the label is missing, so a wrong
    // name fails a comparison instead of crashing.
    QString popupText(const char* name) const
    {
        auto* label = popup() ? popup()->findChild<QLabel*>(name) : nullptr;
        return label ? label->text() : QString();
    }
};

// The server may answer with a link instead of a location. This one has an empty selection range,
// start equal to end, and no targetRange, so the target line can only come from the selection
// range.
QVariantMap locationLink(const QString& path, int line, int character)
{
    const QVariantMap start{{"line", line}, {"character", character}};
    return QVariantMap{{"targetUri", QUrl::fromLocalFile(path).toString()},
                       {"targetSelectionRange", QVariantMap{{"start", start}, {"end", start}}}};
}

} // namespace

TEST(OrvaneScrivEditorWidgetNavigation, OneTargetOpensItsFileAtTheLineAndNoneDoesNothing)
{
    // Each case scripts the server on a new fixture; the steps and checks after that are the same
    // for all of them.
    struct Case {
        const char* name;
        std::function<void(NavigationFixture&)> script;
        QString selected;          // the tab selected afterwards
        std::optional<int> line;   // the line selected once shown; none: the caret unmoved
    };
    const QList<Case> cases{
        {"another file", [](NavigationFixture& f) {
             f.server->replies["textDocument/definition"] = QVariantList{fakeLocation(f.file("lib/b.dart"), 150, 4, 8)};
         }, "lib/b.dart", 150},
        {"a link with its target selection", [](NavigationFixture& f) {
             f.server->replies["textDocument/definition"] = locationLink(f.file("lib/b.dart"), 120, 2);
         }, "lib/b.dart", 120},
        {"further down the same file", [](NavigationFixture& f) {
             f.server->replies["textDocument/definition"] = QVariantList{fakeLocation(f.file("lib/a.dart"), 40, 4, 7)};
         }, "lib/a.dart", 40},
        {"only a declaration", [](NavigationFixture& f) {
             // The definition request stays without a result here, so the target can only come
             // from the declaration request that follows it.
             f.server->replies["textDocument/declaration"] = QVariantList{fakeLocation(f.file("lib/c.dart"), 7, 1, 3)};
         }, "lib/c.dart", 7},
        {"nothing", [](NavigationFixture&) {}, "lib/a.dart", std::nullopt},
        {"failed requests", [](NavigationFixture& f) {
             // Both requests fail, the first one and its fallback, so the navigation ends without
             // a target and without an exception reaching the test.
             f.server->failing = {"textDocument/definition", "textDocument/declaration"};
         }, "lib/a.dart", std::nullopt},
        {"a target that is gone", [](NavigationFixture& f) {
             f.server->replies["textDocument/definition"] = QVariantList{fakeLocation(f.file("lib/gone.dart"), 3, 0, 1)};
         }, "lib/a.dart", std::nullopt},
        {"a target that is no file uri", [](NavigationFixture& f) {
             // The uri has no file scheme, so it cannot be turned into a path and the entry is
             // dropped, although its range has a start line.
             f.server->replies["textDocument/definition"] = QVariantMap{
                 {"uri", "dart:core/int.dart"}, {"range", QVariantMap{{"start", QVariantMap{{"line", 1}}}}}};
         }, "lib/a.dart", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavigationFixture f;
        c.script(f);
        f.caretAt(2, 3);
        // Taken before the navigation, to show that a target in the same file, or no target at
        // all, adds no tab.
        const QStringList tabsBefore = f.session.openFilePaths();
        f.goToDefinition();
        EXPECT_EQ(f.popup(), nullptr);
        // An assertion that stops the test, since first() on an empty list below would be invalid.
        ASSERT_FALSE(f.server->sent.isEmpty());
        // The definition is asked first in every case, also where the result comes from the
        // declaration.
        EXPECT_EQ(f.server->sent.first().method, "textDocument/definition");
        EXPECT_EQ(f.server->sent.first().params.value("textDocument").toMap().value("uri").toString(),
                  lspFileUri(f.file("lib/a.dart")));
        EXPECT_EQ(f.session.selectedFilePath().value_or(QString()), c.selected);
        // The session has already chosen the tab; this binds it to the host, which then carries
        // out the pending reveal.
        f.follow();
        EXPECT_EQ(f.host->boundPath().value_or(QString()), c.selected);
        if (c.line) {
            EXPECT_TRUE(f.lineSelected(*c.line));
        } else {
            EXPECT_EQ(f.caret(), std::make_pair(qint64(2), qint64(3)));
        }
        // The reveal was performed and taken; nothing is left for later.
        EXPECT_FALSE(f.session.pendingRevealPath().has_value());
        if (c.selected == "lib/a.dart") {
            EXPECT_EQ(f.session.openFilePaths(), tabsBefore);
        }
        // The count rises for navigations without a result too, so it tells that the work has
        // ended, not that a target was found.
        EXPECT_EQ(f.host->navigationsFinished(), 1);
        // The viewport must be free again at the end, also when nothing was found.
        EXPECT_FALSE(f.host->controller()->view().viewportHeld());
    }
}

TEST(OrvaneScrivEditorWidgetNavigation, ACtrlClickOnAWordGoesToItsDefinition)
{
    NavigationFixture f;
    f.server->replies["textDocument/definition"] = QVariantList{fakeLocation(f.file("lib/b.dart"), 150, 4, 8)};
    // The caret is put far from the word, so the position checked below can only come from the
    // click.
    f.caretAt(0, 0);
    ScrivelController* controller = f.host->controller();
    CustomViewport* viewport = f.host->control()->viewport();
    // Inside "a2" of line 2 ("int a2 = 2;").
    const qint64 offset = (controller->document().getLineStartOffset(2) + 5).value();
    const CaretInfo caret = CodeFieldRenderer::Testing(*f.host->control()->renderer()).getCaretInfoAtOffset(offset);
    // The caret's place is relative to the text, so the gutter and left padding are added and the
    // scroll offset is taken away. Two pixels to the right and half a line down put the click
    // inside the glyph "2" and not on an edge.
    const QPoint at(int(CodeFieldRenderer::gutterColumnWidth + CodeFieldRenderer::paddingLeft + caret.offset.x()) + 2,
                    int(caret.offset.y() - viewport->verticalPosition()->pixels() + ScrivelParagraph::defaultLineHeight / 2));
    // Qt's Control modifier: Command on macOS, Ctrl elsewhere.
    f.server->sent.clear();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, at);
    drainEvents();
    ASSERT_FALSE(f.server->sent.isEmpty());
    EXPECT_EQ(f.server->sent.first().method, "textDocument/definition");
    const QVariantMap position = f.server->sent.first().params.value("position").toMap();
    EXPECT_EQ(position.value("line").toInt(), 2);
    EXPECT_EQ(position.value("character").toInt(), 5);
    EXPECT_EQ(f.session.selectedFilePath().value_or(QString()), "lib/b.dart");
    EXPECT_EQ(f.host->navigationsFinished(), 1);
}

TEST(OrvaneScrivEditorWidgetNavigation, ThePositionSentCountsUtf16UnitsOfItsLine)
{
    // The controller counts an emoji as one unit and the server's protocol as two, so offset and
    // character differ after each such character.
    struct Case {
        QString text;
        qint64 offset; // in scalar values, as the controller counts
        int line;
        int character;
    };
    const QList<Case> cases{
        {"a\U0001F600\nb\U0001F600\U0001F600c = 1;\n", 6, 1, 5}, // before "c": b + two pairs
        {"a\U0001F600\nb\U0001F600\U0001F600c = 1;\n", 2, 0, 3}, // end of the first line
        {"x\ny = \U00010348;\n", 7, 1, 6},                    // after the pair
        {"abc", 99, 0, 3},                                      // clamped to the end
    };
    NavigationFixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        f.host->controller()->setText(c.text);
        f.server->sent.clear();
        // The offset is clamped here, by the test: 99 in "abc" becomes 3.
        f.host->controller()->setSelection(TextSelection::collapsed(ScalarOffset(std::min<qint64>(c.offset, f.host->controller()->document().length()))));
        f.goToDefinition();
        ASSERT_FALSE(f.server->sent.isEmpty());
        EXPECT_EQ(f.server->sent.first().line(), c.line);
        EXPECT_EQ(f.server->sent.first().character(), c.character);
    }
}

TEST(OrvaneScrivEditorWidgetNavigation, SeveralTargetsOpenAChooserAndThePickIsOpened)
{
    NavigationFixture f;
    // Neither target holds the caret, so the two definitions are offered as a choice and not taken
    // for the symbol's own declaration.
    f.server->replies["textDocument/definition"] =
        QVariantList{fakeLocation(f.file("lib/b.dart"), 3, 4, 6), fakeLocation(f.file("lib/c.dart"), 5, 4, 6)};
    f.caretAt(2, 3);
    f.goToDefinition();
    ASSERT_NE(f.popup(), nullptr);
    EXPECT_EQ(f.popupText("symbolNavigationTitle"), "Choose declaration");
    EXPECT_EQ(f.popupText("symbolNavigationSubtitle"), "2 targets");
    QWidget* panel = f.popup()->findChild<QWidget*>("symbolNavigationPopup");
    ASSERT_NE(panel, nullptr);
    // The panel's corner is mapped into the host's coordinates first, as its own geometry is
    // relative to its parent.
    EXPECT_TRUE(f.host->rect().contains(QRect(panel->mapTo(f.host.get(), QPoint(0, 0)), panel->size())));
    QList<QLabel*> previews = f.popup()->findChildren<QLabel*>("symbolDefinitionPreview");
    ASSERT_EQ(previews.size(), 2);
    EXPECT_EQ(previews[0]->text(), "int b3 = 3;");
    EXPECT_EQ(previews[1]->text(), "int c5 = 5;");

    // Dismissed on the barrier: nothing opens.
    QTest::mouseClick(f.popup(), Qt::LeftButton, {}, QPoint(3, 3));
    drainEvents();
    EXPECT_EQ(f.popup(), nullptr);
    EXPECT_EQ(f.session.selectedFilePath(), std::optional<QString>("lib/a.dart"));
    EXPECT_EQ(f.host->navigationsFinished(), 1);

    // The second card opens lib/c.dart at its line.
    f.goToDefinition();
    ASSERT_NE(f.popup(), nullptr);
    OrvaneInkWell* second = nullptr;
    // The card is found by its entryIndex and not by its place in the list, so the pick does not
    // depend on the order of the child widgets.
    for (auto* card : f.popup()->findChildren<OrvaneInkWell*>("symbolDefinitionCard"))
        if (card->property("entryIndex").toInt() == 1)
            second = card;
    ASSERT_NE(second, nullptr);
    QTest::mouseClick(second, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(f.popup(), nullptr);
    EXPECT_EQ(f.session.selectedFilePath(), std::optional<QString>("lib/c.dart"));
    f.follow();
    EXPECT_TRUE(f.lineSelected(5));
}

TEST(OrvaneScrivEditorWidgetNavigation, UsagesAreListedByFileAndAClickedUsageIsOpened)
{
    NavigationFixture f;
    f.server->replies["textDocument/references"] =
        QVariantList{fakeLocation(f.file("lib/b.dart"), 10, 4, 6), fakeLocation(f.file("lib/c.dart"), 1, 4, 6),
                     fakeLocation(f.file("lib/b.dart"), 3, 4, 6), QVariantMap{{"uri", "untitled:1"}}};
    // On the declaration itself (its range holds the caret, ends included)
    // go-to-definition lists the usages; find references always does.
    f.server->replies["textDocument/definition"] = QVariantList{fakeLocation(f.file("lib/a.dart"), 2, 4, 7)};
    for (const bool byCommand : {false, true}) {
        SCOPED_TRACE(byCommand);
        // Column 7 is the very end of the scripted range 4 to 7, which still counts as on the
        // declaration. Column 0 lies outside it, to show that findReferences() needs no such
        // match.
        f.caretAt(2, byCommand ? 0 : 7);
        if (byCommand)
            f.host->findReferences();
        else
            f.host->goToDefinition();
        drainEvents();
        ASSERT_NE(f.popup(), nullptr);
        EXPECT_EQ(f.popupText("symbolNavigationTitle"), "Find usages");
        EXPECT_EQ(f.popupText("symbolNavigationSubtitle"), "3 usages in project");
        const QList<QWidget*> groups = f.popup()->findChildren<QWidget*>("symbolUsageGroup");
        ASSERT_EQ(groups.size(), 2);
        EXPECT_EQ(groups[0]->findChild<QLabel*>("symbolUsageCount")->text(), "2 matches");
        EXPECT_EQ(groups[1]->findChild<QLabel*>("symbolUsageCount")->text(), "1 match");
        QList<QWidget*> rows = f.popup()->findChildren<QWidget*>("symbolUsageRow");
        ASSERT_EQ(rows.size(), 3);
        std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) {
            return a->property("flatIndex").toInt() < b->property("flatIndex").toInt();
        });
        EXPECT_EQ(rows[0]->findChild<QLabel*>("symbolUsagePreview")->text(), "int b3 = 3;");
        EXPECT_TRUE(rows[0]->property("selected").toBool());
        EXPECT_FALSE(rows[1]->property("selected").toBool());
        // The first round is dismissed, so the second one starts again in lib/a.dart with no new
        // tab.
        if (!byCommand) {
            QTest::mouseClick(f.popup(), Qt::LeftButton, {}, QPoint(3, 3));
            drainEvents();
            EXPECT_EQ(f.session.selectedFilePath(), std::optional<QString>("lib/a.dart"));
            continue;
        }
        QTest::mouseClick(rows[2], Qt::LeftButton);
        drainEvents();
        EXPECT_EQ(f.popup(), nullptr);
        EXPECT_EQ(f.session.selectedFilePath(), std::optional<QString>("lib/c.dart"));
        f.follow();
        EXPECT_TRUE(f.lineSelected(1));
    }
}

TEST(OrvaneScrivEditorWidgetNavigation, ARevealBeyondTheTextIsRetriedForALimitedTimeOnly)
{
    NavigationFixture f;
    // Line 150 of a 20-line file: each retry fails until the text grows.
    const struct {
        const char* path;
        int idleRounds;
        // Whether the reveal is still performed when the text grows: at once it is, after 200 idle
        // rounds the retries have ended.
        bool lands;
    } cases[] = {{"lib/soon.dart", 0, true}, {"lib/late.dart", 200, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        writeTreeFile(f.file(c.path), numberedLines("s", 20).toUtf8());
        f.session.openFileAtLine(c.path, 150, 1);
        f.follow();
        ASSERT_EQ(f.session.pendingRevealPath(), std::optional<QString>(c.path));
        drainEvents(c.idleRounds);
        // The longer text goes straight to the host; follow() would read the 20 lines on disk
        // again.
        f.host->update(c.path, numberedLines("s", 200), CodeEditorThemeId::orvane, {}, false);
        drainEvents();
        // A reveal that was given up stays pending in the session, since nothing has consumed it.
        EXPECT_EQ(f.session.pendingRevealPath().has_value(), !c.lands);
        EXPECT_EQ(f.lineSelected(149), c.lands);
        // Clears what the late case leaves behind; where the reveal has landed there is nothing
        // left to take.
        f.session.consumePendingReveal(c.path);
        f.open("lib/a.dart");
    }
}

TEST(OrvaneScrivEditorWidgetNavigation, AStaleAnswerAndAnAnswerForAGoneHostOpenNothing)
{
    NavigationFixture f;
    f.caretAt(2, 3);
    // The server keeps the reply back until it is released, so the request stays open while the
    // test goes on.
    f.server->holdReplies = true;
    f.server->replies["textDocument/definition"] = QVariantList{fakeLocation(f.file("lib/b.dart"), 30, 0, 3)};
    f.goToDefinition();
    ASSERT_EQ(f.server->heldCount(), 1);

    // A newer request answers first and opens its target.
    f.server->holdReplies = false;
    f.server->replies["textDocument/definition"] = QVariantList{fakeLocation(f.file("lib/c.dart"), 5, 0, 3)};
    f.goToDefinition();
    EXPECT_EQ(f.session.selectedFilePath(), std::optional<QString>("lib/c.dart"));
    EXPECT_EQ(f.session.pendingRevealLine(), std::optional<int>(6));

    // The older answer arrives late and is dropped.
    ASSERT_TRUE(f.server->releaseOldestHeld());
    drainEvents();
    EXPECT_EQ(f.session.selectedFilePath(), std::optional<QString>("lib/c.dart"));
    EXPECT_EQ(f.session.pendingRevealLine(), std::optional<int>(6));
    // Both requests count as finished, also the one whose answer was dropped.
    EXPECT_EQ(f.host->navigationsFinished(), 2);

    // An answer for a host that went meanwhile opens nothing either.
    f.follow();
    f.server->holdReplies = true;
    f.server->replies["textDocument/definition"] = QVariantList{fakeLocation(f.file("lib/b.dart"), 30, 0, 3)};
    f.goToDefinition();
    ASSERT_EQ(f.server->heldCount(), 1);
    // The host dies with its request open; the reply that arrives next must not touch it or the
    // session.
    f.host.reset();
    ASSERT_TRUE(f.server->releaseOldestHeld());
    drainEvents();
    EXPECT_EQ(f.session.selectedFilePath(), std::optional<QString>("lib/c.dart"));
    EXPECT_FALSE(f.session.pendingRevealPath().has_value());
}

TEST(OrvaneScrivEditorWidgetNavigation, ATargetOutsideTheProjectOpensItsTextReadOnly)
{
    NavigationFixture f;
    const QString package = f.outside + "/pkg/lib/x.dart";
    f.server->replies["textDocument/definition"] = QVariantList{fakeLocation(package, 1, 6, 7)};
    f.caretAt(2, 3);
    f.goToDefinition();
    // An outside file's tab is named by its encoded absolute path, which cannot be mistaken for a
    // path relative to the root.
    const QString tab = IdeExternalEditorPathHelper::encodeAbsolute(package);
    EXPECT_EQ(f.session.selectedFilePath(), std::optional<QString>(tab));
    // The text is read during the navigation and kept in the session as the tab's seed, from which
    // follow() takes it.
    EXPECT_EQ(f.session.openFileContentSeedForPath(tab), std::optional<QString>("// package\nclass X {}\n"));
    f.follow();
    EXPECT_EQ(f.host->text(), "// package\nclass X {}\n");
    EXPECT_TRUE(f.host->isReadOnly());
    EXPECT_TRUE(f.lineSelected(1));

    // An outside file that cannot be read as text opens nothing.
    f.open("lib/a.dart");
    f.server->replies["textDocument/definition"] = QVariantList{fakeLocation(f.outside + "/pkg/lib/bad.dart", 0, 0, 1)};
    f.goToDefinition();
    EXPECT_EQ(f.session.selectedFilePath(), std::optional<QString>("lib/a.dart"));
    EXPECT_FALSE(f.session.openFileContentSeedForPath(
        IdeExternalEditorPathHelper::encodeAbsolute(f.outside + "/pkg/lib/bad.dart")).has_value());

    // Nor does one above 8 MiB, or a target that is not a regular file.
    const QString huge = f.outside + "/pkg/lib/huge.dart";
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte more than the limit. The enclosing block closes the file before the navigation
        // looks at it.
        ASSERT_TRUE(file.resize(IdeExternalEditorPathHelper::maxTextFileBytes + 1));
    }
    // The second target is a directory. Neither one may select a tab or leave a seed in the
    // session.
    for (const QString& target : {huge, f.outside + "/pkg/lib"}) {
        f.server->replies["textDocument/definition"] = QVariantList{fakeLocation(target, 0, 0, 1)};
        f.goToDefinition();
        EXPECT_EQ(f.session.selectedFilePath(), std::optional<QString>("lib/a.dart")) << target.toStdString();
        EXPECT_FALSE(f.session.openFileContentSeedForPath(IdeExternalEditorPathHelper::encodeAbsolute(target))
                         .has_value()) << target.toStdString();
    }
}

TEST(IdeSymbolNavigationHelper, EntriesPositionsAndPopupPlacement)
{
    QTemporaryDir temp;
    writeTreeFile(temp.filePath("root/lib/a.dart"), "first\n  second line  \n");
    writeTreeFile(temp.filePath("outside_pkg.dart"), "x\n");
    const QString root = lspCanonicalFilePath(temp.filePath("root"));
    const QString outsideFile = lspCanonicalFilePath(temp.filePath("outside_pkg.dart"));

    // A link with only its target selection; a file outside the root shows its name.
    const QList<IdeSymbolDefinitionEntry> entries = IdeSymbolNavigationHelper::definitionEntriesFromLocations(
        {locationLink(root + "/lib/a.dart", 1, 2), fakeLocation(outsideFile, 0, 0, 1), QVariantMap{{"uri", "x"}}},
        root);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].displayPath, "lib/a.dart");
    EXPECT_EQ(entries[0].line, 1);
    // The file's line is "  second line  "; the preview is trimmed on both sides.
    EXPECT_EQ(entries[0].preview, "second line");
    EXPECT_EQ(entries[1].displayPath, "outside_pkg.dart");

    // Both range ends are inside; a range without an end holds nothing.
    const QString file = root + "/lib/a.dart";
    const QVariantMap range = fakeLocation(file, 1, 2, 5);
    QVariantMap noEnd = range;
    noEnd["range"] = QVariantMap{{"start", QVariantMap{{"line", 1}, {"character", 2}}}};
    EXPECT_TRUE(IdeSymbolNavigationHelper::positionOnLocation(2, file, 1, range));
    EXPECT_TRUE(IdeSymbolNavigationHelper::positionOnLocation(5, file, 1, range));
    EXPECT_FALSE(IdeSymbolNavigationHelper::positionOnLocation(6, file, 1, range));
    EXPECT_FALSE(IdeSymbolNavigationHelper::positionOnLocation(3, file, 0, range));
    EXPECT_FALSE(IdeSymbolNavigationHelper::positionOnLocation(3, file, 1, noEnd));

    // A usage past the end of its file has no preview.
    const QList<IdeSymbolUsageEntry> usages =
        IdeSymbolNavigationHelper::usageEntriesFromReferences(root, {fakeLocation(file, 40, 0, 1)});
    ASSERT_EQ(usages.size(), 1);
    EXPECT_EQ(usages[0].preview, "");

    using IdeSymbolNavigationPopup::frameFor;
    const QSize window(1024, 680);
    // There is room below the anchor, so the popup keeps its left edge and starts 14 pixels lower:
    // 100 + 14 = 114.
    EXPECT_EQ(frameFor({100, 100}, 480, 300, window), QRect(100, 114, 480, 300));
    // At left 900 a width of 520 would reach 1420, past the window's 1024, so the popup moves left
    // to 492 and keeps a margin of 12.
    EXPECT_EQ(frameFor({900, 100}, 520, 300, window).left(), 1024 - 520 - 12); // kept off the right edge
    // Below the anchor it would run from 514 to 814 in a window 680 high. Its top is placed at 500
    // - 400 - 8 = 92 instead.
    EXPECT_EQ(frameFor({100, 500}, 480, 300, window).top(), 500 - 400 - 8);    // opens above
    // A window smaller than the popup cannot hold it, so the corner stays at the margin of 12 on
    // both axes and the rest runs over.
    EXPECT_EQ(frameFor({-40, 5}, 480, 300, QSize(300, 200)).topLeft(), QPoint(12, 12));
    EXPECT_EQ(IdeSymbolNavigationPopup::fileHeader("lib/src/a.dart"), std::make_pair(QString("a.dart"), QString("lib/src")));
    EXPECT_EQ(IdeSymbolNavigationPopup::fileHeader("lib/a.dart"), std::make_pair(QString("a.dart"), QString("lib")));
    EXPECT_EQ(IdeSymbolNavigationPopup::fileHeader("a.dart"), std::make_pair(QString("a.dart"), QString()));
}

TEST(OrvaneScrivEditorWidgetNavigation, TheReadinessWaitPrimesAtOnceOrGivesUpAfterItsLimit)
{
    NavigationFixture f;
    // Installed after the fixture: the session keeps the timers it makes.
    FakeClock clock;
    FakeClockScope scope(clock);
    f.server->replies["textDocument/definition"] = QVariantList{fakeLocation(f.file("lib/c.dart"), 5, 0, 3)};

    // A document the server no longer has is opened again by the fast
    // priming, and the request goes out without waiting.
    f.server->closeDocument(f.file("lib/a.dart"));
    // The server has lost the document, so the host reports that it is not ready although the
    // analysis is done.
    EXPECT_FALSE(f.host->navigationLspReady());
    f.goToDefinition();
    EXPECT_TRUE(f.server->isDocumentOpen(f.file("lib/a.dart")));
    EXPECT_EQ(f.session.selectedFilePath(), std::optional<QString>("lib/c.dart"));
    f.open("lib/a.dart");

    // Before the first analysis has finished nothing is asked; the wait ends
    // after 1.5 s.
    navigationLanguageController().setInitialAnalysisPassCompleteForTesting(false);
    f.server->sent.clear();
    f.goToDefinition();
    // Stops 60 ms before the limit, where the count still holds only the first navigation. The
    // next step of 100 ms goes 40 ms beyond it, and the wait ends.
    clock.advance(std::chrono::milliseconds(OrvaneScrivEditorWidget::navigationReadyWaitMs - 60));
    EXPECT_EQ(f.host->navigationsFinished(), 1);
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(f.host->navigationsFinished(), 2);
    // Giving up sends no request at all, not even a late one.
    EXPECT_TRUE(f.server->sent.isEmpty());
    EXPECT_EQ(f.session.selectedFilePath(), std::optional<QString>("lib/a.dart"));
}

namespace {

// The rename's workspace edit: one text edit per file, in the server's form.
QVariantMap renameEdit(const QList<std::tuple<QString, int, int, int, QString>>& edits)
{
    QVariantMap changes;
    for (const auto& [path, line, from, to, text] : edits) {
        // Edits with the same path gather in one list under that file's uri. toList() returns a
        // copy, so the longer list must be put back into the map.
        QVariantList list = changes.value(QUrl::fromLocalFile(path).toString()).toList();
        list.append(fakeTextEdit(line, from, line, to, text));
        changes.insert(QUrl::fromLocalFile(path).toString(), list);
    }
    return QVariantMap{{"changes", changes}};
}

// Empty for a file that cannot be opened as well as for an empty one, so a comparison with an
// expected text also shows that the file exists.
QString diskText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// An empty result means that no notice is showing or that no messenger is installed, so tests that
// check notices install one on the host first.
QString noticeShown(QWidget* window)
{
    OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::of(window);
    return messenger && messenger->current() ? messenger->current()->snackBar().content : QString();
}

QStringList methodsSent(const FakeLspConfig& server)
{
    QStringList methods;
    for (const FakeLspConfig::SentRequest& request : server.sent)
        methods.append(request.method);
    return methods;
}

} // namespace

TEST(OrvaneScrivEditorWidgetRename, TheNameTypedRenamesInTheOpenFileAndAClosedOneAndUndoesInOneStep)
{
    NavigationFixture f;
    OrvaneScaffoldMessenger::install(f.host.get());
    // The server offers a check before the rename, so the name field opens only after
    // prepareRename has answered with a range.
    f.server->renameOffer = LspRenameSupport::renameWithPrepare;
    const QVariantMap start{{"line", 2}, {"character", 4}};
    const QVariantMap end{{"line", 2}, {"character", 6}};
    f.server->replies["textDocument/prepareRename"] = QVariantMap{{"start", start}, {"end", end}};
    f.server->replies["textDocument/rename"] = renameEdit({{f.file("lib/a.dart"), 2, 4, 6, "total"},
                                                           {f.file("lib/a.dart"), 3, 9, 10, "total"},
                                                           {f.file("lib/c.dart"), 5, 4, 6, "total"}});
    const QString before = f.host->controller()->document().text();
    const QString closedBefore = diskText(f.file("lib/c.dart"));
    // The caret is within the name and not at its start, so the position sent later shows that the
    // caret is used and not the start of the server's range.
    f.caretAt(2, 5);
    f.server->sent.clear();
    f.host->renameSymbol();
    drainEvents();
    QLineEdit* field = f.host->renameField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "a2") << "the name the server's range covers";
    EXPECT_EQ(methodsSent(*f.server), QStringList{"textDocument/prepareRename"});
    field->setText("total");
    QTest::keyClick(field, Qt::Key_Return);
    drainEvents();

    EXPECT_EQ(f.host->renameField(), nullptr);
    ASSERT_EQ(methodsSent(*f.server), (QStringList{"textDocument/prepareRename", "textDocument/rename"}));
    const FakeLspConfig::SentRequest& rename = f.server->sent.last();
    EXPECT_EQ(rename.params.value("newName").toString(), "total");
    EXPECT_EQ(std::pair(rename.line(), rename.character()), std::pair(2, 5));
    const ScrivelController* controller = f.host->controller();
    EXPECT_EQ(controller->document().getLineText(2), "int total = 2;");
    EXPECT_EQ(controller->document().getLineText(3), "int a3 = total;") << "two edits in one file";
    QStringList closedLines = closedBefore.split('\n');
    closedLines[5] = "int total = 5;";
    EXPECT_EQ(diskText(f.file("lib/c.dart")), closedLines.join('\n')) << "the closed file on disk";
    EXPECT_EQ(noticeShown(f.host.get()), QString());

    ASSERT_NE(f.host->undoController(), nullptr);
    EXPECT_TRUE(f.host->undoController()->undo());
    EXPECT_EQ(f.host->controller()->document().text(), before) << "the open file's edits are one step";
}

TEST(OrvaneScrivEditorWidgetRename, EscapeOrTheSameNameChangesNothing)
{
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "the same name");
        NavigationFixture f;
        // The server renames but offers no check, so the field takes its name from the word at the
        // caret and nothing is sent before the name is entered.
        f.server->renameOffer = LspRenameSupport::rename;
        // The reply is ready on purpose: if a request did go out, the text would change and the
        // last check would fail.
        f.server->replies["textDocument/rename"] = renameEdit({{f.file("lib/a.dart"), 2, 4, 6, "total"}});
        const QString before = f.host->controller()->document().text();
        f.caretAt(2, 5);
        f.server->sent.clear();
        f.host->renameSymbol();
        drainEvents();
        QLineEdit* field = f.host->renameField();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), "a2") << "the word at the caret, without a check by the server";
        EXPECT_TRUE(methodsSent(*f.server).isEmpty());
        if (escape) {
            // A new name is typed before Escape, so it is the key that prevents the rename and not
            // an unchanged name.
            field->setText("total");
            QTest::keyClick(field, Qt::Key_Escape);
        } else {
            QTest::keyClick(field, Qt::Key_Return);
        }
        drainEvents();
        EXPECT_EQ(f.host->renameField(), nullptr);
        EXPECT_TRUE(methodsSent(*f.server).isEmpty());
        EXPECT_EQ(f.host->controller()->document().text(), before);
    }
}

TEST(OrvaneScrivEditorWidgetRename, WhatCannotRenameSaysWhyAndChangesNothing)
{
    struct Case {
        const char* name;
        std::function<void(NavigationFixture&)> script;
        bool fieldOpens;   // the name field opens and "total" is entered
        // May hold %1 for the outside file's path, which is known only once the case's fixture
        // exists; it is filled in at the comparison.
        QString notice;
    };
    const QString unavailable = OrvaneScrivEditorWidget::renameUnavailableText;
    const QString nothing = OrvaneScrivEditorWidget::nothingToRenameText;
    const QList<Case> cases{
        {"a server without rename", [](NavigationFixture&) {}, false, unavailable},
        {"a file no server serves", [](NavigationFixture& f) {
             f.server->renameOffer = LspRenameSupport::rename;
             writeTreeFile(f.file("notes.txt"), "plain words\n");
             f.open("notes.txt");
         }, false, unavailable},
        {"a failed check", [](NavigationFixture& f) {
             f.server->renameOffer = LspRenameSupport::renameWithPrepare;
             f.server->failing = {"textDocument/prepareRename"};
         }, false, "Rename failed: scripted failure"},
        {"no symbol at the caret", [](NavigationFixture& f) {
             // The check is offered but no reply is scripted, so the server names no range and the
             // field does not open.
             f.server->renameOffer = LspRenameSupport::renameWithPrepare;
         }, false, nothing},
        {"a failed rename", [](NavigationFixture& f) {
             f.server->renameOffer = LspRenameSupport::rename;
             f.server->failing = {"textDocument/rename"};
         }, true, "Rename failed: scripted failure"},
        {"an empty edit", [](NavigationFixture& f) {
             // The rename request succeeds without any edits, which is reported as nothing to
             // rename and not as a failure.
             f.server->renameOffer = LspRenameSupport::rename;
         }, true, nothing},
        {"an edit of a file outside the project", [](NavigationFixture& f) {
             f.server->renameOffer = LspRenameSupport::rename;
             // One edit is inside the project and one outside. The whole rename is refused, so
             // lib/a.dart must stay unchanged too.
             f.server->replies["textDocument/rename"] = renameEdit({{f.file("lib/a.dart"), 2, 4, 6, "total"},
                                                                    {f.outside + "/pkg/lib/x.dart", 1, 6, 7, "total"}});
         }, true, "Rename stopped: it would change %1, which is outside the project. Nothing was changed."},
        {"an edit of another tab with unsaved edits", [](NavigationFixture& f) {
             f.server->renameOffer = LspRenameSupport::rename;
             f.server->replies["textDocument/rename"] = renameEdit({{f.file("lib/a.dart"), 2, 4, 6, "total"},
                                                                    {f.file("lib/b.dart"), 1, 4, 6, "total"}});
             f.open("lib/b.dart");
             // Gives the tab text that differs from the disk, so an edit made by the server for
             // the saved file would not fit it. The session then returns to lib/a.dart, where the
             // rename starts.
             f.session.updateEditedFile("int mine = 1;\n", "lib/b.dart");
             f.open("lib/a.dart");
         }, true, "Rename stopped: lib/b.dart has unsaved edits; save it and rename again. Nothing was changed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavigationFixture f;
        OrvaneScaffoldMessenger::install(f.host.get());
        c.script(f);
        const QString before = f.host->controller()->document().text();
        const QString outsideBefore = diskText(f.outside + "/pkg/lib/x.dart");
        f.caretAt(f.host->controller()->document().lineCount() > 3 ? 2 : 0, 5);
        f.host->renameSymbol();
        drainEvents();
        // Must stop the test on a mismatch, as the field is dereferenced below wherever it is
        // expected to open.
        ASSERT_EQ(f.host->renameField() != nullptr, c.fieldOpens);
        if (c.fieldOpens) {
            f.host->renameField()->setText("total");
            QTest::keyClick(f.host->renameField(), Qt::Key_Return);
            drainEvents();
        }
        EXPECT_EQ(noticeShown(f.host.get()), c.notice.contains("%1") ? c.notice.arg(f.outside + "/pkg/lib/x.dart") : c.notice);
        EXPECT_EQ(f.host->controller()->document().text(), before);
        EXPECT_EQ(diskText(f.outside + "/pkg/lib/x.dart"), outsideBefore);
        // The copy on disk must stay as the fixture wrote it in every case, including the one that
        // names lib/b.dart in its edit.
        EXPECT_EQ(diskText(f.file("lib/b.dart")), numberedLines("b", 200));
        // Looks at the session's unsaved text as well as the disk. A path without edited text
        // gives an empty string here, which passes.
        EXPECT_NE(f.session.editedContentForPath("lib/b.dart").value_or(""), "int total = 1;\n");
    }
}
