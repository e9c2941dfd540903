/*
 * Checks how a project file is previewed: which part is shown for its kind, which paths are
 * refused, and how sounds are loaded, played and freed. Widgets and tests reach sound through
 * AudioHelper, which keeps one sound per owner address and passes the work to an AudioEngine. Most
 * sound tests give it an engine held in memory and then look into that engine's maps; one uses the
 * program's own engine with a real WAV. Loading and stopping are coroutines, so a test runs the
 * task or drains the events before it looks at the result.
 */
#include "widgets/preview/audio_helper.h"
#include "widgets/preview/media_preview_widget.h"

#include "infra/async/shared_future.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/temp_tree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// An engine that keeps its voices in memory: a voice plays from its start,
// can be paused, moved and stopped; `finish` lets a voice reach its end.
class MemoryAudioEngine final : public AudioEngine {
public:
    // One playing or paused instance of a source. Its position does not advance with time and
    // changes only through seek, so tests can compare it exactly.
    struct VoiceState {
        int source = 0;
        bool paused = false;
        std::chrono::milliseconds position{0};
    };
    std::map<int, QString> sources; // id -> path
    std::map<int, VoiceState> voices;
    QStringList failing;            // paths that fail to load
    std::optional<SharedFuture<bool>> held; // loads wait for it while set
    // Sources and voices draw from this one counter, so an id is never shared between the two
    // maps. The first id is 1, so 0 is never a valid one.
    int next = 0;

    QCoro::Task<void> initialize() override
    {
        m_initialized = true;
        co_return;
    }
    bool isInitialized() const override { return m_initialized; }
    QCoro::Task<int> loadFile(QString path) override
    {
        if (failing.contains(path))
            throw std::runtime_error("not a sound");
        // A held load waits before it gets an id, so `sources` has no entry for it until the gate
        // is settled. A failing path throws earlier and never waits.
        if (held) {
            // The copy lives in the coroutine's frame, so the wait does not depend on `held` still
            // being set when the load resumes.
            SharedFuture<bool> gate = *held;
            auto waiting = gate.wait();
            co_await waiting;
        }
        const int id = ++next;
        sources[id] = path;
        co_return id;
    }
    int play(int source, bool paused) override
    {
        const int id = ++next;
        voices[id] = {source, paused, 0ms};
        return id;
    }
    // A voice that was stopped or finished is no longer in the map. The four methods below use
    // at(), which throws for such an id, so a caller has to ask here first.
    bool isValidVoice(int voice) const override { return voices.count(voice) > 0; }
    bool paused(int voice) const override { return voices.at(voice).paused; }
    void setPause(int voice, bool paused) override { voices.at(voice).paused = paused; }
    void seek(int voice, std::chrono::milliseconds position) override { voices.at(voice).position = position; }
    std::chrono::milliseconds position(int voice) const override { return voices.at(voice).position; }
    // The same 90 seconds for every source; the 45000 ms seek in the test below lies inside it.
    std::chrono::milliseconds length(int) const override { return 90000ms; }
    QCoro::Task<void> stop(int voice) override
    {
        voices.erase(voice);
        co_return;
    }
    QCoro::Task<void> free(int source) override
    {
        // Only the source goes; its voices stay in the map until they are stopped. A caller that
        // frees without stopping leaves an entry the tests can see in `voices`.
        sources.erase(source);
        co_return;
    }
    // Has the effect of stop, but the helper is not told. It can find out only by asking
    // isValidVoice.
    void finish(int voice) { voices.erase(voice); }
    bool playing(const QString& path) const
    {
        // A voice counts only while it is not paused and its source is still loaded, so a voice
        // left over from a freed source does not make its path play.
        for (const auto& [id, voice] : voices)
            if (!voice.paused && sources.count(voice.source) && sources.at(voice.source) == path)
                return true;
        return false;
    }

private:
    bool m_initialized = false;
};

} // namespace

