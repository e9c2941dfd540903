/*
 * Feeds an LspStdioConfig client canned answers from a ScriptedLspServer and checks what its
 * completion, formatting, hover and signature help calls make of them. A test sets the answer for
 * a protocol method first, then runs the client's coroutine to its end through run(), and in
 * places reads back the params the server received. The last test uses neither client nor server
 * and checks how matchingCustomCodeSnippets filters and orders a list.
 */
#include "services/lsp/lsp_completion.h"
#include "services/lsp/lsp_feature_types.h"
#include "services/lsp/lsp_stdio_config.h"

#include "infra/crash/guarded_scope.h"
#include "support/fake_clock.h"
#include "support/scripted_lsp_server.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

class LspFeatureRequests : public ::testing::Test {
protected:
    LspFeatureRequests()
    {
        LspServerLaunch launch;
        launch.languageId = "dart";
        launch.executable = "/usr/bin/server";
        launch.workspacePath = dir.path();
        client = std::make_unique<LspStdioConfig>(launch, server);
    }

    // Needs a task that finishes within drainEvents(), because the wrapper writes through a
    // pointer to the local optional. A task that yields no value fails the expectation, and the
    // caller gets a default T.
    template <class T>
    T run(QCoro::Task<T> task)
    {
        std::optional<T> out;
        // Task and pointer are passed as parameters, not captured: parameters live in the
        // coroutine frame, while captures would die with the temporary lambda.
        GuardedScope::start([](QCoro::Task<T> running, std::optional<T>* result) -> QCoro::Task<void> {
            result->emplace(co_await running);
        }(std::move(task), &out));
        drainEvents();
        EXPECT_TRUE(out.has_value());
        return out.value_or(T{});
    }

    // Declaration order counts: scope needs the clock, and client is destroyed first, before the
    // server and the folder it works with.
    QTemporaryDir dir;
    FakeClock clock;
    FakeClockScope scope{clock};
    std::shared_ptr<ScriptedLspServer> server = std::make_shared<ScriptedLspServer>();
    std::unique_ptr<LspStdioConfig> client;
};

} // namespace

TEST_F(LspFeatureRequests, CompletionAnswersEmptyForMalformedItemsAndAClosedConnection)
{
    // One entry that is not a map, the 42, empties the whole answer, although "ok" is valid.
    server->answer("textDocument/completion", QVariantMap{{"items", QVariantList{QVariantMap{{"label", "ok"}}, 42}}});
    EXPECT_TRUE(run(client->getCompletions(dir.filePath("a.dart"), 0, 0)).isEmpty());

    // A bare list is accepted as well as a map with "items".
    server->answer("textDocument/completion", QVariantList{QVariantMap{{"label", "ok"}, {"kind", 7}}});
    const QList<LspCompletion> items = run(client->getCompletions(dir.filePath("a.dart"), 0, 0));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].kind, CompletionItemType::class_);

    server->exit();
    drainEvents();
    EXPECT_TRUE(run(client->getCompletions(dir.filePath("a.dart"), 0, 0)).isEmpty());
}

TEST_F(LspFeatureRequests, FormattingSendsTwoSpaceOptionsAndAnswersTheEditObjects)
{
    const QVariantMap edit{{"range", QVariantMap{{"start", QVariantMap{{"line", 0}, {"character", 0}}},
                                                 {"end", QVariantMap{{"line", 0}, {"character", 1}}}}},
                           {"newText", "  "}};
    // Unlike in completion, an entry of the wrong type is skipped and the sound edit survives.
    server->answer("textDocument/formatting", QVariantList{edit, "not an edit"});
    EXPECT_EQ(run(client->formatDocument(dir.filePath("a.dart"))), QList<QVariantMap>{edit});
    // value(0) gives an empty map when nothing was received, so the checks below fail cleanly
    // instead of reading out of range.
    const QVariantMap params = server->receivedWithMethod("textDocument/formatting").value(0).value("params").toMap();
    EXPECT_EQ(params.value("textDocument").toMap().value("uri"),
              QUrl::fromLocalFile(dir.filePath("a.dart")).toString());
    EXPECT_EQ(params.value("options"), (QVariantMap{{"tabSize", 2}, {"insertSpaces", true}}));

    server->answer("textDocument/formatting", QVariant{});
    EXPECT_TRUE(run(client->formatDocument(dir.filePath("a.dart"))).isEmpty());
}

TEST_F(LspFeatureRequests, HoverAndSignatureHelpReadTheirAnswers)
{
    // Plain strings and language/value maps may be mixed; the texts are joined by a line break and
    // the language is dropped.
    server->answer("textDocument/hover",
                   QVariantMap{{"contents", QVariantList{"text", QVariantMap{{"language", "dart"}, {"value", "int a"}}}}});
    EXPECT_EQ(run(client->getHover(dir.filePath("a.dart"), 1, 2)), "text\nint a");

    // Without "activeParameter" the result is -1, and the number 3 becomes the label "3".
    server->answer("textDocument/signatureHelp",
                   QVariantMap{{"signatures", QVariantList{QVariantMap{{"label", "f(a)"}, {"parameters", QVariantList{"a", 3}}}}}});
    const LspSignatureHelps help = run(client->getSignatureHelp(dir.filePath("a.dart"), 1, 2));
    EXPECT_EQ(help.activeParameter, -1);
    EXPECT_EQ(help.label, "f(a)");
    EXPECT_EQ(help.parameters, (QList<QVariantMap>{{{"label", "a"}}, {{"label", "3"}}}));
    const QVariantMap context = server->receivedWithMethod("textDocument/signatureHelp")[0].value("params").toMap().value("context").toMap();
    EXPECT_EQ(context, (QVariantMap{{"triggerKind", 1}, {"isRetrigger", false}}));
}

TEST(LspCustomSnippets, ShorterTriggersFirstThenByText)
{
    const QList<CustomCodeSnippet> snippets{{"stanim", "", {}}, {"stl", "", {}}, {"stf", "", {}}};
    auto triggers = [](const QList<CustomCodeSnippet>& list) {
        QStringList out;
        for (const CustomCodeSnippet& s : list)
            out.append(s.trigger);
        return out;
    };
    // All three match "st". "stf" and "stl" have three letters and are ordered by text; "stanim"
    // has six and comes last, though it sorts first alphabetically.
    EXPECT_EQ(triggers(matchingCustomCodeSnippets(snippets, false, "st")), (QStringList{"stf", "stl", "stanim"}));
    EXPECT_EQ(triggers(matchingCustomCodeSnippets(snippets, false, "STL")), QStringList{"stl"});
    // With true as second argument even an empty text lists everything; with false, the single
    // letter "s" finds nothing, although all three triggers start with it.
    EXPECT_EQ(matchingCustomCodeSnippets(snippets, true, "").size(), 3);
    EXPECT_TRUE(matchingCustomCodeSnippets(snippets, false, "s").isEmpty());
}
