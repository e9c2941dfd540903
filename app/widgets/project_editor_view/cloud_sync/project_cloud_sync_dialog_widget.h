#pragma once
// The Save dialog of the editor screen: save the project as a version and
// share it, fetch the latest version, discard unsaved work, change, start,
// combine and delete branches (the branch button), and look through the
// pending changes (Changes) and the saved versions (History) with their file
// diffs. While files both versions changed wait for the user, the tabs give
// way to the conflict screen and Save settles it. Every action is one call of
// the project's git controller; the dialog decides what may be pressed
// (ProjectCloudSyncDialogRules), asks the confirmations and questions and
// reports the controller's answer in a snack bar. Escape closes it only while
// nothing is busy; a click outside always closes it.

#include "infra/async/lifetime_guard.h"
#include "model/project/project_model.h"
#include "services/project/project_cloud_sync_presentation.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>

class EditorControllers;
class OrvaneModalRoute;
class OrvaneOptionChip;
class QLabel;
class QPushButton;
class QStackedWidget;
class DialogCloseButton;
class CloudSyncChangesPane;
class CloudSyncConflictPane;
class CloudSyncHistoryPane;
class SaveDialogSyncIcon;
class SaveDialogChangeBranchButton;
struct SaveBranchMenuResult;

// Opens the dialog for `project` over `context`'s window; completes when it closes.
QCoro::Task<void> showProjectCloudSyncDialog(QWidget* context, std::shared_ptr<EditorControllers> controllers,
                                             ProjectModel project);

class ProjectCloudSyncDialogWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int minWidth = 900;
    static constexpr int maxWidth = 1080;
    static constexpr int panelHeight = 680;

    enum class Tab { changes, history };

    // The controllers come from the screen: source control, the session, the
    // open project, the assistant and the account.
    ProjectCloudSyncDialogWidget(std::shared_ptr<EditorControllers> controllers, ProjectModel project,
                                 OrvaneModalRoute* route, QWidget* parent = nullptr);
    ~ProjectCloudSyncDialogWidget() override;
    // panelHeight high whatever its texts wrap to; the route makes it
    // shorter in a short window.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

    ProjectCloudSyncDialogState state() const;
    const ProjectCloudSyncDialogRules& rules() const { return m_rules; }
    Tab tab() const { return m_tab; }
    int paneRevision() const { return m_paneRevision; }
    void selectTab(Tab tab);
    // What the close button does: closes only while the dialog may close.
    // Escape asks the same through the route's pop guard.
    bool requestClose();

    QPushButton* saveButton() const { return m_save; }
    QPushButton* fetchButton() const { return m_fetch; }
    const SaveDialogSyncIcon* syncIcon() const { return m_syncIcon; }
    QPushButton* discardButton() const { return m_discard; }
    SaveDialogChangeBranchButton* branchButton() const { return m_branch; }
    // Shown instead of the tabs while a conflict waits for the user's choice.
    CloudSyncConflictPane* conflictPane() const { return m_conflict; }
    bool showsConflict() const;

    // Carries out what the branch menu answered.
    QCoro::Task<void> onBranchMenuResult(SaveBranchMenuResult result);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void snack(const std::optional<QString>& failure, const QString& success);
    QCoro::Task<void> start();
    QCoro::Task<void> saveProject();
    QCoro::Task<void> discardChanges();
    QCoro::Task<void> fetchLatest();
    bool hasUnsavedWork() const;
    // The carry flag for a change from the current branch to `to`: true
    // without unsaved work, else the user's answer; none stops the change.
    QCoro::Task<std::optional<bool>> carryFlag(QString to);
    QCoro::Task<void> changeBranch(QString branch);
    QCoro::Task<void> createBranch();
    QCoro::Task<void> combineBranch(QString branch);
    QCoro::Task<void> deleteBranch(QString branch);

    std::shared_ptr<EditorControllers> m_controllers;
    ProjectModel m_project;
    OrvaneModalRoute* m_route = nullptr;
    LifetimeGuard m_lifetime;
    Tab m_tab = Tab::changes;
    bool m_saving = false;
    bool m_discarding = false;
    int m_paneRevision = 0;
    ProjectCloudSyncDialogRules m_rules;

    QLabel* m_projectName = nullptr;
    SaveDialogChangeBranchButton* m_branch = nullptr;
    QPushButton* m_fetch = nullptr;
    SaveDialogSyncIcon* m_syncIcon = nullptr;
    QPushButton* m_discard = nullptr;
    QPushButton* m_save = nullptr;
    DialogCloseButton* m_close = nullptr;
    OrvaneOptionChip* m_changesChip = nullptr;
    OrvaneOptionChip* m_historyChip = nullptr;
    QWidget* m_aiBanner = nullptr;
    QWidget* m_firebaseBanner = nullptr;
    QStackedWidget* m_panes = nullptr;
    CloudSyncChangesPane* m_changes = nullptr;
    CloudSyncHistoryPane* m_history = nullptr;
    CloudSyncConflictPane* m_conflict = nullptr;
    QWidget* m_tabs = nullptr;
};
