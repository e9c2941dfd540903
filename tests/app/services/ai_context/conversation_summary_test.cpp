// The rolling conversation summary (a one-shot model run, else the digest),
// the recoverable history file of a chat, and the IDE terminal mirrors.

#include "infra/background/background_isolate_helper.h"
#include "message_fixture.h"
#include "services/ai/context/ai_context_history_file_helper.h"
#include "services/ai/tools/ai_context_history_terminal_files.h"
#include "services/ai/agent/ai_conversation_summary_helper.h"
#include "support/ai/fake_summary_generation.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/held_worker_pool.h"
#include "support/scoped_home.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty text, so a missing file shows up as a failed
// comparison.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Masking a file's permissions with these bits must give 0 when only its owner has access.
constexpr auto othersMay =
    QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
    | QFileDevice::WriteOther | QFileDevice::ExeOther;

// The three turns cover the cases a fold must handle: text to trim, a command block that shrinks
// to a placeholder, and a blank turn that adds no text but still counts as the last one folded.
const QList<MessageModel> turns = {
    contextMessage("u1", MessageRole::user, " Make the header blue "),
    contextMessage("a1", MessageRole::assistant, "```orvane-command\nrun: flutter test\n```"),
    contextMessage("u2", MessageRole::user, "   "),
};

} // namespace

TEST(ConversationSummary, TheModelAnswerOrTheDigestWithItsUsage)
{
    FakeSummaryGeneration generation;
    AiConversationSummaryHelper helper(generation);
    const AiVertexUsage usage{120, 30, 5};

    generation.answer = {QStringLiteral("  Header is blue.  "), usage};
    const auto answered = runTask(helper.summarizeIncrementally(" earlier ", turns, "m1", "/p", {}));
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->summary, "Header is blue.");
    // The id is that of the last turn given, although its blank text never reaches the prompt.
    EXPECT_EQ(answered->throughMessageId, "u2");
    EXPECT_EQ(answered->usage, usage);
    EXPECT_EQ(generation.calls, QStringList{"ask m1 /p | 20000 ms"});
    // Both the old summary and the turns are trimmed. The command block appears as its
    // placeholder, and the blank turn gets no heading of its own.
    EXPECT_EQ(generation.lastUserPrompt,
              "## Existing summary\nearlier\n\n## New turns to fold in\nUser:\nMake the header blue\n\n"
              "Assistant:\n[Shell: flutter test]");
    EXPECT_TRUE(generation.lastSystemPrompt.startsWith(
        "You are Orvane Rezidez's conversation compactor. Output ONLY plain prose (no markdown fences).\n\n"));

    // The digest opens with the existing summary and adds one bullet for each turn that has text.
    const QString digest = "earlier\n- User: Make the header blue\n- Assistant: [Shell: flutter test]";
    // A blank answer and a missing one must end the same way, in the digest, so that a failed run
    // never wipes the summary.
    for (const std::optional<QString>& text : {std::optional<QString>(QStringLiteral("  ")), std::optional<QString>()}) {
        SCOPED_TRACE(text ? "an empty answer" : "a failed or timed-out run");
        generation.answer = {text, usage};
        const auto fallback = runTask(helper.summarizeIncrementally("earlier", turns, "m1", "/p", {}));
        ASSERT_TRUE(fallback);
        EXPECT_EQ(fallback->summary, digest);
        EXPECT_EQ(fallback->usage, usage) << "the usage is billed even without an answer";
    }

    // The runs above have left their calls in the record, so it is emptied before checking that no
    // new one is added.
    generation.calls.clear();
    EXPECT_FALSE(runTask(helper.summarizeIncrementally("s", {}, "m1", "/p", {})));
    // A list holding only blank turns counts as empty: there is no result, not even the old
    // summary handed back.
    EXPECT_FALSE(runTask(helper.summarizeIncrementally("s", {turns[2]}, "m1", "/p", {})));
    EXPECT_TRUE(generation.calls.isEmpty()) << "nothing to fold asks no model";
}

