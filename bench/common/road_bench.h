#pragma once
// What the benchmarks that walk the program's road share: the program set up
// as the road tests set it up (a home of its own, the providers, the agent
// sidecar from this checkout), the road to a new web project in the editor,
// and the end of every process the benchmark started, also when it fails.
// For benchmarks linked with the tests' road library.

#include "road_walk.h"

#include "infra/settings/app_settings.h"
#include "main/app_main.h"
#include "controller/app_controllers/app_controllers.h"
#include "services/ai/agent/cursor_agent_runtime.h"
#include "services/ai/tools/cursor_sidecar_process.h"
#include "services/runtime/bundled_cursor_sidecar_helper.h"
#include "support/main/test_home.h"

#include <QApplication>
#include <QElapsedTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <sys/prctl.h>

// The home comes first: the application reads its settings from it.
struct RoadBenchProgram {
    RoadBenchProgram(int& argc, char** argv) : app(argc, argv)
    {
        // Orphaned grandchildren come to this program, so it can end them.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        AppSettings::reload();
        AppMain::installProviders();
        BundledCursorSidecarHelper::setDeveloperSourceForTesting(std::optional<QString>(ORVANE_SOURCE_ROOT "/sidecar"));
    }

    const TestHome home;
    QApplication app;
};

// Ends the sidecar through its owner, then whatever this program started that
// is still there: asked first, then killed.
inline void endEverythingStarted()
{
    appContainer().read(cursorAgentRuntime).sidecar().resetForTesting();
    for (int pass = 0; pass < 2; ++pass) {
        QElapsedTimer waited;
        waited.start();
        while (!road::livingChildren().isEmpty() && waited.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (const QString& child : road::livingChildren())
            ::kill(pid_t(child.section(u' ', 0, 0).toLongLong()), pass == 0 ? SIGTERM : SIGKILL);
    }
}

// Says why the benchmark cannot go on, ends what it started and exits.
[[noreturn]] inline void failBench(const char* program, const QString& why)
{
    std::fprintf(stderr, "%s: %s\n", program, why.toUtf8().constData());
    endEverythingStarted();
    std::exit(1);
}

// Sign-in of a new user and a new web project, to its editor; the first
// step's failure, or empty.
inline QString walkToNewWebProject(road::RoadWalk& walk, const QString& projectName)
{
    for (const QString& failed : {walk.start(),
                                  walk.signInNewUser(QStringLiteral("ada@analytical.example"), QStringLiteral("Ada Lovelace")),
                                  walk.createWebProject(projectName)})
        if (!failed.isEmpty())
            return QStringLiteral("the road to the editor: ") + failed;
    return {};
}
