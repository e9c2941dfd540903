#pragma once
// Long operations the user must wait for run through here: one modal progress
// panel above everything, fed from the task's progress reports or log output,
// optionally ending on "Done" or "Failed" for 900 ms, always taken down again.
//
// Runs may overlap (a run may even start inside another run's task, so runs
// never wait for each other): the panel shows the newest run, goes back to
// the one still running when a run ends, and is taken down only when the
// last run ends, never under a task that is still running.
//
// Process-wide state; UI thread only. The panel itself is installed by the
// view layer (setDialogPresenter), and what it shows goes to the display
// installed with setProgressDisplay (the task controller); without them,
// tasks run without a panel and nothing is shown.

#include "services/ide/ide_task_progress_display.h"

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
    // `display` outlives its use here; null: nothing is shown.
    static void setProgressDisplay(IdeTaskProgressDisplay* display);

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
        const quint64 id = co_await entering;
        const Leave leave{id};
        std::exception_ptr failure;
        std::optional<T> value;
        try {
            auto running = task();
            value.emplace(co_await running);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            auto ending = finish(id, options.onSuccess ? std::optional(options.onSuccess(*value)) : std::nullopt, true);
            co_await ending;
            co_return std::move(*value);
        }
        auto ending =
            finish(id, options.onError ? std::optional(options.onError(errorText(failure))) : std::nullopt, false);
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
    // Shows the run's first state; answers the run's id.
    static QCoro::Task<quint64> begin(QString title, QString detail, QString icon);
    // The terminal state when given, then the panel down unless another run
    // is still going (which then shows again).
    static QCoro::Task<void> finish(quint64 id, std::optional<QString> terminalTitle, bool success);
    static void leaveRun(quint64 id);
    static QString errorText(const std::exception_ptr& error);
    struct Leave {
        quint64 id;
        ~Leave() { leaveRun(id); }
    };
};
