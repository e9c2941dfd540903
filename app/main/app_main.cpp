/*
 * Starts the application around its main window. run() fills the container, hooks the process-wide
 * helpers up to it and then starts runEntry(), which brings up the window, Firebase, crash hooks,
 * sign-in and storage in that order before it shows the root view. runEntry() reaches these
 * through EntryNeighbours, whose implementations here mostly forward to helpers. Screenshot views
 * live in one map from name to factory; the program's own are added at the first lookup, and with
 * --screenshot run() returns before the entry sequence starts.
 */
#include "main/app_main.h"

#include "infra/logging/start_trace.h"

#include "controller/account_controller/account_personal_key_source.h"
#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "main/firebase_cli_app_neighbours.h"
#include "main/firebase_project_setup_app_hooks.h"
#include "main/firebase_user_side_app_neighbours.h"
#include "main/integration_app_dialogs.h"
#include "controller/app_wiring/integration_wiring.h"
#include "controller/app_wiring/app_wiring.h"
#include "controller/cursor_workspace_controller/cursor_workspace_links.h"
#include "controller/app_wiring/debug_controller_app_neighbours.h"
#include "controller/first_view_controller/controller_first_view.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/network_controller/controller_network.h"
#include "controller/runtime_install_controller/controller_runtime_install.h"
#include "infra/locale/get_storage_helper.h"
#include "services/ai/core/ai_token_estimator.h"
#include "infra/locale/model_api_key_store.h"
#include "main/orvane_builder_app.h"
#include "infra/custom_text_size/custom_text_size.h"
#include "model/ide/dart_cleanup_progress.h"
#include "model/ai/ai_cursor_durable_checkpoint_helper.h"
#include "remote/cursor/ai_cursor_transport_metrics.h"
#include "services/ai/tools/ai_web_project_checks.h"
#include "services/app_update/app_auto_update_helper.h"
#include "services/ide/web_project_check_helper.h"
#include "services/account/google_sign_in_helper.h"
#include "infra/analytics/analytics_helper.h"
#include "infra/app_lifecycle/after_first_screen.h"
#include "infra/app_lifecycle/user_input_quiet.h"
#include "infra/crash/app_crash_report_helper.h"
#include "infra/crash/guarded_scope.h"
#include "remote/firebase/crud_firebase_storage/crud_firebase_storage.h"
#include "remote/firebase/crud_firestore/firestore_error_log.h"
#include "services/ai/agent/cursor_agent_runtime.h"
#include "remote/firebase/crud_firestore/firestore_crash_report_sink.h"
#include "services/ai/context/orvane_flutter_template_skill_source.h"
#include "services/ai/context/orvane_skill_runtime.h"
#include "services/project/project_cloud_files.h"
#include "infra/disk_space/disk_space_notice_helper.h"
#include "infra/error/error_text.h"
#include "services/firebase/firebase_core_helper.h"
#include "services/git/git_diff_baseline_helper.h"
#include "services/git/git_workflow_helper.h"
#include "services/orvane/orvane_verify_bridge_server.h"
#include "infra/pickers/native_chooser.h"
#include "services/runtime/firebase_rest_cli_neighbours.h"
#include "services/runtime/runtime_bootstrap_coordinator.h"
#include "services/runtime/scrivel_bootstrap_helper.h"
#include "services/ide/scrivel_editor_warmup_helper.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/window/launch_screen_holder.h"
#include "infra/window/refresh_rate_animation_driver.h"
#include "infra/navigation/route_unavailable_notice.h"
#include "infra/navigation_service/app_routes.h"
#include "widgets/common/ui_utils/pickers/file_dialog_chooser.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"
#include "widgets/common/ui_utils/window/desktop_window_helper.h"
#include "widgets/common/ui_utils/window/qt_window_manager.h"
#include "widgets/common/ui_utils/window/window_frame_pacer.h"
#include "view/complete_profile_view/complete_profile_screenshots.h"
#include "view/create_project_view/create_project_screenshots.h"
#include "widgets/project_editor_view/ide_task_progress_panel.h"
#include "view/dashboard_view/dashboard_screenshots.h"
#include "view/project_editor_view/ai_file_diff_app_neighbours.h"
#include "view/project_editor_view/editor_controllers_app.h"
#include "view/dashboard_view/dashboard_view.h"
#include "view/first_view/first_view.h"
#include "view/sign_in_view/sign_in_view.h"
#include "widgets/account/account_entrance.h"
#include "widgets/kit_gallery/kit_gallery_view.h"
#include "widgets/kit_gallery/kit_toolbar_view.h"
#include "main/app_release_screenshots.h"
#include "main/app_update_screenshots.h"
#include "main/editor_decoration_screenshots.h"
#include "main/editor_screenshots.h"
#include "main/editor_popup_screenshots.h"
#include "main/runtime_setup_screenshots.h"
#include "widgets/popup/runtime_bootstrap_panel_widget.h"
#include "widgets/common/orvane_logo_image.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/popup/local_account_chooser_dialog.h"
#include "widgets/popup/runtime_licence_dialog.h"
#include "widgets/popup/support_access_mode_dialog.h"
#include "widgets/project_editor_view/editor_highlight_gallery_view.h"
#include "main/editor_screen_screenshots.h"
#include "main/explorer_screenshots.h"
#include "main/road_screenshots.h"
#include "main/terminal_screenshots.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_screenshots.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_toolbar_screenshots.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_context_usage_screenshots.h"
#include "widgets/project_editor_view/ai_assistant/ai_prompt_optimization_screenshots.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_header_screenshots.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_assistant_prose_screenshots.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_messages_screenshots.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_diagram_and_image_screenshots.h"
#include "view/project_editor_view/cloud_sync_screenshots.h"
#include "widgets/preview/device_manager_dialog_screenshots.h"
#include "widgets/preview/preview_url_with_copy_screenshots.h"
#include "view/accounting_view/accounting_view_screenshots.h"
#include "main/sales_screenshots.h"
#include "view/user_admin_view/user_admin_view_screenshots.h"
#include "view/billing_view/billing_view_screenshots.h"
#include "main/subview_screenshots.h"
#include "widgets/preview/audio_helper.h"
#include "widgets/preview/preview_views_screenshots.h"
#include "widgets/project_editor_view/docs_preview/docs_preview_screenshots.h"
#include "widgets/common/ui_utils/pickers/file_dialog_chooser_screenshots.h"
#include "widgets/popup/popup_dialogs_screenshots.h"
#include "widgets/project_editor_view/ai_assistant/ai_file_diff_screenshots.h"
#include "widgets/project_editor_view/editor_diff_review_screenshots.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_activity_feed_screenshots.h"
#include "widgets/project_editor_view/ai_assistant/ai_assistant_panel_screenshots.h"

