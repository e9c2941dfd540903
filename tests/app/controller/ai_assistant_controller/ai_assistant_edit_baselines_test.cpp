/*
 * Checks which earlier text each file named in an assistant answer is compared with, by running
 * the baseline lookups on a live turn session with fake text sources. A test fills some sources
 * (the turn's records, the editor's review, the user message, memory, disk, git HEAD), asks for
 * one map and compares it path by path. The lookups write back into the turn: a text found once is
 * remembered there and answers later calls until the turn's baselines are reset. In the maps an
 * empty text stands for a new file, so a missing entry and an empty one are told apart throughout.
 */
#include "stream_display_fixture.h"

#include "services/ai/tools/ai_edit_baseline_paths.h"
#include "support/qt_printers.h"
#include "support/assistant_pieces.h"

namespace {

class EditBaselines : public StreamDisplayFixture {
protected:
    void SetUp() override
    {
        StreamDisplayFixture::SetUp();
        sources.root = "/work/p";
    }
    // The shown transcript: a user message "u" (the pending turn's) with its
    // baselines, then an assistant message "a".
    void transcript(const FileBaselines& userBaselines)
    {
        MessageModel user;
        user.uid = "u";
        user.role = MessageRole::user;
        user.fileBaselines = userBaselines;
        MessageModel assistant;
        assistant.uid = "a";
        assistant.role = MessageRole::assistant;
        piecesOf(controller).chats().setMessages({user, assistant});
        // Setting the messages alone does not tell the turn which one it answers; this call ties
        // it to "u", whose baselines then count as the pending user message's.
        turn().answerUserMessage("u");
    }
    // One fenced write block per path, each with the same one-line body. The text only names
    // files, so an expected baseline can never have come from the answer itself.
    static QString writes(const QStringList& paths)
    {
        QString text;
        for (const QString& path : paths)
            text += "```orvane-write path=\"" + path + "\"\nbody\n```\n";
        return text;
    }
};

TEST_F(EditBaselines, AfterTheStreamEachFileTakesItsFirstKnownSource)
{
    // lib/rev.dart is given both here and in the review with different texts, so the result shows
    // which of the two sources is asked first. lib/mem.dart does the same for memory and disk.
    transcript({{"lib/rev.dart", "user rev"}, {"lib/user.dart", "user u"}});
    sources.review = {{"lib/rev.dart", "review rev"}};
    sources.inMemory = {{"lib/mem.dart", "memory mem"}};
    sources.disk = {{"lib/untouched.dart", "disk untouched"}, {"lib/mem.dart", "disk mem"}};
    sources.gitHead = {{"lib/new.dart", "head new"}};
    AiActiveTurnSession& t = turn();
    AiActiveTurnSession::Testing(t).streamBaselineFiles() = {{"lib/rec.dart", "turn rec"}, {".env", "SECRET=1"}};
    // Paths the turn has changed. lib/new.dart and lib/fresh.dart are listed without an earlier
    // text in the turn's records, so the first has to fall back to git HEAD and the second ends as
    // the empty text.
    AiActiveTurnSession::Testing(t).streamAppliedFilePaths() = {"lib/rec.dart", "lib/new.dart", "lib/fresh.dart", ".env"};
    t.rewriteStreamingText(writes({"lib/rec.dart", "lib/rev.dart", "lib/user.dart", "lib/untouched.dart",
                                   "lib/mem.dart", "lib/new.dart", "lib/fresh.dart", ".env"}));

    const FileBaselines shown = baselines.streamBaselinesForDisplay(t);
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"lib/rec.dart", "turn rec"},         // recorded by the turn
        {"lib/rev.dart", "review rev"},       // the editor's review before the user message
        {"lib/user.dart", "user u"},          // the pending turn's user message
        {"lib/untouched.dart", "disk untouched"}, // not changed: shows no change
        {"lib/mem.dart", "memory mem"},       // the in-memory text before the disk
        {"lib/new.dart", "head new"},         // changed without earlier text: git HEAD
        {"lib/fresh.dart", ""},               // nothing known: a new file
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown.value(c.path, "<none>"), QString(c.expected)) << c.path;
    // The path is recorded, applied and named in the text, and is still dropped: the filter also
    // covers texts the turn already holds.
    EXPECT_FALSE(shown.contains(".env")) << "protected paths are left out";
    // Asking for the display map has a side effect: the text read from disk is now among the
    // turn's own records, where it was not set up.
    EXPECT_EQ(t.streamBaselineFiles().value("lib/untouched.dart"), "disk untouched") << "found texts are remembered";
}

