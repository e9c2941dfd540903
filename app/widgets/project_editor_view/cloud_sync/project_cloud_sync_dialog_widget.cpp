/*
 * Runs the Save dialog: saving, fetching, discarding, browsing history, settling conflicts and
 * working with branches. Controller signals lead to refresh(), which takes a snapshot with
 * state(), derives m_rules from it and applies those rules to the buttons, tabs, banners and
 * panes. User actions are coroutines that call the git controller and report through snack(). The
 * dialog may be destroyed while one of them waits, so each takes a lifetime token first and checks
 * it before touching members after an await. Closing, by button or Escape, is decided by the
 * mayClose rule of the latest refresh.
 */
#include "widgets/project_editor_view/cloud_sync/project_cloud_sync_dialog_widget.h"

#include "controller/account_controller/controller_account.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_controller/controller_project.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "model/sync/project_cloud_sync_status.h"
#include "services/project/firebase_project_setup_helper.h"
#include "widgets/popup/firebase_setup_dialog_widget.h"
#include "services/project/project_disk_sync_helper.h"
#include "widgets/common/dialog/dialog_close_button.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/option_chip/orvane_option_chip.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/snack_bar/orvane_snack_bar.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"
#include "widgets/dashboard_view/project_icon_widget.h"
#include "widgets/project_editor_view/cloud_sync/cloud_sync_conflict_pane.h"
#include "widgets/project_editor_view/cloud_sync/cloud_sync_panes.h"
#include "widgets/project_editor_view/cloud_sync/save_dialog_branch_controls.h"
#include "widgets/project_editor_view/cloud_sync/save_dialog_sync_icon.h"
#include "widgets/project_editor_view/editor_controllers/editor_controllers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One colour for the whole AI banner: faint for the fill, stronger for the border, full for the
// icon and text.
constexpr PaletteColor bannerAmber = OrvanePalette::secondary;

QPushButton* actionButton(const QString& label, const QString& icon, bool filled, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    // The icon colour follows the same flag as the style, so a filled button gets the main text
    // colour and an outlined one the secondary.
    button->setIcon(MaterialIcons::icon(icon, 16, filled ? ThemeHelper::text.toQColor() : ThemeHelper::textSecondary.toQColor()));
    OrvaneApplicationTheme::setButtonStyle(button, filled ? ThemeHelper::orvaneFilledButtonStyle()
                                                          : ThemeHelper::orvaneOutlinedButtonStyle());
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QWidget* aiWorkingBanner(QWidget* parent)
{
    auto* banner = new QWidget(parent);
    banner->setObjectName(QStringLiteral("ai_working_banner"));
    // Lets a plain QWidget paint the border and rounded box of its style sheet. The id selector
    // below keeps that box off the labels inside.
    banner->setAttribute(Qt::WA_StyledBackground);
    banner->setStyleSheet(QStringLiteral("#ai_working_banner { background: %1; border: 1px solid %2; border-radius: 8px; }")
                              .arg(bannerAmber.at(0.1).css(), bannerAmber.at(0.35).css()));
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    auto* icon = new QLabel(banner);
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("auto_awesome"), 18, bannerAmber.toQColor()).pixmap(18, 18));
    row->addWidget(icon);
    auto* text = new QLabel(QStringLiteral("AI is working"), banner);
    text->setFont(ThemeHelper::font({12, 600, std::nullopt}));
    text->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(bannerAmber.css()));
    row->addWidget(text, 1);
    return banner;
}

} // namespace

QCoro::Task<void> showProjectCloudSyncDialog(QWidget* context, std::shared_ptr<EditorControllers> controllers,
                                             ProjectModel project)
{
    AppDialogOptions options;
    options.barrierDismissible = true;
    options.kindKey = QStringLiteral("project-cloud-sync");
    auto showing = showOrvaneDialog(
        context,
        [controllers, project](OrvaneModalRoute& route) -> QWidget* {
            // The lambda holds its own reference to the controllers and passes it on to the
            // dialog, which keeps them alive while it is open. The route goes along so the dialog
            // can close itself and veto closing.
            return new ProjectCloudSyncDialogWidget(controllers, project, &route);
        },
        options);
    co_await showing;
}

