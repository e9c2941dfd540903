/*
 * Builds the widgets behind four named screenshot views: three show the release dialogs over a
 * blank screen, one shows the feedback view with publishing rights. The real controller and
 * dialogs run, but canned neighbours and choosers answer in place of builds, storage and file
 * pickers. A factory returns its screen first; posted steps then open the dialog, fill it in and
 * scroll it, in that order, since each needs what the one before it made. The screen's lifetime
 * bounds the controller that the dialogs and choosers share by reference.
 */
#include "main/app_release_screenshots.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/app_release_controller/controller_app_release.h"
#include "controller/app_wiring/navigator_back_destination_source.h"
#include "controller/roadmap_controller/controller_roadmap.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "view/feedback_view/feedback_view.h"
#include "widgets/app_release/publish_app_release_dialog_widget.h"
#include "widgets/app_release/publish_app_release_library_dialog_widget.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/text_input/orvane_text_field.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// The file name is the same for each build, so the uid alone keeps the paths apart: "b3" gives
// AppReleases/library/mac/b3/ and then the name. The build time counts back from the app clock, so
// a build 9 days old keeps that age whenever the view is rendered.
QVariantMap sampleBuild(const char* uid, const char* version, qint64 size, int daysAgo, const char* builder)
{
    return {{"uid", uid},
            {"platform", "mac"},
            {"version", version},
            {"fileName", "orvane-builder-linux.tar.gz"},
            {"storagePath", QString("AppReleases/library/mac/") + uid + "/orvane-builder-linux.tar.gz"},
            {"sizeBytes", size},
            {"builtAt", AppClock::instance().nowUtc().addDays(-daysAgo)},
            {"builtByDisplayName", builder},
            {"hostLabel", "linux"}};
}

