/*
 * Runs LspStdioConfig against a ScriptedLspServer under a fake clock and checks a session from
 * handshake to shutdown, with its request queue, server requests, document sync and semantic
 * tokens. Tests start a coroutine with launchObserved(), which returns an Outcome that fills in
 * once the task ends, then let the server act and call drainEvents() so that pending work runs. A
 * request must be out before the server can answer it by id, hence the repeated order of start,
 * drain, answer, drain. attach() swaps client and server for a new pair when a case needs an
 * unused connection.
 */
#include "services/lsp/lsp_file_path.h"
#include "services/lsp/lsp_stdio_config.h"

#include "support/fake_clock.h"
#include "support/scripted_lsp_server.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The outcome of a task started by the test: its value or its error text.
template <class T>
struct Outcome {
    // Both stay empty while the task is waiting; afterwards one of them is set, so done() tells a
    // finished task from a pending one.
    std::optional<T> value;
    std::optional<QString> error;
    bool done() const { return value.has_value() || error.has_value(); }
};

// Starts a wrapper coroutine that awaits the task and turns an exception into text, so a failing
// request can be checked like a result. The wrapper shares ownership of the outcome, which
// therefore stays valid even if the caller drops it. The wrapper's own Task is discarded, which in
// QCoro does not stop the coroutine.
template <class T>
std::shared_ptr<Outcome<T>> launchObserved(QCoro::Task<T> task)
{
    auto out = std::make_shared<Outcome<T>>();
    (void)[](QCoro::Task<T> running, std::shared_ptr<Outcome<T>> result) -> QCoro::Task<void> {
        try {
            result->value.emplace(co_await running);
        } catch (const std::exception& error) {
            result->error = QString::fromUtf8(error.what());
        }
    }(std::move(task), out);
    return out;
}

// An optional cannot hold void, so a task without a result is wrapped into one that gives true at
// its end. An exception passes through the co_await and is recorded by the template above.
std::shared_ptr<Outcome<bool>> launchObserved(QCoro::Task<void> task)
{
    return launchObserved([](QCoro::Task<void> running) -> QCoro::Task<bool> {
        co_await running;
        co_return true;
    }(std::move(task)));
}

class LspSession : public ::testing::Test {
protected:
    void SetUp() override { attach({}); }

    // Fills in a language and an executable only where the caller left them empty, but always sets
    // the workspace to the temporary folder. Also called in the middle of tests, so anything taken
    // from the former client or server is out of date afterwards.
    void attach(LspServerLaunch settings)
    {
        if (settings.languageId.isEmpty())
            settings.languageId = "cpp";
        if (settings.executable.isEmpty())
            settings.executable = "/usr/bin/server";
        settings.workspacePath = dir.path();
        // The old client goes first, while its server is still held by the fixture.
        client.reset();
        server = std::make_shared<ScriptedLspServer>();
        client = std::make_unique<LspStdioConfig>(settings, server);
    }

    QTemporaryDir dir;
    FakeClock clock;
    FakeClockScope scope{clock};
    std::shared_ptr<ScriptedLspServer> server;
    std::unique_ptr<LspStdioConfig> client;
};

} // namespace

TEST_F(LspSession, RequestsRunOneAtATimeWithIdsAndTimeOutAfter45Seconds)
{
    auto hover = launchObserved(client->sendRequest("textDocument/hover", {}));
    auto second = launchObserved(client->sendRequest("textDocument/definition", {}));
    drainEvents();
    ASSERT_EQ(server->received.size(), 1); // the second waits for the first
    EXPECT_EQ(server->received[0].value("id").toInt(), 1);

    // 44999 ms is one short of the limit and must change nothing; the next millisecond makes 45000
    // and fails the request with its id and method in the text.
    clock.advance(44999ms);
    EXPECT_FALSE(hover->done());
    clock.advance(1ms);
    ASSERT_TRUE(hover->error.has_value());
    EXPECT_EQ(*hover->error, "No response for request 1 (textDocument/hover)");
    drainEvents();
    // The failed request frees the queue, and the next one gets id 2, not the freed 1.
    ASSERT_EQ(server->received.size(), 2);
    EXPECT_EQ(server->received[1].value("id").toInt(), 2);

    server->respond(1, "late"); // dropped: its request timed out
    server->respond(QString("2"), "text id"); // not an integer id: ignored
    EXPECT_FALSE(second->done());
    // JSON has a single number type, so 2.0 must match the integer id 2.
    server->respond(2.0, QVariantMap{{"ok", true}});
    drainEvents();
    ASSERT_TRUE(second->value.has_value());
    // The caller gets the whole message, with the answer under "result".
    EXPECT_EQ(second->value->value("result").toMap().value("ok"), true);

    // An error response is not a failure: the message comes back as it is.
    auto failed = launchObserved(client->sendRequest("textDocument/references", {}));
    drainEvents();
    server->send({{"jsonrpc", "2.0"}, {"id", 3}, {"error", QVariantMap{{"code", -32601}}}});
    drainEvents();
    ASSERT_TRUE(failed->value.has_value());
    EXPECT_EQ(failed->value->value("error").toMap().value("code"), -32601);
}

