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
#include "services/scrivel/scroll.h"
#include "support/console_capture.h"
#include "support/fake_clock.h"
#include "support/fake_lsp_config.h"
#include "support/qt_printers.h"
#include "widgets/scrivel/scrivel_context_menu.h"
#include "widgets/scrivel/scrivel_control.h"
#include "widgets/scrivel/scrivel_popup_cards.h"
#include "widgets/scrivel/scrivel_popup_list.h"
#include "widgets/scrivel/scroll_view.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

QVariantMap position(int line, int character)
{
    return {{"line", line}, {"character", character}};
}

QVariantMap range(int startLine, int startCharacter, int endLine, int endCharacter)
{
    return {{"start", position(startLine, startCharacter)}, {"end", position(endLine, endCharacter)}};
}

LspErrors error(int startLine, int startCharacter, int endLine, int endCharacter, const QString& message)
{
    LspErrors e;
    e.severity = 1;
    e.range = range(startLine, startCharacter, endLine, endCharacter);
    e.message = message;
    return e;
}

} // namespace

class ScrivelPopups : public ::testing::Test {
protected:
    ScrivelPopups() : scope(clock)
    {
        ensureEditorCoreStarted();
        controller = std::make_unique<ScrivelController>();
        lsp = std::make_shared<FakeLspConfig>();
    }
    ~ScrivelPopups() override
    {
        control.reset();
        controller.reset();
    }

    void open(const QString& text, const QString& path = "/project/lib/page.dart", bool server = true)
    {
        control.reset();
        controller->closeSuggestions();
        controller->setText(text);
        controller->openedFilePath = path;
        controller->lspConfig = server ? lsp : nullptr;
        ScrivelParameters p;
        p.controller = controller.get();
        p.editorTheme.insert("root", EditorTextStyle{0xFFD4D4D4u, 0xFF1E1E1Eu});
        p.verticalScrollController = &vertical;
        p.horizontalScrollController = &horizontal;
        p.keyboardShortcuts = IdeKeymap::editorKeyboardShortcuts();
        p.filePath = path;
        p.customCodeSnippets = FlutterLiveTemplateHelper::snippetsForPath(path);
        control = std::make_unique<Scrivel>(p);
        control->resize(1200, 800);
        control->viewport()->resize(1200, 800);
        control->viewport()->layoutChildSequence();
        control->notifiers().caretOffsetNotifier.setValue(QPointF(100, 100));
    }

    void caretAt(qint64 offset) { controller->setSelection(TextSelection::collapsed(offset)); }
    void key(int k, Qt::KeyboardModifiers modifiers = {}, const QString& text = {})
    {
        QKeyEvent event(QEvent::KeyPress, k, modifiers, text);
        QCoreApplication::sendEvent(control.get(), &event);
    }
    void type(const QString& text)
    {
        for (QChar c : text)
            key(0, {}, QString(c));
    }
    // The server's answer as the controller publishes it.
    void serverAnswers(const QVariantList& items)
    {
        controller->completionItems = lspCompletionsFromResult(items);
        QStringList labels;
        for (const LspCompletion& item : controller->completionItems)
            labels.append(item.label);
        controller->setSuggestions(labels);
    }
    QStringList shown() const { return controller->suggestionsNotifier.value_or(QStringList{}); }
    QList<FakeLspConfig::SentRequest> sent(const QString& method) const
    {
        QList<FakeLspConfig::SentRequest> out;
        for (const auto& request : lsp->sent)
            if (request.method == method)
                out.append(request);
        return out;
    }
    void settle() { clock.advance(0ms); }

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
    open("class A {}\n    ");
    caretAt(controller->length());
    type("s");
    EXPECT_FALSE(controller->suggestionsNotifier) << "one character offers no snippet";
    type("t");
    EXPECT_EQ(shown(), (QStringList{"stf", "stl", "stful", "stanim", "stless"}));
    EXPECT_TRUE(control->completionList()->isVisibleTo(control.get()));

