#pragma once
// The build performance figures of the running preview. Stand-in until the
// preview issue lands: nothing is recorded, so a reset has nothing to clear.

#include <QObject>

class ControllerPreviewPerformance : public QObject {
    Q_OBJECT
public:
    ControllerPreviewPerformance() = default;

    void reset() {}
    // No preview build runs yet, so its chrome is never shown.
    bool showsPreviewBuildChrome() const { return false; }

Q_SIGNALS:
    void changed();
};
