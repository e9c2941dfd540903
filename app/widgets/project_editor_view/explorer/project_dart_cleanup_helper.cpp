// The explorer's one-click Dart format and clean-up of a Flutter project.
#include "widgets/project_editor_view/explorer/project_dart_cleanup_helper.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ide_task_controller/controller_ide_task.h"
#include "controller/project_controller/controller_project.h"
#include "infra/clock/app_clock.h"
#include "model/project/project_type.h"
#include "services/ide/dart_cleanup_run.h"
#include "services/project/project_workspace_helper.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/project_editor_view/ide_task_progress_panel.h"
#include "widgets/project_editor_view/editor_controllers/editor_controllers.h"

#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// How long the panel stays up after the run has ended: one second for a success, 2.2 seconds for
// any other end, which leaves more time to read it.
constexpr std::chrono::milliseconds successHold{1000};
constexpr std::chrono::milliseconds errorHold{2200};
constexpr std::chrono::milliseconds exportNoticeDuration{4000};

// Returns once the event loop has drawn what was queued before it.
QCoro::Task<void> nextFrame()
{
    // Suspending on a short delay hands control back to the event loop, which can then process
    // pending paints.
    auto waiting = AppClock::instance().delay(std::chrono::milliseconds(16));
    co_await waiting;
}

// Connects a cleanup run to the open editor: the run calls these steps, and they reach the
// controllers and the progress panel. The shared pointer keeps the controllers alive while a step
// is suspended.
class AppDartCleanupSteps final : public DartCleanupSteps {
public:
    AppDartCleanupSteps(std::shared_ptr<EditorControllers> controllers, std::function<void()> onProjectChanged)
        : m_controllers(std::move(controllers))
        , m_onProjectChanged(std::move(onProjectChanged))
    {
    }
    QCoro::Task<void> reportProgress(DartCleanupProgress state) override
    {
        // Shows the state in the shared controller, then waits a moment so that it can be painted
        // before the run goes on.
        ProjectDartCleanupHelper::progress().bind(state.view());
        auto drawing = nextFrame();
        co_await drawing;
    }
    QCoro::Task<void> syncFilesToSession(QString root, QStringList dartFiles) override
    {
        // Files the assistant's session does not track are dropped before anything is read. The
        // rest are read one after another, and a file that cannot be read gets no update.
        QStringList tracked;
        for (const QString& path : dartFiles)
            if (ProjectWorkspaceHelper::shouldTrackInAiSession(path))
                tracked << path;
        ControllerAiAssistant& files = m_controllers->assistant();
        for (qsizetype i = 0; i < tracked.size(); ++i) {
            auto reading = ProjectWorkspaceHelper::readFile(root, tracked.at(i));
            const std::optional<QString> text = co_await reading;
            if (text)
                files.updateFileContentLocal(tracked.at(i), *text, true, i == tracked.size() - 1);
        }
    }
    QCoro::Task<void> refreshFromDisk() override
    {
        auto refreshing = m_controllers->ideSession().refreshFromDisk();
        co_await refreshing;
    }
    void projectChanged() override
    {
        // The callback is optional; an empty std::function would throw when called.
        if (m_onProjectChanged)
            m_onProjectChanged();
    }

private:
    std::shared_ptr<EditorControllers> m_controllers;
    std::function<void()> m_onProjectChanged;
};

void showExportNotice(QWidget* context)
{
    if (OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::ofOrAnyWindow(context)) {
        OrvaneSnackBar bar;
        bar.content = u"Export the project first."_s;
        bar.duration = exportNoticeDuration;
        messenger->showSnackBar(bar);
    }
}

} // namespace

namespace ProjectDartCleanupHelper {

ControllerIdeTask& progress()
{
    // One controller for the whole process, created on first use. The panel refers to it, the
    // steps bind new states to it and the end of a run clears it, so all of them must go through
    // this function.
    static ControllerIdeTask held;
    return held;
}

QCoro::Task<void> formatAndCleanupAllDartFiles(QWidget* context, std::shared_ptr<EditorControllers> controllers,
                                               std::function<void()> onProjectChanged)
{
    // The widget can be destroyed while the coroutine is suspended. The QPointer then turns null,
    // which is why it is tested again after waiting.
    const QPointer<QWidget> view(context);
    const std::optional<QString> root = controllers->ideSession().lastExportPath();
    if (!root || root->isEmpty()) {
        if (view)
            showExportNotice(view);
        co_return;
    }
    const auto& project = controllers->project().selectedProject();
    if (!view || !ProjectType::fromId(project ? project->typeId : QString()).isFlutter)
        co_return;
    // One run at a time: a second click while one runs does nothing.
    if (DartCleanupRun::isRunning())
        co_return;

    ConfirmDialogOptions ask;
    ask.title = u"Format & cleanup all Dart files?"_s;
    ask.message = u"This runs dart format and dart fix --apply across the project. Disk files will change; "
                  u"review changes before syncing to the cloud."_s;
    ask.confirmLabel = u"Run cleanup"_s;
    ask.tone = OrvaneDialogTone::Warning;
    auto asking = showOrvaneConfirmDialog(view, ask);
    const bool confirmed = co_await asking;
    if (!confirmed || !view)
        co_return;

    // Bound before the panel is built, so that it has a state to show from the start.
    progress().bind(DartCleanupProgress::formatting().view());
    AppDialogOptions options;
    // Neither a click outside nor Escape closes the panel while files are being rewritten; the pop
    // at the end does.
    options.barrierDismissible = false;
    options.closeOnEscape = false;
    options.kindKey = u"dart_cleanup_progress"_s;
    QPointer<OrvaneModalRoute> route =
        openAppDialog(view, [](OrvaneModalRoute&) { return new GenericIdeTaskPanel(progress()); }, options);
    // Gives the panel a chance to appear before the work starts.
    auto drawing = nextFrame();
    co_await drawing;

    // The steps live in this coroutine's frame, so they stay valid while the run is awaited below.
    AppDartCleanupSteps steps(controllers, std::move(onProjectChanged));
    auto running = DartCleanupRun::run(*root, steps);
    const std::optional<DartCleanupProgress> ended = co_await running;
    // A run that returns no final state has nothing to show, so the panel closes without a pause.
    if (ended) {
        auto holding = AppClock::instance().delay(ended->phase == DartCleanupPhase::success ? successHold : errorHold);
        co_await holding;
    }
    // The view or the route may have gone during the run, and then there is nothing left to pop.
    if (view && route)
        route->pop();
    // Stands outside the test because the controller outlives the view, and after the pop so that
    // the panel is not emptied before it is told to close.
    progress().clear();
}

} // namespace ProjectDartCleanupHelper