    serverAnswers({QVariantMap{{"label", "StatelessWidget"}, {"kind", 7}}});
    EXPECT_EQ(shown(), (QStringList{"stf", "stl", "stful", "stanim", "stless", "StatelessWidget"}));
    EXPECT_EQ(control->completionList()->rowCount(), 6);

    key(Qt::Key_Return);
    EXPECT_FALSE(controller->suggestionsNotifier);
    const QString text = controller->text();
    EXPECT_TRUE(text.startsWith("class A {}\n    class Name extends StatefulWidget {\n      const Name("));
    EXPECT_FALSE(text.contains("st" "class"));
    EXPECT_EQ(controller->multiCursors().size(), 5) << "six cursors: the caret and five more";
    const qint64 caret = controller->selection().extentOffset;
    EXPECT_EQ(text.mid(caret, 4), "Name");
    EXPECT_EQ(controller->getLineAtOffset(caret), 1);
    EXPECT_TRUE(sent("textDocument/signatureHelp").isEmpty()) << "a snippet asks for no signature";
}

TEST_F(ScrivelPopups, ExplicitRequestOffersEverySnippetUntilTheServerAnswers)
{
    open("void main() {\n  \n}");
    caretAt(16);
    control->triggerCompletions();
    EXPECT_EQ(shown().size(), 5);
    serverAnswers({QVariantMap{{"label", "print"}, {"kind", 3}}});
    EXPECT_EQ(shown(), QStringList{"print"}) << "the merge after the answer matches no snippet";

    open("void main() {}", "/project/lib/page.ts");
    caretAt(4);
    control->triggerCompletions();
    EXPECT_FALSE(controller->suggestionsNotifier) << "no templates outside Dart files";
}

TEST_F(ScrivelPopups, AcceptingAServerItemAsksForSignatureHelp)
{
    open("pri");
    caretAt(3);
    serverAnswers({QVariantMap{{"label", "print"}, {"kind", 3}}});
    key(Qt::Key_Tab);
    settle();
    EXPECT_EQ(controller->text(), "print");
    EXPECT_EQ(sent("textDocument/signatureHelp").size(), 1);
    EXPECT_TRUE(control->signatureHelpActive());
}

TEST_F(ScrivelPopups, DetailPanelResolvesOnceAndIsClearedForEachNewList)
{
    open("Str");
    caretAt(3);
    lsp->replies["completionItem/resolve"]
        = QVariantMap{{"detail", "class String"}, {"documentation", QVariantMap{{"value", "A text."}}}};
    serverAnswers({QVariantMap{{"label", "String"}, {"kind", 7}}, QVariantMap{{"label", "Stream"}, {"kind", 7}}});
    settle();
    EXPECT_EQ(control->suggestionDetail(), QString("class String\nA text."));
    control->layoutPopups();
    EXPECT_EQ(sent("completionItem/resolve").size(), 1) << "cached by item";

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
    for (int i = 0; i < 30; ++i)
        items.append(QVariantMap{{"label", QString("x%1").arg(i, 2, 10, QChar('0'))}});
    serverAnswers(items);
    EXPECT_EQ(control->completionList()->height(), 400);
    key(Qt::Key_Up);
    EXPECT_EQ(control->selectedSuggestionIndex(), 29);
    EXPECT_EQ(control->completionList()->scrollOffset(), 30 * 24 - 400);
    key(Qt::Key_Down);
    EXPECT_EQ(control->selectedSuggestionIndex(), 0);
    EXPECT_EQ(control->completionList()->scrollOffset(), 0);
    serverAnswers({});
    EXPECT_FALSE(control->completionList()->isVisibleTo(control.get())) << "an empty list hides the popup";
    EXPECT_EQ(control->selectedSuggestionIndex(), 0);
}

// --- Code actions ---

