#pragma once
// The debug session of the running preview. Stand-in until the preview and
// debug issue lands: no debug session ever starts.

#include <QObject>
#include <QStringList>

class ControllerDebug : public QObject {
    Q_OBJECT
public:
    ControllerDebug() = default;

    // Starting, running or paused.
    bool isSessionActive() const { return false; }
    void stopSession() {}
    // The debug session's log lines; none without a session.
    QStringList logLines() const { return {}; }

Q_SIGNALS:
    void changed();
};
