#pragma once
// The debug session of the running preview. Stand-in until the preview and
// debug issue lands: no debug session ever starts.

#include <QObject>

class ControllerDebug : public QObject {
    Q_OBJECT
public:
    ControllerDebug() = default;

    // Starting, running or paused.
    bool isSessionActive() const { return false; }
    void stopSession() {}

Q_SIGNALS:
    void changed();
};
