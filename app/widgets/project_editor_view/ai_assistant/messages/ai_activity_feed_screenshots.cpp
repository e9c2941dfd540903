// A streaming message's work log: thinking, an unfolded explore group, sub-agent
// tasks, a finished and a running command, a failed one, file changes and a
// status line; and a finished message's folded log under it.
#include "widgets/project_editor_view/ai_assistant/messages/ai_activity_feed_screenshots.h"

#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "services/ai/display/ai_work_log_expansion_store.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_assistant_page_screenshots.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_activity_feed_widget.h"
#include "widgets/project_editor_view/ai_assistant/work_log/ai_command_block_widget.h"
#include "widgets/project_editor_view/ai_assistant/work_log/ai_explore_group_widget.h"
#include "widgets/project_editor_view/ai_assistant/work_log/ai_work_log_workspace.h"

#include <QTimer>
#include <QVBoxLayout>

namespace {

// Stands in for the workbench: it reports no project folder and ignores requests to open a file,
// so the log can be drawn without a project.
class SampleWorkspace final : public AiWorkLogWorkspace {
public:
    std::optional<QString> projectFolder() const override { return std::nullopt; }
    void revealAndOpen(const QString&) override {}
};

// The label is the row's text and the target is the file's path, set apart so that the path need
// not be read back out of the label.
AiActivityItem read(const QString& label, const QString& target)
{
    AiExploreActivity explore;
    explore.kind = AiExploreKind::fileRead;
    explore.label = label;
    explore.target = target;
    return AiActivityItem::fromExplore(explore);
}

// For searches, which have no file behind them, so the target stays unset.
AiActivityItem explore(AiExploreKind kind, const QString& label)
{
    AiExploreActivity explore;
    explore.kind = kind;
    explore.label = label;
    return AiActivityItem::fromExplore(explore);
}

// The status and description go in twice, joined in the label and as fields of their own: "done"
// and "Audit the routes" give the label "Task [done] — Audit the routes". A task with nothing to
// report passes an empty detail.
AiActivityItem task(const QString& description, const QString& status, const QString& detail)
{
    AiExploreActivity task;
    task.kind = AiExploreKind::task;
    task.label = QStringLiteral("Task [%1] \u2014 %2").arg(status, description);
    task.taskDescription = description;
    task.taskStatus = status;
    task.taskDetail = detail;
    task.taskModel = QStringLiteral("Explorer");
    return AiActivityItem::fromExplore(task);
}

// Success is derived and never passed: running false with error false is a success, running true
// with error false is neither success nor failure yet, and running false with error true is a
// failure.
AiActivityItem command(const QString& id, const QString& title, const QStringList& commands, const QStringList& output,
                       bool running, bool error)
{
    AiCommandActivity command;
    command.blockId = id;
    command.title = title;
    command.commands = commands;
    command.outputLines = output;
    command.isRunning = running;
    command.isError = error;
    command.isSuccess = !running && !error;
    return AiActivityItem::fromCommand(command);
}

// The line counts are set directly and do not come from the content, which is only a short filler.
AiActivityItem file(const QString& path, int additions, int deletions)
{
    auto card = std::make_shared<AiFileDiffActivity>();
    card->path = path;
    card->additions = additions;
    card->deletions = deletions;
    card->hunkCount = 1;
    card->newContent = QStringLiteral("x");
    return AiActivityItem::fromFileDiff(card);
}

QWidget* workLogView(AiFileDiffCardSide& fileDiffs)
{
    // The neighbours hold references to the workspace and the store, and the returned page goes on
    // using them after this function ends, so both must be static.
    static SampleWorkspace workspace;
    static AiWorkLogExpansionStore expansions;
    const AiWorkLogNeighbours neighbours{workspace, expansions, fileDiffs.cards(), aiScreenshotDiagrams()};
    const auto [page, layout] = aiScreenshotPage();

    AiWorkLogInputs streaming;
    // Fold choices are stored under the message id, so each of the logs below has its own id; a
    // shared one would make them share a fold state.
    streaming.messageId = QStringLiteral("screenshot-streaming");
    streaming.streaming = true;
    // Shown in the header as given; the widget does not count the items to check it.
    streaming.summary = QStringLiteral("Worked through 6 reads, 3 commands and 2 file changes");
    streaming.timeline = {
        AiChatTimelineThinking{QStringLiteral("The login screen needs a form and a route; read the router first, "
                                              "then check how the theme names its colours."),
                               2400, false},
        AiChatTimelineActivities{{
            read(QStringLiteral("Read router.dart L1-80"), QStringLiteral("lib/router.dart")),
            read(QStringLiteral("Read theme.dart"), QStringLiteral("lib/theme.dart")),
            explore(AiExploreKind::search, QStringLiteral("Grepped LoginForm in lib")),
            explore(AiExploreKind::webSearch, QStringLiteral("Searched web \u2014 form validation patterns")),
            task(QStringLiteral("Audit the routes for screens that need sign-in"), QStringLiteral("done"), QString()),
            task(QStringLiteral("Collect the colours the theme defines"), QStringLiteral("running"),
                 QStringLiteral("Reading lib/theme.dart")),
            command(QStringLiteral("c1"), QStringLiteral("Checking the build"), {QStringLiteral("flutter analyze")},
                    {QStringLiteral("Analyzing app..."), QStringLiteral("No issues found!"),
                     QStringLiteral("exit code: 0")},
                    false, false),
            file(QStringLiteral("lib/login/main.dart"), 42, 3),
            file(QStringLiteral("lib/home/main.dart"), 5, 1),
            command(QStringLiteral("c2"), QStringLiteral("Running the tests"),
                    {QStringLiteral("flutter test"), QStringLiteral("flutter test --tags golden")},
                    {QStringLiteral("00:02 +12: loading test/login_test.dart"),
                     QStringLiteral("00:04 +17: All tests so far passed")},
                    true, false),
        }},
    };
    // Made without a parent; adding it to the page's layout below gives it one.
    auto* live = new AiCollapsibleActivityLogWidget(neighbours);
    live->setInputs(streaming);
    layout->addWidget(live);

    AiWorkLogInputs finished;
    finished.messageId = QStringLiteral("screenshot-finished");
    // Blank on purpose: the header trims it to nothing and falls back to "Show work log".
    finished.summary = QStringLiteral("   ");
    // Only the flat list of activities is filled here, with no timeline, so this message takes the
    // other way into the log. The command is not running and has an error, which makes it the
    // failed one.
    finished.activities = {command(QStringLiteral("c3"), QStringLiteral("Running command"), {QStringLiteral("npm run build")},
                                   {QStringLiteral("error: Cannot find module 'vite'"), QStringLiteral("exit code: 1")},
                                   false, true)};
    auto* folded = new AiCollapsibleActivityLogWidget(neighbours);
    folded->setInputs(finished);
    layout->addWidget(folded);
    auto* opened = new AiCollapsibleActivityLogWidget(neighbours);
    // The folded log above took its own copy of the inputs, so changing `finished` here does not
    // reach it.
    finished.messageId = QStringLiteral("screenshot-finished-open");
    finished.summary = QStringLiteral("Ran 1 command");
    opened->setInputs(finished);
    // Goes through the header's click, the same path a user takes, so the fold state and the store
    // change together.
    opened->header().click();
    layout->addWidget(opened);
    // Takes the spare height, which keeps the logs together at the top of the page.
    layout->addStretch();

    // Unfold the first explore group and the commands, as a user would.
    GuardedScope::post(page, [page] {
        // Gives the first group found, or null when none has been built, in which case nothing is
        // toggled.
        if (auto* group = page->findChild<AiExploreGroupWidget*>())
            group->toggle();
        // The list is complete before the loop starts, so views that change while a card toggles
        // do not disturb it. Cards already open are skipped because toggle would fold them. A
        // folded log has no views and so adds no cards here.
        for (auto* card : page->findChildren<AiCommandBlockWidget*>())
            if (!card->isExpanded())
                card->toggle();
    });
    return page;
}

} // namespace

ScreenshotViews aiWorkLogScreenshotViews(std::shared_ptr<AiFileDiffCardSide> fileDiffs)
{
    ScreenshotViews views;
    // The lambda keeps its own shared pointer, so the cards' side lives as long as the entry does,
    // even after the caller lets go of its own. The page is built only when the entry is called.
    views.emplaceBack(QStringLiteral("ai-work-log"), [fileDiffs](QMainWindow*) { return workLogView(*fileDiffs); });
    return views;
}