#include <QApplication>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoreApplication>
#include <QDebug>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace {

// The one map behind registration and lookup. Being a QMap, it keeps its names sorted and holds
// one factory for a name.
QMap<QString, AppMain::ViewFactory>& screenshotViews()
{
    static QMap<QString, AppMain::ViewFactory> views;
    return views;
}

// Whether run() has asked for the program's own screenshot views, which are
// registered when a view is first looked up: making them makes the editor's
// controllers, which a start does not need before its first screen.
bool& ownScreenshotViewsDue()
{
    static bool due = false;
    return due;
}

void registerOwnScreenshotViews();

// Registers the program's own views if run() asked for them; the views
// registered since keep their place over them, as registered after them.
void registerOwnScreenshotViewsWhenDue()
{
    // The flag is cleared before the work, so the registration happens once and a lookup made
    // during it returns here at once.
    if (!std::exchange(ownScreenshotViewsDue(), false))
        return;
    // Inserting replaces, so the existing entries are set aside, the program's own go into an
    // empty map, and the saved ones are put back last. A "kit-toolbar" registered by run() would
    // thus win over one of the same name in the program's own lists.
    const QMap<QString, AppMain::ViewFactory> registeredSince = std::exchange(screenshotViews(), {});
    registerOwnScreenshotViews();
    for (auto it = registeredSince.cbegin(); it != registeredSince.cend(); ++it)
        screenshotViews().insert(it.key(), it.value());
}

// A started step: its error goes to the zone's handler and stops nothing.
QCoro::Task<void> startGuarded(std::shared_ptr<AppMain::EntryServices> services,
                               QCoro::Task<void> (AppMain::EntryServices::*step)(),
                               std::shared_ptr<AppMain::EntryErrors> errors)
{
    // The parameters are taken by value: the coroutine's frame shares ownership of the services
    // and the error handler, which therefore live until the step has ended, even if runEntry() is
    // done by then.
    try {
        // The call is inside the try because a step may throw before it returns a task. The member
        // pointer names a virtual method, so the implementation's override runs.
        QCoro::Task<void> running = ((*services).*step)();
        co_await running;
    } catch (...) {
        errors->reportZoneError(ErrorText::of(std::current_exception()), QString());
    }
}

