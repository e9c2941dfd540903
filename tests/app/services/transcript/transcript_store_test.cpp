/*
 * Checks how chat transcripts are kept as JSON files below the user's home: where a file goes,
 * when a write happens, what a read accepts and what survives damage, removal or a killed writer.
 * Saves run either at once as a task or after a quiet period on the fake clock, and large ones are
 * encoded on a worker, which the tests hold back to act in between. The store also keeps marks in
 * memory of the transcripts it knows, so several tests use a second store to read without them.
 */
#include "transcript_fixture.h"

#include "support/fake_clock.h"
#include "support/held_worker_pool.h"
#include "support/random_seed.h"
#include "infra/background/background_isolate_helper.h"
#include "services/message/ai_chat_local_transcript_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <pwd.h>
#include <unistd.h>

using namespace transcript_test;

namespace {

using Store = AiChatLocalTranscriptStore;

// Gives empty bytes for a file that cannot be opened as well as for an empty one, so tests that
// care about the difference check for existence separately.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the folders on the way, so a file can be planted before the store has written anything.
// A failed assertion here leaves only this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class TranscriptStore : public TemporaryHome {
protected:
    // Works out the path anew from the environment at each call. The value() call throws when
    // there is no home folder or the id is refused, so it is only for valid ids under a set home.
    QString pathOf(const QString& chat = "c1") { return Store::transcriptPath(chat, "p1").value(); }

    Store store;
};

} // namespace

TEST_F(TranscriptStore, OnlySafeIdsBecomePathSegments)
{
    // Surrounding spaces are trimmed, but a space inside, a slash, a dot name, an empty id or a
    // letter outside ASCII refuses the id altogether. Nothing is replaced or escaped, so two
    // different ids cannot be bent into the same file name that way.
    const std::pair<QString, std::optional<QString>> rows[] = {
        {"chat-1_A", "chat-1_A"}, {"  padded  ", "padded"}, {"a/b", std::nullopt}, {"..", std::nullopt},
        {".", std::nullopt},      {"", std::nullopt},       {"in side", std::nullopt}, {"é", std::nullopt},
    };
    for (const auto& [id, expected] : rows)
        EXPECT_EQ(Store::safeSegment(id), expected) << id.toStdString();
    EXPECT_EQ(Store::transcriptPath("c1", " p1 "), home.path() + "/.orvane/builder/transcripts/p1/c1.json");
    EXPECT_FALSE(Store::transcriptPath("c/1", "p1"));

    // Without a home folder there is no transcript at all (no temporary-folder fallback).
    const QByteArray profile = qgetenv("USERPROFILE");
    qputenv("HOME", "");
    qunsetenv("USERPROFILE");
    EXPECT_FALSE(Store::transcriptRoot());
    runTask(store.saveNow("c1", {message("m1", MessageRole::user, "hi")}, "p1", {}));
    // The home has to be back before pathOf is called below, which needs a root to build the path
    // the save must not have written.
    qputenv("HOME", home.path().toLocal8Bit());
    if (!profile.isNull())
        qputenv("USERPROFILE", profile);
    EXPECT_FALSE(QFile::exists(pathOf()));
}

TEST_F(TranscriptStore, TheRootIsInTheRealUserHomeBeforeHomeAndUserProfile)
{
    // The login user's home from the user database, whatever HOME says.
    const struct passwd* account = getpwuid(getuid());
    ASSERT_TRUE(account && account->pw_name && account->pw_dir);
    ASSERT_TRUE(QFileInfo(QString::fromLocal8Bit(account->pw_dir)).isDir());
    const QString realHome = QString::fromLocal8Bit(account->pw_dir);
    QTemporaryDir profile;
    const QString suffix = "/.orvane/builder/transcripts";
    struct Row {
        const char* user;
        QString home;
        QString userProfile;
        std::optional<QString> root;
    };
    // Each row takes away the source that won before: the database home while USER names the login
    // user, then HOME, then USERPROFILE. A HOME of spaces counts as unset, so the last row has no
    // root at all.
    const Row rows[] = {
        {account->pw_name, home.path(), profile.path(), realHome + suffix},
        {nullptr, home.path(), profile.path(), home.path() + suffix},
        {nullptr, "", profile.path(), profile.path() + suffix},
        {nullptr, "  ", "", std::nullopt},
    };
    const QByteArray savedProfile = qgetenv("USERPROFILE");
    for (const Row& row : rows) {
        if (row.user)
            qputenv("USER", row.user);
        else
            qunsetenv("USER");
        qputenv("HOME", row.home.toLocal8Bit());
        qputenv("USERPROFILE", row.userProfile.toLocal8Bit());
        EXPECT_EQ(Store::transcriptRoot(), row.root) << (row.user ? row.user : "no user") << " " << row.home.toStdString();
    }
    // The application's home, when one is set, holds the transcripts whoever the user is.
    QTemporaryDir application;
    qputenv("USER", account->pw_name);
    qputenv("ORVANE_HOME", application.path().toLocal8Bit());
    // USER is set again here, which made the database home win in the first row, so this shows
    // that the application's home comes before it.
    EXPECT_EQ(Store::transcriptRoot(), application.path() + suffix);
    qunsetenv("ORVANE_HOME");
    qunsetenv("USER");
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("USERPROFILE", savedProfile);
}

