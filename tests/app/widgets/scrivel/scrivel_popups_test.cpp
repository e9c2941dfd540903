// The editor control's popups against an in-process language server:
// snippets merged into the completion list and accepted with their cursors,
// the detail panel, code actions (range, newest answer, failures, applying),
// the hover card's limits, signature help and the context menu.

#include "app/kernels/text_store/core_test_support.h"
#include "infra/crash/guarded_scope.h"
#include "services/ide/flutter_live_template_helper.h"
#include "services/ide/ide_keymap.h"
#include "services/lsp/lsp_file_path.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/custom_icons.h"
#include "services/scrivel/scroll.h"
#include "support/console_capture.h"
#include "support/fake_clock.h"
#include "support/fake_lsp_config.h"
#include "support/qt_printers.h"
#include "widgets/common/ui_utils/theme/orvane_proxy_style.h"
#include "widgets/scrivel/scrivel_context_menu.h"
#include "widgets/scrivel/scrivel_control.h"
#include "widgets/scrivel/scrivel_popup_cards.h"
#include "widgets/scrivel/scrivel_popup_list.h"
#include "widgets/scrivel/scroll_view.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// A position as the language server protocol writes it: line and character both count from zero.
QVariantMap position(int line, int character)
{
    return {{"line", line}, {"character", character}};
}

// The end is exclusive, as in the protocol: columns 0 to 3 cover three characters.
QVariantMap range(int startLine, int startCharacter, int endLine, int endCharacter)
{
    return {{"start", position(startLine, startCharacter)}, {"end", position(endLine, endCharacter)}};
}

// Builds a diagnostic with severity 1, which the protocol defines as an error. The range has the
// same map form as in requests, so a test can compare the two directly.
LspErrors error(int startLine, int startCharacter, int endLine, int endCharacter, const QString& message)
{
    LspErrors e;
    e.severity = 1;
    e.range = range(startLine, startCharacter, endLine, endCharacter);
    e.message = message;
    return e;
}

} // namespace

// Runs a real Scrivel control and controller against a scripted language server on a fake clock. A
// test sets replies in lsp, opens a text, drives the control with keys or notifier values,
// advances the clock and then checks popups, the document and the requests recorded in lsp->sent.
// The control is not shown unless a test does so, which is why visibility is asked with
// isVisibleTo(control).
class ScrivelPopups : public ::testing::Test {
protected:
    ScrivelPopups() : scope(clock)
    {
        ensureEditorCoreStarted();
        controller = std::make_unique<ScrivelController>();
        lsp = std::make_shared<FakeLspConfig>();
    }
    // The control holds raw pointers to the controller, so it is destroyed first; both go while
    // the clock scope is still in place.
    ~ScrivelPopups() override
    {
        control.reset();
        controller.reset();
    }

    // Replaces the control but keeps the controller, the server and its recorded requests, so a
    // test that calls this twice still counts the requests from before. With server false the
    // session gets a null configuration and works without a language server.
    void open(const QString& text, const QString& path = "/project/lib/page.dart", bool server = true)
    {
        // The previous control goes before the text changes under it, and leftover suggestions are
        // closed so that the new control does not start with them.
        control.reset();
        controller->language().closeSuggestions();
        controller->setText(text);
        controller->document().setOpenedFilePath(path);
        ScrivelLanguageSession::Testing(controller->language()).setLspConfig(server ? lsp : nullptr);
        ScrivelParameters p;
        p.controller = controller.get();
        // Text colour first, then background. The style test derives its expected colours from
        // these two.
        p.editorTheme.insert("root", EditorTextStyle{0xFFD4D4D4u, 0xFF1E1E1Eu});
        p.verticalScrollController = &vertical;
        p.horizontalScrollController = &horizontal;
        p.keyboardShortcuts = IdeKeymap::editorKeyboardShortcuts();
        p.filePath = path;
        // The snippets depend on the path, so the file name passed to open() decides whether
        // templates are offered.
        p.customCodeSnippets = FlutterLiveTemplateHelper::snippetsForPath(path);
        control = std::make_unique<Scrivel>(p);
        // No window lays the control out here, so its size and the viewport's are set by hand and
        // the children laid out at once.
        control->resize(1200, 800);
        control->viewport()->resize(1200, 800);
        control->viewport()->layoutChildSequence();
        // Stands in for a painted caret: it gives the popups a point to be placed by, well inside
        // the 1200 x 800 area.
        control->notifiers().caretOffsetNotifier.setValue(QPointF(100, 100));
    }

    void caretAt(qint64 offset) { controller->setSelection(TextSelection::collapsed(ScalarOffset(offset))); }
    // Sends the press straight to the control, whatever has the focus. sendEvent is synchronous,
    // so its direct effects can be checked on return; work put on the clock still needs settle().
    void key(int k, Qt::KeyboardModifiers modifiers = {}, const QString& text = {})
    {
        QKeyEvent event(QEvent::KeyPress, k, modifiers, text);
        QCoreApplication::sendEvent(control.get(), &event);
    }
    // One event per character with key code 0: the text alone says what is typed, and the control
    // reacts after each character as it does for a user.
    void type(const QString& text)
    {
        for (QChar c : text)
            key(0, {}, QString(c));
    }
    // The server's answer as the controller publishes it.
    void serverAnswers(const QVariantList& items)
    {
        // The items go in before their labels, so the full items are in place when the suggestions
        // are published. The labels are read back from the session and thus reflect what the
        // parser kept.
        controller->language().setCompletionItems(lspCompletionsFromResult(items));
        QStringList labels;
        for (const LspCompletion& item : controller->language().completionItems())
            labels.append(item.label);
        controller->language().setSuggestions(labels);
    }
    // Gives an empty list both for no suggestions and for an empty set of them. Where a test needs
    // to know that the list is closed, it checks suggestions() itself.
    QStringList shown() const { return controller->language().suggestions().value_or(QStringList{}); }
    // Copies the matching requests in the order they were sent, so first() is the oldest and
    // last() the newest.
    QList<FakeLspConfig::SentRequest> sent(const QString& method) const
    {
        QList<FakeLspConfig::SentRequest> out;
        for (const auto& request : lsp->sent)
            if (request.method == method)
                out.append(request);
        return out;
    }
    // Lets work already due on the fake clock run without moving the time forward, so timeouts
    // under test keep their full length.
    void settle() { clock.advance(0ms); }