// Warms up the editor core and tells two failures apart: a warm-up that ends without an
// initialized core is logged as a warning with its last error, while an exception goes to the
// error handler. Neither affects the root view, which is already shown.
QCoro::Task<void> startWarmup(AppMain::EntryNeighbours entry)
{
    try {
        QCoro::Task<void> warming = entry.editorCore->warmup();
        co_await warming;
        if (!entry.editorCore->isInitialized()) {
            const std::optional<QString> lastError = entry.editorCore->lastError();
            qWarning().noquote() << QStringLiteral("Orvane Rezidez: Scrivel failed to initialize — ")
                                        + lastError.value_or(QStringLiteral("unknown error"));
        }
    } catch (...) {
        entry.errors->reportZoneError(ErrorText::of(std::current_exception()), QString());
    }
}

// The window side of the entry sequence. It has to be made before the sequence runs, as its
// constructor makes the window manager that init() and showRootView() use.
class AppEntryWindow final : public AppMain::EntryWindow {
public:
    explicit AppEntryWindow(QMainWindow* window)
        : m_window(window), m_manager(new QtWindowManager(window, window)), m_screens(new QtScreenGeometry())
    {
        // Replaces the process-wide window manager as soon as the object is made, so merely
        // calling applicationEntryNeighbours() already has this effect.
        WindowManager::setInstance(m_manager);
    }
    void holdFirstFrame() override { appContainer().read(launchScreenHolder).hold(); }
    QCoro::Task<void> init() override { return DesktopWindowHelper::init(*m_manager, *m_screens); }
    void showRootView() override
    {
        // The main window takes ownership of its central widget and deletes the one it had before.
        // The root gets the window manager here, unlike the roots made by rootViewAt().
        m_window->setCentralWidget(
            new OrvaneBuilderApp(OrvaneBuilderApp::applicationOptions(m_manager, AppRoutes::firstView), m_window));
    }

private:
    // Not owned; it must stay alive until showRootView() has run.
    QMainWindow* m_window;
    QtWindowManager* m_manager;  // the window's child
    QtScreenGeometry* m_screens; // lives as long as the process
};

// The service side of the entry sequence. The methods hold no state of their own; what they start
// belongs to the container or to static helpers.
class AppEntryServices final : public AppMain::EntryServices {
public:
    // The host registers the platform plugins (the web view among them) before
    // it starts the library.
    QCoro::Task<void> initFirebase() override
    {
        return FirebaseCoreHelper::initializeApp(DefaultFirebaseOptions::currentPlatform());
    }
    void installCrashHooks() override { AppCrashReportHelper::install(); }
    QCoro::Task<void> initGoogleSignIn() override
    {
        return appContainer().read(googleSignInHelper).ensureInitialized();
    }
    // This is the same store whose address installProviders() gave to the token calibration, so
    // that one works with an initialized store from here on.
    QCoro::Task<void> initStorage() override { return appContainer().read(localKeyValueStore).init(); }
    // The analytics' set-up and its start event wait for the first screen's
    // first frame, with the rest of the work a start leaves until then (the
    // screens shown meanwhile follow them, AnalyticsRouteObserver).
    QCoro::Task<void> initAnalytics() override
    {
        // The step itself ends at once, with the real work left for later. An error in that work
        // therefore no longer passes through the catch in startGuarded().
        AfterFirstScreen::leave([] { GuardedScope::start(AnalyticsHelper::initGoogleAnalytics()); });
        co_return;
    }
    // startEarlyWork() starts the same preload, so preloadFonts() can be asked for more than once
    // in a process.
    QCoro::Task<void> preloadFonts() override { return ThemeHelper::instance().preloadFonts(); }
};

// The warm-up goes through one helper and its outcome is read from another, which is why
// startWarmup() asks isInitialized() after the wait instead of relying on the task's end.
class AppEntryEditorCore final : public AppMain::EntryEditorCore {
public:
    QCoro::Task<void> warmup() override { return ScrivelEditorWarmupHelper::warmup(); }
    bool isInitialized() override { return ScrivelBootstrapHelper::isInitialized(); }
    std::optional<QString> lastError() override { return ScrivelBootstrapHelper::lastError(); }
};