// A write left waiting when its clock went (a test's clock, a clock swapped
// out) is replaced by the next one, which runs on the clock of now.
TEST_F(TranscriptStore, AWriteLeftWaitingUnderAnEarlierClockGivesWayToTheNextOne)
{
    auto earlier = std::make_unique<FakeClock>();
    {
        FakeClockScope scope(*earlier);
        store.saveDebounced("c1", {message("m1", MessageRole::user, "first")}, "p1", {});
    }
    // The clock goes while the first write still waits on it, so that write can never come due and
    // must not block the next save.
    earlier.reset();
    FakeClock clock;
    FakeClockScope scope(clock);
    store.saveDebounced("c1", {message("m1", MessageRole::user, "first"), message("m2", MessageRole::assistant, "second", 1)},
                        "p1", {});
    clock.advance(std::chrono::milliseconds(280));
    drainEvents();
    ASSERT_TRUE(QFile::exists(pathOf()));
    // Two messages mean the file holds the second save's list, not the one left waiting.
    EXPECT_EQ(nlohmann::ordered_json::parse(readFile(pathOf()).toStdString())["messages"].size(), 2u);
}

TEST_F(TranscriptStore, DebouncedWritesCarryTheLastDataOnce)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    store.saveDebounced("c1", {message("m1", MessageRole::user, "first")}, "p1", {});
    clock.advance(std::chrono::milliseconds(100));
    // The second save starts the 280 ms wait again: it comes at 100 ms, so the write is due at 380
    // ms. At 379 ms there is no file yet, though the first save alone would have been written at
    // 280.
    store.saveDebounced("c1", {message("m1", MessageRole::user, "first"), message("m2", MessageRole::assistant, "second", 1)},
                        "p1", {{"m2:q1", "Yes"}});
    clock.advance(std::chrono::milliseconds(279));
    EXPECT_FALSE(QFile::exists(pathOf()));
    clock.advance(std::chrono::milliseconds(1));
    // The clock only makes the write due; the event loop has to run for it to be finished.
    drainEvents();
    ASSERT_TRUE(QFile::exists(pathOf()));
    EXPECT_FALSE(store.hasPendingWrite("c1"));

    const auto document = nlohmann::ordered_json::parse(readFile(pathOf()).toStdString());
    std::vector<std::string> keys;
    for (const auto& item : document.items())
        keys.push_back(item.key());
    // The ordered JSON type keeps the keys as they stand in the file, where the plain one would
    // sort them, so this pins the order in which they are written.
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "chatId", "projectId", "updatedAt", "messages", "questionAnswers"}));
    EXPECT_EQ(document["messages"].size(), 2u);
    EXPECT_EQ(document["messages"][0].begin().key(), "uid");
    EXPECT_EQ(document["questionAnswers"]["m2:q1"], "Yes");

    // Owner-only file and folders.
    EXPECT_EQ(QFileInfo(pathOf()).permissions() & 0x0077, QFileDevice::Permissions());
    // The mask 0x0077 covers the group and other bits of Qt's permission flags, so the result is
    // empty only if nobody but the owner has any access.
    EXPECT_EQ(QFileInfo(QFileInfo(pathOf()).absolutePath()).permissions() & 0x0077, QFileDevice::Permissions());

    const auto snapshot = runTask(store.loadAsync("c1", "p1"));
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->messages.size(), 2);
    EXPECT_EQ(snapshot->messages[1].content, "second");
    EXPECT_EQ(snapshot->questionAnswers.value("m2:q1"), "Yes");
}

