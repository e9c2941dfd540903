// The content loader, the section index and the project loader over a scripted
// cloud and a temporary home folder, on the test clock.

#include "support/console_capture.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "services/ai/context/orvane_skill_runtime.h"
#include "services/ai/context/orvane_skill_tier_catalog.h"
#include "infra/async/shared_future.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A cloud that answers from a map, counts its calls and can hold them.
struct ScriptedCloud {
    // Keyed by cloud path such as "Skills/web/SKILL.md", not by asset path such as
    // "assets/skills/web/SKILL.md". A path that is not in the map is answered with nullopt.
    QHash<QString, QByteArray> objects; // by storage path
    QStringList calls;
    // Counted only while a gate is set; ungated fetches leave both counters alone.
    int inFlight = 0;
    int maxInFlight = 0;
    // While set, each new fetch suspends on this future until the test settles it. While empty, a
    // fetch runs to its end without suspending.
    std::optional<SharedFuture<bool>> gate;
    bool fails = false;

    // The returned function keeps a pointer to this object, so the cloud must outlive the loader
    // that holds it. The lambda is itself a coroutine that reaches `this` through its closure, so
    // that closure must also live until a held call has resumed.
    OrvaneSkillContentLoader::CloudFetch fetch()
    {
        return [this](QString storagePath) -> QCoro::Task<std::optional<QByteArray>> {
            // Logged before the gate and before a failure, so held, failing and missing fetches
            // all count as calls.
            calls.append(storagePath);
            if (gate) {
                ++inFlight;
                maxInFlight = std::max(maxInFlight, inFlight);
                // A copy shares its state with the gate. The test may replace or reset `gate`
                // while this call is suspended, and the call still waits on the future it started
                // with.
                const SharedFuture<bool> held = *gate;
                auto waiting = held.wait();
                co_await waiting;
                --inFlight;
            }
            // Read after the wait, so a held fetch follows the value `fails` has when it is
            // released, not when it was called.
            if (fails)
                throw std::runtime_error("cloud down");
            if (!objects.contains(storagePath))
                co_return std::nullopt;
            co_return objects.value(storagePath);
        };
    }
};

class SkillLoadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        savedHome = qgetenv("HOME");
        // The documents mirror is looked up under the home folder, so this has to come before the
        // first writeMirror() or load. It keeps a real ~/Documents/Skills out of the results.
        qputenv("HOME", home.path().toUtf8());
        // A value inherited from the shell would put a checkout ahead of the cloud.
        qunsetenv("ORVANE_PUBLISH_TEMPLATES");
        runtime.loader().setCloudFetch(cloud.fetch());
    }
    void TearDown() override
    {
        runtime.projectLoader().clearForClosedProject();
        qputenv("HOME", savedHome);
        // The first test leaves the variable at "1"; without this, it would carry over to later
        // tests in the same process.
        qunsetenv("ORVANE_PUBLISH_TEMPLATES");
    }

    // Takes a path below the mirror's root: "web/SKILL.md" here stands for the asset
    // "assets/skills/web/SKILL.md". The file is closed when `out` goes out of scope, so its text
    // is on disk before the caller's next load.
    void writeMirror(const QString& relative, const QByteArray& text)
    {
        const QString file = QDir(*OrvaneSkillContentLoader::documentsSkillsRoot()).filePath(relative);
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }

    // Every asset of the given skills, in the cloud.
    void publish(const QString& projectTypeId, const QStringList& skillIds)
    {
        // The paths come from the project loader itself, so the cloud holds what a preload of
        // these skills will ask for. Each text splits into two sections, a preamble and "Rules",
        // which the index test counts on.
        for (const QString& path : OrvaneSkillProjectLoader::assetPathsFor(projectTypeId, skillIds))
            cloud.objects.insert(OrvaneSkillCloudPaths::storagePathForAsset(path),
                                 "# " + path.toUtf8() + "\n\n## Rules\nText of " + path.toUtf8() + "\n");
    }

    // For paths that are found at the first attempt. A retry waits on the test clock, which
    // nothing advances in here, so the retry tests start the coroutine themselves and move the
    // clock.
    QString load(const QString& path)
    {
        return runTask(runtime.loader().loadString(path));
    }

    // Members are destroyed in reverse order, and the order matters: the runtime goes before the
    // cloud its fetch function points to, and the clock scope before its clock.
    FakeClock clock;
    FakeClockScope clockScope{clock};
    QTemporaryDir home;
    QByteArray savedHome;
    ScriptedCloud cloud;
    // The loader, index and project loader under test, over `cloud`.
    OrvaneSkillRuntime runtime;
};

