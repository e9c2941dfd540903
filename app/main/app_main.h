#pragma once
// The library's entry, called by the host once the QApplication and the main
// window exist and the platform plugins are registered.

#include "widgets/common/ui_utils/screenshot_views.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QMainWindow;
class QWidget;

namespace AppMain {

// Hands the lower layers what they are given from above instead of including
// it: the controllers' wiring (how the container makes each controller with
// its neighbours), the crash reports' sink (the remote error log) and the
// agent client's sidecar. run() does it first; a program that uses the library without run()
// (a test or benchmark program) calls it itself. Calling it again changes
// nothing.
void installProviders();

// Starts what can run on worker threads while the host registers the platform
// plugins (the embedded backend's start): the theme's font preload, whose
// worker fills the font database from the platform's fonts. The host calls it
// before registering them; without it, run() starts the same preload later.
void startEarlyWork();

// Sets the library up inside the host's main window: runs the entry sequence
// (without waiting for it) that prepares the services, shows the root view and
// starts the editor's warm-up. With --screenshot among the program's arguments
// only the screenshot views are registered: the host shows the one it asks for.
void run(QMainWindow* window);

// The ordered quit of a confirmed window close, without asking (for a
// termination signal); a plain quit of the event loop before the library runs.
void quitOrderly(QMainWindow* window);

// The entry sequence's steps, in their order. The awaited ones run strictly one
// after another; analytics, the font preload and the editor warm-up are only
// started. Every error of the sequence, started steps included, goes to
// `reportZoneError`; an error of an awaited step ends the sequence there.
struct EntrySteps {
    std::function<void()> holdFirstFrame;
    std::function<QCoro::Task<void>()> initWindow;
    std::function<QCoro::Task<void>()> initFirebase;
    std::function<void()> installCrashHooks;
    std::function<QCoro::Task<void>()> initGoogleSignIn;
    std::function<QCoro::Task<void>()> initStorage;
    std::function<QCoro::Task<void>()> initAnalytics;
    std::function<QCoro::Task<void>()> preloadFonts;
    std::function<void()> showRootView;
    std::function<QCoro::Task<void>()> warmupEditor;
    std::function<bool()> editorCoreInitialized;
    std::function<std::optional<QString>()> editorCoreLastError;
    std::function<void(const QString& error, const QString& stack)> reportZoneError;
};
EntrySteps applicationEntrySteps(QMainWindow* window);
// Completes once the awaited steps are done and the root view is shown (or an
// awaited step failed).
QCoro::Task<void> runEntry(EntrySteps steps);

// Views that `./dev screenshot NAME` can render. The screenshot files hand
// back their lists and `run` registers them; the host shows the one asked for
// and saves a PNG.
using ViewFactory = ScreenshotViewFactory;
void registerScreenshotView(const QString& name, ViewFactory factory);
ViewFactory screenshotView(const QString& name);
QStringList screenshotViewNames();

} // namespace AppMain
