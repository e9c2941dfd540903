/*
 * Runs searches against a fake ripgrep and reads back the results, query, failure text and
 * searching flag that the controller publishes. A search is a task that a test either runs to its
 * end at once or holds while it starts another, which is how two searches come to overlap. The
 * last test starts no search and counts change signals alone.
 */
#include "controller/find_in_files_controller/controller_find_in_files.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/fake_ripgrep.h"

#include <gtest/gtest.h>

namespace {

QStringList paths(const ControllerFindInFiles& controller)
{
    QStringList out;
    for (const auto& match : controller.results())
        out << match.path;
    return out;
}

} // namespace

TEST(ControllerFindInFiles, ANewerSearchOrAnEmptyQuerySupersedesARunningOne)
{
    FakeRipgrep rg;
    rg.echoQueries();
    ControllerFindInFiles controller;

    // A search for "old" still runs when "new" starts: only "new" publishes.
    auto older = controller.search(rg.project(), "old");
    EXPECT_TRUE(controller.searching());
    // The query keeps its first line without the outer spaces: "  new\nlines" becomes "new", whose
    // echoed match is new.txt.
    runTask(controller.search(rg.project(), "  new\nlines"));
    // Finishing the older task last shows that its end neither replaces new.txt nor changes the
    // query.
    runTask(std::move(older));
    EXPECT_EQ(paths(controller), QStringList{"new.txt"});
    EXPECT_EQ(controller.query(), "new");
    EXPECT_FALSE(controller.searching());

    // Whitespace only: the results go at once and the running search is dropped.
    auto running = controller.search(rg.project(), "late");
    runTask(controller.search(rg.project(), " \r\n "));
    EXPECT_TRUE(controller.results().isEmpty());
    EXPECT_FALSE(controller.searching());
    runTask(std::move(running));
    EXPECT_TRUE(controller.results().isEmpty()) << "a superseded search publishes nothing";
    EXPECT_FALSE(controller.searching());
}

TEST(ControllerFindInFiles, AFailureClearsTheResultsAndShowsItsText)
{
    FakeRipgrep rg;
    rg.echoQueries();
    ControllerFindInFiles controller;
    runTask(controller.search(rg.project(), "kept"));
    // With no result here, the count of 0 after the failure would not show that anything was
    // cleared.
    ASSERT_EQ(controller.resultCount(), 1);

    runTask(controller.search(rg.project() + "/gone", "kept"));
    EXPECT_EQ(controller.failureText(), "Bad state: Project folder not found");
    EXPECT_EQ(controller.resultCount(), 0);
    runTask(controller.search(QString(), "kept"));
    EXPECT_EQ(controller.failureText(), "Bad state: No project folder linked");

    runTask(controller.search(rg.project(), "kept"));
    EXPECT_FALSE(controller.failureText().has_value()) << "the next search clears it";
    EXPECT_EQ(controller.resultCount(), 1);
}

TEST(ControllerFindInFiles, VisibilityAndQueryNotifyOnlyOnChange)
{
    ControllerFindInFiles controller;
    int notices = 0;
    QObject::connect(&controller, &ControllerFindInFiles::changed, [&] { ++notices; });
    controller.hide();
    // A new controller is already hidden with an empty query, so neither call is a change.
    controller.setQuery(QString());
    EXPECT_EQ(notices, 0);
    controller.reveal();
    controller.setQuery("a");
    controller.setQuery("a");
    EXPECT_TRUE(controller.visible());
    // One notice from reveal() and one from the first "a"; the repeated "a" adds none.
    EXPECT_EQ(notices, 2);
    controller.hide();
    EXPECT_FALSE(controller.visible());
    EXPECT_EQ(notices, 3);
}