    // Must stay ahead of scope, which takes it in the constructor: members are initialised in the
    // order of their declaration.
    FakeClock clock;
    FakeClockScope scope;
    std::shared_ptr<FakeLspConfig> lsp;
    std::unique_ptr<ScrivelController> controller;
    ScrivelScrollController vertical;
    ScrivelScrollController horizontal;
    std::unique_ptr<Scrivel> control;
};

// --- Completion and snippets ---

TEST_F(ScrivelPopups, TypedPrefixMergesSnippetsAheadOfTheServerAndStfGivesSixCursors)
{
    // Ends in four spaces on the second line, so the typed prefix begins after an indent and the
    // snippet has to be inserted there.
    open("class A {}\n    ");
    caretAt(controller->document().length());
    type("s");
    EXPECT_FALSE(controller->language().suggestions()) << "one character offers no snippet";
    type("t");
    EXPECT_EQ(shown(), (QStringList{"stf", "stl", "stful", "stanim", "stless"}));
    EXPECT_TRUE(control->completionList()->isVisibleTo(control.get()));

    // The server's label joins the list behind the five snippets, giving six rows. It matches the
    // typed "st" although its own first letter is a capital.
    serverAnswers({QVariantMap{{"label", "StatelessWidget"}, {"kind", 7}}});
    EXPECT_EQ(shown(), (QStringList{"stf", "stl", "stful", "stanim", "stless", "StatelessWidget"}));
    EXPECT_EQ(control->completionList()->rowCount(), 6);

    clock.advance(std::chrono::milliseconds(Scrivel::completionListSeenAfterMs)); // the user reads the list
    key(Qt::Key_Return);
    EXPECT_FALSE(controller->language().suggestions());
    const QString text = controller->document().text();
    EXPECT_TRUE(text.startsWith("class A {}\n    class Name extends StatefulWidget {\n      const Name("));
    // The two literals join to "stclass", which would appear if the typed prefix were left
    // standing in front of the inserted snippet.
    EXPECT_FALSE(text.contains("st" "class"));
    // The list holds the extra cursors; the main caret is kept in the selection and is not counted
    // here.
    EXPECT_EQ(controller->multiCursors().size(), 5) << "six cursors: the caret and five more";
    const qint64 caret = controller->selection().extentOffset.value();
    // The offset counts code points while mid() counts UTF-16 units. They agree because this text
    // is plain ASCII. "Name" occurs several times in the snippet, so the line check below narrows
    // it to the class line.
    EXPECT_EQ(text.mid(caret, 4), "Name");
    EXPECT_EQ(controller->document().getLineAtOffset(ScalarOffset(caret)), 1);
    EXPECT_TRUE(sent("textDocument/signatureHelp").isEmpty()) << "a snippet asks for no signature";
}

// An explicit request works without a typed prefix. The snippets fill the list at once, and the
// server's answer then replaces them, because the merge filters them again.
TEST_F(ScrivelPopups, ExplicitRequestOffersEverySnippetUntilTheServerAnswers)
{
    open("void main() {\n  \n}");
    // The first line takes offsets 0 to 12 and its newline 13, so 16 is after the two spaces of
    // the second line, where no word has been started.
    caretAt(16);
    control->triggerCompletions();
    EXPECT_EQ(shown().size(), 5);
    serverAnswers({QVariantMap{{"label", "print"}, {"kind", 3}}});
    EXPECT_EQ(shown(), QStringList{"print"}) << "the merge after the answer matches no snippet";

    open("void main() {}", "/project/lib/page.ts");
    // Directly after "void", so there is a word at the caret and the missing list is down to the
    // file's extension.
    caretAt(4);
    control->triggerCompletions();
    EXPECT_FALSE(controller->language().suggestions()) << "no templates outside Dart files";
}

TEST_F(ScrivelPopups, AcceptingAServerItemAsksForSignatureHelp)
{
    open("pri");
    caretAt(3);
    // Publishes the answer directly, so the list opens without anything being typed and "pri" is
    // the prefix to be replaced.
    serverAnswers({QVariantMap{{"label", "print"}, {"kind", 3}}});
    clock.advance(std::chrono::milliseconds(Scrivel::completionListSeenAfterMs));
    key(Qt::Key_Tab);
    // The request for signature help follows the insertion as work on the clock, so it is let run
    // before it is counted.
    settle();
    // "print" and not "priprint": the label takes the place of the typed prefix.
    EXPECT_EQ(controller->document().text(), "print");
    EXPECT_EQ(sent("textDocument/signatureHelp").size(), 1);
    EXPECT_TRUE(control->signatureHelpActive());
}

TEST_F(ScrivelPopups, DetailPanelResolvesOnceAndIsClearedForEachNewList)
{
    open("Str");
    caretAt(3);
    // Must be set before the list is published, because showing the list asks for the details of
    // its selected item.
    lsp->replies["completionItem/resolve"]
        = QVariantMap{{"detail", "class String"}, {"documentation", QVariantMap{{"value", "A text."}}}};
    serverAnswers({QVariantMap{{"label", "String"}, {"kind", 7}}, QVariantMap{{"label", "Stream"}, {"kind", 7}}});
    settle();
    // The panel's text is the detail, a newline and the documentation's value, here for the first
    // row.
    EXPECT_EQ(control->suggestionDetail(), QString("class String\nA text."));
    // Lays the popups out again with the same row selected, which must not send a second request.
    control->layoutPopups();
    EXPECT_EQ(sent("completionItem/resolve").size(), 1) << "cached by item";

    // Holding the reply keeps the test in the moment between a new list and its details, where
    // text of the previous list could still be showing.
    lsp->holdReplies = true;
    serverAnswers({QVariantMap{{"label", "StringBuffer"}, {"kind", 7}}});
    EXPECT_FALSE(control->suggestionDetail()) << "the old list's text does not stand for the new one";
    EXPECT_FALSE(control->detailPanel()->isVisibleTo(control.get()));
}