TEST_F(TranscriptStore, PresenceMarksAnswerWithoutTheDisk)
{
    EXPECT_FALSE(store.exists("c1", "p1"));
    runTask(store.saveNow("c1", {message("m1", MessageRole::user, "hi")}, "p1", {}));
    EXPECT_TRUE(store.exists("c1", "p1"));
    // Deleted behind the store's back, so the answer that follows can only come from its mark.
    QFile::remove(pathOf());
    EXPECT_TRUE(store.exists("c1", "p1")) << "the mark answers";
    EXPECT_FALSE(runTask(store.loadAsync("c1", "p1")));
    // The load that found no file has cleared the mark, so a wrong answer lasts only until the
    // next read.
    EXPECT_FALSE(store.exists("c1", "p1"));

    writeFile(pathOf("c2"), "{}");
    Store fresh;
    // The file is there, but this store has neither written nor loaded it, so it has no mark and
    // answers no. Loading it gives no transcript either, since it holds no messages.
    EXPECT_FALSE(fresh.exists("c2", "p1"));
    EXPECT_FALSE(runTask(fresh.loadAsync("c2", "p1")));

    runTask(store.saveNow("c3", {message("m1", MessageRole::user, "hi", 0, "c3")}, "p1", {}));
    store.remove("c3", "p1");
    EXPECT_FALSE(QFile::exists(pathOf("c3")));
    EXPECT_FALSE(store.exists("c3", "p1"));
    runTask(store.saveNow("c4", {message("m1", MessageRole::user, "hi", 0, "c4")}, "p1", {}));
    store.removeProject("p1");
    // Removing a project takes its whole folder away, not just the files of the chats.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(pathOf("c4")).absolutePath()));
    EXPECT_FALSE(store.exists("c4", "p1"));
}

// The store lives as long as the assistant that owns it: a save still encoding
// on a worker when it goes finishes without touching it and writes nothing.
TEST_F(TranscriptStore, ASaveOutlivingItsStoreWritesNothing)
{
    auto owned = std::make_unique<Store>();
    // One character over the limit for offloading, all in Latin-1, so the encode goes to a worker
    // and the save is still unfinished when the store is destroyed.
    const QString large(int(BackgroundIsolateHelper::offloadThresholdBytes) + 1, QLatin1Char('x'));
    ASSERT_TRUE(BackgroundIsolateHelper::shouldOffload(large.size())) << "the encode must leave the UI thread";
    QCoro::Task<void> saving = owned->saveNow("c1", {message("m1", MessageRole::user, large)}, "p1", {});
    owned.reset();
    // The task outlives its store and is still awaited to the end, so it must finish by itself and
    // not hang or reach back into the store.
    runTask(std::move(saving));
    drainEvents();
    EXPECT_FALSE(QFile::exists(pathOf()));
}

