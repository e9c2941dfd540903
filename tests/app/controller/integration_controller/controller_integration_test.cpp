// The integrations controller: what a refresh reads for whom, the project's
// folder, refreshes that overlap, a failing one, and the order of the
// connect, disconnect and identity actions.

#include "controller/integration_controller/controller_integration.h"

#include "support/coro_test.h"
#include "support/integration_controller_fakes.h"
#include "support/pending_result.h"
#include "support/temp_tree.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The uid is fixed at "p1", so that is the project id in each expected event; only the folder
// differs between tests. A folder of std::nullopt leaves the project without one.
ProjectModel projectAt(std::optional<QString> folder)
{
    ProjectModel project;
    project.uid = QStringLiteral("p1");
    project.name = QStringLiteral("Harbor");
    project.localDiskPath = std::move(folder);
    return project;
}

// The fake is shared with the controller's neighbours, so a test can change its answers after
// construction and read the calls it recorded in events. It is declared before the controller
// because the controller's initialiser uses it. The handler captures this, so a Fixture has to
// stay where it was built.
struct Fixture {
    std::shared_ptr<FakeIntegrationNeighbours> fake = std::make_shared<FakeIntegrationNeighbours>();
    ControllerIntegration controller{integrationNeighboursOf(fake)};
    // One entry per changed signal, holding loading() at that moment. {true, false} therefore
    // shows both the order and that there were exactly two notifications.
    QList<bool> loadingSeen;

    Fixture()
    {
        fake->identities = {FakeIntegrationNeighbours::identity("g1", "sam@example.com"),
                            FakeIntegrationNeighbours::identity("g2", "sam.work@example.com")};
        // g1 starts as the active identity, which makes a later switch to g2 visible.
        fake->active = fake->identities.first();
        fake->binding = FakeIntegrationNeighbours::bindingTo("harbor-1", QStringLiteral("Harbor"));
        QObject::connect(&controller, &ControllerIntegration::changed, &controller,
                         [this] { loadingSeen << controller.loading(); });
    }
};

TEST(ControllerIntegration, ARefreshReadsIdentitiesForASignedInUserAndTheBindingOnlyWithAFolderToo)
{
    QTemporaryDir nested;
    // Only the app subfolder holds a pubspec.yaml, so a project pointing at the temporary folder
    // is expected to resolve to its app folder, not to the folder itself.
    writeTreeFile(nested.filePath("app/pubspec.yaml"), "name: app\n");
    // The padded values test trimming: "  u1 " must reach the neighbours as "u1", and a user id or
    // folder of blanks counts as none. With nobody signed in nothing is read, yet the project root
    // is still worked out from the folder.
    const struct {
        const char* name;
        QString userId;
        std::optional<ProjectModel> project;
        QStringList events;
        std::optional<QString> root;
        bool identities;
        bool binding;
    } cases[] = {
        {"signed in, with a folder", "  u1 ", projectAt(QStringLiteral(" /projects/harbor ")),
         {"compact u1", "binding p1 /projects/harbor"}, QStringLiteral("/projects/harbor"), true, true},
        {"the supported root below the folder", "u1", projectAt(nested.path()),
         {"compact u1", "binding p1 " + nested.filePath("app")}, nested.filePath("app"), true, true},
        {"nobody signed in", " ", projectAt(QStringLiteral("/projects/harbor")), {}, QStringLiteral("/projects/harbor"),
         false, false},
        {"a project without a folder", "u1", projectAt(QStringLiteral("  ")), {"compact u1"}, std::nullopt, true, false},
        {"no project", "u1", std::nullopt, {"compact u1"}, std::nullopt, true, false},
    };
    for (const auto& each : cases) {
        // A new fixture per row, so that events and loadingSeen start empty.
        Fixture f;
        runTask(f.controller.refresh(each.userId, each.project));
        EXPECT_EQ(f.fake->events, each.events) << each.name;
        EXPECT_EQ(f.controller.projectRoot(), each.root) << each.name;
        EXPECT_EQ(f.controller.identities().size(), each.identities ? 2 : 0) << each.name;
        EXPECT_EQ(f.controller.activeIdentity().has_value(), each.identities) << each.name;
        EXPECT_EQ(f.controller.binding().has_value(), each.binding) << each.name;
        // Holds for the row without any reads too: loading goes on and off once per refresh,
        // whatever was read.
        EXPECT_EQ(f.loadingSeen, (QList<bool>{true, false})) << each.name;
    }
}