// Takes the errors caught in runEntry(), startGuarded() and startWarmup(). In run() the sink of
// the crash reports is set by installProviders() before any of these can report.
class AppEntryErrors final : public AppMain::EntryErrors {
public:
    void reportZoneError(const QString& error, const QString& stack) override
    {
        AppCrashReportHelper::reportZoneError(error, stack);
    }
};

// The verification's web checks are the web check helper's.
class WebProjectChecksOfHelper final : public AiWebProjectChecks {
public:
    bool isWebProjectRoot(const QString& folder) override { return WebProjectCheckHelper::isWebProjectRoot(folder); }
    QCoro::Task<QList<AnalyzerDiagnosticModel>> checkProject(QString root,
                                                             std::optional<QMap<QString, QString>> overrides) override
    {
        // Absent overrides are turned into an empty set, so the helper sees no difference between
        // the two.
        auto checking =
            WebProjectCheckHelper::checkProject(std::move(root), overrides.value_or(WebContentOverrides{}), m_analyzer);
        co_return co_await checking;
    }

private:
    // One analyzer for every check, so the Node.js it found is looked up once.
    OrvaneSourceAnalyzer m_analyzer;
};

// The process-wide services reach the application's controllers through these.
void linkServicesToControllers()
{
    // This and the links below need installProviders() to have run, since the runtime and the
    // bridge server come from the container.
    CursorApiKeyResolver::setPersonalKeySource(std::make_shared<AccountPersonalKeySource>());
    appContainer().read(cursorAgentRuntime).service().setWorkspaceIndex(std::make_shared<ApplicationCursorWorkspaceIndex>());
    // A function is handed over, not a list of roots, so no roots are worked out at this point.
    appContainer().read(verifyBridgeServer).setRootsSource(&codebaseIndexRoots);
    AiWebProjectChecks::install(std::make_shared<WebProjectChecksOfHelper>());
}

// The whole application root opened at `route`, for screenshots of full screens. It gets no window
// manager, and the returned widget is a child of `window`.
QWidget* rootViewAt(const QString& route, QMainWindow* window)
{
    return new OrvaneBuilderApp(OrvaneBuilderApp::applicationOptions(nullptr, route), window);
}