TEST_F(ScrivelPopups, ArrowKeysWrapAndKeepTheSelectedRowInView)
{
    open("x");
    caretAt(1);
    QVariantList items;
    // Numbers are padded to two digits, x00 to x29, so the labels are distinct and all start with
    // the typed "x".
    for (int i = 0; i < 30; ++i)
        items.append(QVariantMap{{"label", QString("x%1").arg(i, 2, 10, QChar('0'))}});
    serverAnswers(items);
    // Thirty rows of 24 make 720, more than the popup's greatest height, so the list is capped at
    // 400 and has to scroll.
    EXPECT_EQ(control->completionList()->height(), 400);
    // Up from row 0 wraps to the last row, 29. To show it at the bottom edge the list scrolls by
    // 720 - 400 = 320.
    key(Qt::Key_Up);
    EXPECT_EQ(control->selectedSuggestionIndex(), 29);
    EXPECT_EQ(control->completionList()->scrollOffset(), 30 * 24 - 400);
    key(Qt::Key_Down);
    EXPECT_EQ(control->selectedSuggestionIndex(), 0);
    EXPECT_EQ(control->completionList()->scrollOffset(), 0);
    // An empty answer differs from a closed list, but both hide the popup. The selection is back
    // at 0, so the next list starts on its first row.
    serverAnswers({});
    EXPECT_FALSE(control->completionList()->isVisibleTo(control.get())) << "an empty list hides the popup";
    EXPECT_EQ(control->selectedSuggestionIndex(), 0);
}

// --- Code actions ---

TEST_F(ScrivelPopups, CodeActionRequestSpansCoveringDiagnosticsAndTheNewestAnswerWins)
{
    open("a\nb\nc\nlong line three\nline four\nfive\n");
    controller->language().setDiagnostics({error(3, 5, 5, 2, "spans lines")});
    caretAt(controller->document().getLineStartOffset(4).value() + 1);
    // With replies held, both requests are under way at the same time and the test decides the
    // order of the answers.
    lsp->holdReplies = true;
    lsp->replies["textDocument/codeAction"] = QVariantList{QVariantMap{{"title", "Old"}}};
    GuardedScope::start(control->fetchCodeActionsForCurrentPosition());
    // Two entries, where the first answer has one, so the size checked below tells which answer
    // was taken. The second is a bare string and still counts as an entry.
    lsp->replies["textDocument/codeAction"] = QVariantList{QVariantMap{{"title", "New"}}, QVariant("bare")};
    GuardedScope::start(control->fetchCodeActionsForCurrentPosition());
    const auto requests = sent("textDocument/codeAction");
    ASSERT_EQ(requests.size(), 2);
    // The asked range is the diagnostic's own, reaching beyond the caret's line in both
    // directions.
    EXPECT_EQ(requests.first().params.value("range").toMap(), range(3, 5, 5, 2));
    EXPECT_EQ(requests.first().params.value("context").toMap().value("diagnostics").toList().size(), 1);

    // Answers arrive in the order of the requests here. The first belongs to a request that a
    // later one has replaced, so it must leave the popup closed.
    lsp->releaseOldestHeld();
    EXPECT_FALSE(control->codeActionsNotifier().value()) << "an older answer opens nothing";
    lsp->releaseOldestHeld();
    ASSERT_TRUE(control->codeActionsNotifier().value());
    EXPECT_EQ(control->codeActionsNotifier().value()->size(), 2);
    EXPECT_TRUE(control->codeActionList()->isVisibleTo(control.get()));
}

TEST_F(ScrivelPopups, TheCaretOnADiagnosticAsksForThatDiagnosticsActions)
{
    // A server finds a diagnostic's fixes at the start of the asked range:
    // the whole line would start them at "const".
    open("const span = widht;\n");
    // In this line "span" takes columns 6 to 10 and "widht" 13 to 18, with the end column
    // exclusive; the line is 19 long.
    controller->language().setDiagnostics({error(0, 6, 0, 10, "unused"), error(0, 13, 0, 18, "misspelt")});
    struct Case {
        qint64 caret;
        QVariantMap range;
        QStringList messages;
    };
    // Carets 15, 13 and 6 are inside a diagnostic or on its first column and get that diagnostic
    // alone. Carets 11, on the "=", and 19, at the line's end, touch neither, so the range becomes
    // the whole line and both diagnostics are sent.
    for (const Case& c : {Case{15, range(0, 13, 0, 18), {"misspelt"}}, Case{13, range(0, 13, 0, 18), {"misspelt"}},
             Case{6, range(0, 6, 0, 10), {"unused"}}, Case{19, range(0, 0, 0, 19), {"unused", "misspelt"}},
             Case{11, range(0, 0, 0, 19), {"unused", "misspelt"}}}) {
        caretAt(c.caret);
        GuardedScope::start(control->fetchCodeActionsForCurrentPosition());
        // Requests pile up over the loop, so the newest is the one made for this caret.
        const auto request = sent("textDocument/codeAction").last();
        EXPECT_EQ(request.params.value("range").toMap(), c.range) << c.caret;
        QStringList messages;
        for (const QVariant& diagnostic : request.params.value("context").toMap().value("diagnostics").toList())
            messages << diagnostic.toMap().value("message").toString();
        EXPECT_EQ(messages, c.messages) << c.caret;
    }
}

