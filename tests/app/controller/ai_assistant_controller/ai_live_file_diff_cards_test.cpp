/*
 * Drives the live diff cards of a streaming chat turn over real files in a temporary project
 * folder. The fixture makes that folder the root of the card sources and puts a first line of text
 * into the stream. Tests then write a file, ask for a card update and read the outcome from the
 * turn's cached stream display. Two of them swap in a reader of their own, to see which thread
 * reads or to hold a read back. Those readers are plain functions without captures, so they share
 * state with the test bodies through namespace-scope variables.
 */
#include "stream_display_fixture.h"

#include "support/qt_printers.h"
#include "support/assistant_pieces.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QThread>

#include <atomic>

namespace {

// Written by the reader on its thread and read by the test body on another, so a plain pointer
// would be a data race.
std::atomic<QThread*> readThread{nullptr};
std::atomic<int> slowReads{0};
// Starts with no permits, so the first acquire blocks until the test calls release.
QSemaphore releaseFirstRead;

AiFileDiffActivity watchedRead(const AiLiveFileDiffCards::Read& read)
{
    readThread = QThread::currentThread();
    return AiLiveFileDiffCards::readAndCompare(read);
}

// The first read comes back only when the test releases it.
AiFileDiffActivity firstReadHeld(const AiLiveFileDiffCards::Read& read)
{
    const AiFileDiffActivity card = AiLiveFileDiffCards::readAndCompare(read);
    // fetch_add returns the count before the increment: the first caller gets 0 and waits, the
    // second gets 1 and passes straight through. The comparison is already done by then, so the
    // held card keeps the content of its own time.
    if (slowReads.fetch_add(1) == 0)
        releaseFirstRead.acquire();
    return card;
}

class LiveFileDiffCards : public StreamDisplayFixture {
protected:
    void SetUp() override
    {
        StreamDisplayFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        sources.root = folder.path();
        stream("Working on it.\n");
    }
    // The file closes when it leaves scope, so its text is on disk before the caller asks for a
    // card. A failed assertion in here ends only this helper, not the test that called it.
    void write(const QString& path, const QString& text)
    {
        const QString full = folder.filePath(path);
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    void update(const QString& path) { runTask(cards.updateLiveFileDiffCard(AiTurnContext{chat}, path)); }
    // Without a cached display this is an empty list, so tests can ask for the activities before
    // the first card exists.
    QList<AiActivityItem> activities() { return turn().display().streamDisplayCache.value_or(ParsedAiChatDisplay()).activities; }
    const AiFileDiffActivity* cardAt(int index) { return activities().at(index).fileDiff(); }

    QTemporaryDir folder;
};

TEST_F(LiveFileDiffCards, AChangedFileGetsACardAgainstItsBaselineAndABlockInTheStreamText)
{
    // Between a, b and a, B, c the line b goes and B and c come: two additions and one deletion.
    // The baseline key is relative while the update gets an absolute path, so the two must be
    // brought to one form.
    AiActiveTurnSession::Testing(turn()).streamBaselineFiles() = {{"lib/main.dart", "a\nb\n"}};
    write("lib/main.dart", "a\nB\nc\n");
    update(folder.filePath("lib/main.dart")); // an absolute path of the project

    ASSERT_EQ(activities().size(), 1);
    const AiFileDiffActivity* card = cardAt(0);
    EXPECT_EQ(card->path, "lib/main.dart");
    EXPECT_EQ(card->additions, 2);
    EXPECT_EQ(card->deletions, 1);
    EXPECT_EQ(card->oldContent, "a\nb\n");
    EXPECT_EQ(card->newContent, "a\nB\nc\n");
    EXPECT_TRUE(card->isStreaming);
    EXPECT_FALSE(card->isNewFile);
    const ParsedAiChatDisplay& shown = *turn().display().streamDisplayCache;
    EXPECT_TRUE(shown.hasFileChanges);
    EXPECT_EQ(shown.fileChangeCount, 1);
    ASSERT_EQ(shown.timeline.size(), 1);
    EXPECT_EQ(std::get<AiChatTimelineActivities>(shown.timeline.at(0)).items.size(), 1);
    EXPECT_TRUE(turn().currentStreamText().startsWith("Working on it.\n"));
    EXPECT_TRUE(turn().currentStreamText().contains("orvane-file")) << turn().currentStreamText().toStdString();
    EXPECT_EQ(repaints, 1);
}

TEST_F(LiveFileDiffCards, ALaterChangeReplacesTheCardInPlaceOnlyWhenItShowsMore)
{
    AiActiveTurnSession::Testing(turn()).streamBaselineFiles() = {{"lib/a.dart", "1\n2\n3\n"}};
    // Here 2 becomes X, one addition and one deletion, which makes two changed lines for later
    // updates to be measured against.
    write("lib/a.dart", "1\nX\n3\n");
    update("lib/a.dart");
    write("lib/other.dart", "new\n");
    update("lib/other.dart");
    ASSERT_EQ(activities().size(), 2);
    const AiFileDiffActivity* first = cardAt(0);
    EXPECT_TRUE(cardAt(1)->isNewFile) << "no baseline anywhere: a new file";

    write("lib/a.dart", "1\n2\n3\n4\n"); // one added line: less than before
    update("lib/a.dart");
    EXPECT_EQ(cardAt(0), first) << "the richer card stays";

    // All three baseline lines are replaced and a fourth is added: four additions and three
    // deletions, more than the two changes shown so far.
    write("lib/a.dart", "X\nY\nZ\n4\n");
    // The backslash path must resolve to the card of lib/a.dart; taken as another file it would
    // make a third activity.
    update("lib\\a.dart");
    ASSERT_EQ(activities().size(), 2);
    EXPECT_EQ(cardAt(0)->additions, 4) << "more changed lines: replaced where it was";
    EXPECT_EQ(cardAt(1)->path, "lib/other.dart");
    const auto& group = std::get<AiChatTimelineActivities>(turn().display().streamDisplayCache->timeline.at(0));
    ASSERT_EQ(group.items.size(), 2);
    EXPECT_EQ(group.items.at(0).fileDiff()->additions, 4) << "and in its timeline group";
    EXPECT_EQ(turn().display().streamDisplayCache->fileChangeCount, 2);
}

TEST_F(LiveFileDiffCards, GoneFilesIgnoredFoldersAndIdleTurns)
{
    // A file the agent deleted shows its old text and no new text.
    sources.review = {{"lib/gone.dart", "was here\n"}};
    update("lib/gone.dart");
    ASSERT_EQ(activities().size(), 1);
    EXPECT_EQ(cardAt(0)->oldContent, "was here\n");
    EXPECT_FALSE(cardAt(0)->newContent);

    // One that is gone and never had a text (a temporary file renamed away) changed nothing.
    update("lib/.orvane-agent-0123456789abcdef.tmp");

    // These files exist and have no baseline, just like lib/other.dart in the test above, so only
    // their folders keep them from getting a new-file card.
    write("build/app.js", "x\n");
    update("build/app.js");
    write(".dart_tool/cache.txt", "x\n");
    update(".dart_tool/cache.txt");
    // Comes last because a turn that no longer streams would also hide a wrong card from the cases
    // before it.
    turn().setStreaming(false);
    write("lib/late.dart", "x\n");
    update("lib/late.dart");
    EXPECT_EQ(activities().size(), 1) << "no card for a vanished new file, build output, tool folders or a turn that does not stream";
}

TEST_F(LiveFileDiffCards, TheFileIsReadOffTheUiThreadAndTheTriggersNeedABusyTurn)
{
    write("lib/main.dart", "hello\n");
    cards.setReader(&watchedRead);
    controller.setLiveFileDiffCardHandler(
        [this](const AiTurnContext& context, const QString& path) { cards.ensureLiveFileDiffCardForPath(context, path); });
    controller.noteDiskEditDuringActiveTurn("lib/main.dart");
    EXPECT_TRUE(processEventsWhile([this] { return activities().isEmpty(); }));
    EXPECT_EQ(cardAt(0)->newContent, "hello\n");
    // Needed beside the next check: a null pointer also differs from the current thread, so a
    // reader that never ran would pass there.
    EXPECT_NE(readThread.load(), nullptr);
    EXPECT_NE(readThread.load(), QThread::currentThread()) << "read on a worker, not the UI thread";

    // Another chat without a busy turn: nothing is read.
    piecesOf(controller).turns().noteToolEditedFile("d", "lib/main.dart");
    drainEvents();
    EXPECT_FALSE(turn("d").display().streamDisplayCache);
}

TEST_F(LiveFileDiffCards, AnOlderReadThatComesBackLastIsDropped)
{
    // The counter outlives a single run of the test, and the hold works only when it starts at
    // zero.
    slowReads = 0;
    cards.setReader(&firstReadHeld);
    // The older read sees more changed lines, so only its age keeps it out.
    write("lib/a.dart", "old\nread\nof\nmany\nlines\n");
    bool firstDone = false;
    // The closure is kept in a named variable because the coroutine reaches its captures through
    // it after resuming; a temporary closure would be gone by then.
    auto body = [&]() -> QCoro::Task<void> {
        co_await cards.updateLiveFileDiffCard(AiTurnContext{chat}, "lib/a.dart");
        firstDone = true;
    };
    auto first = body();
    // The counter moves only after the old text was read, so overwriting the file from here on
    // cannot change the held card.
    EXPECT_TRUE(processEventsWhile([] { return slowReads.load() == 0; }));
    write("lib/a.dart", "new\n");
    update("lib/a.dart");
    ASSERT_EQ(activities().size(), 1);
    EXPECT_EQ(cardAt(0)->newContent, "new\n");

    releaseFirstRead.release();
    EXPECT_TRUE(processEventsWhile([&] { return !firstDone; }));
    EXPECT_EQ(cardAt(0)->newContent, "new\n") << "the older read does not overwrite the newer card";
}

} // namespace