TEST_F(LspSession, ServerRequestsAreAnswered)
{
    // A configuration request is answered with one empty map per item, so three items give three.
    // Without params, as in request 6, there is still one.
    server->request(5, "workspace/configuration", QVariantMap{{"items", QVariantList{1, 2, 3}}});
    server->request(6, "workspace/configuration");
    server->request(7, "window/workDoneProgress/create", QVariantMap{{"token", "x"}});
    server->request(8, "workspace/applyEdit", QVariantMap{});
    server->request("nine", "client/registerCapability");
    drainEvents();
    const QList<QVariantMap> answers = server->answers();
    // Five requests leave four answers: the one with the text id "nine" gets none.
    ASSERT_EQ(answers.size(), 4);
    const QVariantMap empty;
    EXPECT_EQ(answers[0].value("id").toInt(), 5);
    EXPECT_EQ(answers[0].value("result"), QVariant(QVariantList{empty, empty, empty}));
    EXPECT_EQ(answers[1].value("result"), QVariant(QVariantList{empty}));
    EXPECT_EQ(answers[2].value("id").toInt(), 7);
    // Presence is checked apart from null, because a missing key would also read as null. JSON-RPC
    // requires the "result" member in a successful answer, so the raw text is searched as well, to
    // show that null is really written out.
    EXPECT_TRUE(answers[2].contains("result"));
    EXPECT_TRUE(answers[2].value("result").isNull());
    EXPECT_TRUE(server->raw.contains(R"("id":7,"jsonrpc":"2.0","result":null)"));
    // An edit that names no open document is answered, once, as not applied.
    EXPECT_EQ(answers[3].value("id").toInt(), 8);
    EXPECT_EQ(answers[3].value("result").toMap(), (QVariantMap{{"applied", false}}));
}

TEST_F(LspSession, ProgressCountsBeginsAndEndsWithinBounds)
{
    // The count runs 1, 2, 2, 1, 0, 0 here. The signal is emitted only on the change from idle to
    // busy and back, so six messages give two signals, the second one false.
    QSignalSpy changes(client.get(), &LspStdioConfig::analyzingChanged);
    server->progress("begin");
    server->progress("begin");
    server->progress("report");
    server->progress("end");
    EXPECT_TRUE(client->isAnalyzing());
    server->progress("end");
    server->progress("end"); // stays at 0, emits nothing
    EXPECT_FALSE(client->isAnalyzing());
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[1][0], false);
    // Starting again from 0, 1005 begins stop at the upper bound, so a server that never ends its
    // progress cannot raise the count without limit.
    for (int i = 0; i < 1005; ++i)
        server->progress("begin");
    EXPECT_EQ(client->activeProgressCount(), 1000);
}

TEST_F(LspSession, HandshakeSendsCapabilitiesAndReadsTheTokenProvider)
{
    // The answer must be set before initialize() sends its request. An empty map for "range"
    // counts as support, while a plain false for "full" does not.
    server->answer("initialize",
                   QVariantMap{{"capabilities",
                                QVariantMap{{"semanticTokensProvider",
                                             QVariantMap{{"range", QVariantMap{}},
                                                         {"full", false},
                                                         {"legend", QVariantMap{{"tokenTypes", QStringList{"type", "class"}}}}}}}}});
    auto done = launchObserved(client->initialize());
    drainEvents();
    ASSERT_TRUE(done->value.has_value()) << done->error.value_or("").toStdString();
    EXPECT_TRUE(client->isInitialized());
    EXPECT_TRUE(client->semanticTokensRangeSupported());
    EXPECT_FALSE(client->semanticTokensFullSupported());
    EXPECT_EQ(client->semanticTokenTypes(), (QStringList{"type", "class"}));

    const QVariantMap params = server->receivedWithMethod("initialize").value(0).value("params").toMap();
    EXPECT_EQ(params.value("clientInfo").toMap().value("name"), "Orvane Rezidez");
    EXPECT_TRUE(params.value("rootUri").toString().endsWith('/'));
    EXPECT_EQ(params.value("initializationOptions").toMap().value("highlight").toMap().value("lsRanges"), true);
    const QVariantMap workspace = params.value("capabilities").toMap().value("workspace").toMap();
    // Without "resourceOperations" the client does not offer to create, rename or delete files as
    // part of a workspace edit.
    EXPECT_FALSE(workspace.value("workspaceEdit").toMap().contains("resourceOperations"));
    // 2 is the protocol's value for incremental sync.
    EXPECT_EQ(params.value("capabilities").toMap().value("textDocument").toMap().value("synchronization").toMap().value("change"), 2);
    // The "initialized" notification follows a successful answer, exactly once.
    EXPECT_EQ(server->receivedWithMethod("initialized").size(), 1);
}