// A save of the transcript that a save under way already writes ends at once;
// another transcript, or the same one once that save is done, is written.
TEST_F(TranscriptStore, ASaveOfTheTranscriptASaveUnderWayWritesAddsNothing)
{
    const QString large(int(BackgroundIsolateHelper::offloadThresholdBytes) + 1, QLatin1Char('x'));
    const QList<MessageModel> first = {message("m1", MessageRole::user, large)};
    QList<MessageModel> same = first;
    same.detach(); // an equal list, not the same one
    const QList<MessageModel> second = {message("m1", MessageRole::user, large),
                                        message("m2", MessageRole::assistant, "b", 1)};
    {
        // While the pool is held no encode can finish, so a save that is ready at this point ended
        // without needing one.
        HeldWorkerPool held;
        QCoro::Task<void> saving = store.saveNow("c1", first, "p1", {});
        QCoro::Task<void> again = store.saveNow("c1", same, "p1", {});
        EXPECT_FALSE(saving.isReady()) << "the first save waits for its encode";
        EXPECT_TRUE(again.isReady()) << "the same transcript is not encoded twice";
        // The messages are the same and only the answers differ, which is enough to make this a
        // save of its own.
        QCoro::Task<void> other = store.saveNow("c1", first, "p1", {{"q", "answer"}});
        EXPECT_FALSE(other.isReady()) << "other answers are another transcript";
        held.release();
        runTask(std::move(saving));
        runTask(std::move(other));
    }
    // The answer is in the file after both saves have ended, so the later one had the last word.
    EXPECT_TRUE(readFile(pathOf()).contains("\"answer\""));

    {
        HeldWorkerPool held;
        QCoro::Task<void> longer = store.saveNow("c1", second, "p1", {});
        EXPECT_FALSE(longer.isReady());
        held.release();
        runTask(std::move(longer));
    }
    EXPECT_TRUE(readFile(pathOf()).contains("\"m2\""));
    HeldWorkerPool held;
    // This is the list the very first save wrote. Comparing it with any past save, and not just
    // one under way, would skip it and leave the longer transcript in the file.
    QCoro::Task<void> back = store.saveNow("c1", first, "p1", {});
    EXPECT_FALSE(back.isReady()) << "a save that is done holds nothing back";
    held.release();
    runTask(std::move(back));
    EXPECT_FALSE(readFile(pathOf()).contains("\"m2\""));
}

// A chat's or project's transcript removed while a save of it is encoding
// stays removed: the save gives way instead of writing the file back.
TEST_F(TranscriptStore, ARemovalStopsTheSaveUnderWay)
{
    const QString large(int(BackgroundIsolateHelper::offloadThresholdBytes) + 1, QLatin1Char('x'));
    // Both ways of removing are tried, since each has to reach a save that has already handed its
    // encode to a worker.
    for (const bool wholeProject : {false, true}) {
        SCOPED_TRACE(wholeProject ? "the project" : "the chat");
        HeldWorkerPool held;
        QCoro::Task<void> saving = store.saveNow("c1", {message("m1", MessageRole::user, large)}, "p1", {});
        EXPECT_FALSE(saving.isReady());
        if (wholeProject)
            store.removeProject("p1");
        else
            store.remove("c1", "p1");
        // The encode finishes only now, after the removal, which is the order in which a late
        // write could bring the file back.
        held.release();
        runTask(std::move(saving));
        drainEvents();
        EXPECT_FALSE(QFile::exists(pathOf()));
        EXPECT_FALSE(store.exists("c1", "p1"));
    }
    // The removal stops only the save that was under way; it must not leave the chat blocked for
    // later ones.
    runTask(store.saveNow("c1", {message("m1", MessageRole::user, large)}, "p1", {}));
    EXPECT_TRUE(QFile::exists(pathOf())) << "a save after the removal writes again";
}

TEST_F(TranscriptStore, ReadRulesOfAFile)
{
    struct Row {
        const char* name;
        QByteArray json;
        int messages; // -1: no snapshot
    };
    // A file that names another chat is refused, but one that names none is accepted. Messages
    // without a uid and overflow parts are dropped one by one, and when none are left the result
    // is no snapshot, not an empty one.
    const Row rows[] = {
        {"another chat", R"({"chatId":"other","messages":[{"uid":"m1","createdAt":"2026-01-01T00:00:00.000Z"}]})", -1},
        {"no chat id", R"({"messages":[{"uid":"m1","content":"x","createdAt":"2026-01-01T00:00:00.000Z"}]})", 1},
        {"no uids", R"({"chatId":"c1","messages":[{"content":"x"},{"uid":""}]})", -1},
        {"messages not a list", R"({"chatId":"c1","messages":{}})", -1},
        {"not a map", R"([1,2,3])", -1},
        {"overflow part dropped",
         R"({"messages":[{"uid":"a","isOverflowPart":true},{"uid":"b","createdAt":"2026-01-01T00:00:00.000Z"}]})", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto snapshot = Store::decode(row.json, "c1", "p1");
        EXPECT_EQ(snapshot ? int(snapshot->messages.size()) : -1, row.messages);
        if (snapshot) {
            // The messages in the accepted rows carry no chat or project id, so both must have
            // been filled in from the arguments.
            EXPECT_EQ(snapshot->messages[0].chatId, "c1");
            EXPECT_EQ(snapshot->messages[0].projectId, "p1");
        }
    }
    // The messages stand in the wrong order to show that reading sorts them by creation time. Of
    // the four answers only m:q stays: an empty key, an empty answer and a null are each dropped.
    const auto sorted = Store::decode(R"({"messages":[
        {"uid":"late","createdAt":"2026-01-02T00:00:00.000Z"},{"uid":"early","createdAt":"2026-01-01T00:00:00.000Z"}],
        "questionAnswers":{"m:q":"A","":"x","m:e":"","m:n":null}})",
                                      "c1", "p1");
    ASSERT_TRUE(sorted);
    EXPECT_EQ(sorted->messages[0].uid, "early");
    EXPECT_EQ(sorted->questionAnswers, (QuestionAnswers{{"m:q", "A"}}));
}