TEST_F(SkillLoadingTest, SourcesInOrderAndPublishModeOnlyForExactlyOne)
{
    OrvaneSkillContentLoader& loader = runtime.loader();
    loader.bindSession("p1");
    cloud.objects.insert("Skills/web/SKILL.md", "from cloud");
    cloud.objects.insert("Skills/web/tiers.md", ""); // empty counts as a miss
    writeMirror("web/SKILL.md", "from documents");
    writeMirror("web/tiers.md", "tiers from documents");

    // Both sources hold this file with different texts, so the answer shows that the cloud is
    // asked before the mirror.
    EXPECT_EQ(load("assets/skills/web/SKILL.md"), "from cloud");
    EXPECT_EQ(load("assets/skills/web/tiers.md"), "tiers from documents");
    // Asset paths are normalised before the lookup: outer spaces are trimmed and backslashes
    // become slashes, so this finds the text that the previous load put in RAM.
    EXPECT_TRUE(loader.containsAsset(" assets\\skills\\web\\tiers.md "));
    cloud.calls.clear();
    EXPECT_EQ(load(" assets\\skills\\web\\SKILL.md "), "from cloud");
    EXPECT_TRUE(cloud.calls.isEmpty()) << "served from RAM";

    // Publish mode reads a checkout near the program first; "true" is not "1".
    QTemporaryDir checkout;
    // The checkout is found through the working directory, which belongs to the whole process and
    // is therefore put back at the end.
    const QString saved = QDir::currentPath();
    QDir::setCurrent(checkout.path());
    QDir().mkpath("assets/skills/web");
    QFile repo("assets/skills/web/scaffold.md");
    ASSERT_TRUE(repo.open(QIODevice::WriteOnly));
    repo.write("from checkout");
    // Closing flushes the text, so the loader reads a complete file.
    repo.close();
    // The cloud gets a different text for the same asset, so each answer below tells which source
    // was read.
    cloud.objects.insert("Skills/web/scaffold.md", "scaffold from cloud");
    qputenv("ORVANE_PUBLISH_TEMPLATES", "true");
    EXPECT_EQ(load("assets/skills/web/scaffold.md"), "scaffold from cloud");
    // Empties the RAM; otherwise the cloud text loaded a moment ago would be returned and the
    // checkout never looked at.
    loader.clearSession();
    qputenv("ORVANE_PUBLISH_TEMPLATES", "1");
    EXPECT_EQ(load("assets/skills/web/scaffold.md"), "from checkout");
    QDir::setCurrent(saved);
}

TEST_F(SkillLoadingTest, ThreeAttemptsApartThenTheUnavailableError)
{
    cloud.fails = true;
    ConsoleCapture console;
    bool failed = false;
    QString error;
    // The coroutine takes its state as parameters. The references point at locals of the test,
    // which must stay alive until it ends. `failed` is set on both ways out and so marks the end
    // of the run; the error text is what shows the throw.
    auto attempt = [](OrvaneSkillContentLoader& loader, QString path, bool& failed, QString& error) -> QCoro::Task<void> {
        try {
            QCoro::Task<QString> loading = loader.loadString(path);
            co_await loading;
        } catch (const std::runtime_error& e) {
            error = QString::fromUtf8(e.what());
        }
        failed = true;
    };
    QCoro::Task<void> running = attempt(runtime.loader(), "assets/skills/web/pwa.md", failed, error);
    // The first attempt needs no clock time. Counted from here, the attempts fall at 0, 250 and
    // 750 ms, and each step below stops 1 ms short of a deadline before crossing it.
    drainEvents();
    EXPECT_EQ(cloud.calls.size(), 1);
    clock.advance(249ms);
    EXPECT_EQ(cloud.calls.size(), 1);
    clock.advance(1ms);
    EXPECT_EQ(cloud.calls.size(), 2) << "the second attempt 250 ms later";
    clock.advance(499ms);
    EXPECT_EQ(cloud.calls.size(), 2);
    clock.advance(1ms);
    EXPECT_EQ(cloud.calls.size(), 3) << "the third 500 ms after that";
    drainEvents();
    ASSERT_TRUE(failed);
    // The message names the asset path as it was asked for, not the cloud path.
    EXPECT_EQ(error, "Orvane skill asset unavailable (not in RAM, cloud, or ~/Documents/Skills): assets/skills/web/pwa.md");
    EXPECT_EQ(console.count("OrvaneSkillContentLoader: cloud unavailable for assets/skills/web/pwa.md"), 3);

    // A path outside the skill folder never loads: every attempt fails at the mirror.
    cloud.fails = false;
    failed = false;
    // Drops the three lines of the first path, so the count below covers the second path alone.
    console.clear();
    QCoro::Task<void> outside = attempt(runtime.loader(), "lib/main.dart", failed, error);
    // One jump over both pauses, 250 + 500 ms, is enough for all three attempts.
    clock.advance(750ms);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(error.endsWith("unavailable (not in RAM, cloud, or ~/Documents/Skills): lib/main.dart"));
    EXPECT_EQ(console.count("OrvaneSkillContentLoader: attempt "), 3);
    EXPECT_TRUE(console.contains("OrvaneSkillContentLoader: giving up on lib/main.dart"));
}

