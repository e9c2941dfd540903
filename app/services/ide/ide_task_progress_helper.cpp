// Long operations the user must wait for run through here.
#include "services/ide/ide_task_progress_helper.h"

#include "infra/async/event_loop_yield.h"
#include "infra/async/shared_future.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/progress/monotonic_progress_fraction.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The one instance is shared by all runs, and coroutines suspend while it changes, so a value read
// before a co_await may be outdated after it.
struct State {
    std::optional<IdeTaskProgressHelper::DialogPresenter> presenter;
    // Not owned; null means nothing is shown.
    IdeTaskProgressDisplay* display = nullptr;
    bool dialogVisible = false;
    // Settled when the shown panel reports its closing.
    std::optional<SharedFuture<bool>> dialogClosed;
    // What was last bound, empty after resetTaskState. updateMessage can set it even when no run
    // is registered.
    std::optional<IdeTaskProgressSnapshot> current;
    // The runs going on, oldest first, each with the state it last showed.
    std::vector<std::pair<quint64, IdeTaskProgressSnapshot>> runs;
    quint64 nextId = 1;
};

State& state()
{
    static State s;
    return s;
}

// Every change of the shown state passes through here, which keeps `current`, the newest run's
// remembered state and the display in step. The terminal labels are kept out of the remembered
// state: otherwise a run ending under a newer one would leave "Done" as the state that newer one
// returns to.
void bindProgress(const IdeTaskProgressSnapshot& snapshot)
{
    state().current = snapshot;
    // Progress reports come from the newest run's task.
    if (!state().runs.empty() && snapshot.percentLabel != QLatin1String("Done") &&
        snapshot.percentLabel != QLatin1String("Failed"))
        state().runs.back().second = snapshot;
    if (state().display)
        state().display->bind(snapshot);
}

void resetTaskState()
{
    MonotonicProgressFraction::reset();
    state().current.reset();
    if (state().display)
        state().display->clear();
}

// Returns without a panel when no presenter is installed or show() fails; the run goes on, and its
// state still reaches the display.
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
    // Both fields are set before show(), so that a dialogClosed() arriving during that call finds
    // them; a failed show() takes them back.
    s.dialogClosed = closed;
    s.dialogVisible = true;
    if (!s.presenter->show()) {
        s.dialogVisible = false;
        s.dialogClosed.reset();
        co_return;
    }
    co_await yieldToEventLoop();
    // Read again after the suspension, since the state may have been replaced or cleared in the
    // meantime.
    if (state().current)
        bindProgress(*state().current);
}