TEST_F(TranscriptStore, DamagedFileIsSetAsideAndNeverReplacedByNothing)
{
    runTask(store.saveNow("c1", {message("m1", MessageRole::user, "kept")}, "p1", {}));
    QByteArray text = readFile(pathOf());
    text.chop(10); // a truncated transcript
    writeFile(pathOf(), text);

    // A second store reads the file without the marks the first one set when it saved.
    Store reader;
    EXPECT_FALSE(runTask(reader.loadAsync("c1", "p1")));
    EXPECT_FALSE(QFile::exists(pathOf()));
    const QStringList aside =
        QDir(QFileInfo(pathOf()).absolutePath()).entryList({"c1.json.damaged-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    // The damaged file is renamed with its bytes untouched, so what is left of the text can still
    // be recovered by hand.
    EXPECT_EQ(readFile(QFileInfo(pathOf()).absolutePath() + "/" + aside.first()), text);

    // An empty list writes nothing; the next real transcript takes the place.
    runTask(reader.saveNow("c1", {}, "p1", {}));
    // Saving the empty list after a failed load must not create a file, or the loss would look
    // like a real, empty transcript.
    EXPECT_FALSE(QFile::exists(pathOf()));
    runTask(reader.saveNow("c1", {message("m2", MessageRole::user, "new")}, "p1", {}));
    EXPECT_EQ(runTask(reader.loadAsync("c1", "p1"))->messages.first().uid, "m2");
}

TEST_F(TranscriptStore, AWriterKilledAtRandomPointsLeavesAWholeTranscript)
{
    // The seed sets the kill points of all six rounds, so one seed gives the same numbers of
    // writes to wait for.
    const testsupport::RandomSeed seed;
    QRandomGenerator random(seed.value());
    int lastSeen = 0;
    for (int round = 0; round < 6; ++round) {
        QProcess writer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The writer is a separate process and finds the transcript folder through its own
        // environment, so it must be given the temporary home.
        environment.insert("HOME", home.path());
        writer.setProcessEnvironment(environment);
        writer.start(TRANSCRIPT_WRITER_HELPER, {"c1", "p1"});
        ASSERT_TRUE(writer.waitForStarted());
        // Let it finish a random number of writes, then kill it mid-way through the next.
        const int writes = random.bounded(1, 12);
        int seen = 0;
        // Waits up to ten seconds for more output each time. The inner loop takes every line
        // already there, so more writes may be counted than were asked for.
        while (seen < writes && writer.waitForReadyRead(10000))
            while (writer.canReadLine())
                if (writer.readLine().startsWith("written"))
                    ++seen;
        writer.kill();
        writer.waitForFinished();
        ASSERT_GE(seen, 1);
        lastSeen = seen;

        // A new store reads what the killed process left on the disk, with no marks to help it.
        Store reader;
        const auto snapshot = runTask(reader.loadAsync("c1", "p1"));
        ASSERT_TRUE(snapshot) << "round " << round;
        // The file must be no older than the last write waited for. It may be newer, since the
        // writer goes on until the kill reaches it.
        EXPECT_GE(snapshot->messages.size(), writes);
        // The uids have to run m1, m2, m3 without a gap, so a file with messages lost in the
        // middle fails even if it parses.
        for (int i = 0; i < snapshot->messages.size(); ++i)
            EXPECT_EQ(snapshot->messages[i].uid, QStringLiteral("m%1").arg(i + 1));
    }
    EXPECT_GE(lastSeen, 1);
}