ProjectCloudSyncDialogWidget::ProjectCloudSyncDialogWidget(std::shared_ptr<EditorControllers> controllers,
                                                           ProjectModel project, OrvaneModalRoute* route,
                                                           QWidget* parent)
    : QWidget(parent), m_controllers(std::move(controllers)), m_project(std::move(project)), m_route(route)
{
    setObjectName(QStringLiteral("project_cloud_sync_dialog"));
    setMinimumWidth(minWidth);
    setMaximumWidth(maxWidth);
    // 680 high, or what a shorter window leaves between the route's insets
    // (the route gives the panel that height): the panel stays whole.
    setMaximumHeight(panelHeight);
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 16, 0);
    header->setSpacing(8);
    header->addWidget(new ProjectIconWidget(m_project, 28, this));
    header->addSpacing(2);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Save"), this);
    QFont titleFont = ThemeHelper::font({16, 700, std::nullopt});
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeHelper::text.css()));
    m_projectName = new QLabel(m_project.name, this);
    m_projectName->setFont(ThemeHelper::font({12, 400, std::nullopt}));
    m_projectName->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeHelper::textMuted.css()));
    titles->addWidget(title);
    titles->addWidget(m_projectName);
    header->addLayout(titles, 1);
    m_branch = new SaveDialogChangeBranchButton(this);
    // The menu reports a choice through a plain callback, so the coroutine that carries it out is
    // started here and not awaited.
    m_branch->setOnResult([this](SaveBranchMenuResult result) { GuardedScope::start(onBranchMenuResult(result)); });
    m_fetch = actionButton(QStringLiteral("Fetch"), QStringLiteral("sync"), false, this);
    m_syncIcon = new SaveDialogSyncIcon(ThemeHelper::textSecondary.toQColor(), this);
    m_fetch->setIcon(m_syncIcon->icon());
    // The animation reaches the button as a series of icons: on each change signal the current one
    // is set again. refresh() turns the spinning on and off.
    connect(m_syncIcon, &SaveDialogSyncIcon::changed, this, [this] { m_fetch->setIcon(m_syncIcon->icon()); });
    m_discard = actionButton(QStringLiteral("Discard all"), QStringLiteral("undo"), false, this);
    m_save = actionButton(QStringLiteral("Save"), QStringLiteral("save"), true, this);
    DialogCloseButton::Options close;
    close.tooltip = QStringLiteral("Close (Esc)");
    m_close = new DialogCloseButton([this] { requestClose(); }, close, this);
    header->addWidget(m_branch);
    header->addWidget(m_fetch);
    header->addWidget(m_discard);
    header->addWidget(m_save);
    header->addWidget(m_close);
    column->addLayout(header);
    column->addSpacing(14);

    m_tabs = new QWidget(this);
    auto* tabs = new QHBoxLayout(m_tabs);
    tabs->setContentsMargins(20, 0, 20, 0);
    tabs->setSpacing(8);
    m_changesChip = new OrvaneOptionChip(QStringLiteral("Changes"), m_tabs);
    m_historyChip = new OrvaneOptionChip(QStringLiteral("History"), m_tabs);
    for (OrvaneOptionChip* chip : {m_changesChip, m_historyChip}) {
        chip->setPadding(QMarginsF(14, 8, 14, 8));
        tabs->addWidget(chip);
    }
    tabs->addStretch(1);
    m_changesChip->setOnTap([this] { selectTab(Tab::changes); });
    m_historyChip->setOnTap([this] { selectTab(Tab::history); });
    column->addWidget(m_tabs);

    auto* banners = new QVBoxLayout;
    banners->setContentsMargins(20, 8, 20, 0);
    m_aiBanner = aiWorkingBanner(this);
    banners->addWidget(m_aiBanner);
    m_firebaseBanner = firebaseSetupWorkingBanner(this);
    banners->addWidget(m_firebaseBanner);
    column->addLayout(banners);
    column->addSpacing(8);

    m_panes = new QStackedWidget(this);
    // The panel's height is fixed; the panes take what is left of it.
    m_panes->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    m_changes = new CloudSyncChangesPane(m_controllers, m_panes);
    m_history = new CloudSyncHistoryPane(m_controllers, m_panes);
    m_conflict = new CloudSyncConflictPane(m_controllers, m_panes);
    m_panes->addWidget(m_changes);
    m_panes->addWidget(m_history);
    m_panes->addWidget(m_conflict);
    // Whether the conflict choices are complete is part of state(), so each choice has to run the
    // rules again to update the Save button.
    connect(m_conflict, &CloudSyncConflictPane::choicesChanged, this, [this] { refresh(); });
    // Escape, wherever the focus is in the route, asks the dialog first.
    if (m_route)
        m_route->setPopGuard([self = QPointer<ProjectCloudSyncDialogWidget>(this)] { return !self || self->m_rules.mayClose; });
    column->addWidget(m_panes, 1);

    connect(m_save, &QPushButton::clicked, this, [this] { GuardedScope::start(saveProject()); });
    connect(m_discard, &QPushButton::clicked, this, [this] { GuardedScope::start(discardChanges()); });
    connect(m_fetch, &QPushButton::clicked, this, [this] { GuardedScope::start(fetchLatest()); });

    // These five controllers feed state(). Using the dialog as context disconnects the handlers
    // when it is destroyed.
    connect(&m_controllers->git(), &ControllerProjectGit::changed, this, [this] { refresh(); });
    connect(&m_controllers->ideSession(), &ControllerIdeSession::changed, this, [this] { refresh(); });
    connect(&m_controllers->project(), &ControllerProject::changed, this, [this] { refresh(); });
    connect(&m_controllers->assistant(), &ControllerAiAssistant::changed, this, [this] { refresh(); });
    connect(&m_controllers->account(), &ControllerAccount::changed, this, [this] { refresh(); });
    // Has to come after the widgets above are made, since refresh() uses the buttons, chips,
    // banners and panes without null checks.
    refresh();
    QPointer<ProjectCloudSyncDialogWidget> self = this;
    // Loading starts after the constructor has returned, and only if the dialog still exists by
    // then.
    GuardedScope::post(this, [self] {
        if (self)
            GuardedScope::start(self->start());
    });
}

