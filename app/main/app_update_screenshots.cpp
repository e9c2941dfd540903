/*
 * Builds sample screens that show the update dialog in three states and the changelog popup,
 * without any real download. Each screen is a plain widget filled with the surface colour, and the
 * dialog is opened over it from a posted callback. The real ControllerAppUpdate runs on
 * SampleUpdate, whose fixed answers steer it into the wanted state. The views differ only in the
 * chosen kind, apart from the changelog, which needs no controller.
 */
#include "main/app_update_screenshots.h"

#include "controller/app_update_controller/controller_app_update.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/app_update/app_changelog_dialog_widget.h"
#include "widgets/app_update/app_update_dialog_widget.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"

#include <QPointer>

namespace {

// A release 1.5.0 over an installed 1.4.2, whose download reports 37 % and
// then waits, or fails as a missing installer.
class SampleUpdate final : public AppUpdateNeighbours {
public:
    // The kind changes two answers: waiting reports pending chat work, and failed makes the
    // download throw. Versions, address and size are the same for all three.
    enum class Kind { downloading, waiting, failed };
    explicit SampleUpdate(Kind kind) : m_kind(kind) {}

    QString currentVersion() override { return QStringLiteral("1.4.2"); }
    QString requiredVersion() override { return QStringLiteral("1.5.0"); }
    QString downloadUrl() override { return QStringLiteral("https://updates.orvane.test/orvane-1.5.0.tar.gz"); }
    QString downloadSha256() override { return QString(64, QLatin1Char('0')); }
    qint64 downloadSize() override { return 0; }
    bool hasPendingChatTurnWork() override { return m_kind == Kind::waiting; }
    void markOnlineFromTraffic() override {}
    QMetaObject::Connection listenToConfig(QObject*, std::function<void()>) override { return {}; }
    std::optional<QString> lastChangelogSeenVersion() override { return std::nullopt; }
    void setLastChangelogSeenVersion(const QString&) override {}
    // The failed kind throws before any progress is reported. As this is a coroutine, the
    // exception is kept in the task and reaches the code that awaits it.
    QCoro::Task<void> downloadAndInstall(QString, QString, qint64, AppUpdateProgressCallback onProgress) override
    {
        if (m_kind == Kind::failed)
            throw AppUpdateFailure(QStringLiteral("Installer not found"), AppUpdateFailure::Kind::httpStatus, 404);
        onProgress(0.37, QStringLiteral("Downloading 23.1 MB / 71.4 MB"));
        // The long delay keeps the download unfinished while the picture is taken. Returning right
        // after the progress call would count as a completed installation.
        auto waiting = AppClock::instance().delay(std::chrono::hours(1));
        co_await waiting;
    }
    void relaunchApp() override {}

private:
    Kind m_kind;
};

QWidget* updateScreen(SampleUpdate::Kind kind)
{
    auto* screen = new QWidget;
    screen->setAutoFillBackground(true);
    QPalette palette = screen->palette();
    palette.setColor(QPalette::Window, ThemeHelper::surface);
    screen->setPalette(palette);
    auto* controller = new ControllerAppUpdate(std::make_shared<SampleUpdate>(kind));
    // The screen owns the controller, so the two go away together. This is why the callback below
    // checks only the screen before it uses the raw controller pointer.
    controller->setParent(screen);
    QPointer<QWidget> context = screen;
    GuardedScope::post(screen, [context, controller] {
        if (!context)
            return;
        // The order matters: the controller first learns that 1.5.0 is required over 1.4.2, then
        // the dialog is opened on it, and only then does the flow start that the dialog is to
        // show.
        GuardedScope::start(controller->refreshUpdateRequirement()); // completes at once
        AppDialogOptions options;
        // Neither a click on the barrier nor Escape may close the dialog.
        options.barrierDismissible = false;
        options.closeOnEscape = false;
        openAppDialog(
            context, [controller](OrvaneModalRoute&) -> QWidget* { return new AppUpdateDialogWidget(*controller); },
            options);
        GuardedScope::start(controller->startUpdateFlow());
    });
    return screen;
}

QWidget* changelogScreen()
{
    auto* screen = new QWidget;
    screen->setAutoFillBackground(true);
    QPalette palette = screen->palette();
    palette.setColor(QPalette::Window, ThemeHelper::surface);
    screen->setPalette(palette);
    QPointer<QWidget> context = screen;
    GuardedScope::post(screen, [context] {
        if (!context)
            return;
        ChangelogEntryModel entry;
        entry.title = QStringLiteral("Orvane Rezidez 1.5");
        entry.version = QStringLiteral("1.5.0");
        entry.body = QStringLiteral("## New\n\n- Chats keep their own worktree\n- The installer library lists every "
                                    "build\n\n## Fixed\n\n- The editor keeps its place after a reload\n");
        // The popup expects an asynchronous callback, and this one finishes immediately without
        // doing anything, so using the popup in the sample stores nothing.
        GuardedScope::start(showAppChangelogDialog(context, entry, []() -> QCoro::Task<void> { co_return; }));
    });
    return screen;
}

} // namespace

ScreenshotViews appUpdateScreenshotViews()
{
    return {
        {QStringLiteral("app-update-downloading"), [](QMainWindow*) { return updateScreen(SampleUpdate::Kind::downloading); }},
        {QStringLiteral("app-update-waiting"), [](QMainWindow*) { return updateScreen(SampleUpdate::Kind::waiting); }},
        {QStringLiteral("app-update-failed"), [](QMainWindow*) { return updateScreen(SampleUpdate::Kind::failed); }},
        {QStringLiteral("app-changelog"), [](QMainWindow*) { return changelogScreen(); }},
    };
}