// A staff member with three builds in the library; a build that never ends.
class SampleRelease final : public AppReleaseNeighbours {
public:
    std::optional<AppReleaseUser> user() override { return AppReleaseUser{"staff", "Sam Rivera", UserRole::admin}; }
    QCoro::Task<QString> buildDesktopInstaller(ReleaseProgressCallback onProgress, QString) override
    {
        // Reported before the first suspension, so the dialog has a progress of 41% to show while
        // the build hangs.
        onProgress(0.41, QStringLiteral("Building release…"));
        // An hour outlasts the rendering of a view; if it did pass, the build would end with an
        // empty string.
        auto waiting = AppClock::instance().delay(std::chrono::hours(1));
        co_await waiting;
        co_return QString();
    }
    // Ignores its argument and agrees with the version that sampleCheckout() writes and with build
    // b3.
    std::optional<QString> readVersion(const QString&) override { return QStringLiteral("1.5.0"); }
    QCoro::Task<std::optional<QString>> uploadFile(QString, QString, QString) override { co_return std::nullopt; }
    QCoro::Task<void> deleteFile(QString) override { co_return; }
    QCoro::Task<bool> writeLibraryDocument(QString, QVariantMap) override { co_return false; }
    QCoro::Task<std::optional<QList<QVariantMap>>> queryLibrary(QString platform) override
    {
        // Another platform gets an empty list, which is a successful answer with no builds, unlike
        // nullopt.
        if (platform != QLatin1String("mac"))
            co_return QList<QVariantMap>{};
        // Newest first: 0, 9 and 23 days old. The sizes come to about 96.3, 95 and 93.75 MiB.
        co_return QList<QVariantMap>{sampleBuild("b3", "1.5.0", 100977049, 0, "Sam Rivera"),
                                     sampleBuild("b2", "1.4.2", 99614720, 9, "Ana Ribeiro"),
                                     sampleBuild("b1", "1.4.1", 98304000, 23, "Sam Rivera")};
    }
    QCoro::Task<std::optional<QByteArray>> downloadBytes(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QVariantMap>> publish(QString, QString, QString, std::optional<QString>,
                                                   std::optional<QString>) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<void> reloadConfig() override { co_return; }
};

// Both file pickers answer nullopt at once, so no system dialog can cover the view. The controller
// is held by reference and must outlive this object.
class SampleChoosers final : public PublishAppReleaseChoosers {
public:
    explicit SampleChoosers(ControllerAppRelease& controller) : m_controller(controller) {}
    QCoro::Task<std::optional<QString>> saveInstaller(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> pickFolder(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<AppReleaseLibraryArtifactModel>> chooseFromLibrary(QWidget* context, bool desktop,
                                                                                 std::optional<QString> inUse) override
    {
        // The library dialog gets its own choosers over the same controller, because this object
        // has no shared pointer to itself to hand on.
        return showPublishAppReleaseLibraryDialog(context, m_controller, desktop, std::move(inUse),
                                                  std::make_shared<SampleChoosers>(m_controller));
    }
    void notify(QWidget*, const QString&) override {}

private:
    ControllerAppRelease& m_controller;
};

// A checkout of version 1.5.0 in the temporary folder, so the dialog reads
// its version and a build can start.
QString sampleCheckout()
{
    const QString folder = QDir::temp().filePath(QStringLiteral("orvane-release-sample"));
    QDir().mkpath(folder);
    QFile manifest(QDir(folder).filePath(QStringLiteral("CMakeLists.txt")));
    // Opening for writing truncates, so repeated calls leave the same single line. The file is
    // flushed and closed on return, before the caller can read it.
    if (manifest.open(QIODevice::WriteOnly))
        manifest.write("project(OrvaneRezidez VERSION 1.5.0 LANGUAGES NONE)\n");
    return folder;
}

// HOME is the one variable that has a value; the rest read as unset, which keeps the machine's own
// settings out of the picture. The checkout is written when the saved path is asked for, not when
// the environment is made.
AppReleaseBuildHelper::Environment sampleEnvironment()
{
    AppReleaseBuildHelper::Environment environment;
    environment.variable = [](const QString& name) -> std::optional<QString> {
        if (name == QLatin1String("HOME"))
            return QStringLiteral("/home/sam");
        return std::nullopt;
    };
    environment.savedRepoPath = [] { return std::optional<QString>(sampleCheckout()); };
    return environment;
}

// The publish dialog with a library build picked, the same dialog with a build under way, or the
// library dialog alone.
enum class Scene { chosen, building, library };

QWidget* releaseScreen(Scene scene)
{
    auto* screen = new QWidget;
    screen->setAutoFillBackground(true);
    QPalette palette = screen->palette();
    palette.setColor(QPalette::Window, ThemeHelper::surface);
    screen->setPalette(palette);
    auto* controller = new ControllerAppRelease(std::make_shared<SampleRelease>());
    // The screen doesn't own the controller as a child, so its destruction has to free it; the
    // lambdas below hold a plain pointer.
    QObject::connect(screen, &QObject::destroyed, [controller] { delete controller; });
    QPointer<QWidget> context = screen;
    // Posted so that the caller can receive the screen and place it in a window before a dialog
    // opens over it. The guarded pointer turns null if the screen is deleted first.
    GuardedScope::post(screen, [context, controller, scene] {
        if (!context)
            return;
        auto choosers = std::make_shared<SampleChoosers>(*controller);
        if (scene == Scene::library) {
            // Marks b2, the middle of the three builds, as the one in use.
            GuardedScope::start(showPublishAppReleaseLibraryDialog(context, *controller, true, QStringLiteral("b2"), choosers));
            return;
        }
        GuardedScope::start(showPublishAppReleaseDialog(context, *controller, sampleEnvironment(), choosers));
        // The dialog's task is started without waiting, and a further post gives the dialog time
        // to exist before it is searched for. If none is found, the fields stay unfilled.
        GuardedScope::post(context, [context, scene] {
            if (!context)
                return;
            auto* dialog = context->window()->findChild<PublishAppReleaseDialogWidget*>();
            if (!dialog)
                return;
            dialog->titleField()->setText(QStringLiteral("Orvane Rezidez 1.5"));
            dialog->notesField()->setText(QStringLiteral("- Chats keep their own worktree\n- The installer library lists every build"));
            // Building goes through the controller to the sample build that stops at 41%; the
            // other scene takes b3 with the same values as the library list.
            if (scene == Scene::building)
                GuardedScope::start(dialog->generate(PublishAppReleaseDialogWidget::desktop));
            else
                dialog->useLibraryEntry(PublishAppReleaseDialogWidget::desktop,
                                        AppReleaseLibraryArtifactModel::fromMap(
                                            sampleBuild("b3", "1.5.0", 100977049, 0, "Sam Rivera")));
            // The rows and the progress, at the end of the scrolling body.
            GuardedScope::post(dialog, [dialog] {
                // Posted after the rows change, so that the scroll bar's maximum can take in their
                // height.
                if (auto* shell = dialog->window()->findChild<OrvaneDialogShell*>())
                    if (QScrollArea* scroll = shell->scrollArea())
                        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            });
        });
    });
    return screen;
}

// The roadmap screen as staff see it.
class StaffAccess final : public FeedbackReleaseAccess {
public:
    bool canPublish() override { return true; }
    void openPublishDialog(QWidget*) override {}
};

} // namespace

// Each entry pairs a name with a factory, so no screen or controller is made until a view is asked
// for.
ScreenshotViews appReleaseScreenshotViews()
{
    return {
        {QStringLiteral("publish-release"), [](QMainWindow*) { return releaseScreen(Scene::chosen); }},
        {QStringLiteral("publish-release-building"), [](QMainWindow*) { return releaseScreen(Scene::building); }},
        {QStringLiteral("publish-release-library"), [](QMainWindow*) { return releaseScreen(Scene::library); }},
        {QStringLiteral("feedback-staff"),
         [](QMainWindow*) -> QWidget* {
             // Unlike the release scenes, this view reads its controller from the application's
             // container; only the access rights are canned, and going back does nothing.
             return new FeedbackView(appContainer().read(feedbackController),
                                     NavigatorBackDestinationSource::application(), [] {},
                                     std::make_shared<StaffAccess>());
         }},
    };
}