QSize ProjectCloudSyncDialogWidget::sizeHint() const
{
    // The width comes from the layout, but the height is fixed, so switching between a short and a
    // long pane does not resize the dialog.
    return {QWidget::sizeHint().width(), panelHeight};
}

ProjectCloudSyncDialogWidget::~ProjectCloudSyncDialogWidget()
{
    // Makes the tokens held by waiting coroutines read as false. The git work they started is not
    // cancelled here; they just stop before using this object.
    m_lifetime.end();
}

ProjectCloudSyncDialogState ProjectCloudSyncDialogWidget::state() const
{
    ControllerProjectGit& controller = m_controllers->git();
    ControllerIdeSession& session = m_controllers->ideSession();
    const ControllerProject& projects = m_controllers->project();
    const std::optional<UserModel>& user = m_controllers->account().userModel();
    // An empty user id counts as signed out, so the permission checks get either a real id or
    // none.
    const std::optional<QString> uid = user && !user->uid().isEmpty() ? std::optional(user->uid()) : std::nullopt;
    const std::optional<QString> currentProjectId =
        projects.selectedProject() ? std::optional(projects.selectedProject()->uid) : std::nullopt;

    ProjectCloudSyncDialogState s;
    s.syncAllowed = projectCanInitiateCloudSync(uid, projects.openedAsSupport(), m_project);
    // The reason is filled in only when syncing is blocked and otherwise keeps its default.
    if (!s.syncAllowed)
        s.blockedReason = projectCloudSyncBlockedReason(uid, projects.openedAsSupport(), m_project);
    s.aiTurnBlocking = projectCloudIsAiTurnBlockingManualSave(
        m_controllers->assistant().hasPendingChatTurnWork(), m_project.uid, currentProjectId);
    s.firebaseSetupRunning = FirebaseProjectSetupProgressGate::isActive(m_project.uid);
    // One source is enough: unsaved text in the editor, edits noted by the git controller, or
    // changed files in its list.
    s.hasChanges = session.hasVisibleUnsavedEdits() || controller.hasLocalEdits() || !controller.changeViews().isEmpty();
    s.controllerBusy = controller.isBusy();
    s.busyMessage = controller.busyMessage();
    // These two flags belong to the dialog. They cover its own running action, whatever the git
    // controller reports as busy.
    s.saving = m_saving;
    s.discarding = m_discarding;
    s.outgoing = controller.outgoing();
    s.incoming = controller.incoming();
    s.hasLastError = controller.lastError().has_value();
    s.isGitRepo = controller.status().isGitRepo;
    // Without a known branch name the dialog shows main, here and in the branch questions below.
    s.currentBranch = controller.status().branch.value_or(QStringLiteral("main"));
    s.conflictPending = controller.conflict().has_value();
    // False when no conflict is pending, so choices left in the pane from an earlier one do not
    // count.
    s.conflictChoicesComplete = s.conflictPending && m_conflict && m_conflict->isComplete();
    return s;
}