TEST(ConversationSummary, TheDigestAndTheCapKeepTheNewestText)
{
    // The text ends in an x so that a cut is visible. At 400 characters the x is still there. At
    // 401 only 399 characters stay and the ellipsis is the 400th, so the mark counts towards the
    // limit.
    const auto line = [](int length) {
        return AiConversationSummaryHelper::compactDeterministic(
                   {}, {contextMessage("u", MessageRole::user, QString(length - 1, u'w') + QStringLiteral("x"))})
            .summary;
    };
    EXPECT_EQ(line(400), QStringLiteral("- User: ") + QString(399, u'w') + QStringLiteral("x"));
    EXPECT_EQ(line(401), QStringLiteral("- User: ") + QString(399, u'w') + QChar(0x2026));
    // No model ran for a digest, so it carries no usage.
    EXPECT_FALSE(AiConversationSummaryHelper::compactDeterministic({}, turns).usage);

    const QString old = QString(6000, u'o');
    const QString newest = QStringLiteral(" ") + QString(6000, u'n');
    // The joined text has 6000 + 3 + 6000 = 12003 characters and the cap is 12000. The ellipsis
    // takes one place, so four of the oldest characters go and 5996 remain. The spaces in the
    // middle are kept as they are.
    const QString capped = AiConversationSummaryHelper::capSummary(old + QStringLiteral("  ") + newest);
    EXPECT_EQ(capped, QChar(0x2026) + QString(5996, u'o') + QStringLiteral("   ") + QString(6000, u'n'))
        << "the newest turns survive, the oldest characters go";
    // This text is one character over the cap. The cut leaves 11997 spaces before the zz, and they
    // go too, so the result is far shorter than the cap.
    EXPECT_EQ(AiConversationSummaryHelper::capSummary(QStringLiteral("a") + QString(11998, u' ') + QStringLiteral("zz")),
              QChar(0x2026) + QStringLiteral("zz"))
        << "white space after the cut is dropped";
}

// A long fold (here two answers of 20,000 characters, over the background
// threshold) is read on a worker: the task waits for it instead of reading
// every answer on the caller's thread before it returns, and the model is
// asked, or the digest made, from the same texts as the plain fold.
TEST(ConversationSummary, ALongFoldIsReadOffTheCallersThreadWithTheSameResult)
{
    const QString body = QStringLiteral("```orvane-command\nrun: npm test\n```\n") + QString(20000, u'z');
    const QList<MessageModel> longTurns = {
        contextMessage("u1", MessageRole::user, "Fix the header"),
        contextMessage("a1", MessageRole::assistant, body + QStringLiteral(" one")),
        contextMessage("u2", MessageRole::user, "And the footer"),
        contextMessage("a2", MessageRole::assistant, body + QStringLiteral(" two")),
    };
    // The worker is only used for texts over the threshold. If the threshold grows, these turns
    // must grow with it, or the checks on the held pool lose their meaning.
    ASSERT_GT(AiConversationSummaryHelper::textBytes(longTurns), BackgroundIsolateHelper::offloadThresholdBytes);
    // Made directly on this thread, this is the reference that the background results must equal.
    const AiConversationSummary plainDigest = AiConversationSummaryHelper::compactDeterministic("earlier", longTurns);
    const AiVertexUsage usage{7, 3, 0};

    FakeSummaryGeneration generation;
    AiConversationSummaryHelper helper(generation);
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "the model answers" : "the digest stands in");
        generation.calls.clear();
        generation.answer = {answered ? std::optional<QString>(QStringLiteral("Short summary.")) : std::nullopt, usage};
        std::optional<HeldWorkerPool> held(std::in_place); // the worker cannot finish before the check
        // The coroutine runs at once on this thread until it first has to wait. With the worker
        // held, it must come back here before any model is asked.
        auto summarizing = helper.summarizeIncrementally("earlier", longTurns, "m1", "/p", {});
        EXPECT_TRUE(generation.calls.isEmpty()) << "the fold was read before the task returned";
        // The pool has to be released before the task is run to its end, because the fold waits
        // for a worker. The optional exists so that this can happen in the middle of the block.
        held.reset();
        const auto summary = runTask(std::move(summarizing));
        ASSERT_TRUE(summary);
        // The prompt is compared with a transcript made on this thread, so the worker's reading
        // may not differ in any character.
        EXPECT_EQ(generation.lastUserPrompt, QStringLiteral("## Existing summary\nearlier\n\n## New turns to fold in\n")
                                                 + AiConversationSummaryHelper::formatTranscript(longTurns));
        EXPECT_EQ(summary->summary, answered ? QStringLiteral("Short summary.") : plainDigest.summary);
        EXPECT_EQ(summary->throughMessageId, "a2");
        EXPECT_EQ(summary->usage, usage);
    }

    bool digested = false;
    // The flag is set only after the inner task has delivered, so it tells whether the digest was
    // finished before the first return. The lambda is kept in a named variable because the
    // coroutine reaches its captures through it and must not outlive it.
    const auto makeDigest = [&]() -> QCoro::Task<AiConversationSummary> {
        auto inner = AiConversationSummaryHelper::compactDeterministicInBackground("earlier", longTurns);
        AiConversationSummary digest = co_await inner;
        digested = true;
        co_return digest;
    };
    // The pool is held again before the digest starts. Held any later, the worker could finish
    // first and the check on the flag would depend on timing.
    std::optional<HeldWorkerPool> held(std::in_place);
    auto digesting = makeDigest();
    EXPECT_FALSE(digested) << "the digest was made before the task returned";
    held.reset();
    const AiConversationSummary digest = runTask(std::move(digesting));
    EXPECT_EQ(digest.summary, plainDigest.summary);
    EXPECT_EQ(digest.throughMessageId, "a2");
    EXPECT_FALSE(digest.usage);
}