TEST_F(ScrivelPopups, CodeActionRequestSpansCoveringDiagnosticsAndTheNewestAnswerWins)
{
    open("a\nb\nc\nlong line three\nline four\nfive\n");
    controller->setDiagnostics({error(3, 5, 5, 2, "spans lines")});
    caretAt(controller->getLineStartOffset(4) + 1);
    lsp->holdReplies = true;
    lsp->replies["textDocument/codeAction"] = QVariantList{QVariantMap{{"title", "Old"}}};
    GuardedScope::start(control->fetchCodeActionsForCurrentPosition());
    lsp->replies["textDocument/codeAction"] = QVariantList{QVariantMap{{"title", "New"}}, QVariant("bare")};
    GuardedScope::start(control->fetchCodeActionsForCurrentPosition());
    const auto requests = sent("textDocument/codeAction");
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.first().params.value("range").toMap(), range(3, 5, 5, 2));
    EXPECT_EQ(requests.first().params.value("context").toMap().value("diagnostics").toList().size(), 1);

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
    controller->setDiagnostics({error(0, 6, 0, 10, "unused"), error(0, 13, 0, 18, "misspelt")});
    struct Case {
        qint64 caret;
        QVariantMap range;
        QStringList messages;
    };
    for (const Case& c : {Case{15, range(0, 13, 0, 18), {"misspelt"}}, Case{13, range(0, 13, 0, 18), {"misspelt"}},
             Case{6, range(0, 6, 0, 10), {"unused"}}, Case{19, range(0, 0, 0, 19), {"unused", "misspelt"}},
             Case{11, range(0, 0, 0, 19), {"unused", "misspelt"}}}) {
        caretAt(c.caret);
        GuardedScope::start(control->fetchCodeActionsForCurrentPosition());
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
    controller->setDiagnostics({error(0, 0, 0, 3, "first")});
    caretAt(5);
    lsp->failing.insert("textDocument/codeAction");
    ConsoleCapture console;
    GuardedScope::start(control->fetchCodeActionsForCurrentPosition());
    const auto request = sent("textDocument/codeAction").last();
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
    const QString uri = lspFileUri(*controller->openedFilePath);
    const QVariantMap edit{{"changes", QVariantMap{{uri, QVariantList{QVariantMap{{"range", range(0, 0, 0, 3)},
                                                                                   {"newText", "final"}}}}}}};
    lsp->replies["textDocument/codeAction"]
        = QVariantList{QVariantMap{{"title", "Zeta"}}, QVariantMap{{"title", "Use final"}, {"isPreferred", true}, {"edit", edit}}};
    key(IdeKeymap::editorKeyboardShortcuts().quickFix.key,
        IdeKeymap::editorKeyboardShortcuts().quickFix.qtModifiers());
    ASSERT_TRUE(control->codeActionsNotifier().value());
    key(Qt::Key_Return);
    settle();
    EXPECT_EQ(controller->text(), "final x = 1;\n") << "the preferred entry comes first and is applied";
    EXPECT_FALSE(control->codeActionsNotifier().value()) << "closed at once";
}

// --- Hover ---

TEST_F(ScrivelPopups, HoverWaitsFourSecondsThenShowsTheDiagnosticAlone)
{
    open("int value = 'text';\n");
    controller->setDiagnostics({error(0, 12, 0, 18, "A String is not an int.")});
    lsp->holdReplies = true;
    control->notifiers().hoverNotifier.setValue(HoverAnchor{QPointF(200, 30), 0, 14});
    settle();
    ASSERT_EQ(sent("textDocument/hover").size(), 1);
    EXPECT_TRUE(control->hoverCard()->isVisibleTo(control.get()));
    EXPECT_TRUE(control->hoverCard()->showsLoading());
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
    control->notifiers().hoverNotifier.setValue(HoverAnchor{QPointF(20, 10), 0, 1});
    settle();
    lsp->replies["textDocument/hover"] = QVariantMap{{"contents", "beta docs"}};
    control->notifiers().hoverNotifier.setValue(HoverAnchor{QPointF(80, 10), 0, 7});
    settle();
    ASSERT_EQ(sent("textDocument/hover").size(), 2);
    lsp->releaseOldestHeld();
    EXPECT_FALSE(control->notifiers().hoverContentNotifier.value()) << "still loading the new word";
    lsp->releaseOldestHeld();
    ASSERT_TRUE(control->notifiers().hoverContentNotifier.value());
    EXPECT_EQ(control->notifiers().hoverContentNotifier.value()->hover, "beta docs");
}

