#pragma once
// Members and invitations of projects. Stand-in until the projects issue lands:
// no invitation listener runs, so there is nothing to cancel.

#include <QObject>

class ControllerProjectCollaboration : public QObject {
    Q_OBJECT
public:
    ControllerProjectCollaboration() = default;

    // Cancels the listener of the user's pending invitations.
    void cancelStreams() {}

Q_SIGNALS:
    void changed();
};
