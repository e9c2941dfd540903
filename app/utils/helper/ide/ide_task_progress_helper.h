#pragma once
// Long operations the user must wait for run through here: one modal progress
// panel above everything, fed from the task's progress reports or log output,
// optionally ending on "Done" or "Failed" for 900 ms, always taken down again.
//
// Tasks queue: a run that starts while another is running waits for it, and
// the panel stays up from the first task's start to the last task's end (the
// panel is never taken down under a task that is still running).
//
// Process-wide state; UI thread only. The panel itself is installed by the
// view layer (setDialogPresenter); without one, tasks run without a panel.

#include "controller/ide_task_controller/controller_ide_task.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class IdeTaskProgressHelper {
public:
    static constexpr std::chrono::milliseconds terminalHold{900};
    static constexpr std::chrono::milliseconds dismissWait{2000};
    static inline const QString defaultDetail = QStringLiteral("This may take a moment");
    static inline const QString defaultIcon = QStringLiteral("sync");
    static constexpr int maxLogLine = 80;

    struct DialogPresenter {
        // Opens the panel without waiting; false when no window can show it.
        // The presenter reports the panel's closing through dialogClosed().
        std::function<bool()> show;
        // Closes the panel when it is the top route.
        std::function<void()> dismiss;
    };
    static void setDialogPresenter(std::optional<DialogPresenter> presenter);
    static void dialogClosed();

    template <class T>
    struct Options {
        QString detail = defaultDetail;
        QString icon = defaultIcon;
        std::function<QString(const T&)> onSuccess;
        std::function<QString(const QString& error)> onError;
    };

    template <class T>
    static QCoro::Task<T> run(std::function<QCoro::Task<T>()> task, QString title, Options<T> options = {})
    {
        auto entering = begin(title, options.detail, options.icon);
        co_await entering;
        const Leave leave;
        std::exception_ptr failure;
        std::optional<T> value;
        try {
            auto running = task();
            value.emplace(co_await running);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            auto ending = finish(options.onSuccess ? std::optional(options.onSuccess(*value)) : std::nullopt, true);
            co_await ending;
            co_return std::move(*value);
        }
        auto ending = finish(options.onError ? std::optional(options.onError(errorText(failure))) : std::nullopt, false);
        co_await ending;
        std::rethrow_exception(failure);
    }

    // A task already started elsewhere.
    template <class T>
    static QCoro::Task<T> run(QCoro::Task<T> started, QString title)
    {
        auto held = std::make_shared<QCoro::Task<T>>(std::move(started));
        auto running = run<T>(std::function<QCoro::Task<T>()>([held] { return std::move(*held); }), title);
        co_return co_await running;
    }

    static void updateProgress(std::optional<QString> detail, double fraction,
                               std::optional<QString> title = std::nullopt);
    static void updateMessage(const QString& title);
    static void updateFromLog(const QString& chunk);
    static bool isMeaningfulTaskLine(const QString& line);
    static QString stripAnsi(const QString& text);
    static void dismissSafely();

    static bool isDialogVisible();
    static int runningTasks();
    static std::optional<IdeTaskProgressSnapshot> currentSnapshot();
    static void resetForTesting();

    IdeTaskProgressHelper() = delete;

private:
    // Waits for the queue's turn, then shows the task's first state.
    static QCoro::Task<void> begin(QString title, QString detail, QString icon);
    // The terminal state when given, then the panel down unless a queued task follows.
    static QCoro::Task<void> finish(std::optional<QString> terminalTitle, bool success);
    static void leaveRun();
    static QString errorText(const std::exception_ptr& error);
    struct Leave {
        ~Leave() { leaveRun(); }
    };
};
