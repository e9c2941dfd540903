// The controller's session with a scripted language server over the stdio
// client: sync, pushed diagnostics and edits, fold ranges, completion, code
// actions, inlay hints and workspace edits.

#include "controller_fixture.h"

#include "infra/crash/guarded_scope.h"
#include "services/lsp/lsp_file_path.h"
#include "services/lsp/lsp_stdio_config.h"
#include "services/scrivel/frame_scheduler.h"
#include "support/scripted_lsp_server.h"
#include "support/scrivel_language_fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

// Builds an LSP range: start line, start character, end line, end character, all counted from zero
// with the end exclusive. range(0, 4, 0, 5) covers the single UTF-16 unit at column 4.
QVariantMap range(int sl, int sc, int el, int ec)
{
    return {{"start", QVariantMap{{"line", sl}, {"character", sc}}}, {"end", QVariantMap{{"line", el}, {"character", ec}}}};
}

// Equal start and end make a pure insertion, and an empty text makes a deletion.
QVariantMap textEdit(int sl, int sc, int el, int ec, const QString& text)
{
    return {{"range", range(sl, sc, el, ec)}, {"newText", text}};
}

// The document as the server holds it after the messages it has read, up to
// (not including) message `until`: didOpen, then each didChange's whole texts
// and UTF-16 ranges in order.
QString serverText(const QList<QVariantMap>& received, qsizetype until)
{
    QString text;
    const auto indexOf = [&text](const QVariantMap& position) {
        qsizetype index = 0;
        for (int line = position.value("line").toInt(); line > 0 && index <= text.size(); --line)
            index = text.indexOf(u'\n', index) + 1;
        return index + position.value("character").toInt();
    };
    for (qsizetype i = 0; i < until && i < received.size(); ++i) {
        const QString method = received[i].value("method").toString();
        const QVariantMap params = received[i].value("params").toMap();
        if (method == "textDocument/didOpen")
            text = params.value("textDocument").toMap().value("text").toString();
        if (method != "textDocument/didChange")
            continue;
        for (const QVariant& each : params.value("contentChanges").toList()) {
            const QVariantMap change = each.toMap();
            // A change without a range carries the whole document and replaces everything gathered
            // so far.
            if (!change.contains("range")) {
                text = change.value("text").toString();
                continue;
            }
            // Both ends are worked out before the replacement, since it shifts whatever lies
            // behind the start.
            const qsizetype start = indexOf(change.value("range").toMap().value("start").toMap());
            const qsizetype end = indexOf(change.value("range").toMap().value("end").toMap());
            text.replace(start, end - start, change.value("text").toString());
        }
    }
    return text;
}

// What the server's copy holds on the request's line before its position.
QString serverLineBefore(const QList<QVariantMap>& received, qsizetype request)
{
    // Only messages ahead of the request count, so a completion sent before its text was synced
    // shows up as a shorter or empty string. A line the server does not have yet gives an empty
    // string too.
    const QVariantMap position = received[request].value("params").toMap().value("position").toMap();
    const QStringList lines = serverText(received, request).split(u'\n');
    const int line = position.value("line").toInt();
    return line < lines.size() ? lines[line].left(position.value("character").toInt()) : QString();
}

// Joins a controller to a scripted server through a real stdio client. A test first registers the
// server's answers, then calls open(), and from there drives time with advance() and lets replies
// through with drainEvents(). Both are needed where an answer has a delay.
class LspDocumentSession : public ControllerFixture {
protected:
    LspDocumentSession()
    {
        server = std::make_shared<ScriptedLspServer>();
        LspServerLaunch launch;
        launch.languageId = "cpp";
        launch.executable = "/usr/bin/server";
        launch.workspacePath = dir.path();
        client = std::make_shared<LspStdioConfig>(launch, server);
        // Opening a document already asks for colours and fold ranges, so both have an empty
        // answer from the start. A test that needs other ranges registers its own answer before
        // open().
        server->answer("textDocument/documentColor", QVariantList{});
        server->answer("textDocument/foldingRange", QVariantList{});
        controller->language().setDisplay(&display);
    }

    QString writeFile(const QString& name, const QString& text)
    {
        // The folder part of the name must exist already. The canonical path is returned so that a
        // URI built from it can be compared with the path the document was opened under.
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        return lspCanonicalFilePath(path);
    }

    // Opens `text` as a.cpp on a server with or without semantic tokens.
    void open(const QString& text, bool semanticTokens = true, ScrivelController* target = nullptr,
              const QString& name = "a.cpp")
    {
        QVariantMap capabilities;
        if (semanticTokens)
            capabilities.insert("semanticTokensProvider", QVariantMap{{"full", true}});
        // The answer has to be in place before the client is attached, because the capabilities in
        // it decide whether later changes go out as ranges or as whole texts.
        server->answer("initialize", QVariantMap{{"capabilities", capabilities}});
        ScrivelController& c = target ? *target : *controller;
        // The file is set before attaching, so the session has a path to announce. Attaching is
        // only started on the next line; drainEvents() then lets the handshake and didOpen go
        // through, and callers can check sent() right after open().
        c.setOpenedFile(writeFile(name, text));
        GuardedScope::start(c.language().attachLanguageServer(client));
        drainEvents();
    }

