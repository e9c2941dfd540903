#pragma once
// The library's entry, called by the host once the QApplication and the main
// window exist and the platform plugins are registered.

#include "widgets/common/ui_utils/screenshot_views.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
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

// The neighbours of the entry sequence, which runs their steps in this order:
// the first frame held, the window, the backend, the crash hooks, Google
// sign-in, the storage; then analytics and the font preload started, the root
// view shown, and the editor's warm-up started. The awaited steps run strictly
// one after another. Every error of the sequence, started steps included, goes
// to EntryErrors; an error of an awaited step ends the sequence there.
class EntryWindow {
public:
    virtual ~EntryWindow() = default;
    virtual void holdFirstFrame() = 0;
    virtual QCoro::Task<void> init() = 0;
    virtual void showRootView() = 0;
};

// The services the program starts before its first view.
class EntryServices {
public:
    virtual ~EntryServices() = default;
    virtual QCoro::Task<void> initFirebase() = 0;
    virtual void installCrashHooks() = 0;
    virtual QCoro::Task<void> initGoogleSignIn() = 0;
    virtual QCoro::Task<void> initStorage() = 0;
    virtual QCoro::Task<void> initAnalytics() = 0;
    virtual QCoro::Task<void> preloadFonts() = 0;
};

// The editor core, warmed up after the first view; a failed start is only printed.
class EntryEditorCore {
public:
    virtual ~EntryEditorCore() = default;
    virtual QCoro::Task<void> warmup() = 0;
    virtual bool isInitialized() = 0;
    virtual std::optional<QString> lastError() = 0;
};

class EntryErrors {
public:
    virtual ~EntryErrors() = default;
    virtual void reportZoneError(const QString& error, const QString& stack) = 0;
};

struct EntryNeighbours {
    std::shared_ptr<EntryWindow> window;
    std::shared_ptr<EntryServices> services;
    std::shared_ptr<EntryEditorCore> editorCore;
    std::shared_ptr<EntryErrors> errors;
};
EntryNeighbours applicationEntryNeighbours(QMainWindow* window);
// Completes once the awaited steps are done and the root view is shown (or an
// awaited step failed).
QCoro::Task<void> runEntry(EntryNeighbours entry);

// Views that `./dev screenshot NAME` can render. The screenshot files hand
// back their lists and `run` registers them; the host shows the one asked for
// and saves a PNG.
using ViewFactory = ScreenshotViewFactory;
void registerScreenshotView(const QString& name, ViewFactory factory);
ViewFactory screenshotView(const QString& name);
QStringList screenshotViewNames();

} // namespace AppMain