TEST_F(LspSession, TheHandshakeReadsWhatTheServerOffersForRenaming)
{
    struct Case {
        const char* name;
        QVariant provider; // none: not in the capabilities
        LspRenameSupport support;
    };
    // The same client repeats its handshake for each case, so each answer must replace the support
    // read before it. An options map means renaming is offered even when it is empty; only
    // "prepareProvider" adds the check beforehand.
    for (const Case& c : {Case{"absent", QVariant(), LspRenameSupport::none},
             Case{"false", false, LspRenameSupport::none}, Case{"true", true, LspRenameSupport::rename},
             Case{"options without the check", QVariantMap{}, LspRenameSupport::rename},
             Case{"options with the check", QVariantMap{{"prepareProvider", true}}, LspRenameSupport::renameWithPrepare}}) {
        SCOPED_TRACE(c.name);
        QVariantMap capabilities;
        // An invalid QVariant means the key is left out; inserting it would test a null value
        // instead of an absent one.
        if (c.provider.isValid())
            capabilities.insert("renameProvider", c.provider);
        server->answer("initialize", QVariantMap{{"capabilities", capabilities}});
        // The outcome can be ignored here, as the wrapper coroutine keeps its own reference to it.
        launchObserved(client->initialize());
        drainEvents();
        EXPECT_EQ(client->renameSupport(), c.support);
    }
    const QVariantMap params = server->receivedWithMethod("initialize").value(0).value("params").toMap();
    EXPECT_EQ(params.value("capabilities").toMap().value("textDocument").toMap().value("rename").toMap().value("prepareSupport"),
              true);
}

TEST_F(LspSession, FailedHandshakeLeavesTheClientUninitialized)
{
    // A message with neither id nor method arrives first and must not disturb the handshake that
    // follows.
    server->send({});
    auto done = launchObserved(client->initialize());
    drainEvents();
    ASSERT_EQ(server->received.size(), 1);
    // sendRequest() hands an error response back as a message; initialize() turns it into an
    // exception that carries the error object as compact JSON. The client then stays uninitialized
    // and never sends "initialized".
    server->send({{"jsonrpc", "2.0"}, {"id", 1}, {"error", QVariantMap{{"code", -1}, {"message", "no"}}}});
    drainEvents();
    ASSERT_TRUE(done->error.has_value());
    EXPECT_EQ(*done->error, R"(Initialization failed: {"code":-1,"message":"no"})");
    EXPECT_FALSE(client->isInitialized());
    EXPECT_TRUE(server->receivedWithMethod("initialized").isEmpty());
}