TEST_F(ScrivelPopups, LeavingTheCardHidesItAfter120MsUnlessThePointerReturns)
{
    open("alpha\n");
    lsp->replies["textDocument/hover"] = QVariantMap{{"contents", "docs"}};
    auto& n = control->notifiers();
    n.hoverNotifier.setValue(HoverAnchor{QPointF(20, 10), 0, 1});
    settle();
    ASSERT_TRUE(n.hoverContentNotifier.value());
    n.isHoveringPopup.setValue(true);
    n.isHoveringPopup.setValue(false);
    clock.advance(100ms);
    n.isHoveringPopup.setValue(true);
    clock.advance(100ms);
    EXPECT_TRUE(n.hoverNotifier.value()) << "the pointer came back in time";
    n.isHoveringPopup.setValue(false);
    clock.advance(119ms);
    EXPECT_TRUE(n.hoverNotifier.value());
    clock.advance(1ms);
    EXPECT_FALSE(n.hoverNotifier.value());
}

// --- Signature help ---

TEST_F(ScrivelPopups, ParenthesesOpenAndCloseSignatureHelpAndTheNewestAnswerWins)
{
    open("print");
    caretAt(5);
    const auto help = [](const QString& label) {
        return QVariantMap{{"activeParameter", 0},
                           {"signatures", QVariantList{QVariantMap{
                                              {"label", label}, {"parameters", QVariantList{QVariantMap{{"label", "a"}}}}}}}};
    };
    lsp->holdReplies = true;
    lsp->replies["textDocument/signatureHelp"] = help("old(a)");
    type("(");
    EXPECT_TRUE(control->signatureHelpActive());
    const int afterParen = int(sent("textDocument/signatureHelp").size());
    EXPECT_GE(afterParen, 1);
    lsp->replies["textDocument/signatureHelp"] = help("new(a)");
    type("a");
    ASSERT_GT(sent("textDocument/signatureHelp").size(), afterParen);
    while (lsp->releaseNewestHeld()) {
    }
    ASSERT_TRUE(control->notifiers().lspSignatureNotifier.value());
    EXPECT_EQ(control->notifiers().lspSignatureNotifier.value()->label, "new(a)") << "a late older answer is dropped";
    EXPECT_TRUE(control->signatureCard()->isVisibleTo(control.get()));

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
    lsp->replies["textDocument/signatureHelp"] = QVariantMap{
        {"signatures", QVariantList{QVariantMap{{"label", "f()"}, {"parameters", QVariantList{}}}}}};
    key(Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_FALSE(control->notifiers().lspSignatureNotifier.value());
    EXPECT_FALSE(control->signatureHelpActive());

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
    const auto labels = [this] {
        QStringList out;
        for (const auto& entry : control->contextMenu()->entries())
            out.append(entry.label);
        return out;
    };
    open("hello world");
    controller->setSelection(TextSelection{0, 5});
    control->notifiers().contextMenuOffsetNotifier.setValue(QPointF(1190, 790));
    EXPECT_EQ(labels(), (QStringList{"Show context actions", "Cut", "Copy", "Paste", "Select All"}));
    const QRect menu = control->contextMenu()->geometry();
    EXPECT_TRUE(control->rect().contains(menu)) << "moved inward from the corner";
    key(Qt::Key_Escape);
    EXPECT_FALSE(control->contextMenu()->isVisibleTo(control.get()));

    open("hello world", "/project/lib/page.dart", false);
    controller->readOnly = true;
    controller->setSelection(TextSelection{0, 5});
    control->notifiers().contextMenuOffsetNotifier.setValue(QPointF(10, 10));
    EXPECT_EQ(labels(), (QStringList{"Copy", "Select All"}));
    control->contextMenu()->onChosen(ScrivelPopupContent::ContextMenuAction::selectAll);
    EXPECT_EQ(controller->selection(), (TextSelection{0, 11}));
    EXPECT_EQ(control->notifiers().contextMenuOffsetNotifier.value(), QPointF(-1, -1)) << "closed after the entry";
}