QCoro::Task<void> dismissDialog()
{
    State& s = state();
    if (s.dialogVisible) {
        // Copied before dismiss(), because the presenter may call dialogClosed() from inside it,
        // which empties the shared field.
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

void IdeTaskProgressHelper::setProgressDisplay(IdeTaskProgressDisplay* display)
{
    state().display = display;
}

// The fields are cleared before the future is settled, so whoever waits on it finds the panel
// already marked as closed. A second call finds no future and settles nothing.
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

QCoro::Task<quint64> IdeTaskProgressHelper::begin(QString title, QString detail, QString icon)
{
    State& s = state();
    const quint64 id = s.nextId++;
    const IdeTaskProgressSnapshot first{title, detail, icon, 0.0, QStringLiteral("0%")};
    // The run is registered before its first state is bound, since bindProgress writes into the
    // newest entry. The progress floor is reset as well, so that this run can start at 0%.
    s.runs.emplace_back(id, first);
    MonotonicProgressFraction::reset();
    bindProgress(first);
    auto showing = ensureDialog();
    co_await showing;
    co_return id;
}

// The ending run is still in `runs` here, as Leave removes it only when run() exits; that is why
// the search below excludes its id.
QCoro::Task<void> IdeTaskProgressHelper::finish(quint64 id, std::optional<QString> terminalTitle, bool success)
{
    if (terminalTitle) {
        bindProgress({*terminalTitle, QString(), success ? QStringLiteral("check_circle_outline") : QStringLiteral("error_outline"),
                      success ? 1.0 : 0.0, success ? QStringLiteral("Done") : QStringLiteral("Failed")});
        co_await yieldToEventLoop();
        auto holding = AppClock::instance().delay(terminalHold);
        co_await holding;
    }
    State& s = state();
    // Searched after the hold, because runs can start or end during it. Going backwards finds the
    // newest of the others.
    const auto others = std::find_if(s.runs.rbegin(), s.runs.rend(), [id](const auto& run) { return run.first != id; });
    if (others != s.runs.rend()) {
        // Another run is still going: the panel stays and shows it again.
        IdeTaskProgressSnapshot back = others->second;
        // Without a terminal state the shown fraction is carried over: an inner run ending at 60%
        // leaves the outer one at 60%. After "Done" or "Failed" the older run's own fraction
        // returns, so it does not inherit 100% or 0%.
        if (s.current && s.current->fraction && !terminalTitle) {
            back.fraction = s.current->fraction;
            back.percentLabel = s.current->percentLabel;
        }
        bindProgress(back);
        co_return;
    }
    auto dismissing = dismissDialog();
    co_await dismissing;
}

// Called by Leave's destructor, so the entry goes on success and on failure alike. An unknown id
// removes nothing.
void IdeTaskProgressHelper::leaveRun(quint64 id)
{
    State& s = state();
    s.runs.erase(std::remove_if(s.runs.begin(), s.runs.end(), [id](const auto& run) { return run.first == id; }),
                 s.runs.end());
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
    // NaN needs its own case, since std::clamp would pass it through and the rounding below has no
    // defined result for it.
    const double clamped = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    const double shown = MonotonicProgressFraction::advance(clamped);
    IdeTaskProgressSnapshot next = *s.current;
    if (title)
        next.title = *title;
    if (detail)
        next.detail = *detail;
    next.fraction = shown;
    // The label is made from the value shown, not the one reported, so bar and text agree: 0.456
    // gives "46%".
    next.percentLabel = QString::number(std::lround(shown * 100)) + QLatin1Char('%');
    bindProgress(next);
}

// Replaces only the title; detail, icon and progress carry over from the shown state, or the
// defaults apply when there is none.
void IdeTaskProgressHelper::updateMessage(const QString& title)
{
    State& s = state();
    IdeTaskProgressSnapshot next;
    next.title = title;
    next.detail = s.current ? s.current->detail : defaultDetail;
    next.icon = s.current ? s.current->icon : defaultIcon;
    if (s.current) {
        next.fraction = s.current->fraction;
        next.percentLabel = s.current->percentLabel;
    }
    bindProgress(next);
}

// Removes escape sequences that start with ESC and "[": a colour code, the text "ok" and a reset
// code leave just "ok". Other kinds of escape sequence stay in the text.
QString IdeTaskProgressHelper::stripAnsi(const QString& text)
{
    static const QRegularExpression ansi(QStringLiteral("\\x1B\\[[0-9;?]*[\\x20-\\x2F]*[\\x40-\\x7E]"));
    QString out = text;
    out.remove(ansi);
    return out;
}

// Filters out lines that would make a poor title: very short ones, bare JSON punctuation, and
// whole objects or arrays on one line. "[1/3]" is dropped for its closing bracket, while "[1/3]
// Building" passes.
bool IdeTaskProgressHelper::isMeaningfulTaskLine(const QString& line)
{
    const QString text = stripAnsi(line).trimmed();
    if (text.size() < 3)
        return false;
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
    // Goes from the last line back, so the latest meaningful one becomes the title; a chunk with
    // none leaves the panel as it is.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (!isMeaningfulTaskLine(*it))
            continue;
        QString line = *it;
        // A line of 80 characters stays whole; one of 81 is cut to 77 plus the ellipsis, 78 in
        // all.
        if (line.size() > maxLogLine)
            line = line.left(77) + QChar(0x2026);
        updateMessage(line);
        return;
    }
}

// Returns at once and takes the panel down from a later turn of the event loop, for callers that
// cannot await.
void IdeTaskProgressHelper::dismissSafely()
{
    State& s = state();
    if (!s.dialogVisible && !s.current)
        return;
    // The lambda must capture nothing: its closure object is destroyed after this statement, while
    // the coroutine may still be suspended.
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

// Includes a run that is still showing its terminal state.
int IdeTaskProgressHelper::runningTasks()
{
    return int(state().runs.size());
}

std::optional<IdeTaskProgressSnapshot> IdeTaskProgressHelper::currentSnapshot()
{
    return state().current;
}

// nextId keeps counting, so a run left over from before the reset cannot remove a newer run's
// entry.
void IdeTaskProgressHelper::resetForTesting()
{
    State& s = state();
    s.presenter.reset();
    s.display = nullptr;
    s.dialogVisible = false;
    s.dialogClosed.reset();
    s.current.reset();
    s.runs.clear();
}