TEST_F(EditBaselines, WhileStreamingOnlyMarkersAreHandedOnAndNoFileIsRead)
{
    AiActiveTurnSession& t = turn();
    // The streaming flag alone switches the same call from real texts to markers that only say
    // whether a file existed.
    t.setStreaming(true);
    sources.inMemory = {{"lib/mem.dart", "memory"}};
    AiActiveTurnSession::Testing(t).streamBaselineFiles() = {{"lib/rec.dart", "turn rec"}};
    AiActiveTurnSession::Testing(t).streamAppliedFilePaths() = {"lib/new.dart", "lib/mem2.dart"};
    // The text spells the path with a leading slash while the turn recorded it without one. The
    // map has to answer under both spellings.
    t.rewriteStreamingText(writes({"/lib/rec.dart", "lib/new.dart", "lib/mem.dart", "lib/other.dart"}));

    const QString marker = AiEditBaselinePaths::existenceMarker();
    const FileBaselines markers = baselines.streamBaselinesForDisplay(t);
    EXPECT_EQ(markers.value("/lib/rec.dart"), marker);
    EXPECT_EQ(markers.value("lib/rec.dart"), marker) << "also under the normalised form";
    EXPECT_EQ(markers.value("lib/new.dart", "<none>"), "") << "written by the turn without earlier text: new";
    EXPECT_EQ(markers.value("lib/mem.dart"), marker) << "held in memory";
    // Neither recorded, changed nor held in memory, so it gets the empty text without a look at
    // the disk. While streaming, "" can therefore also mean that nothing is known yet.
    EXPECT_EQ(markers.value("lib/other.dart", "<none>"), "");
    EXPECT_EQ(sources.diskReads, 0);
}

TEST_F(EditBaselines, TheDisplayMapIsCachedPerSetOfChangedFiles)
{
    AiActiveTurnSession& t = turn();
    sources.disk = {{"lib/a.dart", "first"}};
    t.rewriteStreamingText(writes({"lib/a.dart"}));
    EXPECT_EQ(baselines.streamBaselinesForDisplay(t).value("lib/a.dart"), "first");

    // The disk now differs from what the first call read, so any fresh read would show up as
    // "second" in the checks below.
    sources.disk = {{"lib/a.dart", "second"}};
    t.rewriteStreamingText(writes({"lib/a.dart", "lib/b.dart"}));
    EXPECT_EQ(baselines.streamBaselinesForDisplay(t).value("lib/a.dart"), "first") << "the growing text alone";
    // The text already names lib/b.dart, yet the map lacks it: growing text does not rebuild the
    // map, only a change in the set of applied paths does.
    EXPECT_FALSE(baselines.streamBaselinesForDisplay(t).contains("lib/b.dart"));

    // A new applied path makes the cached map stale. The rebuilt one gains lib/b.dart, but
    // lib/a.dart still reads "first" because its text comes from the turn's records and not from
    // the disk.
    AiActiveTurnSession::Testing(t).streamAppliedFilePaths().insert("lib/b.dart");
    const FileBaselines changed = baselines.streamBaselinesForDisplay(t);
    EXPECT_TRUE(changed.contains("lib/b.dart")) << "another changed file";
    EXPECT_EQ(changed.value("lib/a.dart"), "first") << "remembered by the turn";

    // The reset has to drop both the cached map and the remembered texts. If either stayed, the
    // next call would still answer "first".
    AiAssistantEditBaselines::resetStreamBaselinesForTurn(t);
    EXPECT_EQ(baselines.streamBaselinesForDisplay(t).value("lib/a.dart"), "second") << "a new turn starts afresh";
}

