/*
 * Runs the queue of long tasks and the life of their shared progress panel. begin waits for the
 * preceding run, publishes a first snapshot and opens the panel; the update functions replace that
 * snapshot while the task works; finish shows an optional end state and closes the panel if no
 * other run has entered; leaveRun then wakes the next run. All of them work on one State object,
 * and each published snapshot goes both there and to the ideTaskController.
 */
#include "utils/helper/ide/ide_task_progress_helper.h"

#include "controller/app_controllers/app_controllers.h"
#include "utils/helper/async/event_loop_yield.h"
#include "utils/helper/async/shared_future.h"
#include "utils/helper/clock/app_clock.h"
#include "utils/helper/crash/guarded_scope.h"
#include "utils/helper/error/error_text.h"
#include "utils/helper/progress/monotonic_progress_fraction.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

struct State {
    std::optional<IdeTaskProgressHelper::DialogPresenter> presenter;
    bool dialogVisible = false;
    // Settled when the shown panel reports its closing.
    std::optional<SharedFuture<bool>> dialogClosed;
    std::optional<IdeTaskProgressSnapshot> current;
    // Runs that have entered (running or waiting for their turn).
    int entered = 0;
    // Starts out settled so that the first run has nothing to wait for.
    SharedFuture<bool> tail = [] {
        SharedFuture<bool> settled;
        settled.settle(true);
        return settled;
    }();
    std::deque<SharedFuture<bool>> turns;
};

State& state()
{
    static State s;
    return s;
}

void bindProgress(const IdeTaskProgressSnapshot& snapshot)
{
    state().current = snapshot;
    appContainer().read(ideTaskController).bind(snapshot);
}

void resetTaskState()
{
    MonotonicProgressFraction::reset();
    state().current.reset();
    appContainer().read(ideTaskController).clear();
}

QCoro::Task<void> ensureDialog()
{
    State& s = state();
    if (s.dialogVisible) {
        if (s.current)
            bindProgress(*s.current);
        co_await yieldToEventLoop();
        co_return;
    }
    if (!s.presenter || !s.presenter->show)
        co_return;
    SharedFuture<bool> closed;
    // Both fields are set before show is called, so a dialogClosed call made from inside show
    // already finds them.
    s.dialogClosed = closed;
    s.dialogVisible = true;
    if (!s.presenter->show()) {
        s.dialogVisible = false;
        s.dialogClosed.reset();
        co_return;
    }
    co_await yieldToEventLoop();
    if (state().current)
        bindProgress(*state().current);
}

QCoro::Task<void> dismissDialog()
{
    State& s = state();
    if (s.dialogVisible) {
        // Copied before dismiss, because dialogClosed empties the field and may run during that
        // call. The copy shares its state, so the wait still sees it settle.
        std::optional<SharedFuture<bool>> closed = s.dialogClosed;
        if (s.presenter && s.presenter->dismiss)
            s.presenter->dismiss();
        if (closed) {
            // A panel that does not report its closing in time counts as closed.
            auto waiting = closed->wait(IdeTaskProgressHelper::dismissWait);
            co_await waiting;
        } else {
            co_await yieldToEventLoop();
        }
        state().dialogVisible = false;
        state().dialogClosed.reset();
    }
    resetTaskState();
}

} // namespace

void IdeTaskProgressHelper::setDialogPresenter(std::optional<DialogPresenter> presenter)
{
    state().presenter = std::move(presenter);
}

void IdeTaskProgressHelper::dialogClosed()
{
    State& s = state();
    s.dialogVisible = false;
    if (s.dialogClosed) {
        SharedFuture<bool> closed = *s.dialogClosed;
        s.dialogClosed.reset();
        closed.settle(true);
    }
}

QCoro::Task<void> IdeTaskProgressHelper::begin(QString title, QString detail, QString icon)
{
    State& s = state();
    ++s.entered;
    // Each run waits on the previous tail and leaves its own future as the new one. With no
    // suspension between these steps, runs are served in the order they entered: B waits on A's
    // future, C on B's.
    SharedFuture<bool> previous = s.tail;
    SharedFuture<bool> mine;
    s.tail = mine;
    s.turns.push_back(mine);
    auto waiting = previous.wait();
    co_await waiting;
    // Needed on a handover too: when another run is queued, finish returns without dismissDialog,
    // so the old task's progress would not have been reset.
    MonotonicProgressFraction::reset();
    bindProgress({title, detail, icon, 0.0, QStringLiteral("0%")});
    auto showing = ensureDialog();
    co_await showing;
}

QCoro::Task<void> IdeTaskProgressHelper::finish(std::optional<QString> terminalTitle, bool success)
{
    if (terminalTitle) {
        // Published directly and not through updateProgress, so a failure can drop the bar to 0.0
        // from any earlier fraction.
        bindProgress({*terminalTitle, QString(), success ? QStringLiteral("check_circle_outline") : QStringLiteral("error_outline"),
                      success ? 1.0 : 0.0, success ? QStringLiteral("Done") : QStringLiteral("Failed")});
        co_await yieldToEventLoop();
        auto holding = AppClock::instance().delay(terminalHold);
        co_await holding;
    }
    // A queued task takes the panel over; only the last one takes it down.
    if (state().entered > 1)
        co_return;
    auto dismissing = dismissDialog();
    co_await dismissing;
}

