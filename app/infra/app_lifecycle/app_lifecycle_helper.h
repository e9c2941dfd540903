#pragma once
// Turns the platform's application state changes into two ordered lists of
// callbacks: one for resuming, one for pausing. The instance watches the
// application state from its creation, but dispatches only once
// checkAppLifeCycle() has run (start-up calls it); states before that are
// dropped. UI thread only.

#include <QObject>

#include <functional>
#include <vector>

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

class AppLifecycleHelper : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void()>;
    using ListenerId = quint64;

    AppLifecycleHelper();

    // Subscribes the dispatch to the state stream; later calls do nothing.
    void checkAppLifeCycle();
    bool isListening() const { return m_isListening; }

    // Appended to the end of the list; removed by the returned id.
    ListenerId addOnResumeListener(Callback callback);
    ListenerId addOnPauseListener(Callback callback);
    void removeOnResumeListener(ListenerId id);
    void removeOnPauseListener(ListenerId id);

    // The platform reports a new state (the observer the instance registers
    // feeds this).
    void didChangeAppLifecycleState(AppLifecycleState state);

    static AppLifecycleState fromQt(Qt::ApplicationState state);

Q_SIGNALS:
    // The stream of states, whether or not anybody dispatches them.
    void lifecycleStateChanged(AppLifecycleState state);

private:
    struct Listener {
        ListenerId id;
        Callback callback;
    };
    void dispatch(AppLifecycleState state);
    static void callAll(std::vector<Listener> listeners);

    bool m_isListening = false;
    ListenerId m_nextId = 0;
    std::vector<Listener> m_resumeListeners;
    std::vector<Listener> m_pauseListeners;
};