TEST_F(EditBaselines, TheFinishedMessageKeepsTurnBaselinesFirstAndCardTextsFillGaps)
{
    AiActiveTurnSession& t = turn();
    AiActiveTurnSession::Testing(t).streamBaselineFiles() = {{"lib/a.dart", "turn a"}, {"android/key.properties", "storePassword=x"}};
    ParsedAiChatDisplay live = ParsedAiChatDisplay::empty(true);
    // Three cases for the cards: a path the turn also recorded, a path only the card knows, and a
    // card whose old text is empty.
    for (const auto& [path, old] : {std::pair{"lib/a.dart", "card a"}, {"lib/b.dart", "card b"}, {"lib/c.dart", ""}}) {
        AiFileDiffActivity card;
        card.path = path;
        card.oldContent = QString(old);
        live.activities << AiActivityItem::fromFileDiff(std::make_shared<const AiFileDiffActivity>(card));
    }
    AiActiveTurnSession::Testing(t).display().streamDisplayCache = live;

    FileBaselines kept = baselines.persistedFileBaselines(t);
    EXPECT_FALSE(kept.contains("android/key.properties"));
    // Seeding comes second and changes the map in place, adding only paths it lacks: lib/a.dart
    // keeps "turn a" over "card a" and lib/b.dart takes "card b". The empty card text of
    // lib/c.dart adds nothing, since a stored "" would declare the file new.
    baselines.seedPersistedBaselinesFromStreamDisplay(t, kept);
    EXPECT_EQ(kept, (FileBaselines{{"lib/a.dart", "turn a"}, {"lib/b.dart", "card b"}}));

    // A user message's baselines left pending while the turn was busy are written once.
    transcript({{"lib/a.dart", "user a"}});
    AiActiveTurnSession::Testing(t).pendingBaselineFlushUserMessageId() = "u";
    runTask(baselines.flushPendingUserMessageFileBaselines(t));
    // The first run clears the pending id, so this one has no message left to write for.
    runTask(baselines.flushPendingUserMessageFileBaselines(t));
    EXPECT_EQ(sources.persisted, (QHash<QString, FileBaselines>{{"u", {{"lib/a.dart", "user a"}}}}));
    EXPECT_FALSE(t.pendingBaselineFlushUserMessageId());
}

