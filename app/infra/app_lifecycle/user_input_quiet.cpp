/*
 * Keeps the time of the latest input event and works out from it how long deferred work still has
 * to wait. install() puts one event filter on the application object, and each input event it sees
 * overwrites the stored time. untilQuietFor() reads that time through the shared watch pointer and
 * the same clock.
 */
#include "infra/app_lifecycle/user_input_quiet.h"

#include "infra/clock/app_clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <limits>
#include <optional>

namespace UserInputQuiet {

namespace {

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

class InputWatch final : public QObject {
public:
    std::optional<qint64> lastInputMs;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The event is only noted. The base class returns false, so it goes on to its receiver.
        if (isInput(event->type()))
            lastInputMs = AppClock::instance().monotonicMs();
        return QObject::eventFilter(watched, event);
    }
};

QPointer<InputWatch>& watch()
{
    // The application owns the filter and deletes it as its child. The QPointer then turns null,
    // so install() can set up a new filter for a later application.
    static QPointer<InputWatch> current;
    return current;
}

// How long the input has been quiet: since the last input event; effectively
// forever before the first one and when nothing watches.
std::chrono::milliseconds quietFor()
{
    const InputWatch* current = watch();
    const qint64 now = AppClock::instance().monotonicMs();
    // A time ahead of the clock's is another clock's (a test swapped it).
    if (!current || !current->lastInputMs || *current->lastInputMs > now)
        return std::chrono::milliseconds(std::numeric_limits<qint64>::max());
    return std::chrono::milliseconds(now - *current->lastInputMs);
}

} // namespace

void install()
{
    QCoreApplication* app = QCoreApplication::instance();
    // Called before the application exists, this does nothing and is not remembered, so it has to
    // be called again.
    if (!app || watch())
        return;
    auto* made = new InputWatch;
    made->setParent(app);
    app->installEventFilter(made);
    watch() = made;
}

std::chrono::milliseconds untilQuietFor(std::chrono::milliseconds wanted)
{
    const std::chrono::milliseconds quiet = quietFor();
    // With 500 ms wanted and the last input 200 ms ago, 300 ms remain; after 500 ms or more the
    // answer is zero, never negative.
    return quiet >= wanted ? std::chrono::milliseconds(0) : wanted - quiet;
}

void forgetInputForTesting()
{
    if (InputWatch* current = watch())
        current->lastInputMs.reset();
}

} // namespace UserInputQuiet