void registerOwnScreenshotViews()
{
    using AppMain::registerScreenshotView;
    // One diff side is shared by the work log, file diff, chat message and assistant panel lists
    // below, so their views work on the same object.
    const std::shared_ptr<AiFileDiffCardSide> fileDiffs = aiFileDiffAppNeighbours(editorAppControllers());
    // The order matters where a name occurs twice: the later list replaces the factory of the
    // earlier one, and the single registrations further down replace both.
    const ScreenshotViews lists[] = {KitGalleryView::screenshotViews(), runtimeSetupScreenshotViews(),
                                     accountingScreenshotViews(), salesScreenshotViews(), userAdminScreenshotViews(), billingScreenshotViews(), subviewScreenshotViews(),
                                     appUpdateScreenshotViews(), appReleaseScreenshotViews(),
                                     editorScreenshotViews(), explorerScreenshotViews(), editorScreenScreenshotViews(),
                                     roadScreenshotViews(), aiWorkLogScreenshotViews(fileDiffs), aiFileDiffScreenshotViews(fileDiffs), cloudSyncScreenshotViews(), previewUrlWithCopyScreenshotViews(), deviceManagerScreenshotViews(), previewViewsScreenshotViews([]() -> AudioHelper& { return appContainer().read(audioHelper); }), docsPreviewScreenshotViews(), popupDialogScreenshotViews(), fileDialogChooserScreenshotViews(),
                                     aiAssistantProseScreenshotViews(), aiChatMessagesScreenshotViews(fileDiffs), aiDiagramAndImageScreenshotViews([controllers = editorAppControllers()]() -> ControllerIdeSession& {
                                         // The session is asked for when a view needs it, not
                                         // while the list is put together.
                                         return controllers->ideSession();
                                     }),
                                     aiAssistantPanelScreenshotViews(editorAppControllers(), fileDiffs), aiComposerBarScreenshotViews(), aiComposerToolbarScreenshotViews(), aiContextUsageScreenshotViews(), aiPromptOptimizationScreenshotViews(),
                                     aiChatHeaderScreenshotViews(), terminalScreenshotViews(),
                                     editorDecorationScreenshotViews(), editorDiffReviewScreenshotViews(),
                                     scrivelPopupScreenshotViews()};
    // Just the factories are stored here; a view is made when its factory is called.
    for (const ScreenshotViews& views : lists)
        for (const auto& [name, factory] : views)
            registerScreenshotView(name, factory);
    registerScreenshotView(QStringLiteral("first-view"), [](QMainWindow*) -> QWidget* {
        ControllerFirstView& controller = appContainer().read(firstViewController);
        // A fixed value set before the view is made keeps the picture independent of how far a
        // start has come. The controller is the container's own, so the value stays set on it.
        controller.setLoadingValue(0.55);
        return new FirstView(controller, nullptr);
    });
    // The account screens, shown at rest (their entrance animations would
    // still run when the picture is taken).
    registerScreenshotView(QStringLiteral("sign-in"), [](QMainWindow* window) {
        // Has to come before the root is made, so that the entrance does not begin. The switch is
        // process-wide and these factories do not turn it on again, so screens made later are at
        // rest too.
        AccountEntrance::setAnimationsEnabled(false);
        return rootViewAt(AppRoutes::signInView, window);
    });
    registerScreenshotView(QStringLiteral("account-banned"), [](QMainWindow* window) {
        AccountEntrance::setAnimationsEnabled(false);
        return rootViewAt(AppRoutes::accountBannedView, window);
    });
    registerScreenshotView(QStringLiteral("multi-account"), [](QMainWindow* window) {
        AccountEntrance::setAnimationsEnabled(false);
        return rootViewAt(AppRoutes::multiAccountView, window);
    });
    // The local account chooser over the sign-in screen, as Google sign-in opens it.
    registerScreenshotView(QStringLiteral("account-chooser"), [](QMainWindow* window) {
        AccountEntrance::setAnimationsEnabled(false);
        QWidget* root = rootViewAt(AppRoutes::signInView, window);
        // Posted on the root instead of opened directly: the sign-in screen has only just been
        // made here, and the chooser has to come up over it.
        GuardedScope::post(root, [window] {
            LocalAccountChooserDialog::open(window, {{QStringLiteral("ann@example.com"), QStringLiteral("Ann Lee")}});
        });
        return root;
    });
    registerScreenshotView(QStringLiteral("maintenance"),
                           [](QMainWindow* window) { return rootViewAt(AppRoutes::maintenanceView, window); });
    registerScreenshotView(QStringLiteral("no-internet"),
                           [](QMainWindow* window) { return rootViewAt(AppRoutes::noInternetView, window); });
    registerScreenshotView(QStringLiteral("update-required"),
                           [](QMainWindow* window) { return rootViewAt(AppRoutes::oldAppVersionView, window); });
    // The profile wizard on each of its steps, over a sample user.
    for (const QString& name : CompleteProfileScreenshots::names()) {
        // The name is captured by value because the factory runs long after this loop has ended.
        registerScreenshotView(name, [name](QMainWindow* window) {
            // The order is fixed: the sample user must be in place when the wizard is built, and
            // the final set-up needs the finished root to work on.
            CompleteProfileScreenshots::installSampleUser(name);
            QWidget* root = rootViewAt(AppRoutes::completeProfileView, window);
            CompleteProfileScreenshots::finishSetUp(name, root);
            return root;
        });
    }
    for (const QString& name : DashboardScreenshots::names())
        registerScreenshotView(name, [name](QMainWindow*) { return DashboardScreenshots::create(name); });
    // The flag selects the panel's state: false shows the tasks under way, true shows them done.
    registerScreenshotView(QStringLiteral("ide-task-progress"),
                           [](QMainWindow*) { return createIdeTaskProgressScreenshot(false); });
    registerScreenshotView(QStringLiteral("ide-task-progress-done"),
                           [](QMainWindow*) { return createIdeTaskProgressScreenshot(true); });
    // The panel takes its state from a progress value made on the spot, so no clean-up has to run
    // for this picture or the next.
    registerScreenshotView(QStringLiteral("dart-cleanup-progress"), [](QMainWindow*) {
        return createIdeTaskProgressScreenshot(DartCleanupProgress::fixing().view());
    });
    registerScreenshotView(QStringLiteral("dart-cleanup-failed"), [](QMainWindow*) {
        return createIdeTaskProgressScreenshot(DartCleanupProgress::error(QStringLiteral("lib/main.dart:3:1: Expected ';'.")).view());
    });
    for (const QString& name : CreateProjectScreenshots::names())
        registerScreenshotView(name, [name](QMainWindow*) { return CreateProjectScreenshots::create(name); });
    registerScreenshotView(QStringLiteral("offline"), [](QMainWindow* window) {
        // The root is made first and the status changes afterwards, so the offline state arrives
        // as a change in a running application. It is set on the container's network controller
        // and stays there after the picture.
        QWidget* root = rootViewAt(AppRoutes::signInView, window);
        appContainer().read(networkController).onStatusChanged(ConnectivityStatus::disconnected);
        return root;
    });
}