TEST_F(ScrivelPopups, LineWithoutDiagnosticsSendsAllOfThemAndAFailureIsLogged)
{
    open("one\ntwo\n");
    controller->language().setDiagnostics({error(0, 0, 0, 3, "first")});
    caretAt(5);
    lsp->failing.insert("textDocument/codeAction");
    // Has to exist before the request starts, or the logged failure would not be captured.
    ConsoleCapture console;
    GuardedScope::start(control->fetchCodeActionsForCurrentPosition());
    const auto request = sent("textDocument/codeAction").last();
    // Without a diagnostic on the line the range is the line itself, columns 0 to 3, while the
    // context still carries the document's one diagnostic from the line above.
    EXPECT_EQ(request.params.value("range").toMap(), range(1, 0, 1, 3));
    EXPECT_EQ(request.params.value("context").toMap().value("diagnostics").toList().size(), 1);
    EXPECT_TRUE(console.contains("Code action request failed: scripted failure"));
    EXPECT_FALSE(console.contains("crash")) << "a routine failure is no crash report";
    EXPECT_FALSE(control->codeActionsNotifier().value());
}

TEST_F(ScrivelPopups, EnterAppliesTheSelectedActionThroughTheWorkspaceEdit)
{
    open("var x = 1;\n");
    caretAt(2);
    // The workspace edit names its files by URI, so it must be built from the path the document
    // was opened with for the change to reach this document.
    const QString uri = lspFileUri(*controller->document().openedFilePath());
    const QVariantMap edit{{"changes", QVariantMap{{uri, QVariantList{QVariantMap{{"range", range(0, 0, 0, 3)},
                                                                                   {"newText", "final"}}}}}}};
    // The preferred action comes second in the answer. Return without moving the selection applies
    // it, which shows that the list has been reordered.
    lsp->replies["textDocument/codeAction"]
        = QVariantList{QVariantMap{{"title", "Zeta"}}, QVariantMap{{"title", "Use final"}, {"isPreferred", true}, {"edit", edit}}};
    // Taken from the keymap, so the test follows the shortcut if it is bound to another key.
    key(IdeKeymap::editorKeyboardShortcuts().quickFix.key,
        IdeKeymap::editorKeyboardShortcuts().quickFix.qtModifiers());
    ASSERT_TRUE(control->codeActionsNotifier().value());
    key(Qt::Key_Return);
    // Applying the action continues on the clock, so the text is checked after it has run.
    settle();
    EXPECT_EQ(controller->document().text(), "final x = 1;\n") << "the preferred entry comes first and is applied";
    EXPECT_FALSE(control->codeActionsNotifier().value()) << "closed at once";
}

// --- Hover ---

TEST_F(ScrivelPopups, PopupsStayInsideTheWindowWhereTheControlRunsPastIt)
{
    open("int value = 1;\nvalue\n");
    QWidget window;
    window.resize(900, 600);
    control->setParent(&window);
    // The control starts at x = 400 in a window of 900 x 600. Of its 600 x 700 the window
    // therefore shows 900 - 400 = 500 by 600, which are the numbers of the rectangle below.
    control->setGeometry(400, 0, 600, 700); // past the window's right and bottom edges
    const QRect shown(0, 0, 500, 600);      // the part of the control the window shows
    // Gives the popup's geometry as "x,y wxh" for the failure messages, since a bare contains()
    // would say only false.
    const auto report = [](const QWidget* popup) {
        const QRect r = popup->geometry();
        return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };

    // One before the end skips the final newline and puts the caret behind "value" on the second
    // line.
    caretAt(controller->document().length() - 1);
    // Just inside the visible corner at 500, 600: 20 from the right and 40 from the bottom, so a
    // list opened downward or to the right would leave the window.
    control->notifiers().caretOffsetNotifier.setValue(QPointF(480, 560));
    serverAnswers({QVariantMap{{"label", "valueOf"}}, QVariantMap{{"label", "values"}}, QVariantMap{{"label", "validate"}}});
    ASSERT_TRUE(control->completionList()->isVisibleTo(control.get()));
    EXPECT_TRUE(shown.contains(control->completionList()->geometry())) << report(control->completionList());
    EXPECT_LT(control->completionList()->geometry().bottom(), 560) << "no room below the caret: it opens above";

    controller->language().closeSuggestions();
    controller->language().setDiagnostics({error(1, 0, 1, 5, "An unused value.")});
    control->notifiers().hoverNotifier.setValue(HoverAnchor{QPointF(480, 580), 1, 2});
    settle();
    clock.advance(4000ms);
    ASSERT_TRUE(control->hoverCard()->isVisibleTo(control.get()));
    EXPECT_TRUE(shown.contains(control->hoverCard()->geometry())) << report(control->hoverCard());
    // A parent widget deletes its children, and the window is destroyed at the end of this test.
    // The control belongs to the fixture's unique_ptr, so it is detached first to avoid deleting
    // it twice.
    control->setParent(nullptr);
}

