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
    // Starts the pending-invitation listener; nothing listens yet.
    void watchPendingInvitationBadge() {}
    bool hasPendingInvitationBadge() const { return false; }

Q_SIGNALS:
    void changed();
};