TEST(MediaPreview, KindByExtensionAndDurationText)
{
    struct Row {
        const char* path;
        MediaPreviewKind kind;
    };
    // The extension is compared without regard to case, and a backslash separates folders too. In
    // "assets/.png" the dot starts the name, so there is no extension, and in
    // "assets/icons.d/logo" the dot belongs to the folder; both are binary.
    for (const Row& row : QList<Row>{{"assets/Logo.PNG", MediaPreviewKind::image},
                                     {"assets/.png", MediaPreviewKind::binary},
                                     {"media\\clip.MOV", MediaPreviewKind::video},
                                     {"sounds/track.opus", MediaPreviewKind::audio},
                                     {"fonts/Inter.ttf", MediaPreviewKind::binary},
                                     {"assets/icons.d/logo", MediaPreviewKind::binary}})
        EXPECT_EQ(MediaPreviewWidget::kindForPath(QString::fromUtf8(row.path)), row.kind) << row.path;
    EXPECT_EQ(MediaPreviewWidget::formatDuration(187s), QStringLiteral("03:07"));
    // Only the minutes within the hour are shown: 65 minutes read as 05:00.
    EXPECT_EQ(MediaPreviewWidget::formatDuration(1h + 5min), QStringLiteral("05:00"));
    EXPECT_EQ(MediaPreviewWidget::formatDuration(1h + 5min + 3s), QStringLiteral("05:03"));
}

TEST(MediaPreview, ToggleSeekAndStopActOnTheirOwnersSoundOnly)
{
    auto owned = std::make_unique<MemoryAudioEngine>();
    // The reference is taken before the move. Moving the pointer leaves the engine where it is, so
    // the reference stays valid as long as the helper owns it.
    MemoryAudioEngine& engine = *owned;
    AudioHelper audio(std::move(owned));
    // The values are never used; the two addresses tell the helper which preview a sound belongs
    // to.
    int first = 0;
    int second = 0;
    runTask(audio.loadPreview(&first, QStringLiteral("/p/a.wav")));
    runTask(audio.loadPreview(&second, QStringLiteral("/p/b.wav")));

    // Play, pause, play again resumes where it was.
    runTask(audio.togglePreviewPlayback(&first));
    EXPECT_TRUE(audio.isPreviewPlaying(&first));
    runTask(audio.seekPreview(&first, 4000ms));
    runTask(audio.togglePreviewPlayback(&first));
    EXPECT_FALSE(audio.isPreviewPlaying(&first));
    runTask(audio.togglePreviewPlayback(&first));
    EXPECT_TRUE(audio.isPreviewPlaying(&first));
    EXPECT_EQ(audio.previewPosition(&first), 4000ms);

    // A seek of a stopped sound leaves it paused there; play resumes from there.
    runTask(audio.seekPreview(&second, 45000ms));
    EXPECT_FALSE(audio.isPreviewPlaying(&second));
    EXPECT_EQ(audio.previewPosition(&second), 45000ms);
    runTask(audio.togglePreviewPlayback(&second));
    EXPECT_TRUE(engine.playing(QStringLiteral("/p/b.wav")));
    EXPECT_EQ(audio.previewPosition(&second), 45000ms);

    // Closing the first preview stops its sound and leaves the second playing.
    runTask(audio.stopPreview(&first));
    EXPECT_FALSE(engine.playing(QStringLiteral("/p/a.wav")));
    EXPECT_EQ(engine.sources.size(), 1u) << "the first sound is freed";
    EXPECT_TRUE(audio.isPreviewPlaying(&second));

    // A sound that played to its end reads as the start, and plays again from there.
    engine.finish(engine.voices.begin()->first);
    EXPECT_EQ(audio.previewPosition(&second), 0ms);
    EXPECT_FALSE(audio.isPreviewPlaying(&second));
    runTask(audio.togglePreviewPlayback(&second));
    EXPECT_TRUE(audio.isPreviewPlaying(&second));

    // Another file in the same preview replaces and frees its sound.
    runTask(audio.loadPreview(&second, QStringLiteral("/p/c.wav")));
    EXPECT_EQ(audio.loadedPath(&second), QStringLiteral("/p/c.wav"));
    EXPECT_EQ(engine.sources.size(), 1u);
    // The second sound was playing when the new file came. Its voice is stopped along with it, and
    // the new file does not start by itself.
    EXPECT_TRUE(engine.voices.empty());
}