TEST_F(LspSession, DocumentVersionsAndFullSync)
{
    const QString path = dir.filePath("a.cpp");
    const QVariantList incremental{QVariantMap{{"range", QVariantMap{}}, {"text", "x"}}};
    // An update for a path that was never opened is dropped, since the server would know no
    // document to apply it to. This test never drains events, so open, update and save must send
    // their notifications within the call.
    client->updateDocument(path, "never opened", incremental);
    EXPECT_TRUE(server->received.isEmpty());

    client->openDocument(path, "one");
    // Opening the same path again sends a second didOpen, but the version goes on: 1 and 2 for the
    // opens, 3 for the change.
    client->openDocument(path, "two");
    client->updateDocument(path, "three", incremental);
    client->saveDocument(path, "three");
    const QList<QVariantMap> opens = server->receivedWithMethod("textDocument/didOpen");
    ASSERT_EQ(opens.size(), 2);
    EXPECT_EQ(opens[0].value("params").toMap().value("textDocument").toMap().value("version"), 1);
    EXPECT_EQ(opens[1].value("params").toMap().value("textDocument").toMap().value("version"), 2);
    const QVariantMap change = server->receivedWithMethod("textDocument/didChange").value(0).value("params").toMap();
    EXPECT_EQ(change.value("textDocument").toMap().value("version"), 3);
    EXPECT_EQ(change.value("contentChanges"), QVariant(incremental));
    const QVariantMap save = server->receivedWithMethod("textDocument/didSave").value(0).value("params").toMap();
    EXPECT_EQ(save.value("textDocument").toMap().value("uri"), lspFileUri(path));
    EXPECT_EQ(save.value("text"), "three");

    // Two separate reasons force full sync: the language "dart", and an executable path with
    // "ccls" in it. The incremental changes passed in are then replaced by a single change that
    // has the whole text and no range.
    for (const auto& [language, executable] : {std::pair{"dart", "/usr/bin/server"}, std::pair{"c", "/opt/ccls/bin/x"}}) {
        attach({.executable = executable, .languageId = language});
        EXPECT_TRUE(client->forceFullDocumentSync()) << language;
        client->openDocument(path, "one");
        client->updateDocument(path, "full", incremental);
        const QVariantMap full = server->receivedWithMethod("textDocument/didChange").value(0).value("params").toMap();
        EXPECT_EQ(full.value("contentChanges"), QVariant(QVariantList{QVariantMap{{"text", "full"}}})) << language;
    }
    // With the folder in capitals and the language filled in as "cpp", full sync is not forced,
    // yet the initialization options still set index.onChange.
    attach({.executable = "/opt/CCLS/x"});
    EXPECT_FALSE(client->forceFullDocumentSync());
    EXPECT_EQ(client->initializationOptions().value("index").toMap().value("onChange"), true);

    // One server, several languages: each document opens with its file's.
    attach({.languageId = "typescript", .languageIds = {{"ts", "typescript"}, {"tsx", "typescriptreact"}, {"jsx", "javascriptreact"}}});
    // The extension is matched without regard to case, so "Menu.JSX" finds "jsx". "notes" has no
    // extension and takes the client's own language id.
    for (const auto& [file, language] : {std::pair{"page.tsx", "typescriptreact"}, std::pair{"Menu.JSX", "javascriptreact"},
             std::pair{"lib.ts", "typescript"}, std::pair{"notes", "typescript"}}) {
        client->openDocument(dir.filePath(file), "text");
        EXPECT_EQ(server->receivedWithMethod("textDocument/didOpen").last().value("params").toMap().value("textDocument").toMap().value("languageId"),
                  language) << file;
    }
}

TEST_F(LspSession, ExitAndDisposalCloseTheConnection)
{
    auto pending = launchObserved(client->sendRequest("textDocument/hover", {}));
    drainEvents();
    // Even a clean exit with code 0 must fail the waiting request, because no answer can come any
    // more.
    server->exit(0);
    drainEvents();
    ASSERT_TRUE(pending->error.has_value());
    EXPECT_EQ(*pending->error, "Bad state: LSP connection closed");
    // A request made after the close reports the error through its task, while sendNotification()
    // has no task and throws straight at the caller.
    auto later = launchObserved(client->sendRequest("textDocument/hover", {}));
    drainEvents();
    EXPECT_EQ(later->error.value_or(""), "Bad state: LSP connection closed");
    EXPECT_THROW(client->sendNotification("x", {}), LspConnectionClosedException);

    attach({});
    auto waiting = launchObserved(client->sendRequest("textDocument/hover", {}));
    drainEvents();
    // Disposal fails the waiting request, closes the server's input and sends a single SIGTERM.
    client->dispose();
    drainEvents();
    EXPECT_EQ(waiting->error.value_or(""), "Bad state: LSP connection closed");
    EXPECT_TRUE(server->stdinClosed);
    EXPECT_EQ(server->signals, QList<int>{SIGTERM});

    // A process that never started: disposal still completes, nothing fails.
    LspStdioConfig unstarted(LspServerLaunch{.languageId = "cpp"}, nullptr);
    unstarted.dispose();
    EXPECT_TRUE(unstarted.isDisposed());
}