TEST_F(ScrivelPopups, HoverWaitsFourSecondsThenShowsTheDiagnosticAlone)
{
    open("int value = 'text';\n");
    controller->language().setDiagnostics({error(0, 12, 0, 18, "A String is not an int.")});
    // The server stays silent for the whole test, so whatever the card shows comes from the
    // diagnostics and the timeout.
    lsp->holdReplies = true;
    // Column 14 is inside the string literal, which the diagnostic covers from 12 to 18.
    control->notifiers().hoverNotifier.setValue(HoverAnchor{QPointF(200, 30), 0, 14});
    settle();
    ASSERT_EQ(sent("textDocument/hover").size(), 1);
    EXPECT_TRUE(control->hoverCard()->isVisibleTo(control.get()));
    EXPECT_TRUE(control->hoverCard()->showsLoading());
    // One millisecond short of the limit and then the last one, which pins the wait to exactly
    // four seconds. Until then the card is visible in its loading state without content.
    clock.advance(3999ms);
    EXPECT_FALSE(control->notifiers().hoverContentNotifier.value());
    clock.advance(1ms);
    const auto content = control->notifiers().hoverContentNotifier.value();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->diagnostic, "A String is not an int.");
    EXPECT_EQ(content->severity, 1);
    EXPECT_TRUE(content->hover.isEmpty());
    EXPECT_TRUE(control->hoverCard()->showsDiagnostic());
    EXPECT_FALSE(control->hoverCard()->showsHover());

    // Column 1 is in "int", outside the diagnostic. When the wait ends there is nothing to show,
    // so the anchor itself is cleared.
    control->notifiers().hoverNotifier.setValue(HoverAnchor{QPointF(30, 30), 0, 1});
    settle();
    clock.advance(4000ms);
    EXPECT_FALSE(control->notifiers().hoverNotifier.value()) << "no diagnostic and no answer: the card closes";
}

TEST_F(ScrivelPopups, HoverAnswerForAPositionThePointerLeftIsDropped)
{
    open("alpha beta\n");
    lsp->holdReplies = true;
    lsp->replies["textDocument/hover"] = QVariantMap{{"contents", "alpha docs"}};
    // Column 1 is in "alpha" and column 7, further down, in "beta". The two anchors stand for the
    // pointer moving on while the first answer is under way.
    control->notifiers().hoverNotifier.setValue(HoverAnchor{QPointF(20, 10), 0, 1});
    settle();
    lsp->replies["textDocument/hover"] = QVariantMap{{"contents", "beta docs"}};
    control->notifiers().hoverNotifier.setValue(HoverAnchor{QPointF(80, 10), 0, 7});
    settle();
    ASSERT_EQ(sent("textDocument/hover").size(), 2);
    // The answer for "alpha" arrives first, when the pointer is already on "beta". Taking it would
    // show the wrong word's text under the new anchor.
    lsp->releaseOldestHeld();
    EXPECT_FALSE(control->notifiers().hoverContentNotifier.value()) << "still loading the new word";
    lsp->releaseOldestHeld();
    ASSERT_TRUE(control->notifiers().hoverContentNotifier.value());
    EXPECT_EQ(control->notifiers().hoverContentNotifier.value()->hover, "beta docs");
}

// What the card cannot show in its width wraps, or scrolls sideways with its
// scrollbar shown: a line is never cut off at the card's edge. Under the
// application's own style, which decides which scroll bars an area shows.
TEST_F(ScrivelPopups, HoverLinesWiderThanTheCardWrapOrScroll)
{
    // Sets the style for this test and puts the former one back at the end, also when an assertion
    // returns early. The name is read in the member initialiser, which runs before the constructor
    // body replaces the style. QApplication takes ownership of the new style object.
    struct AppStyle {
        const QString previous = QApplication::style()->name();
        AppStyle() { QApplication::setStyle(new OrvaneProxyStyle); }
        ~AppStyle() { QApplication::setStyle(previous); }
    } appStyle;
    // Two kinds of wide content: this signature has many spaces to wrap at, while the path below
    // has none and can be wider than the card even on a line of its own.
    const QString signature = "Text Text(String data, {Key? key, TextStyle? style, StrutStyle? strutStyle, "
                              "TextAlign? textAlign, TextDirection? textDirection, Locale? locale, bool? softWrap})";
    const QString token = "package:flutter_application_with_a_long_name/src/presentation/screens/authentication/"
                          "login_screen_with_remembered_accounts.dart";
    const struct {
        const char* name;
        QString markdown;
    } cases[] = {
        {"a signature of many words", "```dart\n" + signature + "\n```\nCreates a text widget."},
        {"one long token", "```dart\nimport '" + token + "';\n```"},
    };
    // Whatever of `area`'s content lies past its right edge can be scrolled to.
    const auto reachable = [](const QAbstractScrollArea* area, double contentWidth) {
        // For content 520 wide in a viewport of 400, past is 120: the bar must then be visible and
        // able to scroll at least 120. Half a pixel is allowed for rounding of text widths.
        const double past = contentWidth - area->viewport()->width();
        const QScrollBar* bar = area->horizontalScrollBar();
        return past <= 0.5 || (bar->isVisibleTo(area) && bar->maximum() >= past);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open("Text(label);\n");
        control->show(); // the card's views lay out what they show
        controller->language().setDiagnostics(
            {error(0, 0, 0, 4, "The argument type 'int' can't be assigned to the parameter type 'String' of the "
                               "constructor 'Text.new' declared in package:flutter/src/widgets/text.dart.")});
        lsp->replies["textDocument/hover"] = QVariantMap{{"contents", QVariantMap{{"kind", "markdown"}, {"value", c.markdown}}}};
        // Column 1 is in "Text", which the diagnostic covers as well, so the card shows both parts
        // and each can be measured.
        control->notifiers().hoverNotifier.setValue(HoverAnchor{QPointF(20, 10), 0, 1});
        settle();
        // settle() runs the work on the fake clock. Events posted to Qt's own queue, such as
        // layout requests, need this call before widget sizes can be measured.
        QCoreApplication::processEvents();
        ScrivelHoverCard* card = control->hoverCard();
        ASSERT_TRUE(card->showsHover() && card->showsDiagnostic());
        ASSERT_LT(card->width(), 500);

        auto* text = card->findChild<QTextBrowser*>();
        ASSERT_NE(text, nullptr);
        // The right edge of the widest laid-out line (a line may run past its
        // frame, which the document's own size does not tell).
        double right = 0;
        QTextDocument* document = text->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            const QRectF box = document->documentLayout()->blockBoundingRect(block);
            for (int i = 0; i < block.layout()->lineCount(); ++i) {
                const QTextLine line = block.layout()->lineAt(i);
                // The line's position is relative to its block, so the block's left edge is added.
                // The natural width is that of the text itself and not of the space the line was
                // given.
                right = std::max(right, box.left() + line.x() + line.naturalTextWidth());
            }
        }
        EXPECT_TRUE(reachable(text, right)) << right << " in " << text->viewport()->width();
        // The height of the laid-out text must fit the viewport, again with half a pixel for
        // rounding, so no vertical scrolling is needed.
        EXPECT_GE(text->viewport()->height() + 0.5, text->document()->size().height()) << "the card is tall enough";

        // QTextBrowser derives from QAbstractScrollArea but not from QScrollArea, so this search
        // passes over the hover text and finds the diagnostic's area.
        auto* diagnostic = card->findChild<QScrollArea*>();
        ASSERT_NE(diagnostic, nullptr);
        EXPECT_TRUE(reachable(diagnostic, diagnostic->widget()->width()))
            << diagnostic->widget()->width() << " in " << diagnostic->viewport()->width();
    }
}