    QList<QVariantMap> sent(const QString& method) const { return server->receivedWithMethod(method); }
    ScrivelLanguageSession::Testing session() { return ScrivelLanguageSession::Testing(controller->language()); }
    QVariantList lastChanges() const
    {
        // Needs at least one didChange on record, since last() must not be called on an empty
        // list.
        return sent("textDocument/didChange").last().value("params").toMap().value("contentChanges").toList();
    }
    void publish(const QVariantMap& params)
    {
        server->send({{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"}, {"params", params}});
        drainEvents();
    }

    ~LspDocumentSession() override
    {
        // The display and the gates are members of this class and are destroyed before the base
        // fixture's controller. The session must let go of both pointers first.
        controller->language().setDisplay(nullptr);
        controller->language().setGates(nullptr);
    }

    QTemporaryDir dir;
    std::shared_ptr<ScriptedLspServer> server;
    std::shared_ptr<LspStdioConfig> client;
    FakeLanguageDisplay display{controller->language()};
    FakeLanguageGates gates;
};

} // namespace

TEST_F(LspDocumentSession, QuickRangedEditsGoAsOneDidChangeWithOrderedUtf16Ranges)
{
    // The literal is split after \x80 because a and b are hex digits and would otherwise be read
    // as part of the escape.
    open(QString::fromUtf8("x\xc3\xa9\xf0\x9f\x98\x80" "ab\nline two\n"));
    ASSERT_EQ(sent("textDocument/didOpen").size(), 1);
    EXPECT_TRUE(sent("textDocument/didChange").isEmpty()); // a server with tokens gets didOpen alone
    EXPECT_TRUE(sent("textDocument/didSave").isEmpty());

    // Offsets are scalar values: the emoji is one here and two on the wire.
    controller->replaceRange(ScalarOffset(3), ScalarOffset(4), "A");  // the "a" after the emoji
    controller->replaceRange(ScalarOffset(0), ScalarOffset(0), "> "); // refers to the text after the first change
    controller->replaceRange(ScalarOffset(6), ScalarOffset(7), "");   // "b", now two further on
    EXPECT_TRUE(controller->language().shouldDeferExpensiveLspWork());
    // The edits are sent 250 ms after they were made; 249 and then 1 check both sides of that
    // limit.
    advance(249);
    EXPECT_TRUE(sent("textDocument/didChange").isEmpty());
    advance(1);
    ASSERT_EQ(sent("textDocument/didChange").size(), 1);
    const QVariantList changes = lastChanges();
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(changes[0].toMap(), (QVariantMap{{"range", range(0, 4, 0, 5)}, {"text", "A"}}));
    EXPECT_EQ(changes[1].toMap(), (QVariantMap{{"range", range(0, 0, 0, 0)}, {"text", "> "}}));
    // Before "b" stand "> ", x, é, the emoji and "A". That is six scalar values but seven UTF-16
    // units, so offset 6 in the document is column 7 on the wire.
    EXPECT_EQ(changes[2].toMap(), (QVariantMap{{"range", range(0, 7, 0, 8)}, {"text", ""}}));
    EXPECT_EQ(client->documentText(controller->document().openedFilePath().value()), controller->document().text());
}

TEST_F(LspDocumentSession, ExpensiveWorkWaitsForQuietTypingAndThenRunsAgain)
{
    server->answer("textDocument/completion", QVariantList{});
    open("ab\n");
    placeCaret(2);
    type("c");
    EXPECT_TRUE(controller->language().shouldDeferExpensiveLspWork());
    // The typing buffer's flush at 100 ms restarts the shared timer; the
    // post-edit step still runs when it fires.
    advance(549);
    EXPECT_TRUE(controller->language().shouldDeferExpensiveLspWork());
    advance(1);
    EXPECT_FALSE(controller->language().activelyEditing());
    EXPECT_FALSE(controller->language().shouldDeferExpensiveLspWork());
    advance(500); // the fold-range refresh of the post-edit step runs
    drainEvents();
    // The first request of each kind came from open(), the second from the post-edit step.
    EXPECT_EQ(sent("textDocument/documentColor").size(), 2) << "the colours are fetched again";
    EXPECT_EQ(sent("textDocument/foldingRange").size(), 2);
}

TEST_F(LspDocumentSession, AServerWithoutTokensGetsWholeTexts)
{
    open("int a;\n", false);
    // Without tokens, opening sends three messages: didOpen, a didChange that repeats the whole
    // text, and didSave.
    ASSERT_EQ(sent("textDocument/didOpen").size(), 1);
    ASSERT_EQ(sent("textDocument/didChange").size(), 1);
    ASSERT_EQ(sent("textDocument/didSave").size(), 1);
    EXPECT_EQ(lastChanges(), (QVariantList{QVariantMap{{"text", "int a;\n"}}}));

    // Even a one-character replacement goes out as the full text, with no range.
    controller->replaceRange(ScalarOffset(4), ScalarOffset(5), "b");
    advance(250);
    EXPECT_EQ(lastChanges(), (QVariantList{QVariantMap{{"text", "int b;\n"}}}));
}

TEST_F(LspDocumentSession, ATypedCharacterMakesThePendingSyncAWholeText)
{
    open("ab\n");
    placeCaret(2);
    // Once a typed character is part of the pending sync, the ranged edit after it does not turn
    // the sync back into ranges. Both changes arrive in one message as the full "Xbc\n".
    type("c");
    controller->replaceRange(ScalarOffset(0), ScalarOffset(1), "X");
    advance(250);
    ASSERT_EQ(sent("textDocument/didChange").size(), 1);
    EXPECT_EQ(lastChanges(), (QVariantList{QVariantMap{{"text", "Xbc\n"}}}));
}

TEST_F(LspDocumentSession, AFailedTimerDrivenSendIsLoggedAndTheNextEditSyncsAgain)
{
    open("ab\n");
    // The exit is drained first, so that the client knows the server is gone before the edit is
    // made.
    server->exit(1);
    drainEvents();
    controller->replaceRange(ScalarOffset(0), ScalarOffset(1), "X");
    advance(250); // the send throws inside the timer; nothing escapes
    // The waiting changes are cleared although the send failed. The next edit therefore starts a
    // new list, and the size below is 1, not 2.
    EXPECT_TRUE(session().pendingContentChanges().isEmpty());
    controller->replaceRange(ScalarOffset(0), ScalarOffset(1), "Y");
    EXPECT_EQ(session().pendingContentChanges().size(), 1);
}

TEST_F(LspDocumentSession, DiagnosticsAreFilteredBySeverityAndUri)
{
    open("int a;\n");
    const QString uri = lspFileUri(controller->document().openedFilePath().value());
    // Of the four entries only this one survives. Those with no severity or severity 0 are
    // dropped, as is the one that is not a map, while 4, the weakest level in LSP, is kept.
    const QVariantMap hint{{"severity", 4}, {"range", range(0, 4, 0, 5)}, {"message", "hint"}};
    publish({{"uri", uri},
             {"diagnostics", QVariantList{QVariantMap{{"range", range(0, 0, 0, 1)}, {"message", "no severity"}}, hint,
                                          "not a map", QVariantMap{{"severity", 0}}}}});
    ASSERT_EQ(controller->language().diagnostics().size(), 1);
    EXPECT_EQ(controller->language().diagnostics()[0].severity, 4);
    EXPECT_EQ(controller->language().diagnostics()[0].message, "hint");

    publish({{"uri", lspFileUri(writeFile("other.cpp", ""))},
             {"diagnostics", QVariantList{QVariantMap{{"severity", 1}, {"range", range(0, 0, 0, 1)}}}}});
    EXPECT_EQ(controller->language().diagnostics().size(), 1) << "another file's diagnostics are dropped";

    // A new set replaces the old one for the file, so an empty list clears it.
    publish({{"uri", uri}, {"diagnostics", QVariantList{}}});
    EXPECT_TRUE(controller->language().diagnostics().isEmpty());
}

TEST_F(LspDocumentSession, FoldRangesCarryTheirFoldedStateOverAndShiftWithLines)
{
    server->answer("textDocument/foldingRange",
                   QVariantList{QVariantMap{{"startLine", 1}, {"endLine", 10}}, QVariantMap{{"startLine", 4}, {"endLine", 4}},
                                QVariantMap{{"startLine", 20}, {"endLine", 30}}, "junk"});
    open(QString("x\n").repeated(40));
    ASSERT_TRUE(controller->language().lspFoldRanges().has_value());
    EXPECT_EQ(controller->language().lspFoldRanges()->size(), 2u) << "a range on one line is ignored";
    controller->language().lspFoldRanges()->at(20)->isFolded = true;

    // The server moves the range by two lines: it stays folded (same size).
    server->answer("textDocument/foldingRange",
                   QVariantList{QVariantMap{{"startLine", 1}, {"endLine", 10}}, QVariantMap{{"startLine", 22}, {"endLine", 32}}});
    GuardedScope::start(controller->language().fetchLSPFoldRanges());
    drainEvents();
    EXPECT_TRUE(controller->language().lspFoldRanges()->at(22)->isFolded);
    EXPECT_FALSE(controller->language().lspFoldRanges()->at(1)->isFolded);

    struct Case {
        qint64 line;
        qint64 delta;
        std::vector<std::pair<qint64, qint64>> after;
    };
    const std::vector<Case> cases{
        {5, 2, {{1, 12}, {24, 34}}},   // inside the first: its end moves, its start stays
        {22, 2, {{1, 10}, {24, 34}}},  // at a start line: both ends move
        {40, 3, {{1, 10}, {22, 32}}},  // below everything: nothing moves
        {3, -10, {{12, 22}}},          // the first range's end falls before its start
    };
    // Every case starts from this map, so the rows do not build on each other. In the last one the
    // first range would end at 10 - 10 = 0, before its start at 1, and is removed, while the
    // second moves from 22-32 to 12-22.
    const FoldingMap original = *controller->language().lspFoldRanges();
    for (const Case& c : cases) {
        session().setLspFoldRanges(original);
        controller->language().adjustLspFoldRangesForLineChange(c.line, c.delta);
        std::vector<std::pair<qint64, qint64>> got;
        for (const auto& [start, fold] : *controller->language().lspFoldRanges())
            got.emplace_back(fold->startLine, fold->endLine);
        EXPECT_EQ(got, c.after) << c.line << " " << c.delta;
        EXPECT_TRUE(controller->language().lspFoldRangesWereAdjusted());
    }
}

TEST_F(LspDocumentSession, ApplyEditRequestsGoToTheNamedFileAndAreAnsweredOnce)
{
    // Both controllers attach to the same client, so two sessions are there when the server's
    // request comes in. Only the one whose file is named may change its text, and the server must
    // get a single answer.
    ScrivelController second;
    open("alpha\n");
    open("beta\n", true, &second, "b.cpp");
    const QString b = lspFileUri(second.document().openedFilePath().value());

    server->request(7, "workspace/applyEdit",
                    QVariantMap{{"edit", QVariantMap{{"changes", QVariantMap{{b, QVariantList{textEdit(0, 0, 0, 4, "BETA")}}}}}}});
    drainEvents();
    EXPECT_EQ(controller->document().text(), "alpha\n") << "another file's edit is not applied here";
    EXPECT_EQ(second.document().text(), "BETA\n");
    ASSERT_EQ(server->answers().size(), 1);
    EXPECT_EQ(server->answers()[0].value("id").toInt(), 7);
    EXPECT_EQ(server->answers()[0].value("result").toMap().value("applied"), true);

    // An edit for a file no editor has open: nothing changes, even though
    // it names exactly one file.
    server->request(8, "workspace/applyEdit",
                    QVariantMap{{"edit", QVariantMap{{"changes", QVariantMap{{lspFileUri(writeFile("c.cpp", "")),
                                                                              QVariantList{textEdit(0, 0, 0, 1, "Z")}}}}}}});
    drainEvents();
    EXPECT_EQ(controller->document().text(), "alpha\n");
    EXPECT_EQ(second.document().text(), "BETA\n");
    ASSERT_EQ(server->answers().size(), 2);
    // A refused edit is still answered, with applied set to false, so the server is not left
    // waiting.
    EXPECT_EQ(server->answers()[1].value("result").toMap().value("applied"), false);
}

TEST(CompletionRanking, ScoresAndOrdersLabelsAgainstThePrefix)
{
    // The scores fit a base per kind of match, less the label's length and, for matches further
    // in, less 100 per character before them. itemCount matches at 4 and has 9 characters: 15000 -
    // 400 - 9 = 14591. deco matches in mid-word at 2: 10000 - 200 - 4 = 9796.
    const std::vector<std::pair<QString, int>> table{
        {"count", 99995}, {"Color", 49995}, {"is_cool", 14693}, {"itemCount", 14591}, {"deco", 9796}, {"apple", -1000000}};
    QList<LspCompletion> items;
    // The labels are added from worst to best, so the sort has to turn the whole list round.
    for (auto it = table.rbegin(); it != table.rend(); ++it) {
        EXPECT_EQ(ScrivelLanguageSession::scoreMatch(it->first, "co"), it->second) << it->first.toStdString();
        items.append(LspCompletion{it->first});
    }
    ScrivelLanguageSession::sortSuggestions(items, "co");
    QStringList order;
    for (const LspCompletion& item : items)
        order.append(item.label);
    EXPECT_EQ(order, (QStringList{"count", "Color", "is_cool", "itemCount", "deco", "apple"}));

    // "Color" comes ahead of "apple" because the comparison is case-sensitive and capitals sort
    // first.
    ScrivelLanguageSession::sortSuggestions(items, "");
    EXPECT_EQ(items.first().label, "Color") << "an empty prefix orders by label";
}

TEST_F(LspDocumentSession, CompletionKeepsOneRequestInFlightAndOneQueued)
{
    // The long delay keeps the first request in flight: it is sent at 100 ms and answered at 1100,
    // while "r" and "i" are typed at 100 and 200.
    server->answer("textDocument/completion", QVariantList{QVariantMap{{"label", "print"}}}, 1000ms);
    open("\n");
    placeCaret(0);
    type("p");
    advance(100);
    drainEvents();
    ASSERT_EQ(sent("textDocument/completion").size(), 1);
    type("r");
    advance(100);
    type("i");
    advance(100);
    EXPECT_EQ(sent("textDocument/completion").size(), 1) << "one request at a time";
    // "pr" had been waiting and was overwritten by "pri"; the queue has a single place.
    EXPECT_EQ(session().pendingCompletionPrefix(), "pri") << "only the newest waits";

    advance(800); // the first reply; the queued request starts
    drainEvents();
    ASSERT_EQ(sent("textDocument/completion").size(), 2);
    // The queued request carries the caret's position after all three letters, not the one from
    // when the first request went out.
    EXPECT_EQ(sent("textDocument/completion")[1].value("params").toMap().value("position").toMap().value("character"), 3);
    EXPECT_EQ(controller->language().suggestions(), QStringList{"print"});

    // A reply for a request that is no longer the newest is dropped.
    controller->language().closeSuggestions();
    // The second request is still in flight here. Its answer arrives during the next advance and
    // must not reopen the list.
    session().supersedeCompletionRequests();
    advance(1000);
    drainEvents();
    EXPECT_FALSE(controller->language().suggestions().has_value());
}

TEST_F(LspDocumentSession, TheOpenListNarrowsAsTheWordIsTyped)
{
    server->answer("textDocument/completion", QVariantList{QVariantMap{{"label", "printf"}}, QVariantMap{{"label", "print"}},
                                                           QVariantMap{{"label", "paste"}}, QVariantMap{{"label", "toString"}}});
    open("\n");
    placeCaret(0);
    type("p");
    advance(100);
    drainEvents();
    // toString has no "p" and is left out. paste and print are equally long and go by label; the
    // longer printf follows.
    ASSERT_EQ(controller->language().suggestions(), (QStringList{"paste", "print", "printf"})) << "the answer, narrowed";

    // Before the server answers again.
    type("r");
    // No time has passed, so the 100 ms pause before a request is not over. The narrowing comes
    // from the items already held.
    drainEvents();
    EXPECT_EQ(controller->language().suggestions(), (QStringList{"print", "printf"}));
    ASSERT_EQ(controller->language().completionItems().size(), 2);
    // The server listed printf first. Items and labels are filtered and sorted together, so that
    // an index into one fits the other.
    EXPECT_EQ(controller->language().completionItems().first().label, "print") << "each entry keeps its proposal";
    type("z");
    drainEvents();
    EXPECT_FALSE(controller->language().suggestions().has_value()) << "nothing matches: the list closes";

    struct Case {
        QString label;
        QVariantMap item;
        QString prefix;
        bool kept;
    };
    // The prefix letters must occur in order but not side by side, and case is ignored: "tstr" is
    // found in toString as t, S, t, r, whereas "gt" fails because no t follows the g. A filterText
    // takes the label's place, so "(" does not match although the label contains it.
    const Case cases[] = {
        {"toString", {}, "tS", true},
        {"toString", {}, "tstr", true},
        {"toString", {}, "gt", false},
        {"Foo()", {{"filterText", "foo"}}, "fo", true},
        {"Foo()", {{"filterText", "foo"}}, "(", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScrivelLanguageSession::matchesPrefix(LspCompletion{c.label, {}, {}, {}, c.item}, c.prefix), c.kept)
            << c.label.toStdString() << " / " << c.prefix.toStdString();
    }
}

TEST_F(LspDocumentSession, ACompletionIsAskedOnlyOfTheTextTheServerHolds)
{
    server->answer("textDocument/completion", QVariantList{QVariantMap{{"label", "max"}}});
    // Searches backwards for the newest completion request and rebuilds the server's text from the
    // messages ahead of it. A sync that arrives after the request therefore does not help.
    const auto lastRequestSees = [this] {
        for (qsizetype i = server->received.size() - 1; i >= 0; --i) {
            if (server->received[i].value("method") == "textDocument/completion")
                return serverLineBefore(server->received, i);
        }
        return QString("(no request)");
    };
    // The typed-character path and an explicit request, while the
    // keystrokes still sit in the typing buffer.
    open("let a = 1;\n");
    placeCaret(controller->document().length());
    for (const QChar c : QString("w = Math.ma"))
        type(QString(c));
    // If the buffer had been flushed already, the request below would see the full text anyway and
    // the check would show nothing.
    ASSERT_TRUE(controller->document().hasDirtyBuffer());
    controller->language().requestCompletionsAtCursor();
    drainEvents();
    EXPECT_EQ(lastRequestSees(), "w = Math.ma");

    type("x");
    ASSERT_TRUE(controller->document().hasDirtyBuffer());
    // Whichever of the two timers fires first, the sync has to reach the server before the request
    // does.
    advance(100); // the buffer's flush and the completion debounce are due together
    drainEvents();
    EXPECT_EQ(lastRequestSees(), "w = Math.max");
    advance(1000);
    drainEvents();
    EXPECT_EQ(serverText(server->received, server->received.size()), controller->document().text());
}

TEST_F(LspDocumentSession, WithoutAListDisplayTypingAsksForNoCompletion)
{
    server->answer("textDocument/completion", QVariantList{QVariantMap{{"label", "print"}}});
    // With no display to show a list, neither the typed character nor the explicit request below
    // asks the server, and the suggestions stay unset.
    controller->language().setDisplay(nullptr);
    open("\n");
    placeCaret(0);
    type("p");
    advance(100);
    controller->language().requestCompletionsAtCursor();
    drainEvents();
    EXPECT_TRUE(sent("textDocument/completion").isEmpty());
    EXPECT_FALSE(controller->language().suggestions().has_value()) << "Return stays a line break";
}

TEST_F(LspDocumentSession, AQueuedCompletionForAnotherFileIsDiscarded)
{
    server->answer("textDocument/completion", QVariantList{}, 1000ms);
    open("\n");
    placeCaret(0);
    type("p");
    advance(100);
    type("r");
    advance(100);
    // "p" is in flight from 100 to 1100 ms and "r" has been queued since 200. Without a queued
    // prefix the rest would prove nothing.
    ASSERT_TRUE(session().pendingCompletionPrefix().has_value());
    // The document changes its path while both requests belong to a.cpp. When the first answer
    // comes in, the queued one is dropped and not sent for b.cpp.
    controller->document().bindOpenedFile(writeFile("b.cpp", "\n"));
    advance(1000);
    drainEvents();
    EXPECT_EQ(sent("textDocument/completion").size(), 1);
    EXPECT_FALSE(session().pendingCompletionPrefix().has_value());
}

TEST_F(LspDocumentSession, AcceptedCompletionsApplyTheirEditSnippetOrImport)
{
    open("void f() {\n  pri\n}\n");
    struct Case {
        QVariantMap item;
        QString document;
        QString expected;
    };
    const QString imported = "import 'package:a/b.dart';\n\nvoid f() {\n  pri\n}\n";
    const std::vector<Case> cases{
        // The primary edit replaces exactly its range.
        {{{"label", "print"}, {"textEdit", textEdit(1, 2, 1, 5, "printLine")}}, "void f() {\n  pri\n}\n",
         "void f() {\n  printLine\n}\n"},
        // A snippet is inserted over the typed prefix with its default texts.
        {{{"label", "print"}, {"insertText", "print(${1:value})$0"}}, "void f() {\n  pri\n}\n",
         "void f() {\n  print(value)\n}\n"},
        // A proposal from a library the file does not import adds the import.
        {{{"label", "pri"}, {"data", QVariantMap{{"importUris", QVariantList{"package:a/b.dart"}}}}},
         "void f() {\n  pri\n}\n", imported},
        // ... and none when the file has it already.
        {{{"label", "pri"}, {"data", QVariantMap{{"importUris", QVariantList{"package:a/b.dart"}}}}}, imported, imported},
    };
    for (const Case& c : cases) {
        controller->setText(c.document);
        placeCaret(controller->document().getLineStartOffset(controller->document().lineCount() - 3).value() + 5);
        server->answer("completionItem/resolve", c.item);
        // Items and labels are set as a pair, since the chosen index has to lead from the label to
        // its proposal.
        controller->language().setCompletionItems(lspCompletionsFromResult(QVariantList{c.item}));
        controller->language().setSuggestions(QStringList{c.item.value("label").toString()});
        // The index lies far beyond the single entry, and that entry is still the one accepted.
        GuardedScope::start(controller->acceptSuggestion(99));
        drainEvents();
        EXPECT_EQ(controller->document().text(), c.expected) << c.item.value("label").toString().toStdString();
        EXPECT_FALSE(controller->language().suggestions().has_value());
        EXPECT_FALSE(controller->acceptingSuggestion());
    }
}

TEST_F(LspDocumentSession, CodeActionsCoverAllDiagnosticsAndWaitForTheAnalysis)
{
    server->answer("textDocument/codeAction", QVariantList{QVariantMap{{"title", "Fix"}}});
    open(QString("line\n").repeated(14));
    const QString uri = lspFileUri(controller->document().openedFilePath().value());
    // Opens a progress report, which the session takes as analysis under way. The 250 ms that
    // would otherwise bring the code actions then pass without a request.
    server->progress("begin");
    drainEvents();
    publish({{"uri", uri},
             {"diagnostics", QVariantList{QVariantMap{{"severity", 1}, {"range", range(10, 0, 12, 2)}},
                                          QVariantMap{{"severity", 2}, {"range", range(3, 4, 3, 9)}}}}});
    advance(250);
    EXPECT_TRUE(sent("textDocument/codeAction").isEmpty()) << "nothing while the server analyses";

    server->progress("end");
    drainEvents();
    advance(250);
    drainEvents();
    ASSERT_EQ(sent("textDocument/codeAction").size(), 1);
    const QVariantMap params = sent("textDocument/codeAction")[0].value("params").toMap();
    // The range runs from the earliest start to the latest end, whatever order the diagnostics
    // came in: (3, 4) from the second and (12, 2) from the first.
    EXPECT_EQ(params.value("range").toMap(), range(3, 4, 12, 2));
    EXPECT_EQ(params.value("context").toMap().value("diagnostics").toList().size(), 2);
    ASSERT_TRUE(controller->language().codeActions().has_value());
    EXPECT_EQ(controller->language().codeActions()->size(), 1);

    // The old actions go at once, without any wait, because they belong to diagnostics that no
    // longer exist.
    publish({{"uri", uri}, {"diagnostics", QVariantList{}}});
    EXPECT_FALSE(controller->language().codeActions().has_value()) << "no diagnostics, no code actions";
}

TEST_F(LspDocumentSession, CodeActionsWaitForTheCompletionTheUserTypedFor)
{
    server->answer("textDocument/codeAction", QVariantList{QVariantMap{{"title", "Fix"}}});
    server->answer("textDocument/completion", QVariantList{QVariantMap{{"label", "size"}}}, 150ms);
    open("items\n");
    const QString uri = lspFileUri(controller->document().openedFilePath().value());
    publish({{"uri", uri}, {"diagnostics", QVariantList{QVariantMap{{"severity", 1}, {"range", range(0, 0, 0, 5)}}}}});
    // Counted from the diagnostics, the code actions are due at 250 ms. The "." typed at 200 sends
    // its completion at 300, which is answered at 450, and the held-back code actions follow by
    // 500.
    advance(200);
    placeCaret(5);
    type(".");
    advance(50); // the code actions are due while the completion still waits for its pause
    drainEvents();
    EXPECT_TRUE(sent("textDocument/codeAction").isEmpty());
    advance(50);
    drainEvents();
    ASSERT_EQ(sent("textDocument/completion").size(), 1);
    advance(150); // the completion's answer
    drainEvents();
    EXPECT_EQ(controller->language().suggestions(), QStringList{"size"});
    EXPECT_TRUE(sent("textDocument/codeAction").isEmpty()) << "nothing went ahead of the completion";
    advance(50);
    drainEvents();
    EXPECT_EQ(sent("textDocument/codeAction").size(), 1) << "the code actions follow";
}

TEST_F(LspDocumentSession, InlayHintsHoldTheDocumentReadOnlyAndRequestAtMost500Lines)
{
    server->answer("textDocument/inlayHint",
                   QVariantList{QVariantMap{{"position", QVariantMap{{"line", 0}, {"character", 5}}}, {"label", ": int"}}});
    open(QString("x\n").repeated(800));
    // Showing hints makes the document read-only in both rounds. Hiding them must bring back the
    // earlier state, not simply make the document writable.
    for (const bool readOnlyBefore : {false, true}) {
        controller->document().setReadOnly(readOnlyBefore);
        GuardedScope::start(controller->language().showInlayHints());
        drainEvents();
        EXPECT_TRUE(controller->document().readOnly());
        ASSERT_EQ(controller->language().inlayHints().size(), 1);
        EXPECT_EQ(controller->language().inlayHints()[0].label, ": int");
        controller->language().hideInlayHints();
        EXPECT_EQ(controller->document().readOnly(), readOnlyBefore);
        EXPECT_TRUE(controller->language().inlayHints().isEmpty());
    }
    const auto endLine = [&] {
        return sent("textDocument/inlayHint").last().value("params").toMap().value("range").toMap().value("end").toMap().value("line").toInt();
    };
    EXPECT_EQ(endLine(), 500);
    controller->setText(QString("x\n").repeated(19) + "x");
    GuardedScope::start(controller->language().showInlayHints());
    drainEvents();
    EXPECT_EQ(endLine(), 20);
    controller->language().hideInlayHints();
}

TEST_F(LspDocumentSession, WorkspaceEditsApplyFromTheEndAndKeepCaretAndViewport)
{
    ManualFrameScheduler frames;
    QStringList lines;
    for (int i = 0; i < 45; ++i)
        lines.append(QString("line %1").arg(i));
    open(lines.join('\n') + '\n');
    QList<ViewportOffsets> restored;
    // The reader reports a fixed position, so each entry in the restored list shows what the
    // controller put back.
    controller->view().setViewportScrollHandlers([] { return ViewportOffsets{120.0, 8.0}; },
                                                 [&](ViewportOffsets offsets) { restored.append(offsets); });
    placeCaret(controller->document().getLineStartOffset(30).value() + 6);

    const QString uri = lspFileUri(controller->document().openedFilePath().value());
    // The line-2 edit adds a line; applied first, it would move line 40's target.
    const QVariantMap action{
        {"title", "Fix"},
        {"edit", QVariantMap{{"changes", QVariantMap{{uri, QVariantList{textEdit(2, 0, 2, 0, "new\n"), textEdit(40, 5, 40, 7, "XL"),
                                                                         textEdit(40, 0, 40, 0, "A"), textEdit(40, 0, 40, 0, "B")}}}}}}};
    bool applied = false;
    // The lambda is a temporary that is gone after this statement, while the coroutine may still
    // be suspended. It therefore captures nothing; pointers and the action are passed as
    // parameters, which live in the coroutine's frame.
    GuardedScope::start([](ScrivelController* c, QVariantMap a, bool* out) -> QCoro::Task<void> {
        auto applying = c->applyWorkspaceEdit(a);
        *out = co_await applying;
    }(controller.get(), action, &applied));
    drainEvents();
    EXPECT_TRUE(applied);
    EXPECT_EQ(controller->document().getLineText(2), "new");
    EXPECT_EQ(controller->document().getLineText(41), "ABline XL") << "equal starts keep their given order";
    const qint64 caret = controller->selection().extentOffset.value();
    EXPECT_EQ(controller->document().getLineAtOffset(ScalarOffset(caret)), 30);
    EXPECT_EQ(caret - controller->document().getLineStartOffset(30).value(), 6);
    EXPECT_FALSE(controller->view().viewportHeld());
    // The viewport is put back once straight after the edit and once more on the next frame.
    EXPECT_EQ(restored.size(), 1);
    frames.pumpFrames(1);
    EXPECT_EQ(restored, (QList<ViewportOffsets>{{120.0, 8.0}, {120.0, 8.0}}));
    EXPECT_EQ(client->documentText(controller->document().openedFilePath().value()), controller->document().text());
    // All four text edits are taken back by a single undo.
    history.undo();
    EXPECT_EQ(controller->document().text(), lines.join('\n') + '\n') << "one step of the history";
}

TEST_F(LspDocumentSession, TextEditsClampAndCommandsRun)
{
    open("ab\ncd\n");
    // An end beyond the document is clamped; an end before its start inserts.
    EXPECT_TRUE(controller->applyLspTextEdits({{1, 1, 99, 0, "!"}, {0, 2, 0, 0, "?"}}));
    EXPECT_EQ(controller->document().text(), "ab?\nc!");
    // An empty list applies nothing and reports false.
    EXPECT_FALSE(controller->applyLspTextEdits({}));

    bool commandOnly = false;
    bool neither = true;
    auto run = [](ScrivelController* c, QVariantMap a, bool* out) -> QCoro::Task<void> {
        auto applying = c->applyWorkspaceEdit(a);
        *out = co_await applying;
    };
    // A null result still counts as success: the action that has only a command reports true.
    server->answer("workspace/executeCommand", QVariant());
    GuardedScope::start(run(controller.get(), {{"title", "Organise"}, {"command", "organise"}, {"arguments", QVariantList{1}}}, &commandOnly));
    // With neither an edit nor a command there is nothing to do, so the result is false and no
    // second command is sent.
    GuardedScope::start(run(controller.get(), {{"title", "Nothing"}}, &neither));
    drainEvents();
    EXPECT_TRUE(commandOnly);
    EXPECT_FALSE(neither);
    ASSERT_EQ(sent("workspace/executeCommand").size(), 1);
    EXPECT_EQ(sent("workspace/executeCommand")[0].value("params").toMap().value("command"), "organise");
    EXPECT_EQ(controller->document().text(), "ab?\nc!");
}

TEST_F(LspDocumentSession, CclsHighlightsAreTakenForThisPathOnlyAndNamedByKind)
{
    open("int a;\nint b;\n");
    const QVariantList symbols{
        QVariantMap{{"kind", 254}, {"storage", 1}, {"lsRanges", QVariantList{QVariantList{1, 4, 5}, QVariantList{0, 3, 3}}}},
        QVariantMap{{"kind", 300}, {"ranges", QVariantList{QVariantMap{{"L", 0}, {"R", 3}}, QVariantMap{{"L", 5}, {"R", 9}}}}},
        "junk"};
    auto publish = [&](const QString& uri) {
        server->send({{"jsonrpc", "2.0"}, {"method", "$ccls/publishSemanticHighlight"},
                      {"params", QVariantMap{{"uri", uri}, {"symbols", symbols}}}});
        drainEvents();
    };
    // Another folder's file of the same name is another document.
    QDir(dir.path()).mkdir("other");
    publish(lspFileUri(writeFile("other/a.cpp", "")));
    EXPECT_FALSE(session().cclsHighlightReceived());
    // The files share a name but not a folder, so the full path has to be compared.
    EXPECT_FALSE(controller->language().semanticTokens().first.has_value());

    publish(lspFileUri(controller->document().openedFilePath().value()));
    EXPECT_TRUE(session().cclsHighlightReceived());
    ASSERT_TRUE(controller->language().semanticTokens().first.has_value());
    const QList<LspSemanticToken> tokens = *controller->language().semanticTokens().first;
    ASSERT_EQ(tokens.size(), 2) << "an empty range and a range over two lines give no token";
    EXPECT_EQ(tokens[0].line, 1);
    EXPECT_EQ(tokens[0].start, 4);
    EXPECT_EQ(tokens[0].tokenTypeName, "variable");
    EXPECT_EQ(tokens[0].modifierBitmask, 1);
    // A kind without a known name still gives a token instead of being dropped.
    EXPECT_EQ(tokens[1].tokenTypeName, "unknown");
    EXPECT_EQ(tokens[1].length, 3);
}

TEST_F(LspDocumentSession, DocumentHighlightsWaitForTheGateAndDropASecondRequestInFlight)
{
    // The entry with the unreadable range is left out of the result without spoiling the other.
    // The delay keeps the first request in flight while the second is made.
    server->answer("textDocument/documentHighlight",
                   QVariantList{QVariantMap{{"range", range(0, 4, 0, 5)}}, QVariantMap{{"range", "bad"}}}, 100ms);
    open("int a = a;\n");
    gates.analysis = false;
    bool& ready = gates.analysis;
    controller->language().setGates(&gates);
    controller->language().scheduleDocumentHighlightsRefresh(0, 4);
    // The scheduled refresh comes due in this time, but the closed gate stops it.
    advance(450);
    EXPECT_TRUE(sent("textDocument/documentHighlight").isEmpty()) << "nothing while analysis is not ready";

    ready = true;
    GuardedScope::start(controller->language().fetchDocumentHighlights(0, 4));
    // This call finds the first one still unanswered and is dropped, not queued: the count stays
    // at 1 even after the answer has come in.
    GuardedScope::start(controller->language().fetchDocumentHighlights(0, 8));
    drainEvents();
    advance(100);
    drainEvents();
    ASSERT_EQ(sent("textDocument/documentHighlight").size(), 1);
    EXPECT_EQ(controller->language().documentHighlights(), (QList<DocumentHighlight>{{0, 4, 0, 5}}));
    controller->language().clearDocumentHighlights();
    EXPECT_TRUE(controller->language().documentHighlights().isEmpty());
}