void ProjectCloudSyncDialogWidget::refresh()
{
    const ProjectCloudSyncDialogState s = state();
    // Kept as a member because requestClose(), the route's pop guard and selectTab() read the
    // rules between refreshes.
    m_rules = ProjectCloudSyncDialogRules::of(s);
    m_save->setEnabled(m_rules.saveAllowed);
    m_save->setText(m_rules.savingShown ? QStringLiteral("Saving\u2026") : QStringLiteral("Save"));
    m_save->setToolTip(m_rules.saveTooltip);
    m_discard->setEnabled(m_rules.discardAllowed);
    m_discard->setText(m_discarding ? QStringLiteral("Discarding\u2026") : QStringLiteral("Discard all"));
    m_discard->setToolTip(m_rules.discardTooltip);
    m_fetch->setEnabled(m_rules.fetchAllowed);
    m_fetch->setText(m_rules.fetchingShown ? QStringLiteral("Fetching\u2026") : QStringLiteral("Fetch"));
    m_fetch->setToolTip(m_rules.fetchTooltip);
    m_syncIcon->setSpinning(m_rules.fetchingShown);
    m_close->setButtonEnabled(m_rules.mayClose);
    m_close->setToolTip(m_rules.closeTooltip);
    m_branch->setInputs(s.currentBranch, m_controllers->git().branchNames(), m_rules.branchActionsAllowed);

    // Files both versions changed: the conflict screen instead of the tabs.
    m_tabs->setVisible(!s.conflictPending);
    // A conflict takes precedence over the tab, but m_tab is left alone, so the tab the user was
    // on comes back once the conflict is settled.
    QWidget* pane = s.conflictPending ? static_cast<QWidget*>(m_conflict)
                    : m_tab == Tab::changes ? static_cast<QWidget*>(m_changes)
                                            : m_history;
    // Refreshes come often, so the stack is touched only when the pane really differs.
    if (m_panes->currentWidget() != pane)
        m_panes->setCurrentWidget(pane);

    ControllerProjectGit& controller = m_controllers->git();
    int changeCount = int(controller.changeViews().size());
    // The git list wins when it has entries, and unsaved editor files are not added, which would
    // count a file twice. With an empty list, three unsaved files of which one is excluded from
    // syncing give 2.
    if (changeCount == 0) {
        for (const QString& path : m_controllers->ideSession().dirtyPaths())
            if (ProjectDiskSyncHelper::shouldIncludeInCloudSync(path))
                ++changeCount;
    }
    m_changesChip->setLabel(ProjectCloudSyncDialogRules::changesTabLabel(changeCount));
    m_changesChip->setSelected(m_tab == Tab::changes);
    m_historyChip->setSelected(m_tab == Tab::history);
    m_aiBanner->setVisible(s.aiTurnBlocking);
    m_firebaseBanner->setVisible(s.firebaseSetupRunning);
    m_changes->setCanDiscard(m_rules.discardAllowed);
    m_history->setCanUndo(m_rules.undoAllowed);
}

