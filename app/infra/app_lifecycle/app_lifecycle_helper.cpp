// Turns the platform's application state changes into two ordered lists of callbacks.
#include "infra/app_lifecycle/app_lifecycle_helper.h"

#include <QGuiApplication>

#include <algorithm>

AppLifecycleHelper::AppLifecycleHelper()
{
    // The cast gives null when there is no application or it has no GUI. The instance then gets
    // states only through direct calls of didChangeAppLifecycleState().
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { didChangeAppLifecycleState(fromQt(state)); });
    }
}

AppLifecycleState AppLifecycleHelper::fromQt(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
        return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
        return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
        return AppLifecycleState::paused;
    }
    // Reached only for a value outside the listed ones; it becomes inactive, for which dispatch()
    // calls no listener.
    return AppLifecycleState::inactive;
}

void AppLifecycleHelper::checkAppLifeCycle()
{
    // A second connection would run each listener twice for one state.
    if (m_isListening)
        return;
    m_isListening = true;
    connect(this, &AppLifecycleHelper::lifecycleStateChanged, this, &AppLifecycleHelper::dispatch);
}

AppLifecycleHelper::ListenerId AppLifecycleHelper::addOnResumeListener(Callback callback)
{
    // Both lists draw ids from one counter that starts at 1, so an id is never shared between
    // them, and passing it to the wrong remove method removes nothing.
    m_resumeListeners.push_back({++m_nextId, std::move(callback)});
    return m_nextId;
}

AppLifecycleHelper::ListenerId AppLifecycleHelper::addOnPauseListener(Callback callback)
{
    m_pauseListeners.push_back({++m_nextId, std::move(callback)});
    return m_nextId;
}

void AppLifecycleHelper::removeOnResumeListener(ListenerId id)
{
    std::erase_if(m_resumeListeners, [id](const Listener& l) { return l.id == id; });
}

void AppLifecycleHelper::removeOnPauseListener(ListenerId id)
{
    std::erase_if(m_pauseListeners, [id](const Listener& l) { return l.id == id; });
}

void AppLifecycleHelper::didChangeAppLifecycleState(AppLifecycleState state)
{
    // Other receivers of the signal get the state even before checkAppLifeCycle() has connected
    // dispatch().
    Q_EMIT lifecycleStateChanged(state);
}

void AppLifecycleHelper::dispatch(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::resumed:
        callAll(m_resumeListeners);
        break;
    // Runs nothing, so going inactive and back to resumed calls the resume listeners with no pause
    // before them.
    case AppLifecycleState::inactive:
        break;
    // Each of these states runs the pause listeners. Going from hidden to paused calls them twice,
    // so a pause callback must bear being repeated.
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused:
    case AppLifecycleState::detached:
        callAll(m_pauseListeners);
        break;
    }
}

// A listener removed during a round is still called in that round, so what its callback uses must
// live until the round ends; one added during it waits for the next state.
void AppLifecycleHelper::callAll(std::vector<Listener> listeners)
{
    // A copy taken when the state arrives: listeners may add or remove
    // themselves without disturbing the others.
    for (const Listener& listener : listeners)
        if (listener.callback)
            listener.callback();
}
