#include "widgets/project_editor_view/explorer/project_explorer_disk_paths_loader.h"

#include "support/fake_clock.h"
#include "support/pending_result.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace {

// A folder whose listings the test answers one by one.
struct LoaderFixture {
    // Answers from the fixture; each listing waits until the test answers it.
    class Source final : public ProjectExplorerDiskPathsLoader::Source {
    public:
        explicit Source(LoaderFixture& fixture) : f(fixture) {}
        std::optional<QString> root() override { return f.root; }
        int diskRevision() override { return f.revision; }
        QCoro::Task<QStringList> list(int, QString) override
        {
            f.pending.emplace_back();
            PendingResult<QStringList>& slot = f.pending.back();
            auto waiting = slot.get();
            co_return co_await waiting;
        }
        void invalidate(const QString& folder) override { f.invalidated << folder; }

    private:
        LoaderFixture& f;
    };

    LoaderFixture() { loader = std::make_unique<ProjectExplorerDiskPathsLoader>(std::make_shared<Source>(*this)); }

    FakeClock clock;
    FakeClockScope scope{clock};
    std::optional<QString> root = QStringLiteral("/p");
    int revision = 0;
    std::deque<PendingResult<QStringList>> pending;
    QStringList invalidated;
    std::unique_ptr<ProjectExplorerDiskPathsLoader> loader;
};

} // namespace

TEST(ProjectExplorerDiskPathsLoader, OneListingAtATimeWithOneMergedFollowUp)
{
    LoaderFixture f;
    f.loader->requestReload();
    ASSERT_EQ(f.pending.size(), 1u);
    EXPECT_TRUE(f.loader->isLoading());
    // A refresh and two plain requests during the listing: one forced follow-up.
    f.loader->requestReload();
    f.loader->requestReload(true);
    f.loader->requestReload();
    EXPECT_EQ(f.loader->listingsStarted(), 1);
    f.revision = 1; // seen when the listing ends
    f.pending[0].complete({"a.txt", "lib/"});
    drainEvents();
    EXPECT_EQ(f.loader->listingsStarted(), 2);
    EXPECT_EQ(f.invalidated, QStringList{"/p"});
    f.pending[1].complete({"a.txt"});
    drainEvents();
    EXPECT_EQ(f.loader->diskPaths(), QStringList{"a.txt"});
    EXPECT_EQ(f.loader->loadedDiskRevision(), 1);
    EXPECT_FALSE(f.loader->isLoading());

    // An unforced reload of the same folder and revision lists nothing.
    f.loader->requestReload();
    f.loader->syncWithWorkspace();
    EXPECT_EQ(f.loader->listingsStarted(), 2);

    // A revision that moved on during a listing counts as seen when it ends.
    f.revision = 2;
    f.loader->syncWithWorkspace();
    f.loader->requestReload();
    f.revision = 3;
    f.pending[2].complete({"b.txt"});
    drainEvents();
    EXPECT_EQ(f.loader->listingsStarted(), 3);
    EXPECT_EQ(f.loader->loadedDiskRevision(), 3);

    // The folder goes away: the paths are dropped without a listing.
    f.root.reset();
    f.loader->requestReload();
    drainEvents();
    EXPECT_TRUE(f.loader->diskPaths().isEmpty());
    EXPECT_FALSE(f.loader->loadedRootPath());
}

TEST(ProjectExplorerDiskPathsLoader, FailedListingsBackOffUntilTheFolderOrRevisionChanges)
{
    LoaderFixture f;
    f.loader->requestReload();
    f.pending[0].complete({"keep.txt"});
    drainEvents();
    f.root = QStringLiteral("/q");
    f.loader->syncWithWorkspace();
    ASSERT_EQ(f.pending.size(), 2u);
    f.pending[1].fail(std::runtime_error("gone"));
    drainEvents();
    EXPECT_EQ(f.loader->diskPaths(), QStringList{"keep.txt"}); // the previous paths stay
    EXPECT_EQ(f.loader->retryDelay(), std::chrono::milliseconds(500));

    // Redraws during the back-off list nothing; the timer retries.
    for (int i = 0; i < 10; ++i)
        f.loader->syncWithWorkspace();
    EXPECT_EQ(f.loader->listingsStarted(), 2);
    f.clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(f.loader->listingsStarted(), 3);

    // Each further failure doubles the delay, up to 30 s.
    std::vector<qint64> delays;
    for (size_t i = 2; i < 10; ++i) {
        f.pending[i].fail(std::runtime_error("gone"));
        drainEvents();
        delays.push_back(f.loader->retryDelay()->count());
        f.clock.advance(*f.loader->retryDelay());
    }
    EXPECT_EQ(delays, (std::vector<qint64>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));

    // A new revision ends the back-off at once.
    const int before = f.loader->listingsStarted();
    f.pending.back().fail(std::runtime_error("gone"));
    drainEvents();
    f.revision = 7;
    f.loader->syncWithWorkspace();
    EXPECT_EQ(f.loader->listingsStarted(), before + 1);
    f.pending.back().complete({"q.txt"});
    drainEvents();
    EXPECT_EQ(f.loader->diskPaths(), QStringList{"q.txt"});
    EXPECT_FALSE(f.loader->retryDelay());
    EXPECT_EQ(f.clock.activeTimers(), 0);
}