void ProjectCloudSyncDialogWidget::selectTab(Tab tab)
{
    // Tapping the current tab does nothing, so a history the user is reading is not thrown away.
    if (tab == m_tab)
        return;
    m_tab = tab;
    // Goes up with each switch and is passed to the pane being opened: 1 for the first visit to
    // History, 2 on the way back to Changes.
    ++m_paneRevision;
    if (tab == Tab::history) {
        // Each visit to the tab starts from the newest version.
        const bool wasShown = m_panes->currentWidget() == m_history;
        // The new pane goes back to the same place in the stack. removeWidget() does not delete
        // the old one, so that is done separately, and m_history points to the new pane before the
        // old one is destroyed.
        const int index = m_panes->indexOf(m_history);
        m_panes->removeWidget(m_history);
        m_history->deleteLater();
        m_history = new CloudSyncHistoryPane(m_controllers, m_panes);
        // A new pane knows nothing of the rules yet, so it gets the value from the last refresh.
        m_history->setCanUndo(m_rules.undoAllowed);
        m_panes->insertWidget(index, m_history);
        // Removing the visible pane makes the stack show another one. Without this, that could be
        // the conflict pane and showsConflict() below would answer wrongly.
        if (wasShown)
            m_panes->setCurrentWidget(m_history);
    }
    // While a conflict is on screen the tab is only remembered, and refresh() shows it later.
    if (!showsConflict())
        m_panes->setCurrentWidget(tab == Tab::changes ? static_cast<QWidget*>(m_changes) : m_history);
    if (tab == Tab::changes)
        m_changes->setRevision(m_paneRevision);
    else
        m_history->setRevision(m_paneRevision);
    refresh();
}

bool ProjectCloudSyncDialogWidget::showsConflict() const
{
    // Answers from what is on screen, not from the git controller, so it reflects the last
    // refresh.
    return m_panes->currentWidget() == m_conflict;
}

bool ProjectCloudSyncDialogWidget::requestClose()
{
    // False means the rules refused and the dialog stays open. True means closing was allowed,
    // even when there is no route to pop.
    if (!m_rules.mayClose)
        return false;
    if (m_route)
        m_route->pop();
    return true;
}

void ProjectCloudSyncDialogWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset puts the 1 pixel outline on pixel centres and inside the widget: a
    // width of 600 is drawn from 0.5 to 599.5, so no edge is cut off or blurred.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(shape, ThemeHelper::panel.toQColor());
    painter.setPen(QPen(ThemeHelper::outline.toQColor(), 1));
    painter.drawPath(shape);
}

void ProjectCloudSyncDialogWidget::snack(const std::optional<QString>& failure, const QString& success)
{
    // An action that returns no text has succeeded; any text it does return is the failure message
    // and replaces the success one.
    cloudSyncShowSnack(this, failure.value_or(success));
}

QCoro::Task<void> ProjectCloudSyncDialogWidget::start()
{
    // The token lives in the coroutine frame, so it can still be read after the dialog is
    // destroyed, when members can not.
    const LifetimeGuard::Token alive = m_lifetime.token();
    // The project is attached first, because the fetch and the refresh below work on whatever the
    // controller has attached.
    auto attaching = m_controllers->git().attachProject(m_project.uid, m_controllers->ideSession().lastExportPath());
    co_await attaching;
    if (!alive)
        co_return;
    // Not awaited, so the local status does not wait for the network. Nothing after the last await
    // uses the dialog, so no further check is needed there.
    m_controllers->git().fetchRemotesInBackground();
    auto refreshing = m_controllers->git().refresh(true, true);
    co_await refreshing;
}