TEST(MediaPreview, ASoundStillLoadingWhenItsPreviewClosesIsFreed)
{
    auto owned = std::make_unique<MemoryAudioEngine>();
    MemoryAudioEngine& engine = *owned;
    // The gate has to exist before the load starts, otherwise loadFile would finish without
    // waiting.
    engine.held.emplace();
    AudioHelper audio(std::move(owned));
    int owner = 0;
    bool loaded = false;
    // The lambda is named: the coroutine reads its captures after this line.
    const auto load = [&]() -> QCoro::Task<void> {
        auto loadingSound = audio.loadPreview(&owner, QStringLiteral("/p/slow.wav"));
        co_await loadingSound;
        loaded = true;
    };
    // The load runs up to the closed gate and stays there. The task is kept in a variable while it
    // is pending.
    auto loading = load();
    runTask(audio.stopPreview(&owner)); // the preview closes while the file loads
    // Opening the gate lets the engine register the source after its owner has already left, so
    // the helper must notice this once the load returns and free the sound. The load itself still
    // ends normally, as `loaded` shows.
    engine.held->settle(true);
    drainEvents();
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(engine.sources.empty()) << "nothing stays loaded for a preview that is gone";
    EXPECT_FALSE(audio.loadedPath(&owner).has_value());
}

TEST(MediaPreview, ShowsTheFileByKindAndNeverLeavesTheProject)
{
    // Two separate folders: the file in `outside` really exists and is a valid image, so the last
    // three rows fail because of where it lies and not because it is missing or broken.
    QTemporaryDir outside;
    QTemporaryDir root;
    QDir().mkpath(root.filePath("assets"));
    QFile::copy(QStringLiteral(ORVANE_TEST_FIXTURES "/media_preview/logo.png"), root.filePath("assets/logo.png"));
    writeTreeFile(root.filePath("assets/broken.png"), "not an image");
    writeTreeFile(root.filePath("assets/font.ttf"), "glyphs");
    QFile::copy(QStringLiteral(ORVANE_TEST_FIXTURES "/media_preview/logo.png"), outside.filePath("secret.png"));
    QFile::link(outside.filePath("secret.png"), root.filePath("assets/linked.png"));
    const QString outsideRelative = QDir(root.path()).relativeFilePath(outside.filePath("secret.png"));

    struct Row {
        QString path;
        QString root;
        QString part;
        QString message;
    };
    // An empty root, a missing file and a path that leads outside all show the same message. The
    // first row also shows that a backslash path finds its file.
    const QList<Row> rows{
        {"assets\\logo.png", root.path(), "image", ""},
        {"assets/logo.png", "", "message", "File not found"},
        {"assets/missing.png", root.path(), "message", "File not found"},
        {"assets/broken.png", root.path(), "message", "Could not load image"},
        {"assets/font.ttf", root.path(), "message", "Binary file"},
        {outsideRelative, root.path(), "message", "File not found"},  // ".." out of the project
        {outside.filePath("secret.png"), root.path(), "message", "File not found"}, // absolute
        {"assets/linked.png", root.path(), "message", "File not found"}, // a link out of the project
    };
    // No row is a sound, so the helper is here only because the constructor needs one.
    AudioHelper sounds;
    for (const Row& row : rows) {
        MediaPreviewWidget preview(row.path, row.root, Qt::black, sounds);
        EXPECT_EQ(preview.shownPart(), row.part) << row.path.toStdString();
        EXPECT_EQ(preview.messageTitle(), row.message) << row.path.toStdString();
    }
}