// A snack bar of plain text through `messenger`; nothing when it is gone.
void showText(OrvaneScaffoldMessenger* messenger, const QString& text)
{
    if (!messenger)
        return;
    OrvaneSnackBar notice;
    notice.content = text;
    messenger->showSnackBar(notice);
}

// Every snack bar of the window goes through its messenger; the disk-space
// notice is one of them. Without the window's messenger the notice is printed
// again (unless a later window's messenger took over meanwhile).
void installSnackBarMessenger(QMainWindow* window)
{
    // Used below as the receiver of the route connection, which Qt removes when the messenger is
    // destroyed; that is why the lambda there may hold a plain pointer.
    OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::install(window);
    // A control that leads to a screen this build does not have says so.
    QObject::connect(&appContainer().read(navigatorController), &ControllerNavigator::routeUnavailable, messenger,
                     [messenger](const QString& name) {
                         showText(messenger, RouteUnavailableNotice::text(name));
                     });
    // The sink is held by a static helper and can be called after the window has gone. The guarded
    // pointer is null by then, and showText() does nothing with null.
    DiskSpaceNoticeHelper::setNoticeSink([messenger = QPointer<OrvaneScaffoldMessenger>(messenger)](const QString& message) {
        showText(messenger, message);
    });
    // Shared by all calls of this function: it remembers the messenger that set the sink last.
    static const QObject* noticeOwner = nullptr;
    noticeOwner = messenger;
    // The captured pointer is compared as an address and never followed, as the messenger is
    // already being destroyed when this runs.
    QObject::connect(messenger, &QObject::destroyed, [owner = static_cast<const QObject*>(messenger)] {
        // With windows A and B installed in that order, the end of A finds B as the owner and
        // leaves B's sink alone; the end of B then clears it.
        if (noticeOwner != owner)
            return;
        noticeOwner = nullptr;
        DiskSpaceNoticeHelper::setNoticeSink({});
    });
}

} // namespace

