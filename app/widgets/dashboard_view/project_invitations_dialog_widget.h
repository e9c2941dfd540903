#pragma once
// The notifications dialog: the invitations addressed to the signed-in user,
// newest first, twenty a page (the next page loads when the list is scrolled
// to within 200 px of its end), each with Reject and Accept. The list lives in
// ControllerProjectCollaboration; the dialog loads it fresh after its first
// frame and empties it again once it has closed.

#include "model/project/project_invitation_model.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

class ControllerProjectCollaboration;
class OrvaneModalRoute;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// One invitation with its two answers; several can be answered at once.
class ProjectInvitationTileWidget : public QFrame {
    Q_OBJECT
public:
    ProjectInvitationTileWidget(ControllerProjectCollaboration& controller, ProjectInvitationModel invitation,
                                QWidget* parent = nullptr);

    const ProjectInvitationModel& invitation() const { return m_invitation; }
    bool isBusy() const { return m_busy; }
    QPushButton* acceptButton() const { return m_accept; }
    QPushButton* rejectButton() const { return m_reject; }
    void respond(bool accept);

private:
    void setBusy(bool busy);

    QPointer<ControllerProjectCollaboration> m_controller;
    ProjectInvitationModel m_invitation;
    bool m_busy = false;
    QPushButton* m_accept = nullptr;
    QPushButton* m_reject = nullptr;
    QWidget* m_acceptSpinner = nullptr;
};

class ProjectInvitationsDialogWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 440;
    static constexpr int maxHeight = 520;
    static constexpr int loadMoreThreshold = 200;

    explicit ProjectInvitationsDialogWidget(ControllerProjectCollaboration& controller, QWidget* parent = nullptr);
    ~ProjectInvitationsDialogWidget() override;

    // "Loading invitations…", "No pending notifications", "1 pending",
    // "N pending", the counts with " · scroll for more" while more exist.
    static QString subtitle(bool isLoading, int count, bool hasMore);

    // Opens the dialog over the window of `context`; the barrier and Escape close it.
    static OrvaneModalRoute* open(QWidget* context, ControllerProjectCollaboration& controller);

    QScrollArea* scrollArea() const { return m_scroll; }
    QList<ProjectInvitationTileWidget*> tiles() const;
    QString emptyText() const;
    bool showsSpinner() const;
    bool showsMoreSpinner() const;
    void setSubtitleLabel(QLabel* label);

private:
    void rebuild();
    void onScroll();

    QPointer<ControllerProjectCollaboration> m_controller;
    QPointer<QLabel> m_subtitle;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_listHolder = nullptr;
    QVBoxLayout* m_list = nullptr;
    QWidget* m_spinner = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_moreSpinner = nullptr;
};