TEST(ConversationHistoryFile, FoldsAreAppendedOwnerOnlyAndRedacted)
{
    // Locals are destroyed in reverse order, so the home setting is undone before the folder it
    // points to is removed. The fixed clock makes the time in each fold heading predictable.
    QTemporaryDir home;
    ScopedHome scopedHome(home.path());
    FakeClock clock(QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9), Qt::UTC));
    FakeClockScope scope(clock);
    // Spaces around a chat id are trimmed, so this path equals the one the appends below return
    // for the plain id.
    const QString path = AiContextHistoryFileHelper::historyPathForChat(QStringLiteral(" chat-1 "));
    EXPECT_EQ(path, home.path() + "/.orvane/builder/context/chats/chat-1/history.md");

    const QList<MessageModel> secret = {contextMessage("u3", MessageRole::user, "use Bearer abc.def please")};
    EXPECT_EQ(runTask(AiContextHistoryFileHelper::appendFoldedTurns("chat-1", turns)), path);
    EXPECT_EQ(runTask(AiContextHistoryFileHelper::appendFoldedTurns("chat-1", secret)), path);
    // The introduction is written once, when the file is created, and the second fold only adds
    // its own section. The blank turn leaves no heading, and the token after Bearer is replaced
    // while the words around it stay.
    EXPECT_EQ(readAll(path),
              "# Orvane conversation history (recoverable)\n\n"
              "This file is outside the project export. Read it when the conversation summary is missing a detail.\n\n"
              "## Folded at 2026-05-06T07:08:09.000Z\n\n### User\nMake the header blue\n\n"
              "### Assistant\n[Shell: flutter test]\n"
              "\n\n## Folded at 2026-05-06T07:08:09.000Z\n\n### User\nuse Bearer [redacted] please\n");
    EXPECT_EQ(QFileInfo(path).permissions() & othersMay, 0);
    // The folders are checked as well as the file: the chat's own folder and the context folder
    // above it.
    for (const QString& folder : {QFileInfo(path).absolutePath(), home.path() + "/.orvane/builder/context"})
        EXPECT_EQ(QFileInfo(folder).permissions() & othersMay, 0) << folder.toStdString();

    // An unsuitable chat id is refused, not rewritten: it gets an empty path and nothing is
    // appended. Terminal session ids are treated differently, since theirs are turned into a
    // usable file name.
    for (const char* unsafe : {"../x", "a/b", "", "a b"}) {
        EXPECT_EQ(AiContextHistoryFileHelper::historyPathForChat(unsafe), QString()) << unsafe;
        EXPECT_FALSE(runTask(AiContextHistoryFileHelper::appendFoldedTurns(unsafe, turns))) << unsafe;
    }
    EXPECT_FALSE(runTask(AiContextHistoryFileHelper::appendFoldedTurns("chat-2", {turns[2]})))
        << "no text, no file";
    // The check for text comes before any folder is made, so a fold without text leaves no trace
    // on disk.
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/.orvane/builder/context/chats/chat-2"));

    // This step comes last because everything above needs HOME. Without it there is no path at
    // all.
    qunsetenv("HOME");
    EXPECT_EQ(AiContextHistoryFileHelper::historyPathForChat("chat-1"), QString()) << "no temporary-folder fallback";
}