namespace AppMain {

// Makes the real neighbours for runEntry(); other implementations of the same interfaces can be
// passed to it instead.
EntryNeighbours applicationEntryNeighbours(QMainWindow* window)
{
    return {std::make_shared<AppEntryWindow>(window), std::make_shared<AppEntryServices>(),
            std::make_shared<AppEntryEditorCore>(), std::make_shared<AppEntryErrors>()};
}

// Runs the start in a fixed order, one awaited step after the other. `entry` is taken by value, so
// the coroutine keeps all four neighbours alive across its waits.
QCoro::Task<void> runEntry(EntryNeighbours entry)
{
    try {
        StartTrace::mark("entry");
        // Comes before the first wait, because the event loop may run during a wait and the window
        // could draw a frame too early.
        entry.window->holdFirstFrame();
        QCoro::Task<void> window = entry.window->init();
        co_await window;
        StartTrace::mark("entry-window");
        QCoro::Task<void> firebase = entry.services->initFirebase();
        co_await firebase;
        StartTrace::mark("entry-backend");
        // Follows Firebase and precedes sign-in and storage, so the hooks are already in place
        // while those two are set up.
        entry.services->installCrashHooks();
        QCoro::Task<void> googleSignIn = entry.services->initGoogleSignIn();
        co_await googleSignIn;
        StartTrace::mark("entry-google-sign-in");
        // Awaited before the root view is made, so the screens find the stored values loaded.
        QCoro::Task<void> storage = entry.services->initStorage();
        co_await storage;
        StartTrace::mark("entry-storage");
        // Analytics and fonts are started without waiting. startGuarded() catches their errors, so
        // a failure in either does not keep the root view from being shown.
        GuardedScope::start(startGuarded(entry.services, &EntryServices::initAnalytics, entry.errors));
        GuardedScope::start(startGuarded(entry.services, &EntryServices::preloadFonts, entry.errors));
        StartTrace::mark("entry-analytics-fonts");
        entry.window->showRootView();
        StartTrace::mark("entry-root-view");
    } catch (...) {
        // The first failing step ends the start: the steps after it and the warm-up are skipped.
        // If storage fails, for instance, the crash hooks are installed but the window gets no
        // root view.
        entry.errors->reportZoneError(ErrorText::of(std::current_exception()), QString());
        co_return;
    }
    // Not awaited: the start-up work waits for the same warm-up.
    GuardedScope::start(startWarmup(entry));
}

// Quits through the close gate of the root view when there is one, and directly otherwise.
void quitOrderly(QMainWindow* window)
{
    // Finds nothing before showRootView() has run or after a start that failed, and a null window
    // is accepted; in these cases there is no gate to go through.
    OrvaneBuilderApp* root = window ? window->findChild<OrvaneBuilderApp*>() : nullptr;
    if (!root || !root->closeGate()) {
        QCoreApplication::quit();
        return;
    }
    // Started and not awaited, so this function returns while the gate may still be at work.
    GuardedScope::start(root->closeGate()->quitWithoutQuestion());
}

// Fills the container and points the static helpers at what it holds. It has to run before
// anything else reads from the container.
void installProviders()
{
    // Comes first because the reads further down depend on it.
    AppWiring::install(appContainer());
    UserInputQuiet::install();
    // Crash reports may arrive until the process ends: the sink is never destroyed.
    static FirestoreCrashReportSink* const crashReportSink =
        new FirestoreCrashReportSink(appContainer().read(remoteErrorLog));
    // The sink is a function-local static, so a second call would set the same object again.
    AppCrashReportHelper::setSink(crashReportSink);
    // The cloud file store the container holds serves the helpers that reach it from deep inside.
    CRUDFirebaseStorage& cloudFiles = appContainer().read(cloudFileStorage);
    // The helper keeps a plain address, so the container must keep the file store for as long as
    // cloud files are used.
    ProjectCloudFiles::setStorage(&cloudFiles);
    OrvaneSkillRuntime& skills = appContainer().read(orvaneSkillRuntime);
    // The lambda captures the file store itself and not the local name for it, so it stays usable
    // after this function returns. A path is downloaded when the loader asks for it.
    skills.loader().setCloudFetch(
        [&cloudFiles](QString storagePath) { return cloudFiles.downloadBytes(std::move(storagePath)); });
    // Just the address is passed on here; the store is initialized later, by initStorage() in the
    // entry sequence.
    skills.tokens().calibration().setStorage(&appContainer().read(localKeyValueStore));
    AiCursorDurableCheckpointHelper::setClearReporter(&AiCursorTransportMetricsHelper::logCheckpointClear);
    // The git runner and the committed-text cache are made before any of their
    // users, so they outlive every one of them.
    appContainer().read(gitWorkflow);
    appContainer().read(gitDiffBaselines);
    PreviewLifecycleHelper::setRunOwners(appPreviewRunOwners());
    // Uses the loader whose cloud fetch was set above, so project templates and the skill runtime
    // share one source of skills.
    FlutterProjectTemplateHelper::setSkillSource(std::make_shared<OrvaneFlutterTemplateSkillSource>(skills.loader()));
    // The Firebase helpers are static, so what they need from the application is set on them here,
    // before the entry sequence or a view can call them.
    FirebaseCliHelper::setNeighbours(applicationFirebaseCliNeighbours());
    FirebaseRestHelper::setNeighbours(std::make_shared<FirebaseRestCliNeighbours>());
    FirebaseProjectSetupHelper::setHooks(applicationFirebaseProjectSetupHooks());
    AiFirebaseUserSide::install(applicationFirebaseUserSide());
}

void startEarlyWork()
{
    // Not awaited, so the preparation of the two views below does not wait for the fonts.
    GuardedScope::start(ThemeHelper::instance().preloadFonts());
    // The first screen past the start view is one of these two.
    SignInView::prepare();
    DashboardView::prepare();
}

// Sets up the process around `window` and returns while the start may still be going on. The order
// of the calls counts: the providers come first, the hooks and presenters next, and the entry
// sequence last, when all it may call on is in place.
void run(QMainWindow* window)
{
    installProviders();
    // The model endpoint key the user saved on the settings' key page.
    GuardedScope::start(ModelApiKeyStore::load());
    StartTrace::mark("run-providers");
    // Possible from here on, as the providers it reads were installed above.
    linkServicesToControllers();
    OrvaneApplicationTheme::install();
    RefreshRateAnimationDriver::installForApplication();
    WindowFramePacer::install(window);
    StartTrace::mark("run-theme");
    QApplication::setWindowIcon(OrvaneLogoImage::icon());
    StartTrace::mark("run-icon");
    // The source outlives the window, so it holds a guarded pointer and answers 0.0 once the
    // window has gone.
    CustomTextSize::setHeightSource([guard = QPointer<QMainWindow>(window)] { return guard ? guard->height() : 0.0; });
    installSnackBarMessenger(window);
    NativeChooser::install(std::make_shared<FileDialogChooser>());
    // Sets the flag and makes nothing yet; the views are registered by the first call of
    // screenshotView() or screenshotViewNames().
    ownScreenshotViewsDue() = true;
    // These two views need no controllers, so they can be registered right away.
    registerScreenshotView(QStringLiteral("kit-toolbar"), [](QMainWindow*) { return new KitToolbarView; });
    registerScreenshotView(QStringLiteral("editor-highlighting"),
                           [](QMainWindow*) { return new EditorHighlightGalleryView; });
    // The coordinator is given addresses of objects in the container, which must therefore stay
    // alive as long as it uses them.
    RuntimeBootstrapCoordinator::setInstallBinding(&appContainer().read(runtimeInstallController));
    RuntimeBootstrapCoordinator::setLifecycle(&appContainer().read(appLifecycleHelper));
    // The presenters and the licence consent are tied to the window before the entry sequence
    // starts, so a runtime set-up begun by it already has somewhere to show itself.
    installRuntimeBootstrapPanelPresenter(window, appContainer().read(runtimeInstallController));
    installRuntimeLicenceConsent(window, appContainer().read(localKeyValueStore));
    installIdeTaskProgressPanelPresenter(window, appContainer().read(ideTaskController));
    AppWiring::setSupportAccessModeDialog([](QObject* context) { return showSupportAccessModeDialog(context); });
    AppWiring::setIntegrationConnectDialogs(std::make_shared<IntegrationAppDialogs>());
    AppWiring::setAccountMessagePresenter([](QObject* context, const QString& text) {
        // The context may be any QObject. If it is not a widget the cast gives null, and
        // showText() shows nothing when no messenger comes back.
        showText(OrvaneScaffoldMessenger::of(qobject_cast<QWidget*>(context)), text);
    });
    StartTrace::mark("run-registrations");
    // A screenshot run takes its views from screenshotView(), so the entry sequence, with its
    // Firebase, sign-in and storage steps, is not started.
    if (QCoreApplication::arguments().contains(QStringLiteral("--screenshot")))
        return;
    // What an interrupted self-update left beside the install goes, off the
    // window's thread, once the first screen has drawn its first frame.
    AfterFirstScreen::leave([program = QCoreApplication::applicationFilePath()] {
        (void)QtConcurrent::run([program] { AppAutoUpdateHelper::sweepUpdateLeftovers(program); });
    });
    // Runs on its own; the window shows its progress.
    GuardedScope::start(runEntry(applicationEntryNeighbours(window)));
}

// A second registration under the same name replaces the first.
void registerScreenshotView(const QString& name, ViewFactory factory)
{
    screenshotViews().insert(name, std::move(factory));
}

ViewFactory screenshotView(const QString& name)
{
    // The program's own views must be in the map before the search, or their names would not be
    // found.
    registerOwnScreenshotViewsWhenDue();
    // An unknown name gives an empty factory, which the caller has to test before calling it.
    return screenshotViews().value(name);
}

QStringList screenshotViewNames()
{
    registerOwnScreenshotViewsWhenDue();
    // The names come in ascending order, not in the order of registration.
    return screenshotViews().keys();
}

} // namespace AppMain