TEST_F(SkillLoadingTest, PreloadRunsInChunksOfSixteenAndListsWhatIsMissing)
{
    QStringList paths;
    // Numbers are padded to two digits, doc00 to doc39, which makes 40 distinct paths: two full
    // chunks of 16 and a rest of 8.
    for (int i = 0; i < 40; ++i)
        paths.append(QStringLiteral("assets/skills/web/doc%1.md").arg(i, 2, 10, QLatin1Char('0')));
    for (int i = 0; i < 38; ++i) // doc38 and doc39 are missing everywhere
        cloud.objects.insert(OrvaneSkillCloudPaths::storagePathForAsset(paths.at(i)), "text");
    // Set before the preload starts, so the first chunk piles up at the gate and can be counted.
    cloud.gate = SharedFuture<bool>();
    std::optional<OrvaneSkillLoadException> failure;
    bool done = false;
    // Catches only the load exception, so its list of assets can be checked; with any other error
    // `done` would stay false.
    auto preload = [](OrvaneSkillContentLoader& loader, QStringList paths, std::optional<OrvaneSkillLoadException>& failure,
                      bool& done) -> QCoro::Task<void> {
        try {
            QCoro::Task<void> loading = loader.preloadAssets(paths, "p1");
            co_await loading;
        } catch (const OrvaneSkillLoadException& e) {
            failure = e;
        }
        done = true;
    };
    // The blank entry and the repeated first path must be dropped: 42 entries go in, but the
    // chunks add up to 40 and the blank is not reported as missing.
    QCoro::Task<void> running = preload(runtime.loader(), paths + QStringList{" ", paths.first()}, failure, done);
    QList<int> chunks;
    // Each round lets one chunk gather at the gate, counts it and releases it. The next chunk
    // starts only when the one before it has finished.
    for (int round = 0; round < 3; ++round) {
        drainEvents();
        chunks.append(cloud.inFlight);
        SharedFuture<bool> open = *cloud.gate;
        // The new gate has to be in place before the old one opens. Settling lets the next chunk
        // start, and with the settled gate still there its fetches would pass straight through and
        // be counted as 0.
        cloud.gate = SharedFuture<bool>();
        open.settle(true);
        drainEvents();
    }
    // The retries of doc38 and doc39 must not be held, as nothing would release them any more.
    cloud.gate.reset();
    EXPECT_EQ(chunks, (QList<int>{16, 16, 8}));
    EXPECT_EQ(cloud.maxInFlight, 16);
    // The retries are due after 250 and 750 ms, so one second covers both.
    clock.advance(1s); // the missing two retry
    ASSERT_TRUE(done);
    ASSERT_TRUE(failure.has_value());
    // Missing assets are reported by asset path, in the order they were requested.
    EXPECT_EQ(failure->assets(), (QStringList{paths.at(38), paths.at(39)}));
    EXPECT_EQ(failure->message(), "Failed to load 2 Orvane skill asset(s) into RAM after 3 attempt(s).");
    EXPECT_EQ(runtime.loader().ramCount(), 38) << "what loaded stays";

    // The same session keeps its texts; another empties them first.
    runtime.loader().bindSession(" p1 ");
    EXPECT_EQ(runtime.loader().ramCount(), 38);
    runtime.loader().bindSession("p2");
    EXPECT_EQ(runtime.loader().ramCount(), 0);
    // An empty list is satisfied even though the RAM has just been emptied.
    EXPECT_TRUE(runtime.loader().hasAllAssets({}));
}