void IdeTaskProgressHelper::leaveRun()
{
    State& s = state();
    s.entered = std::max(0, s.entered - 1);
    // The front future belongs to the run that is leaving, since turns are pushed in entry order.
    // Settling it lets the next begin continue.
    if (!s.turns.empty()) {
        SharedFuture<bool> turn = s.turns.front();
        s.turns.pop_front();
        turn.settle(true);
    }
}

QString IdeTaskProgressHelper::errorText(const std::exception_ptr& error)
{
    return ErrorText::of(error);
}

void IdeTaskProgressHelper::updateProgress(std::optional<QString> detail, double fraction, std::optional<QString> title)
{
    State& s = state();
    if (!s.current)
        return;
    // NaN needs its own case because std::clamp would pass it through to the rounding below. A
    // fraction of 1.7 becomes 1.0.
    const double clamped = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    const double shown = MonotonicProgressFraction::advance(clamped);
    IdeTaskProgressSnapshot next = *s.current;
    if (title)
        next.title = *title;
    if (detail)
        next.detail = *detail;
    next.fraction = shown;
    next.percentLabel = QString::number(std::lround(shown * 100)) + QLatin1Char('%');
    bindProgress(next);
}

void IdeTaskProgressHelper::updateMessage(const QString& title)
{
    State& s = state();
    IdeTaskProgressSnapshot next;
    next.title = title;
    // Keeps detail, icon and progress from the current snapshot, so a new log line changes just
    // the title.
    next.detail = s.current ? s.current->detail : defaultDetail;
    next.icon = s.current ? s.current->icon : defaultIcon;
    if (s.current) {
        next.fraction = s.current->fraction;
        next.percentLabel = s.current->percentLabel;
    }
    bindProgress(next);
}

QString IdeTaskProgressHelper::stripAnsi(const QString& text)
{
    // Matches terminal control sequences: escape, "[", parameters, then a final letter or symbol.
    // A green "Done" loses its colour codes and keeps its four letters.
    static const QRegularExpression ansi(QStringLiteral("\\x1B\\[[0-9;?]*[\\x20-\\x2F]*[\\x40-\\x7E]"));
    QString out = text;
    out.remove(ansi);
    return out;
}

bool IdeTaskProgressHelper::isMeaningfulTaskLine(const QString& line)
{
    const QString text = stripAnsi(line).trimmed();
    if (text.size() < 3)
        return false;
    // Drops lines that are only JSON brackets and separators, such as "}],". The checks below also
    // drop a whole object or array on one line.
    static const QRegularExpression punctuation(QStringLiteral("^[{}\\[\\],:\"]+$"));
    if (punctuation.match(text).hasMatch())
        return false;
    if (text.startsWith(QLatin1Char('{')) && text.endsWith(QLatin1Char('}')))
        return false;
    if (text.contains(QLatin1String("Fetching available Firebase projects")))
        return false;
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        return false;
    return true;
}

void IdeTaskProgressHelper::updateFromLog(const QString& chunk)
{
    QStringList lines;
    for (const QString& raw : stripAnsi(chunk).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    // Searches from the end so the newest usable line becomes the title; if none qualifies, the
    // old title stays.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (!isMeaningfulTaskLine(*it))
            continue;
        QString line = *it;
        // A line of 80 characters is kept whole; one of 81 is cut to 77 plus an ellipsis.
        if (line.size() > maxLogLine)
            line = line.left(77) + QChar(0x2026);
        updateMessage(line);
        return;
    }
}

void IdeTaskProgressHelper::dismissSafely()
{
    State& s = state();
    if (!s.dialogVisible && !s.current)
        return;
    GuardedScope::start([]() -> QCoro::Task<void> {
        co_await yieldToEventLoop();
        auto dismissing = dismissDialog();
        co_await dismissing;
    }());
}

bool IdeTaskProgressHelper::isDialogVisible()
{
    return state().dialogVisible;
}

int IdeTaskProgressHelper::runningTasks()
{
    return state().entered;
}

std::optional<IdeTaskProgressSnapshot> IdeTaskProgressHelper::currentSnapshot()
{
    return state().current;
}

void IdeTaskProgressHelper::resetForTesting()
{
    State& s = state();
    s.presenter.reset();
    s.dialogVisible = false;
    s.dialogClosed.reset();
    s.current.reset();
    s.entered = 0;
    s.turns.clear();
    // The tail must be settled again: the cleared turns are never settled, so a later begin would
    // otherwise wait on one of them.
    SharedFuture<bool> settled;
    settled.settle(true);
    s.tail = settled;
}
