#pragma once
// Sharing a project. ProjectTeamAccessPanel lists who has access with which
// role; members who are not the owner can leave; the owner invites by e-mail
// address with a role (looking the address up 400 ms after the last edit),
// sees and cancels pending invitations, changes roles, transfers ownership
// and removes members. Changes show at once and are rolled back when the
// store refuses them. ProjectSentInvitationsDialog is the owner's list of
// invitations still waiting, each with a cancel.
//
// The panel keeps nothing beyond its own life: members and invitations come
// from ControllerProjectCollaboration, which checks every right again.

#include "infra/async/lifetime_guard.h"
#include "model/project/project_invitation_model.h"
#include "model/project/project_model.h"
#include "widgets/common/dialog/orvane_dialogs.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppTimer;
class ControllerProjectCollaboration;
class OrvaneModalRoute;
class OrvaneTextField;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// Who looks at the panel, and the dashboard behind it.
class TeamAccessViewer {
public:
    virtual ~TeamAccessViewer() = default;
    virtual QString currentUid() = 0; // empty: nobody signed in
    virtual void reloadDashboard() = 0;
};

// The questions and notices shown over the panel and the sent invitations.
class TeamAccessDialogs {
public:
    virtual ~TeamAccessDialogs() = default;
    virtual QCoro::Task<bool> confirmTransfer(QWidget* context, QString displayName, QString projectName) = 0;
    virtual QCoro::Task<bool> confirm(QWidget* context, ConfirmDialogOptions options) = 0;
    // Opens the sent invitations; completes when that dialog has closed.
    virtual QCoro::Task<void> showSentInvitations(QWidget* context, ProjectModel project,
                                                  QList<ProjectInvitationModel> sent,
                                                  std::function<QCoro::Task<void>()> reload) = 0;
    virtual void showMessage(QWidget* context, QString text) = 0;
};

class ProjectTeamAccessPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds lookupDelay{400};

    struct Neighbours {
        std::shared_ptr<TeamAccessViewer> viewer; // none: nobody signed in
        std::shared_ptr<TeamAccessDialogs> dialogs; // none: nothing is asked or shown
    };

    ProjectTeamAccessPanel(ControllerProjectCollaboration& controller, ProjectModel project,
                           std::function<void()> afterLeaving, Neighbours neighbours, QWidget* parent = nullptr);
    ~ProjectTeamAccessPanel() override;

    // "?" for a blank name; one word: its first letter; else first and last.
    static QString initials(const QString& displayName);
    // "Loading…", else "N person with access" / "N people with access".
    static QString membersHeaderText(bool loading, int count);

    // The host's newer copy of the project.
    void setProject(const ProjectModel& project);
    const ProjectModel& project() const;
    ProjectRole currentRole() const;

    QLineEdit* emailField() const;
    ProjectRole inviteRole() const { return m_inviteRole; }
    void chooseInviteRole(ProjectRole role);
    void invite();
    QString notice() const { return m_notice; }
    const QList<ProjectMemberInfo>& members() const { return m_members; }
    const QList<ProjectInvitationModel>& sentInvitations() const { return m_sent; }
    const QList<ProjectUserCandidate>& candidates() const { return m_candidates; }
    std::optional<QString> selectedAccount() const { return m_selectedAccount; }
    void selectAccount(const QString& uid);
    bool isSending() const { return m_sending; }
    bool isLoadingMembers() const { return m_loadingMembers; }
    // What the picker shows: "", "no-account", "chip" or "choice".
    QString pickerState() const;
    QWidget* inviteSection() const { return m_inviteSection; }
    QPushButton* sentChip() const { return m_sentChip; }
    QPushButton* sendButton() const { return m_send; }
    QLabel* membersHeader() const { return m_membersHeader; }

    QCoro::Task<void> changeRole(ProjectMemberInfo member, ProjectRole role);
    QCoro::Task<void> removeMember(ProjectMemberInfo member);
    QCoro::Task<void> loadMembers();
    QCoro::Task<void> loadSentInvitations();
    QCoro::Task<void> showSentInvitations();

private:
    void scheduleEmailLookup();
    QCoro::Task<void> lookupUsersForEmail();
    std::optional<ProjectMemberInfo> memberMatchingInviteSelection() const;
    QCoro::Task<void> transferOwnershipFromInviteMenu();
    QCoro::Task<void> reloadProjectAndMembers();
    QCoro::Task<void> sendInvitation(QString email, std::optional<QString> inviteeUid, ProjectRole role);
    void setNotice(const QString& text);
    void refresh();
    void rebuildPicker();
    void rebuildMembers();
    void refreshInviteRoleButton();
    QString currentUid() const;
    void message(const QString& text);

    QPointer<ControllerProjectCollaboration> m_controller;
    ProjectModel m_given;
    std::optional<ProjectModel> m_local;
    std::function<void()> m_afterLeaving;
    Neighbours m_neighbours;

    ProjectRole m_inviteRole = ProjectRole::view;
    QList<ProjectMemberInfo> m_members;
    QList<ProjectInvitationModel> m_sent;
    QList<ProjectUserCandidate> m_candidates;
    std::optional<QString> m_selectedAccount;
    bool m_loadingMembers = true;
    bool m_loadingSent = false;
    bool m_lookingUp = false;
    bool m_sending = false;
    QString m_notice;
    std::unique_ptr<AppTimer> m_lookupTimer;
    LifetimeGuard m_lifetime;

    QWidget* m_inviteSection = nullptr;
    QPushButton* m_sentChip = nullptr;
    OrvaneTextField* m_email = nullptr;
    QWidget* m_lookupSpinner = nullptr;
    QWidget* m_picker = nullptr;
    QVBoxLayout* m_pickerLayout = nullptr;
    QString m_pickerState;
    QToolButton* m_roleButton = nullptr;
    QPushButton* m_send = nullptr;
    QWidget* m_noticeBox = nullptr;
    QLabel* m_noticeText = nullptr;
    QLabel* m_membersHeader = nullptr;
    QVBoxLayout* m_membersList = nullptr;
    QWidget* m_membersBox = nullptr;
};

class ProjectSentInvitationsDialog : public QWidget {
    Q_OBJECT
public:
    ProjectSentInvitationsDialog(ControllerProjectCollaboration& controller, ProjectModel project,
                                 QList<ProjectInvitationModel> invitations, std::function<QCoro::Task<void>()> reload,
                                 std::shared_ptr<TeamAccessDialogs> dialogs, QWidget* parent = nullptr);

    // "N waiting to accept", or "No pending invitations".
    static QString subtitle(int count);
    static OrvaneModalRoute* open(QWidget* context, ControllerProjectCollaboration& controller, ProjectModel project,
                                  QList<ProjectInvitationModel> invitations, std::function<QCoro::Task<void>()> reload,
                                  std::shared_ptr<TeamAccessDialogs> dialogs);

    const QList<ProjectInvitationModel>& invitations() const { return m_invitations; }
    QCoro::Task<void> cancelInvitation(ProjectInvitationModel invitation);
    void setSubtitleLabel(QLabel* label);

private:
    void rebuild();

    QPointer<ControllerProjectCollaboration> m_controller;
    ProjectModel m_project;
    QList<ProjectInvitationModel> m_invitations;
    std::function<QCoro::Task<void>()> m_reload;
    std::shared_ptr<TeamAccessDialogs> m_dialogs;
    QPointer<QLabel> m_subtitle;
    QVBoxLayout* m_list = nullptr;
    QLabel* m_empty = nullptr;
};