QCoro::Task<void> ProjectCloudSyncDialogWidget::saveProject()
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    // Set before the first await and followed by a refresh, so the rules know of the save while it
    // runs.
    m_saving = true;
    refresh();
    // While a conflict waits, Save settles it with the choices made here.
    ControllerProjectGit& git = m_controllers->git();
    // The choices are read at the moment of the click, and changes made in the pane afterwards do
    // not reach this save.
    auto saving = git.conflict() ? git.settleConflict(m_conflict->choices()) : git.saveAndShare();
    const std::optional<QString> failure = co_await saving;
    if (!alive)
        co_return;
    // Cleared on failure as well as on success; otherwise the dialog would go on counting as
    // saving.
    m_saving = false;
    refresh();
    // The newer-version hint depends on what is still incoming after the save: 0 gives plain
    // Saved, 1 or more asks for a fetch. A failure text replaces either.
    snack(failure, m_controllers->git().incoming() < 1 ? QStringLiteral("Saved")
                                        : QStringLiteral("Saved. Fetch the newer version to continue."));
}

QCoro::Task<void> ProjectCloudSyncDialogWidget::discardChanges()
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    ConfirmDialogOptions options;
    options.title = QStringLiteral("Discard unsaved changes?");
    options.message =
        QStringLiteral("This restores the last saved version. Edits you have not saved as a version will be lost.");
    options.confirmLabel = QStringLiteral("Discard unsaved changes");
    options.tone = OrvaneDialogTone::Destructive;
    auto asking = showOrvaneConfirmDialog(this, options);
    const bool confirmed = co_await asking;
    // Covers both a declined question and a dialog that was closed while the question was open.
    // The discarding flag is not set yet, so there is nothing to undo.
    if (!confirmed || !alive)
        co_return;
    m_discarding = true;
    refresh();
    auto discarding = m_controllers->git().versions().discardAll();
    const std::optional<QString> failure = co_await discarding;
    if (!alive)
        co_return;
    // Cleared before the refresh, so that the label returns to Discard all together with the new
    // change count.
    m_discarding = false;
    refresh();
    snack(failure, QStringLiteral("Unsaved changes discarded \u2014 project matches the last version"));
}

QCoro::Task<void> ProjectCloudSyncDialogWidget::fetchLatest()
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    // There is no flag of the dialog's own here; the Fetching label and the spinner come from the
    // rules.
    auto fetching = m_controllers->git().fetchLatest();
    const std::optional<QString> failure = co_await fetching;
    if (!alive)
        co_return;
    // A fetch that works may still bring nothing new, so the controller is asked whether the last
    // one applied anything before the text is chosen.
    snack(failure, m_controllers->git().lastFetchAppliedIncoming() ? QStringLiteral("Fetched the latest version")
                                                    : QStringLiteral("You're up to date"));
}

// --- branches ------------------------------------------------------------------------------

bool ProjectCloudSyncDialogWidget::hasUnsavedWork() const
{
    // Narrower than hasChanges in state(): the git controller's list of changed files is not
    // consulted.
    return m_controllers->ideSession().hasVisibleUnsavedEdits() || m_controllers->git().hasLocalEdits();
}

QCoro::Task<std::optional<bool>> ProjectCloudSyncDialogWidget::carryFlag(QString to)
{
    // Nothing to carry, so no question is asked and the callers go on with true. They take an
    // empty result as a cancelled question and stop; true or false is the user's answer.
    if (!hasUnsavedWork())
        co_return true;
    const QString from = m_controllers->git().status().branch.value_or(QStringLiteral("main"));
    auto asking = askSaveDialogCarryQuestion(this, from, to);
    co_return co_await asking;
}

QCoro::Task<void> ProjectCloudSyncDialogWidget::onBranchMenuResult(SaveBranchMenuResult result)
{
    // Each action is awaited, not started on its own, so this coroutine lasts as long as the
    // action and a failure inside reaches the scope that started it. The braces give each case its
    // own task variable.
    switch (result.kind) {
    case SaveBranchMenuKind::switchTo: {
        auto changing = changeBranch(result.branch);
        co_await changing;
        co_return;
    }
    case SaveBranchMenuKind::combine: {
        auto combining = combineBranch(result.branch);
        co_await combining;
        co_return;
    }
    case SaveBranchMenuKind::create: {
        auto creating = createBranch();
        co_await creating;
        co_return;
    }
    case SaveBranchMenuKind::remove: {
        auto deleting = deleteBranch(result.branch);
        co_await deleting;
        co_return;
    }
    }
}