TEST_F(EditBaselines, AFileIsNewOnlyWhenAChangeOfItHasNoEarlierTextAnywhere)
{
    transcript({{"lib/user.dart", "user text"}});
    // Committed with no content: the presence of the path in HEAD counts here, not whether its
    // text is empty.
    sources.gitHead = {{"lib/committed.dart", ""}};
    AiActiveTurnSession& t = turn();
    AiActiveTurnSession::Testing(t).streamBaselineFiles() = {{"lib/edited.dart", "turn text"}};
    AiActiveTurnSession::Testing(t).streamAppliedFilePaths() = {"lib/new.dart", "lib/edited.dart", "lib/user.dart", "lib/committed.dart",
                                "lib/was_empty.dart"};
    // This file was changed and has no baseline, exactly like lib/new.dart. Its entry in this set
    // is all that keeps it from being called new.
    AiActiveTurnSession::Testing(t).emptyFilesBeforeTurn() = QSet<QString>{"lib/was_empty.dart"};
    const QList<std::pair<QString, bool>> whileTheTurnRuns{
        {"lib/new.dart", true},         // changed, nothing before
        {"lib/was_empty.dart", false},  // there before the turn, empty
        {"/lib/new.dart", true},        // in another spelling
        {"lib/edited.dart", false},     // the turn's text from before
        {"lib/user.dart", false},       // the user message's
        {"lib/committed.dart", false},  // committed, even empty
        {"lib/untouched.dart", false},  // no baseline names it
    };
    for (const auto& [path, expected] : whileTheTurnRuns)
        EXPECT_EQ(baselines.recordsNewFile(t, path), expected) << path.toStdString();

    // The finished message keeps the new file as the empty text, which
    // still answers once the turn is gone.
    MessageModel reply;
    reply.uid = "a";
    reply.role = MessageRole::assistant;
    reply.fileBaselines = baselines.persistedFileBaselines(t);
    EXPECT_EQ(reply.fileBaselines.value("lib/new.dart", "<none>"), "");
    EXPECT_EQ(reply.fileBaselines.value("lib/edited.dart"), "turn text");
    // Stored as the marker and not as "", because the stored empty text is what later identifies
    // lib/new.dart as new.
    EXPECT_EQ(reply.fileBaselines.value("lib/was_empty.dart"), AiEditBaselinePaths::existenceMarker());
    QList<MessageModel> messages = piecesOf(controller).chats().messages();
    messages.last() = reply;
    piecesOf(controller).chats().setMessages(messages);
    // With the turn's baselines and applied paths gone, the answers below can come only from the
    // stored messages.
    AiAssistantEditBaselines::resetStreamBaselinesForTurn(t);
    AiActiveTurnSession::Testing(t).streamAppliedFilePaths().clear();
    EXPECT_TRUE(baselines.recordsNewFile(t, "lib/new.dart"));
    EXPECT_FALSE(baselines.recordsNewFile(t, "lib/edited.dart"));
    // Takes away the last trace in the turn, leaving the marker in message "a" as the only
    // evidence for this file.
    AiActiveTurnSession::Testing(t).emptyFilesBeforeTurn().reset();
    EXPECT_FALSE(baselines.recordsNewFile(t, "lib/was_empty.dart")) << "its stored record says it existed";

    // A later turn that found text in it: the file was there before that turn.
    MessageModel later;
    later.uid = "b";
    later.role = MessageRole::assistant;
    later.fileBaselines = {{"lib/new.dart", "made by the first turn"}};
    // Now "a" holds "" and "b" holds a real text for the same path. The real text decides, so the
    // file no longer counts as new.
    piecesOf(controller).chats().setMessages(messages << later);
    EXPECT_FALSE(baselines.recordsNewFile(t, "lib/new.dart"));
}

TEST_F(EditBaselines, AStoredReplyTakesItsOwnTextThenItsUserMessagesThenReviewTurnAndGit)
{
    transcript({{"lib/a.dart", "user a"}});
    sources.review = {{"lib/b.dart", "review b"}};
    sources.gitHead = {{"lib/d.dart", "head d"}};
    AiActiveTurnSession::Testing(turn()).streamBaselineFiles() = {{"lib/c.dart", "turn c"}};
    const QString text = writes({"lib/a.dart", "lib/b.dart", "lib/c.dart", "lib/d.dart", "lib/e.dart"});
    // The reply's own entry is empty, which does not end the search: lib/a.dart goes on to the
    // user message and gets "user a". The other four paths each have one source or none, and
    // lib/e.dart with none becomes "".
    const FileBaselines own{{"lib/a.dart", ""}};

    const FileBaselines forParse = baselines.fileBaselinesForResponse(turn(), "a", text, own);
    EXPECT_EQ(forParse, (FileBaselines{{"lib/a.dart", "user a"}, {"lib/b.dart", "review b"}, {"lib/c.dart", "turn c"},
                                       {"lib/d.dart", "head d"}, {"lib/e.dart", ""}}));

    // lib/f.dart appears in no write block, only in the "explore:" line added below, so finding it
    // shows that such lines are searched for paths too. lib/e.dart, empty in the map above, now
    // takes its in-memory text.
    sources.inMemory = {{"lib/e.dart", "memory e"}, {"lib/f.dart", "memory f"}};
    const FileBaselines existing =
        baselines.existingFilesForResponse(turn(), "a", text + "explore: lib/f.dart\n", own);
    EXPECT_EQ(existing.value("lib/e.dart"), "memory e");
    EXPECT_EQ(existing.value("lib/f.dart"), "memory f");
}

} // namespace