TEST(ConversationHistoryFile, FoldsOfOneChatAreWrittenInOrder)
{
    QTemporaryDir home;
    ScopedHome scopedHome(home.path());
    // All six folds are started before the first is waited for, so the writes overlap unless the
    // helper queues them. The long bodies give a later fold a chance to overtake an earlier one.
    std::vector<QCoro::Task<std::optional<QString>>> folds;
    for (int i = 0; i < 6; ++i)
        folds.push_back(AiContextHistoryFileHelper::appendFoldedTurns(
            "c", {contextMessage("m", MessageRole::user, QStringLiteral("fold %1 ").arg(i) + QString(20000, u'x'))}));
    for (QCoro::Task<std::optional<QString>>& fold : folds)
        EXPECT_TRUE(runTask(std::move(fold)));
    const QString text = readAll(AiContextHistoryFileHelper::historyPathForChat("c"));
    // A single introduction shows that no two folds both took the file for a new one.
    EXPECT_EQ(text.count("# Orvane conversation history"), 1);
    qsizetype at = 0;
    for (int i = 0; i < 6; ++i) {
        const qsizetype next = text.indexOf(QStringLiteral("### User\nfold %1 ").arg(i));
        // Each heading must lie behind the one before it. The introduction puts even the first
        // above 0, and a lost fold gives -1, so it fails here too.
        EXPECT_GT(next, at) << i;
        at = next;
    }
}

TEST(TerminalMirrors, SessionFilesHeadersLinesAndThePromptSection)
{
    // Mirrors go below the application's home when one is set, else below HOME
    // (a temporary folder here, which hides the application's home meanwhile).
    const QString applicationHome = qEnvironmentVariable("ORVANE_HOME");
    EXPECT_EQ(AiContextHistoryFileHelper::ensureTerminalSessionFile(QStringLiteral("x"), QStringLiteral("zsh")),
              applicationHome + "/.orvane/builder/context/terminals/x.txt");
    QTemporaryDir home;
    ScopedHome scopedHome(home.path());
    const std::optional<QString> path =
        AiContextHistoryFileHelper::ensureTerminalSessionFile(QStringLiteral("a/b c"), QStringLiteral("zsh"));
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, home.path() + "/.orvane/builder/context/terminals/a_b_c.txt");
    // A second call for the same session finds the same file and leaves its header alone: the text
    // read below still names zsh and not the other title.
    EXPECT_EQ(AiContextHistoryFileHelper::ensureTerminalSessionFile("a/b c", "other"), path);
    // An empty line adds nothing, so the file read below goes straight from its header to the curl
    // command.
    AiContextHistoryFileHelper::appendTerminalLine("", "a/b c", "zsh");
    AiContextHistoryFileHelper::appendTerminalLine("curl -H 'Authorization: Bearer tok.en'", "a/b c", "zsh");
    EXPECT_EQ(readAll(*path), "# Orvane IDE terminal \u2014 zsh\n# Session: a/b c\n"
                              "# Outside project export. Agent may Read / tail / grep this file.\n\n"
                              "curl -H 'Authorization: Bearer [redacted]'\n");
    EXPECT_EQ(QFileInfo(*path).permissions() & othersMay, 0);

    // File names are cut to 64 characters before the extension.
    const std::optional<QString> longOne =
        AiContextHistoryFileHelper::ensureTerminalSessionFile(QString(100, u'k'), QStringLiteral("t"));
    ASSERT_TRUE(longOne);
    EXPECT_EQ(QFileInfo(*longOne).fileName(), QString(64, u'k') + ".txt");

    using Session = AiContextHistoryFileHelper::TerminalSessionRecord;
    // Neither record gives an entry: the first has one flag off, and the second has the other flag
    // off and a blank path. With no entry there is no section at all, not a heading over an empty
    // list.
    EXPECT_FALSE(AiContextHistoryFileHelper::promptSectionForTerminalSessions(
        {Session{true, false, *path, "zsh"}, Session{false, true, " ", "bash"}}));
    EXPECT_EQ(AiContextHistoryFileHelper::promptSectionForTerminalSessions({Session{true, true, *path, "zsh"}}),
              "## IDE terminal sessions (synced files)\nIntegrated terminal output is mirrored outside the project. "
              "Read / tail / grep these files when the user asks about a failing command or recent terminal output "
              "\u2014 do not ask them to paste logs.\n- zsh (active): `" + *path + "`");

    // Deleting takes the raw session id and maps it to a file name just as creating does, so both
    // the replaced characters and the cut name lead back to the right file.
    AiContextHistoryFileHelper::deleteTerminalSessionFile("a/b c");
    AiContextHistoryFileHelper::deleteTerminalSessionFile(QString(100, u'k'));
    EXPECT_FALSE(QFileInfo::exists(*path));
    EXPECT_FALSE(QFileInfo::exists(*longOne));
}

