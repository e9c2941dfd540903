#pragma once
// The build performance figures of the running preview. Stand-in until the
// preview issue lands: nothing is recorded, so a reset has nothing to clear.

#include <QObject>
#include <QStringList>

class ControllerPreviewPerformance : public QObject {
    Q_OBJECT
public:
    ControllerPreviewPerformance() = default;

    void reset() {}
    // No preview build runs yet, so its chrome is never shown.
    bool showsPreviewBuildChrome() const { return false; }
    // The preview build's log lines; none while no build runs.
    QStringList buildLogLines() const { return {}; }
    // Counts the requests to show the build log in the bottom panel.
    int revealCounter() const { return m_revealCounter; }
    void revealPanel()
    {
        ++m_revealCounter;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    int m_revealCounter = 0;
};