TEST_F(SkillLoadingTest, ProjectLoaderLoadsOnceJoinsAndRetriesTwice)
{
    publish("web_basic", {"web_skill", "ux_ui_web_basic_skill"});
    runTask(runtime.projectLoader().preloadForOpenProject(true, " p1 ", "web_basic"));
    EXPECT_TRUE(runtime.projectLoader().isLoaded());
    EXPECT_EQ(runtime.projectLoader().loadedProjectId(), "p1");
    EXPECT_FALSE(runtime.index().sectionsFor("ux_ui_web_basic_skill").isEmpty());
    // The later checks compare with these two snapshots, so they don't depend on how many fetches
    // a web_basic preload takes.
    const int started = runtime.projectLoader().preloadsStarted();
    const int calls = int(cloud.calls.size());
    runTask(runtime.projectLoader().preloadForOpenProject(true, "p1", "web_basic"));
    EXPECT_EQ(runtime.projectLoader().preloadsStarted(), started) << "already loaded: nothing to do";
    EXPECT_EQ(cloud.calls.size(), calls);
    // A project id that is blank after trimming starts no preload.
    runTask(runtime.projectLoader().preloadForOpenProject(true, "  ", "web_basic"));
    EXPECT_EQ(runtime.projectLoader().preloadsStarted(), started);

    // Two overlapping requests of another project share one preload.
    runtime.projectLoader().clearForClosedProject();
    cloud.gate = SharedFuture<bool>();
    int finished = 0;
    // Counts the requests that returned normally, so 2 at the end means the joined request was
    // woken as well as the one that started the preload.
    auto request = [](OrvaneSkillProjectLoader& loader, int& finished) -> QCoro::Task<void> {
        QCoro::Task<void> preloading = loader.preloadForOpenProject(true, "p1", "web_basic");
        co_await preloading;
        ++finished;
    };
    QCoro::Task<void> first = request(runtime.projectLoader(), finished);
    QCoro::Task<void> second = request(runtime.projectLoader(), finished);
    drainEvents();
    EXPECT_EQ(runtime.projectLoader().preloadsStarted(), started + 1);
    // Settle first, then reset: the reset drops the handle through which the waiting fetches are
    // released. Fetches that start afterwards find no gate.
    cloud.gate->settle(true);
    cloud.gate.reset();
    drainEvents();
    EXPECT_EQ(finished, 2);
    EXPECT_TRUE(runtime.projectLoader().isLoaded());

    // Skills off: loaded without skills, nothing in the index.
    runTask(runtime.projectLoader().preloadForOpenProject(false, "p1", "web_basic"));
    // The same project was loaded just before, so this also shows that switching skills off
    // discards the loaded state.
    EXPECT_FALSE(runtime.projectLoader().isLoaded());
    EXPECT_TRUE(runtime.projectLoader().loadedSkillIds().isEmpty());
}

// Two retry loops are nested here. The project loader makes two attempts 500 ms apart, and in each
// the content loader tries every asset three times. Nothing is published, so the fetches come at
// 0, 250 and 750 ms, then at 1250, 1500 and 2000 ms, 8 at a time: 48 in all.
TEST_F(SkillLoadingTest, ProjectLoaderFailsAfterTwoAttemptsAndLeavesNothing)
{
    std::optional<OrvaneSkillLoadException> failure;
    auto request = [](OrvaneSkillProjectLoader& loader,
                      std::optional<OrvaneSkillLoadException>& failure) -> QCoro::Task<void> {
        try {
            QCoro::Task<void> preloading = loader.preloadForOpenProject(true, "p1", "web_scroll");
            co_await preloading;
        } catch (const OrvaneSkillLoadException& e) {
            failure = e;
        }
    };
    QCoro::Task<void> running = request(runtime.projectLoader(), failure);
    // 8 assets: one chunk, through three tries 250 and 500 ms apart.
    const int perAttempt = 8 * 3;
    clock.advance(750ms);
    EXPECT_EQ(cloud.calls.size(), perAttempt);
    // Stops at 1249 ms, one short of the second attempt.
    clock.advance(499ms);
    EXPECT_EQ(cloud.calls.size(), perAttempt) << "the second attempt waits 500 ms";
    clock.advance(1ms);
    EXPECT_EQ(cloud.calls.size(), perAttempt + 8);
    clock.advance(750ms);
    EXPECT_EQ(cloud.calls.size(), 2 * perAttempt);
    drainEvents();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->assets().size(), 8);
    // The 3 counts the content loader's tries within one attempt, not the project loader's two
    // attempts.
    EXPECT_EQ(failure->message(), "Failed to load 8 Orvane skill asset(s) into RAM after 3 attempt(s).");
    // A failed open leaves no trace: no project id, no texts and no sections, so nothing half
    // loaded can be taken for a usable pack.
    EXPECT_FALSE(runtime.projectLoader().isLoaded());
    EXPECT_EQ(runtime.projectLoader().loadedProjectId(), std::nullopt);
    EXPECT_EQ(runtime.loader().ramCount(), 0);
    EXPECT_TRUE(runtime.index().isEmpty());
}