TEST(MediaPreview, ASoundPreviewPlaysThroughTheHelperAndClosingItStopsOnlyItsOwn)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    QTemporaryDir root;
    // The content does not matter, as the memory engine keeps only the path and never opens the
    // file.
    writeTreeFile(root.filePath("sounds/a.wav"), "RIFF");
    writeTreeFile(root.filePath("sounds/b.wav"), "RIFF");
    writeTreeFile(root.filePath("sounds/bad.wav"), "RIFF");
    auto owned = std::make_unique<MemoryAudioEngine>();
    MemoryAudioEngine& engine = *owned;
    // The engine compares whole paths, so this must be the full path the preview hands over, not
    // the relative one it was built with.
    engine.failing.append(root.filePath("sounds/bad.wav"));
    AudioHelper audio(std::move(owned));

    // Held by pointer so that it can be closed in the middle of the test while the second preview
    // lives on.
    auto first = std::make_unique<MediaPreviewWidget>(QStringLiteral("sounds/a.wav"), root.path(), Qt::black, audio);
    MediaPreviewWidget second(QStringLiteral("sounds/b.wav"), root.path(), Qt::black, audio);
    // Both loads must finish before a button is pressed.
    drainEvents();
    EXPECT_EQ(first->shownPart(), QStringLiteral("audio"));
    // A fatal assertion needs a function returning void, and it leaves only this lambda: the test
    // itself would go on after a missing button.
    const auto press = [](MediaPreviewWidget& preview) {
        auto* play = preview.findChild<QToolButton*>(QStringLiteral("mediaPlay"));
        ASSERT_NE(play, nullptr);
        play->click();
        drainEvents();
    };
    press(*first);
    press(second);
    EXPECT_TRUE(engine.playing(root.filePath("sounds/a.wav")));
    EXPECT_TRUE(engine.playing(root.filePath("sounds/b.wav")));
    clock.advance(200ms);
    EXPECT_NE(second.findChild<QToolButton*>(QStringLiteral("mediaPause")), nullptr);

    first.reset();
    // Closing the widget only starts the stop; the events have to run before the engine's state is
    // checked.
    drainEvents();
    EXPECT_FALSE(engine.playing(root.filePath("sounds/a.wav")));
    EXPECT_TRUE(engine.playing(root.filePath("sounds/b.wav"))) << "the other preview's sound plays on";

    MediaPreviewWidget bad(QStringLiteral("sounds/bad.wav"), root.path(), Qt::black, audio);
    drainEvents();
    EXPECT_EQ(bad.messageTitle(), QStringLiteral("Could not load audio"));
}

TEST(MediaPreview, TheProgramsEngineLoadsAndPlaysAWav)
{
    AudioHelper audio(makeMediaPlayerAudioEngine());
    int owner = 0;
    const QString wav = QStringLiteral(ORVANE_TEST_FIXTURES "/media_preview/tone.wav");
    // The real player needs the event loop to make progress, so events are processed until the
    // task reports that it is done.
    runTaskWaiting(audio.loadPreview(&owner, wav), [](bool& done) { return processEventsWhile([&] { return !done; }); });
    // The fixture lasts about 1.5 seconds; the margin allows for what the player reports as its
    // length.
    EXPECT_NEAR(double(audio.previewDuration(&owner).count()), 1500, 50);
    runTask(audio.togglePreviewPlayback(&owner));
    EXPECT_TRUE(audio.isPreviewPlaying(&owner));
    runTask(audio.stopPreview(&owner));
    EXPECT_FALSE(audio.isPreviewPlaying(&owner));
    // An owner without a sound has a duration of zero, so callers need no separate check.
    EXPECT_EQ(audio.previewDuration(&owner), 0ms);

    QTemporaryDir folder;
    writeTreeFile(folder.filePath("noise.wav"), "these bytes are not a sound");
    bool failed = false;
    try {
        // The same owner is used again after its stop. The load error travels through the task and
        // is thrown here.
        runTaskWaiting(audio.loadPreview(&owner, folder.filePath("noise.wav")),
                       [](bool& done) { return processEventsWhile([&] { return !done; }); });
    } catch (const std::exception&) {
        failed = true;
    }
    EXPECT_TRUE(failed) << "text is no sound";
}

TEST(MediaPreview, AVideoThePlayerCannotReadShowsCouldNotLoadVideo)
{
    QTemporaryDir root;
    writeTreeFile(root.filePath("media/clip.mp4"), "these bytes are not a video");
    AudioHelper sounds;
    MediaPreviewWidget preview(QStringLiteral("media/clip.mp4"), root.path(), Qt::black, sounds);
    preview.resize(480, 320);
    preview.show();
    EXPECT_EQ(preview.shownPart(), QStringLiteral("video"));
    EXPECT_EQ(preview.messageTitle(), QString()) << "a spinner while the player reads the file";
    // The wait ends at the first message of any kind, so its text is checked separately
    // afterwards.
    processEventsWhile([&] { return preview.messageTitle().isEmpty(); }, 10000);
    EXPECT_EQ(preview.messageTitle(), QStringLiteral("Could not load video"));
}