// A command that prints without end (a watch, a log tail) never grows its
// mirror past the cap: the file keeps its header and the newest output, from
// a line's start, and says that earlier output was dropped.
TEST(TerminalMirrors, AMirrorKeepsTheNewestOutputUnderItsCap)
{
    QTemporaryDir home;
    ScopedHome scopedHome(home.path());
    const QString filler(1000, u'x');
    // Each line is longer than 1000 bytes, so this many lines write over one and a half times the
    // cap and force earlier output out.
    const int lines = int(AiContextHistoryFileHelper::terminalMirrorMaxBytes / 1000) * 3 / 2;
    for (int line = 0; line < lines; ++line)
        AiContextHistoryFileHelper::appendTerminalLine(QStringLiteral("line %1 ").arg(line) + filler, "s", "bash");
    // Asking for the path of an existing mirror must not start it afresh, or the checks below
    // would find only a header.
    const std::optional<QString> path = AiContextHistoryFileHelper::ensureTerminalSessionFile("s", "bash");
    ASSERT_TRUE(path);
    EXPECT_LE(QFileInfo(*path).size(), AiContextHistoryFileHelper::terminalMirrorMaxBytes);
    const QString text = readAll(*path);
    EXPECT_TRUE(text.startsWith("# Orvane IDE terminal \u2014 bash\n# Session: s\n")) << text.left(200).toStdString();
    EXPECT_TRUE(text.contains("# Earlier output was dropped: this file keeps the newest output only.\n"));
    EXPECT_FALSE(text.contains("line 0 "));
    EXPECT_TRUE(text.endsWith(QStringLiteral("line %1 ").arg(lines - 1) + filler + "\n"));
    // What is kept is whole lines, in order, up to the newest.
    const QStringList kept = text.section("dropped: this file keeps the newest output only.\n", 1).split(u'\n',
                                                                                                      Qt::SkipEmptyParts);
    // This guards against a trim that meets the cap by throwing nearly everything away.
    ASSERT_GT(kept.size(), 1000);
    // The first kept line gives the starting number, and each following line must count up by one
    // from it. A line cut in half at the start fails at once, because it is compared in full.
    const int first = kept.first().section(u' ', 1, 1).toInt();
    for (int i = 0; i < kept.size(); ++i)
        ASSERT_EQ(kept.at(i), QStringLiteral("line %1 ").arg(first + i) + filler);
    // The numbers start at 0, so the first kept number plus the count of kept lines equals the
    // total only if nothing is missing at the end.
    EXPECT_EQ(first + kept.size(), lines);
    // Dropping old output must not loosen the file's permissions.
    EXPECT_EQ(QFileInfo(*path).permissions() & othersMay, 0);
    AiContextHistoryFileHelper::deleteTerminalSessionFile("s");
}