TEST_F(ScrivelPopups, LeavingTheCardHidesItAfter120MsUnlessThePointerReturns)
{
    open("alpha\n");
    lsp->replies["textDocument/hover"] = QVariantMap{{"contents", "docs"}};
    auto& n = control->notifiers();
    n.hoverNotifier.setValue(HoverAnchor{QPointF(20, 10), 0, 1});
    settle();
    ASSERT_TRUE(n.hoverContentNotifier.value());
    // Entering and leaving the card starts the 120 ms. The pointer returns after 100, and another
    // 100 pass: 200 in total would have closed the card if the return had not cancelled the wait.
    n.isHoveringPopup.setValue(true);
    n.isHoveringPopup.setValue(false);
    clock.advance(100ms);
    n.isHoveringPopup.setValue(true);
    clock.advance(100ms);
    EXPECT_TRUE(n.hoverNotifier.value()) << "the pointer came back in time";
    n.isHoveringPopup.setValue(false);
    // A new departure starts the full time again: still open at 119, closed at 120.
    clock.advance(119ms);
    EXPECT_TRUE(n.hoverNotifier.value());
    clock.advance(1ms);
    EXPECT_FALSE(n.hoverNotifier.value());

    // Leaving the text for another panel (or a dialog opening over it) closes
    // the card as leaving the card does; coming back in time keeps it.
    n.hoverNotifier.setValue(HoverAnchor{QPointF(20, 10), 0, 1});
    settle();
    ASSERT_TRUE(n.hoverNotifier.value());
    // Sent to the viewport, which is the widget that receives the pointer events over the text.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(control->viewport(), &leave);
    clock.advance(119ms);
    EXPECT_TRUE(n.hoverNotifier.value());
    QEnterEvent enter(QPointF(20, 10), QPointF(20, 10), QPointF(20, 10));
    QCoreApplication::sendEvent(control->viewport(), &enter);
    // Well past the 120 ms that began with the leave event, so the card would be gone if entering
    // again had not stopped the wait.
    clock.advance(200ms);
    EXPECT_TRUE(n.hoverNotifier.value()) << "the pointer came back in time";
    QCoreApplication::sendEvent(control->viewport(), &leave);
    clock.advance(120ms);
    EXPECT_FALSE(n.hoverNotifier.value()) << "the pointer went elsewhere";
}

// --- Signature help ---

TEST_F(ScrivelPopups, ParenthesesOpenAndCloseSignatureHelpAndTheNewestAnswerWins)
{
    open("print");
    caretAt(5);
    // The smallest answer that keeps signature help open: one signature with one parameter, told
    // apart by its label.
    const auto help = [](const QString& label) {
        return QVariantMap{{"activeParameter", 0},
                           {"signatures", QVariantList{QVariantMap{
                                              {"label", label}, {"parameters", QVariantList{QVariantMap{{"label", "a"}}}}}}}};
    };
    lsp->holdReplies = true;
    lsp->replies["textDocument/signatureHelp"] = help("old(a)");
    type("(");
    EXPECT_TRUE(control->signatureHelpActive());
    // The count is kept instead of a fixed number, because the test needs at least one request for
    // the parenthesis and then more after the next character.
    const int afterParen = int(sent("textDocument/signatureHelp").size());
    EXPECT_GE(afterParen, 1);
    lsp->replies["textDocument/signatureHelp"] = help("new(a)");
    type("a");
    ASSERT_GT(sent("textDocument/signatureHelp").size(), afterParen);
    // Releases the newest answer first and goes on until none is held, so the answer for "("
    // arrives after the one for "a" and must not replace it.
    while (lsp->releaseNewestHeld()) {
    }
    ASSERT_TRUE(control->notifiers().lspSignatureNotifier.value());
    EXPECT_EQ(control->notifiers().lspSignatureNotifier.value()->label, "new(a)") << "a late older answer is dropped";
    EXPECT_TRUE(control->signatureCard()->isVisibleTo(control.get()));

    // With replies no longer held, the checks below cannot pass merely because an answer is still
    // waiting.
    lsp->holdReplies = false;
    type(")");
    EXPECT_FALSE(control->signatureHelpActive());
    EXPECT_FALSE(control->notifiers().lspSignatureNotifier.value());
    EXPECT_FALSE(control->signatureCard()->isVisibleTo(control.get()));
}