TEST_F(SkillLoadingTest, AnOvertakenPreloadLeavesTheNewerProjectAlone)
{
    publish("web_basic", {"web_skill", "ux_ui_web_basic_skill"});
    publish("flutter_game", {"flutter_skill", "ux_ui_game_skill"});
    cloud.gate = SharedFuture<bool>();
    // Swallows every exception, because the overtaken preload may end either way; the test judges
    // only the state that is left behind.
    auto request = [](OrvaneSkillProjectLoader& loader, QString project, QString type) -> QCoro::Task<void> {
        try {
            QCoro::Task<void> preloading = loader.preloadForOpenProject(true, project, type);
            co_await preloading;
        } catch (const std::exception&) {
        }
    };
    QCoro::Task<void> older = request(runtime.projectLoader(), "old", "flutter_game");
    drainEvents();
    // Keeps a handle on the older project's gate. Its fetches hold their own copies and stay
    // suspended after the reset, and this is the only way left to release them.
    SharedFuture<bool> held = *cloud.gate;
    cloud.gate.reset(); // the newer project's fetches answer at once
    QCoro::Task<void> newer = request(runtime.projectLoader(), "new", "web_basic");
    clock.advance(2999ms);
    EXPECT_NE(runtime.projectLoader().loadedProjectId(), "new") << "waits up to 3 s for the older preload";
    // At 3000 ms the newer request stops waiting and loads, although the older preload is still
    // held.
    clock.advance(1ms);
    drainEvents();
    ASSERT_TRUE(runtime.projectLoader().isLoaded());
    EXPECT_EQ(runtime.projectLoader().loadedProjectId(), "new");

    held.settle(true); // the older preload ends late
    // Gives the older preload time for whatever retries and pauses it still has, so a late write
    // to the shared RAM, index or project id would show in the checks below.
    clock.advance(5s);
    EXPECT_EQ(runtime.projectLoader().loadedProjectId(), "new");
    EXPECT_TRUE(runtime.projectLoader().isLoaded());
    EXPECT_EQ(runtime.loader().sessionKey(), "new");
    EXPECT_TRUE(runtime.index().sectionsFor("flutter_skill").isEmpty());
}

TEST_F(SkillLoadingTest, EditorOpenWaitsTwentySecondsAtMost)
{
    publish("web_premium", {"web_skill", "ux_ui_web_skill"});
    cloud.gate = SharedFuture<bool>();
    // Three states: no value while the wait is pending, false after a timeout, true once the
    // skills are ready.
    std::optional<bool> opened;
    auto open = [](OrvaneSkillProjectLoader& loader, std::optional<bool>& opened) -> QCoro::Task<void> {
        QCoro::Task<bool> waiting = loader.waitForEditorOpen("p1", "web_premium");
        opened = co_await waiting;
    };
    ConsoleCapture console;
    QCoro::Task<void> first = open(runtime.projectLoader(), opened);
    // The gate stays shut throughout, so only the timeout can end this wait. It returns false
    // rather than throwing, and the preload itself is not cancelled.
    clock.advance(20s);
    EXPECT_EQ(opened, false);
    EXPECT_TRUE(console.contains("OrvaneSkillProjectLoader: editor open timed out for p1"));
    cloud.gate->settle(true);
    cloud.gate.reset();
    drainEvents();
    // Clears the first answer, so the value checked below can only come from the second wait.
    opened.reset();
    QCoro::Task<void> second = open(runtime.projectLoader(), opened);
    drainEvents();
    EXPECT_EQ(opened, true) << "the background preload finished meanwhile";
}

