/*
 * Closes an open project through a fixed series of calls on OpenProjectTeardown, each wrapped so
 * that an exception is printed and the series goes on. Awaited steps hold the series until they
 * end, started steps run on beside it, and plain steps finish in place. Started steps may still be
 * running when the teardown returns, so the object passed in must outlive them.
 */
#include "services/project/project_deletion_teardown.h"

#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"

#include <QDebug>

#include <functional>

namespace {

// Call it inside a catch block; elsewhere current_exception is null.
void printTeardownFailure(const char* step)
{
    qCWarning(lcProject).noquote() << QStringLiteral("ControllerDashboard._tearDownDeletingProject: %1 \u2014 ")
                                              .arg(QLatin1String(step)) +
                                          ErrorText::of(std::current_exception());
}

// Takes make by value so that the coroutine frame keeps the callable alive after startStep has
// returned.
QCoro::Task<void> awaitStep(const char* step, std::function<QCoro::Task<void>()> make)
{
    try {
        auto running = make();
        co_await running;
    } catch (...) {
        printTeardownFailure(step);
    }
}

void startStep(const char* step, std::function<QCoro::Task<void>()> make)
{
    GuardedScope::start(awaitStep(step, std::move(make)));
}

void callStep(const char* step, const std::function<void()>& action)
{
    try {
        action();
    } catch (...) {
        printTeardownFailure(step);
    }
}

} // namespace

namespace ProjectDeletionTeardown {

QCoro::Task<void> tearDownDeletingProject(OpenProjectTeardown& open, QString projectId)
{
    const std::optional<QString> selected = open.selectedProjectId();
    if (!selected || *selected != projectId)
        co_return;
    auto aborting = awaitStep("abort turn", [&open] { return open.abortActiveTurnForWorkspaceLeave(); });
    co_await aborting;
    startStep("edit lock", [&open] { return open.stopEditorLockSession(); });
    startStep("presence", [&open] { return open.stopPresenceSession(); });
    // Capturing projectId by reference works because callStep runs the action before it returns.
    callStep("unclean session", [&] { open.clearUncleanEditorSession(projectId); });
    callStep("agent workspace", [&] { open.resetCursorWorkspace(); });
    startStep("editor state", [&open] { return open.resetEditorState(); });
    callStep("skills", [&] { open.clearSkillsForClosedProject(); });
    callStep("remote watch", [&] { open.stopWatchingRemoteChanges(); });
    startStep("language services", [&open] { return open.detachEditorLanguage(); });
    auto previews = awaitStep("preview builds", [&open] { return open.stopAllPreviewBuilds(); });
    co_await previews;
    callStep("chat session", [&] { open.resetChatSessionState(); });
    callStep("clear project", [&] { open.clearProject(); });
}

} // namespace ProjectDeletionTeardown