TEST_F(ScrivelPopups, AnAnswerWithoutParametersOrEscapeEndsSignatureHelp)
{
    open("f(");
    caretAt(2);
    // A signature with an empty parameter list has nothing to point out, so help ends although the
    // server did answer.
    lsp->replies["textDocument/signatureHelp"] = QVariantMap{
        {"signatures", QVariantList{QVariantMap{{"label", "f()"}, {"parameters", QVariantList{}}}}}};
    // Ctrl+Shift+Space asks for signature help without typing a parenthesis.
    key(Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_FALSE(control->notifiers().lspSignatureNotifier.value());
    EXPECT_FALSE(control->signatureHelpActive());

    // The same request with one parameter opens the help, which gives Escape something to close.
    lsp->replies["textDocument/signatureHelp"] = QVariantMap{
        {"activeParameter", 0},
        {"signatures", QVariantList{QVariantMap{{"label", "f(x)"}, {"parameters", QVariantList{QVariantMap{{"label", "x"}}}}}}}};
    key(Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    ASSERT_TRUE(control->notifiers().lspSignatureNotifier.value());
    key(Qt::Key_Escape);
    EXPECT_FALSE(control->notifiers().lspSignatureNotifier.value());
    EXPECT_FALSE(control->signatureHelpActive());
}

// --- Context menu ---

TEST_F(ScrivelPopups, ContextMenuEntriesFollowTheStateAndTheMenuStaysInTheWindow)
{
    // Reads the menu through the control at each call, so it stays valid after open() has replaced
    // the control.
    const auto labels = [this] {
        QStringList out;
        for (const auto& entry : control->contextMenu()->entries())
            out.append(entry.label);
        return out;
    };
    open("hello world");
    controller->setSelection(TextSelection{ScalarOffset(0), ScalarOffset(5)});
    // Ten from the right and bottom edges of the 1200 x 800 control. A menu opened with its corner
    // here would run past both. The control has no parent, so its own rectangle is the limit.
    control->notifiers().contextMenuOffsetNotifier.setValue(QPointF(1190, 790));
    EXPECT_EQ(labels(), (QStringList{"Show context actions", "Cut", "Copy", "Paste", "Select All"}));
    const QRect menu = control->contextMenu()->geometry();
    EXPECT_TRUE(control->rect().contains(menu)) << "moved inward from the corner";
    key(Qt::Key_Escape);
    EXPECT_FALSE(control->contextMenu()->isVisibleTo(control.get()));

    // Without a server the context actions entry goes, and in a read-only document so do Cut and
    // Paste, even with text selected.
    open("hello world", "/project/lib/page.dart", false);
    controller->document().setReadOnly(true);
    controller->setSelection(TextSelection{ScalarOffset(0), ScalarOffset(5)});
    control->notifiers().contextMenuOffsetNotifier.setValue(QPointF(10, 10));
    EXPECT_EQ(labels(), (QStringList{"Copy", "Select All"}));
    // Calls the menu's callback directly, as choosing the entry would. The 11 expected below is
    // the length of "hello world".
    control->contextMenu()->onChosen(ScrivelPopupContent::ContextMenuAction::selectAll);
    EXPECT_EQ(controller->selection(), (TextSelection{ScalarOffset(0), ScalarOffset(11)}));
    // The point (-1, -1) is the notifier's value for a closed menu.
    EXPECT_EQ(control->notifiers().contextMenuOffsetNotifier.value(), QPointF(-1, -1)) << "closed after the entry";
}

// --- Document highlights ---

TEST_F(ScrivelPopups, TheCaretSettlingOnAWordAsksForItsOccurrencesAndTheyArePainted)
{
    const auto highlight = [](int line, int start, int end) { return QVariantMap{{"range", range(line, start, line, end)}}; };
    lsp->replies["textDocument/documentHighlight"] = QVariantList{highlight(0, 5, 10), highlight(1, 6, 11)};
    // U+1F600 is two UTF-16 units: the server counts it twice.
    open(QString::fromUtf8("var \U0001F600alpha = 1;\nprint(alpha);"));
    // Gets the first synchronisation out of the way, so that its timing does not mix with the wait
    // measured below.
    clock.advance(1s); // the document's first sync
    const auto requests = [this] { return sent("textDocument/documentHighlight"); };

    caretAt(6); // in alpha, after the emoji
    clock.advance(200ms);
    // The move restarts the wait. At the next check 649 ms have passed since the first move but
    // 449 since this one, so nothing has been sent yet.
    caretAt(7);
    clock.advance(449ms);
    EXPECT_TRUE(requests().isEmpty()) << "debounced by 450 ms from the last move";
    clock.advance(1ms);
    settle();
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(requests()[0].line(), 0);
    // The caret is 7 code points into the line, and the emoji before it takes one more UTF-16
    // unit: 7 + 1 = 8.
    EXPECT_EQ(requests()[0].character(), 8) << "the caret's column in UTF-16";
    ASSERT_EQ(controller->language().documentHighlights().size(), 2);
    // Renders the control into a pixmap, which runs the painting without a visible window. The
    // rectangles checked next are recorded while painting.
    control->grab();
    EXPECT_EQ(CodeFieldRenderer::Testing(*control->renderer()).lastDocumentHighlightRects().size(), 2);

    caretAt(0); // before "var": still a word
    caretAt(3); // on the space after it
    EXPECT_TRUE(controller->language().documentHighlights().isEmpty()) << "off a word the occurrences go at once";
    clock.advance(1s);
    EXPECT_EQ(requests().size(), 1) << "and nothing is asked";

    // The selection is inside "alpha", so the missing request is due to the selection and not to
    // the place. A second is well over the 450 ms wait.
    controller->setSelection(TextSelection{ScalarOffset(6), ScalarOffset(9)});
    clock.advance(1s);
    EXPECT_EQ(requests().size(), 1) << "a selection asks for nothing";
}

// --- Inlay hints ---

TEST_F(ScrivelPopups, CtrlAltHeldShowsInlayHintsAndOtherChordsGoOnToTheIde)
{
    const Qt::KeyboardModifiers chord = Qt::ControlModifier | Qt::AltModifier;
    // Calls the handler directly because its return value matters here: true means the editor used
    // the key, false leaves it to the surrounding IDE.
    const auto press = [this](QEvent::Type type, int k, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(type, k, modifiers);
        return control->handleKeyEvent(&event);
    };
    lsp->replies["textDocument/inlayHint"]
        = QVariantList{QVariantMap{{"position", position(0, 5)}, {"label", ": int"}}};
    open("var x = 1;");
    // A modifier key's own event carries the modifiers from before it; Qt
    // reports them as they are after it.
    EXPECT_TRUE(press(QEvent::KeyPress, Qt::Key_Alt, Qt::ControlModifier)) << "the chord's second modifier shows them";
    settle();
    ASSERT_EQ(controller->language().inlayHints().size(), 1);
    // The document is locked while the hints are shown and is editable again once the chord is
    // released.
    EXPECT_TRUE(controller->document().readOnly());
    EXPECT_TRUE(control->readOnly()) << "the control is read-only with the controller";
    EXPECT_FALSE(press(QEvent::KeyPress, Qt::Key_F, chord)) << "a chord the editor has no command for";
    // The release event still names Alt among its modifiers, so the handler has to go by the
    // released key to know that the chord has ended.
    EXPECT_TRUE(press(QEvent::KeyRelease, Qt::Key_Alt, chord));
    EXPECT_TRUE(controller->language().inlayHints().isEmpty());
    EXPECT_FALSE(controller->document().readOnly());
    EXPECT_FALSE(control->readOnly());

    // Opens without a server, so there are no hints to ask for. The count at the end stays at the
    // one request from the first half.
    open("var x = 1;", "/project/lib/page.dart", false);
    EXPECT_FALSE(press(QEvent::KeyPress, Qt::Key_F, chord)) << "without hints to show the chord is not the editor's";
    EXPECT_EQ(sent("textDocument/inlayHint").size(), 1);
}

// --- Styles and icons ---

TEST_F(ScrivelPopups, PopupStylesComeFromTheThemeRoot)
{
    open("x"); // root: text 0xFFD4D4D4 on 0xFF1E1E1E; no font size (14)
    // Both are bound to the first control's styles and are not used after that control is reset
    // below; the new control's styles are read afresh.
    const SuggestionStyle& list = control->suggestionStyle();
    const HoverDetailsStyle& card = control->hoverDetailsStyle();
    EXPECT_EQ(list.elevation, 8);
    EXPECT_EQ(card.elevation, 6);
    // Each channel is 0x1E = 30, a lightness of about 0.118. Adding 0.03 gives 0.148, which is 38
    // of 255, or 0x26.
    EXPECT_EQ(list.backgroundColor, 0xFF262626u) << "the background's lightness raised by 0.03";
    EXPECT_EQ(card.backgroundColor, list.backgroundColor);
    EXPECT_EQ(list.focusColor, 0x6C024281u);
    EXPECT_EQ(card.focusColor, 0x32448AFFu);
    EXPECT_EQ(list.hoverColor, 0x0F9E9E9Eu);
    EXPECT_EQ(card.hoverColor, list.hoverColor);
    EXPECT_EQ(list.splashColor, 0x32448AFFu);
    // The root's text colour with its alpha lowered to 0x32; the hover card's border below uses
    // the same colour at full opacity.
    EXPECT_EQ(list.shapeBorderColor, 0x32D4D4D4u);
    EXPECT_EQ(list.shapeBorderRadius, 6);
    EXPECT_EQ(card.shapeBorderColor, 0xFFD4D4D4u);
    EXPECT_EQ(card.shapeBorderWidth, 0.2);
    EXPECT_EQ(list.textStyle.color, 0xFFD4D4D4u) << "the text style takes the root colour";
    EXPECT_EQ(list.selectedBackgroundColor, 0xFF094771u);
    EXPECT_EQ(list.labelTextStyle.weight, 500);
    EXPECT_EQ(list.labelTextStyle.fontSize, 14);
    EXPECT_EQ(list.detailTextStyle.color, 0x96D4D4D4u);
    // Details are drawn at 0.85 of the text size: 14 gives 11.9, and the size of 20 set further
    // down gives 17.
    EXPECT_DOUBLE_EQ(*list.detailTextStyle.fontSize, 14 * 0.85);

    // A theme whose root has no text colour: grey borders, uncoloured text.
    control.reset();
    ScrivelParameters p;
    p.controller = controller.get();
    // The background stays and the text colour is left unset, so the border falls back to grey,
    // while the text style keeps no colour instead of taking a default.
    p.editorTheme.insert("root", EditorTextStyle{std::nullopt, 0xFF1E1E1Eu});
    p.textStyle.fontSize = 20;
    p.verticalScrollController = &vertical;
    p.horizontalScrollController = &horizontal;
    control = std::make_unique<Scrivel>(p);
    EXPECT_EQ(control->suggestionStyle().shapeBorderColor, 0xFFBDBDBDu);
    EXPECT_EQ(control->hoverDetailsStyle().shapeBorderColor, 0xFFBDBDBDu);
    EXPECT_FALSE(control->suggestionStyle().textStyle.color);
    EXPECT_EQ(control->suggestionStyle().detailTextStyle.fontSize, 17);
}

TEST_F(ScrivelPopups, EveryNewControlRegistersTheCompletionKindIconsAfterItsSetUp)
{
    // The loop variable hides the fixture's control inside this body; open() still replaces the
    // member. Two rounds show that a later control registers the icons as well as the first.
    for (int control = 0; control < 2; ++control) {
        // Clears the shared registry, so that the second round cannot pass on icons left by the
        // first.
        CustomIcons::resetForTesting();
        open("x");
        EXPECT_FALSE(CustomIcons::icon("Method")) << "not during the set-up";
        // Runs the events queued by the set-up. The registration happens here, after open() has
        // returned, which is why the check before it finds no icon.
        QCoreApplication::processEvents();
        for (const auto& [family, asset] : CustomIcons::table())
            EXPECT_TRUE(CustomIcons::icon(family)) << family.toStdString();
    }
}