// Text before the first "## " becomes a section named after the file, here "guide" from Guide.md.
// Deeper headings such as "### Detail" stay inside their section.
TEST(SkillSections, MarkdownCutsAtLevelTwoHeadings)
{
    AiTokenEstimator tokens;
    struct Row {
        const char* name;
        QString text;
        QStringList slugs;
        QStringList bodies;
    };
    // Bodies keep their heading line and lose trailing line breaks. A blank document still yields
    // one section, and a heading with no letters or digits, "!!!", falls back to the slug
    // "section".
    const std::vector<Row> rows = {
        {"preamble then a heading", "Intro line\n## Setup\nDo this\n### Detail\nmore\n",
         {"guide", "setup"}, {"Intro line", "## Setup\nDo this\n### Detail\nmore"}},
        {"heading first", "## First\nA\n## Second\nB", {"first", "second"}, {"## First\nA", "## Second\nB"}},
        {"blank document", "\n\n  \n", {"guide"}, {""}},
        {"punctuation heading", "## !!!\ntext", {"section"}, {"## !!!\ntext"}},
        {"empty heading body", "## Only\n", {"only"}, {"## Only"}},
    };
    for (const Row& row : rows) {
        const auto sections = OrvaneSkillSectionIndex::splitAsset(tokens, row.text, "assets/skills/web/Guide.md", "web_skill", "ui");
        QStringList slugs, bodies;
        for (const auto& s : sections) {
            slugs.append(s.slug);
            bodies.append(s.body);
        }
        EXPECT_EQ(slugs, row.slugs) << row.name;
        EXPECT_EQ(bodies, row.bodies) << row.name;
    }

    // A template is not cut at headings: the whole file becomes one section, its text put in a
    // code fence below a heading with its name and path.
    const auto templ = OrvaneSkillSectionIndex::splitAsset(tokens, "body {}",
                                                           "assets/skills/web/templates/tokens.css.txt", "web_skill", "ui");
    // Fatal on purpose, because first() must not be called on an empty list.
    ASSERT_EQ(templ.size(), 1);
    EXPECT_EQ(templ.first().slug, "tokens-css");
    EXPECT_TRUE(templ.first().isTemplate());
    EXPECT_EQ(templ.first().body,
              "### tokens.css.txt (`assets/skills/web/templates/tokens.css.txt`)\n\n```\nbody {}\n```");
    // A key is the tier and the slug joined by "#". The skill id is not part of it, so the same
    // key can occur in two skills.
    EXPECT_EQ(templ.first().key(), "ui#tokens-css");
    EXPECT_GT(templ.first().tokens, 0);
}