TEST(ControllerIntegration, OverlappingRefreshesRunInTurnAndLoadingHoldsUntilTheLastEnds)
{
    Fixture f;
    // The gate holds the first refresh after its "compact u1" call, which leaves time for the
    // second to be asked while the first is unfinished.
    f.fake->gate = std::make_shared<PendingResult<bool>>();
    bool firstDone = false;
    bool secondDone = false;
    // Named, so that their captures outlive the tasks.
    auto runFirst = [&]() -> QCoro::Task<void> {
        auto refreshing = f.controller.refresh("u1", projectAt(QStringLiteral("/a")));
        co_await refreshing;
        firstDone = true;
    };
    auto runSecond = [&]() -> QCoro::Task<void> {
        auto refreshing = f.controller.refresh("u2", std::nullopt);
        co_await refreshing;
        secondDone = true;
    };
    // A QCoro task starts running when it is called, so the order of these two lines is the order
    // in which the refreshes are asked.
    auto first = runFirst();
    auto second = runSecond();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.fake->events, QStringList{"compact u1"}) << "the second waits for the first";
    EXPECT_TRUE(f.controller.loading());
    // The local copy keeps the pending result alive once the fake lets go of it. The fake's gate
    // is cleared before completing, so the second refresh finds none to wait on when its turn
    // comes.
    const std::shared_ptr<PendingResult<bool>> gate = f.fake->gate;
    f.fake->gate.reset();
    gate->complete(true);
    ASSERT_TRUE(processEventsWhile([&] { return !firstDone || !secondDone; }));
    EXPECT_EQ(f.fake->events, (QStringList{"compact u1", "binding p1 /a", "compact u2"}));
    // The first refresh had set the root to /a; the second had no project and takes both root and
    // binding away again.
    EXPECT_EQ(f.controller.projectRoot(), std::nullopt) << "the last one asked decides";
    EXPECT_FALSE(f.controller.binding().has_value());
    EXPECT_FALSE(f.controller.loading());
    EXPECT_EQ(f.loadingSeen.first(), true);
    EXPECT_EQ(f.loadingSeen.last(), false);
    EXPECT_EQ(f.loadingSeen.count(false), 1) << "loading turned off once, at the end";
}

TEST(ControllerIntegration, AFailingRefreshKeepsWhatItReadClearsLoadingAndPassesTheErrorOn)
{
    Fixture f;
    f.fake->failBinding = true;
    // The binding is read last, so the identities and the root are already stored when it throws.
    EXPECT_THROW(runTask(f.controller.refresh("u1", projectAt(QStringLiteral("/a")))), std::runtime_error);
    EXPECT_EQ(f.controller.identities().size(), 2);
    EXPECT_EQ(f.controller.projectRoot(), QStringLiteral("/a"));
    EXPECT_FALSE(f.controller.loading());
    EXPECT_EQ(f.loadingSeen, (QList<bool>{true, false}));
}

TEST(ControllerIntegration, TheActionsRunInTheirOrderAndEachEndsWithARefresh)
{
    {
        Fixture f;
        // Unlinking and clearing come before the refresh, so the refresh reads the state they
        // leave behind; the logout follows as the last step.
        runTask(f.controller.disconnectFirebase("u1", projectAt(QStringLiteral("/a"))));
        EXPECT_EQ(f.fake->events,
                  (QStringList{"unlink p1 /a", "clear u1", "compact u1", "binding p1 /a", "logout"}));
        EXPECT_TRUE(f.controller.identities().isEmpty());
        EXPECT_FALSE(f.controller.binding().has_value());
    }
    {
        Fixture f;
        // Without a project there is nothing to unlink and no binding to read, but the user is
        // still cleared and logged out.
        runTask(f.controller.disconnectFirebase("u1", std::nullopt));
        EXPECT_EQ(f.fake->events, (QStringList{"clear u1", "compact u1", "logout"}));
    }
    {
        Fixture f;
        // The flag true shows up as "force" in the connect call. Without a project, as further
        // down, the same action asks for a login instead.
        EXPECT_TRUE(runTask(f.controller.connectFirebase(nullptr, true, "u1", projectAt(QStringLiteral("/a")))));
        EXPECT_EQ(f.fake->events, (QStringList{"connect p1 force", "compact u1", "binding p1 /a"}));
        f.fake->events.clear();
        f.fake->dialogAnswer = std::nullopt;
        // An unanswered dialog gives false, and the refresh runs all the same.
        EXPECT_FALSE(runTask(f.controller.connectFirebase(nullptr, false, "u1", std::nullopt)));
        EXPECT_EQ(f.fake->events, (QStringList{"login", "compact u1"}));
    }
    {
        Fixture f;
        runTask(f.controller.setActiveGoogleIdentity("g2", "u1", std::nullopt));
        EXPECT_EQ(f.fake->events, (QStringList{"active g2 u1", "compact u1"}));
        ASSERT_TRUE(f.controller.activeIdentity().has_value());
        // g1 was active at the start, so g2 here comes from the refresh that follows the switch.
        EXPECT_EQ(f.controller.activeIdentity()->identityId, "g2");
    }
}

} // namespace