QCoro::Task<void> ProjectCloudSyncDialogWidget::changeBranch(QString branch)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    // Choosing the current branch ends here, without question or message. An unset branch compares
    // unequal to any name, so the switch then goes ahead.
    if (branch == m_controllers->git().status().branch)
        co_return;
    auto asking = carryFlag(branch);
    const std::optional<bool> carry = co_await asking;
    // An empty carry is a cancelled question. It is tested for presence, not value: false is a
    // real answer and goes on to the switch.
    if (!carry || !alive)
        co_return;
    auto switching = m_controllers->git().versions().switchVersion(branch, *carry);
    const std::optional<QString> failure = co_await switching;
    if (alive)
        snack(failure, QStringLiteral("Changed branch to ") + branch);
}

QCoro::Task<void> ProjectCloudSyncDialogWidget::createBranch()
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    InputDialogOptions options;
    options.title = QStringLiteral("New branch");
    options.hint = QStringLiteral("Branch name");
    options.confirmLabel = QStringLiteral("Create branch");
    auto naming = showOrvaneInputDialog(this, options);
    const std::optional<QString> name = co_await naming;
    // No name means the input was cancelled. An empty one is treated the same way, without a
    // message.
    if (!name || name->isEmpty() || !alive)
        co_return;
    // Asked after the name is known, because the question names the branch the work would go to.
    auto asking = carryFlag(*name);
    const std::optional<bool> carry = co_await asking;
    if (!carry || !alive)
        co_return;
    auto creating = m_controllers->git().versions().createVersion(*name, *carry);
    const std::optional<QString> failure = co_await creating;
    if (alive)
        snack(failure, QStringLiteral("Changed branch to ") + *name);
}

QCoro::Task<void> ProjectCloudSyncDialogWidget::combineBranch(QString branch)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    // Read once before the question, so the title, the message and the final text name the same
    // branch. With main current and login chosen, they read "Combine into main?" and "Combined
    // login into main".
    const QString current = m_controllers->git().status().branch.value_or(QStringLiteral("main"));
    ConfirmDialogOptions options;
    options.title = QStringLiteral("Combine into %1?").arg(current);
    options.message = QStringLiteral("Stay on %1 and bring in the work from %2.").arg(current, branch);
    options.confirmLabel = QStringLiteral("Combine");
    options.tone = OrvaneDialogTone::Neutral;
    auto asking = showOrvaneConfirmDialog(this, options);
    const bool confirmed = co_await asking;
    if (!confirmed || !alive)
        co_return;
    // Runs without the carry question that switching and creating ask, since the user stays on the
    // current branch.
    auto combining = m_controllers->git().versions().combineWith(branch);
    const std::optional<QString> failure = co_await combining;
    if (alive)
        snack(failure, QStringLiteral("Combined %1 into %2").arg(branch, current));
}

QCoro::Task<void> ProjectCloudSyncDialogWidget::deleteBranch(QString branch)
{
    // The branch name is a parameter by value and lives in the coroutine frame, so it is still
    // there for the final message after both waits.
    const LifetimeGuard::Token alive = m_lifetime.token();
    ConfirmDialogOptions options;
    options.title = QStringLiteral("Delete %1?").arg(branch);
    options.message =
        QStringLiteral("This removes %1. Work that was never combined into another branch may be lost.").arg(branch);
    options.confirmLabel = QStringLiteral("Delete branch");
    options.tone = OrvaneDialogTone::Destructive;
    auto asking = showOrvaneConfirmDialog(this, options);
    const bool confirmed = co_await asking;
    if (!confirmed || !alive)
        co_return;
    auto deleting = m_controllers->git().versions().deleteVersion(branch);
    const std::optional<QString> failure = co_await deleting;
    // If the dialog was closed meanwhile, the deletion has still run its course; just the message
    // is dropped, as it needs the dialog to appear on.
    if (alive)
        snack(failure, QStringLiteral("Deleted ") + branch);
}