TEST_F(LspSession, OversizedFrameDropsTheConnection)
{
    auto pending = launchObserved(client->sendRequest("textDocument/hover", {}));
    drainEvents();
    // The declared length alone is enough: no body follows, and the client still drops the
    // connection and ends the server.
    server->sendRaw("Content-Length: 999999999999\r\n\r\n");
    drainEvents();
    EXPECT_EQ(pending->error.value_or(""), "Bad state: LSP connection closed");
    EXPECT_TRUE(client->isDisposed());
    EXPECT_EQ(server->signals, QList<int>{SIGTERM});
}

// A server that crashes, sends nothing but garbage or a frame past the limit
// has failed: the client says why once and closes; the client's own disposal
// is no failure.
TEST_F(LspSession, AServerThatCrashesOrSendsWhatCannotBeReadFailsTheConnection)
{
    struct Case {
        const char* name;
        std::function<void(ScriptedLspServer&)> act;
        // The text expected from the failed signal; empty means the signal must not be emitted at
        // all.
        QString reason;
    };
    // The frames are well formed, with a correct length of 2, but their body is not JSON. There
    // are exactly as many as it takes to give up.
    const QByteArray garbage = QByteArray("Content-Length: 2\r\n\r\nxx").repeated(LspStdioConfig::maxInvalidFramesInARow);
    // The actions run later, inside the loop. The disposal case reads the client member at that
    // moment and so reaches the client attach() has just made, not the one present when this table
    // is built.
    const std::vector<Case> cases{
        {"a crash", [](ScriptedLspServer& s) { s.exit(139); }, "it exited with code 139"},
        {"garbage", [&](ScriptedLspServer& s) { s.sendRaw(garbage); },
         QStringLiteral("it sent %1 unreadable messages in a row").arg(LspStdioConfig::maxInvalidFramesInARow)},
        {"a huge frame",
         [](ScriptedLspServer& s) {
             s.sendRaw("Content-Length: " + QByteArray::number(LspFrameReader::maxBodyBytes + 1) + "\r\n\r\n");
         },
         "it sent a frame above the size limit"},
        {"a disposal", [this](ScriptedLspServer&) { client->dispose(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        attach({});
        QStringList failures;
        int closes = 0;
        // Connected before the server acts, so no signal is missed. The list and the counter are
        // made anew for each case.
        QObject::connect(client.get(), &LspStdioConfig::failed, [&](const QString& reason) { failures << reason; });
        QObject::connect(client.get(), &LspStdioConfig::closed, [&] { ++closes; });
        auto pending = launchObserved(client->sendRequest("textDocument/hover", {}));
        drainEvents();
        c.act(*server);
        drainEvents();
        EXPECT_EQ(failures, c.reason.isEmpty() ? QStringList{} : QStringList{c.reason});
        // A failure and a plain disposal both emit closed exactly once, so an owner can rely on it
        // for cleanup.
        EXPECT_EQ(closes, 1);
        EXPECT_TRUE(client->isDisposed());
        EXPECT_EQ(pending->error.value_or(""), "Bad state: LSP connection closed");
    }
    // Unreadable frames between sound ones are dropped, and the connection stays.
    attach({});
    // Each round stops one short of the limit and ends with a readable message. That message must
    // set the count back to zero, or the bad frames would add up over the three rounds and close
    // the connection.
    for (int i = 0; i < 3; ++i)
        server->sendRaw(QByteArray("Content-Length: 2\r\n\r\nxx").repeated(LspStdioConfig::maxInvalidFramesInARow - 1) +
                        lspEncodeFrame({{"jsonrpc", "2.0"}, {"method", "window/logMessage"}}));
    drainEvents();
    EXPECT_FALSE(client->isDisposed());
}

// The owner of a client lets it go as soon as a request of it fails, as the
// language controller does when the handshake fails: a server that exits
// then must not leave the closing client using what is already freed.
TEST_F(LspSession, AClientReleasedWhenItsRequestFailsClosesWithoutTouchingItself)
{
    // Ownership moves out of the fixture into a shared pointer that itself sits in shared storage.
    // Once the local copy is reset, the holder has the only strong reference, so the coroutine
    // below destroys the client when it resets the holder. The weak pointer shows whether that
    // happened.
    std::shared_ptr<LspStdioConfig> owned(client.release());
    std::weak_ptr<LspStdioConfig> watched = owned;
    auto holder = std::make_shared<std::shared_ptr<LspStdioConfig>>(owned);
    owned.reset();
    auto released = std::make_shared<QString>();
    (void)[](std::shared_ptr<std::shared_ptr<LspStdioConfig>> keep, std::shared_ptr<QString> error) -> QCoro::Task<void> {
        try {
            co_await (*keep)->initialize();
        } catch (const std::exception& failure) {
            *error = QString::fromUtf8(failure.what());
        }
        // Reached after the failure is caught, so the release follows directly on the failed
        // handshake.
        keep->reset();
    }(holder, released);
    drainEvents();
    server->exit(1);
    drainEvents();
    EXPECT_EQ(*released, "Bad state: LSP connection closed");
    // Nothing else may still own the client at this point, its own closing code included.
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(server->signals, QList<int>{SIGTERM}) << "the server is ended before the client goes";
}

TEST_F(LspSession, SemanticTokensDecodeAndFollowTheProvider)
{
    const QVariantList data{0, 5, 3, 1, 0, 0, 4, 2, 0, 0, 2, 1, 6, 1, 1, 7};
    const QList<LspSemanticToken> tokens = decodeSemanticTokens(data, {"type", "class"});
    ASSERT_EQ(tokens.size(), 3);
    struct Expected {
        int line, start, length;
        std::optional<QString> name;
        int modifiers;
    };
    const Expected expected[] = {{0, 5, 3, "class", 0}, {0, 9, 2, "type", 0}, {2, 1, 6, "class", 1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tokens[i].line, expected[i].line) << i;
        EXPECT_EQ(tokens[i].start, expected[i].start) << i;
        EXPECT_EQ(tokens[i].length, expected[i].length) << i;
        EXPECT_EQ(tokens[i].tokenTypeName, expected[i].name) << i;
        EXPECT_EQ(tokens[i].modifierBitmask, expected[i].modifiers) << i;
    }
    // An index equal to the legend's length has no name; a short tail is not read.
    const QList<LspSemanticToken> outside = decodeSemanticTokens({0, 0, 1, 2, 0, 1, 1}, {"type", "class"});
    ASSERT_EQ(outside.size(), 1);
    EXPECT_FALSE(outside[0].tokenTypeName.has_value());
    // A value that is not a number is refused with an exception, not read as zero.
    EXPECT_THROW(decodeSemanticTokens({0, "x", 1, 0, 0}, {}), std::invalid_argument);

    const QString path = dir.filePath("a.cpp");
    // Neither kind offered: nothing is sent.
    auto none = launchObserved(client->getSemanticTokensRange(path, 10, 4, 2));
    drainEvents();
    EXPECT_TRUE(none->value.has_value() && none->value->isEmpty());
    EXPECT_TRUE(server->received.isEmpty());

    // Only full tokens: a range asks for the whole document.
    server->answer("initialize", QVariantMap{{"capabilities", QVariantMap{{"semanticTokensProvider", QVariantMap{{"full", true}}}}}});
    // The two prepared answers differ in their first line, 1 for full and 3 for range, so the
    // decoded line shows which request was used.
    server->answer("textDocument/semanticTokens/full", QVariantMap{{"data", QVariantList{1, 0, 2, 0, 0}}});
    server->answer("textDocument/semanticTokens/range", QVariantMap{{"data", QVariantList{3, 1, 2, 0, 0}}});
    launchObserved(client->initialize());
    drainEvents();
    auto full = launchObserved(client->getSemanticTokensRange(path, 10, 4, 2));
    drainEvents();
    ASSERT_TRUE(full->value.has_value());
    EXPECT_EQ(full->value->value(0).line, 1);
    EXPECT_TRUE(server->receivedWithMethod("textDocument/semanticTokens/range").isEmpty());

    // A second handshake on the same client replaces what the first one offered, so the range
    // request is used now.
    server->answer("initialize", QVariantMap{{"capabilities", QVariantMap{{"semanticTokensProvider", QVariantMap{{"range", true}}}}}});
    launchObserved(client->initialize());
    drainEvents();
    auto range = launchObserved(client->getSemanticTokensRange(path, 10, 4, 2));
    drainEvents();
    ASSERT_TRUE(range->value.has_value());
    EXPECT_EQ(range->value->value(0).line, 3);
    const QVariantMap sent = server->receivedWithMethod("textDocument/semanticTokens/range").value(0).value("params").toMap();
    EXPECT_EQ(sent.value("range").toMap().value("start"), QVariant(QVariantMap{{"line", 2}, {"character", 0}}));
    EXPECT_EQ(sent.value("range").toMap().value("end"), QVariant(QVariantMap{{"line", 4}, {"character", 10}}));

    EXPECT_EQ(getSemanticMapping("dart").value("parameter").value(0), "parameter");
    EXPECT_EQ(getSemanticMapping("").value("parameter").value(0), "params");
}