TEST(SkillSections, SlugsAndTags)
{
    // Quotes, apostrophes and backticks vanish without a gap, so "Don't" gives "dont". Other runs
    // of punctuation and spaces become a single dash, and none is left at either end.
    EXPECT_EQ(OrvaneSkillSectionIndex::slugify("  Don't `Use` \"Quotes\" -- Here!  "), "dont-use-quotes-here");
    // 72 characters go in and the slug is cut to 60.
    EXPECT_EQ(OrvaneSkillSectionIndex::slugify(QString(70, 'a') + " b").size(), 60);
    // ".dart.txt" is dropped as a whole, while "index.html.txt" loses only ".txt" and keeps its
    // inner extension as "-html".
    EXPECT_EQ(OrvaneSkillSectionIndex::slugFromAssetPath("a/main.dart.txt"), "main");
    EXPECT_EQ(OrvaneSkillSectionIndex::slugFromAssetPath("a/README.md"), "readme");
    EXPECT_EQ(OrvaneSkillSectionIndex::slugFromAssetPath("a/index.html.txt"), "index-html");

    struct Row {
        const char* path;
        const char* skill;
        const char* tier;
        QStringList tags;
    };
    // The tags depend on path, skill and tier together. The same README is tagged "ui" in the ui
    // tier of web_skill, but "core", "ui" and "ux" in the core tier of ux_ui_web_skill. A path and
    // tier that match no rule get no tags.
    const std::vector<Row> rows = {
        {"assets/skills/web/families/README.md", "web_skill", "ui", {"ui"}},
        {"assets/skills/web/families/README.md", "ux_ui_web_skill", "core", {"core", "ui", "ux"}},
        {"assets/skills/flutter/app/SKILL.md", "flutter_skill", "core", {"core"}},
        {"assets/skills/flutter/app/templates/utils/helper/theme_helper.dart.txt", "flutter_skill", "utils", {"utils"}},
        {"assets/skills/flutter/app/templates/remote/request.dart.txt", "flutter_skill", "infra", {"infra"}},
        {"assets/skills/flutter/app/templates/main.dart.txt", "flutter_skill", "bootstrap", {"bootstrap", "scaffold"}},
        {"assets/skills/design_skill/SKILL.md", "design_skill", "core", {"core", "ui", "ux"}},
        {"assets/skills/threejs/SKILL.md", "threejs_skill", "core", {"core", "threejs"}},
        {"assets/skills/web/test_policy.md", "web_skill", "featureDocs", {"architecture", "verify"}},
        {"assets/skills/web/other.md", "web_skill", "extra", {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AiSkillSectionTags::forSection(row.path, row.skill, row.tier), row.tags) << row.path << " " << row.skill;
}

TEST_F(SkillLoadingTest, IndexQueriesSummariesAndDuplicateKeys)
{
    publish("web_basic", {"web_skill"});
    // Two sections of one tier with the same heading: the first is kept.
    cloud.objects["Skills/web/performance.md"] = "## Budgets\nFirst\n";
    cloud.objects["Skills/web/accessibility.md"] = "## Budgets\nSecond\n";
    // The index is rebuilt directly here, without the project loader, so the test binds the
    // session itself.
    runtime.loader().bindSession("p1");
    {
        // A pack's duplicate headings are a trace of its content, not a
        // failure: the console a user sees stays quiet.
        ConsoleCapture userConsole(ConsoleCapture::Levels::asConfigured);
        runTask(runtime.index().rebuildForSkills("web_basic", {"web_skill"}));
        EXPECT_EQ(userConsole.count("duplicate section"), 0);
    }
    // This capture also takes in the trace lines that the configured levels hide, hence the second
    // rebuild with the same input.
    ConsoleCapture console;
    runTask(runtime.index().rebuildForSkills("web_basic", {"web_skill"}));
    const OrvaneSkillSectionIndex& index = runtime.index();
    const auto all = index.sectionsFor("web_skill");
    int budgets = 0;
    for (const auto& s : all)
        if (s.key() == "featureDocs#budgets") {
            ++budgets;
            EXPECT_EQ(s.body, "## Budgets\nFirst");
        }
    EXPECT_EQ(budgets, 1);
    EXPECT_TRUE(console.contains("OrvaneSkillSectionIndex: duplicate section featureDocs#budgets"));

    // Query tags are trimmed and compared without regard to case, so " UI " matches "ui".
    const auto matching = index.sectionsMatchingTags("web_skill", {" UI ", ""});
    for (const auto& s : matching)
        EXPECT_TRUE(s.tier == "core" || s.tags.contains("ui") || s.tags.contains("core")) << s.toString().toStdString();
    // Core sections are returned whatever tags are asked for. Each section has one tier, so the
    // two tier counts can be added without counting any twice.
    EXPECT_EQ(matching.size(), index.sectionsInTier("web_skill", "core").size() +
                                   index.sectionsInTier("web_skill", "ui").size());

    EXPECT_EQ(index.summaryFor({}, "web_skill"), "no sections");
    EXPECT_EQ(index.summaryFor(all, "web_skill"), "full skill pack");
    const auto core = index.coreSectionsFor("web_skill");
    // SKILL.md and tiers.md: a preamble and a "Rules" section each; the second "core#rules" is left out.
    ASSERT_EQ(core.size(), 3);
    // A partial selection is summarised as the tier followed by its slugs; only the complete set
    // is called the full pack.
    EXPECT_EQ(index.summaryFor(core.mid(0, 2), "web_skill"), "core[skill, rules]");
    // The key starts with the project family, "web" for web_basic, followed by the section keys.
    EXPECT_EQ(OrvaneSkillSectionIndex::cacheKeyFor("web_basic", {core.at(1), core.at(0)}, "web_skill"),
              "web::core#rules,core#skill");
    EXPECT_EQ(OrvaneSkillSectionIndex::cacheKeyFor("", {}, "ux_ui_web_skill"), "ux_ui_web_skill::");

    runtime.index().clearSync();
    // An emptied index makes ensureBuilt() throw, so a caller cannot mistake it for a skill that
    // has no sections.
    EXPECT_THROW(runTask(runtime.index().ensureBuilt()), std::runtime_error);
}

} // namespace
