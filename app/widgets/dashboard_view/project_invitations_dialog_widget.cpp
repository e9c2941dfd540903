/*
 * Shows the signed-in user's pending invitations as tiles that can be accepted or rejected, and
 * pulls in further pages as the list is scrolled. The controller owns the list; its changed signal
 * drives rebuild(), which matches tiles to invitations by uid so that a tile waiting for an answer
 * survives the update. A tile sends its answer through the controller and does not remove itself.
 * The page requests and the reset on closing are also sent to the controller, so the dialog keeps
 * no list of its own beyond the tiles in its layout.
 */
#include "widgets/dashboard_view/project_invitations_dialog_widget.h"

#include "controller/project_collaboration_controller/controller_project_collaboration.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/themed_label.h"
#include "widgets/dashboard_view/collaboration_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace CollaborationUi;

ProjectInvitationTileWidget::ProjectInvitationTileWidget(ControllerProjectCollaboration& controller,
                                                         ProjectInvitationModel invitation, QWidget* parent)
    : QFrame(parent), m_controller(&controller), m_invitation(std::move(invitation))
{
    setObjectName(QStringLiteral("InvitationTile"));
    setStyleSheet(QStringLiteral("#InvitationTile { background: %1; border: 1px solid %2; border-radius: 10px; }")
                      .arg(ThemeHelper::surface.css(), ThemeHelper::outline.css()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    QLabel* project = kitLabel(m_invitation.projectName, 14, 600, ThemeHelper::text, this);
    project->setObjectName(QStringLiteral("InvitationProject"));
    column->addWidget(project);
    QLabel* from = kitLabel(m_invitation.inviterName + QStringLiteral(" invited you as ") +
                                projectRoleLabel(m_invitation.role), 12, 400, ThemeHelper::textSecondary, this);
    from->setObjectName(QStringLiteral("InvitationFrom"));
    from->setWordWrap(true);
    column->addWidget(from);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 6, 0, 0);
    row->addStretch(1);
    m_reject = button(QStringLiteral("Reject"), QStringLiteral("reject"), ThemeHelper::orvaneDialogCancelButtonStyle(), this);
    m_accept = button(QStringLiteral("Accept"), QStringLiteral("accept"), ThemeHelper::orvaneFilledButtonStyle(), this);
    // The spinner is a child of the Accept button and in no layout, so setBusy() has to place it
    // by hand.
    m_acceptSpinner = busyBar(40, m_accept);
    m_acceptSpinner->hide();
    row->addWidget(m_reject);
    row->addWidget(m_accept);
    column->addLayout(row);
    connect(m_reject, &QPushButton::clicked, this, [this] { respond(false); });
    connect(m_accept, &QPushButton::clicked, this, [this] { respond(true); });
}

// Locks both buttons for either answer and puts the spinner in place of the Accept text. In a 100
// px wide button a 40 px spinner lands at x = 30.
void ProjectInvitationTileWidget::setBusy(bool busy)
{
    m_busy = busy;
    m_accept->setEnabled(!busy);
    m_reject->setEnabled(!busy);
    m_accept->setText(busy ? QString() : QStringLiteral("Accept"));
    m_acceptSpinner->setVisible(busy);
    if (busy)
        m_acceptSpinner->move((m_accept->width() - m_acceptSpinner->width()) / 2,
                              (m_accept->height() - m_acceptSpinner->height()) / 2);
}

void ProjectInvitationTileWidget::respond(bool accept)
{
    // One answer at a time for this tile; other tiles have their own m_busy and can run alongside.
    if (m_busy || !m_controller)
        return;
    setBusy(true);
    // The tile may leave the list (and be deleted) while the answer runs; the
    // failure is then shown from the dialog's window.
    QPointer<ProjectInvitationTileWidget> self(this);
    QPointer<QWidget> window(this->window());
    // The request is made here, while m_controller is known to be set, and the task is then moved
    // into the coroutine, which needs nothing more from the tile than the guarded pointers.
    auto answer = accept ? m_controller->acceptInvitation(m_invitation) : m_controller->rejectInvitation(m_invitation);
    GuardedScope::start([](QPointer<ProjectInvitationTileWidget> self, QPointer<QWidget> window,
                           QCoro::Task<bool> answer, bool accept) -> QCoro::Task<void> {
        const bool ok = co_await answer;
        if (self)
            self->setBusy(false);
        QWidget* where = self ? self->window() : window.data();
        if (!ok && where)
            showSnackBar(where, accept ? QStringLiteral("Could not accept invitation")
                                       : QStringLiteral("Could not reject invitation"));
    }(self, window, std::move(answer), accept));
}

ProjectInvitationsDialogWidget::ProjectInvitationsDialogWidget(ControllerProjectCollaboration& controller,
                                                               QWidget* parent)
    : QWidget(parent), m_controller(&controller)
{
    setObjectName(QStringLiteral("ProjectInvitationsDialog"));
    // The dialog keeps its full height while the list loads and grows.
    setMinimumHeight(maxHeight - 120);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_spinner = new QWidget(this);
    auto* spinnerRow = new QHBoxLayout(m_spinner);
    spinnerRow->setContentsMargins(0, 40, 0, 40);
    spinnerRow->addStretch(1);
    spinnerRow->addWidget(busyBar(120, m_spinner));
    spinnerRow->addStretch(1);
    column->addWidget(m_spinner);

    m_empty = kitLabel(QStringLiteral("You have no notifications right now."), 13, 400, ThemeHelper::textMuted, this);
    m_empty->setObjectName(QStringLiteral("InvitationsEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(0, 40, 0, 40);
    column->addWidget(m_empty);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it.
    m_listHolder = new QWidget;
    m_list = new QVBoxLayout(m_listHolder);
    m_list->setContentsMargins(0, 0, 4, 0);
    m_list->setSpacing(8);
    m_moreSpinner = new QWidget(m_listHolder);
    auto* moreRow = new QHBoxLayout(m_moreSpinner);
    moreRow->setContentsMargins(0, 8, 0, 8);
    moreRow->addStretch(1);
    moreRow->addWidget(busyBar(60, m_moreSpinner));
    moreRow->addStretch(1);
    // The spinner and the stretch go in first and stay last: rebuild() inserts tiles from index 0,
    // which pushes these two down.
    m_list->addWidget(m_moreSpinner);
    m_list->addStretch(1);
    m_scroll->setWidget(m_listHolder);
    // This has to follow setWidget(), which switches the widget's autoFillBackground on; before
    // it, the call would be undone and the dialog's background covered.
    m_listHolder->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onScroll(); });
    // The range changes when tiles are added or the dialog is resized, without any scrolling.
    // Checking then as well loads the next page if the end has come within reach.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { onScroll(); });

    connect(&controller, &ControllerProjectCollaboration::changed, this, [this] { rebuild(); });
    rebuild();
    // The first page, fresh, after the first frame.
    QPointer<ControllerProjectCollaboration> held(&controller);
    GuardedScope::post(this, [held] {
        if (held)
            GuardedScope::start(held->loadPendingInvitationsPage(false, true));
    });
}

ProjectInvitationsDialogWidget::~ProjectInvitationsDialogWidget()
{
    // Opening the dialog again starts from the first page.
    QPointer<ControllerProjectCollaboration> held = m_controller;
    // Posted with nullptr instead of this, as this dialog is being destroyed and the reset has to
    // outlast it.
    GuardedScope::post(nullptr, [held] {
        if (held)
            held->resetPendingInvitationsList();
    });
}

// Loading shows only while there is nothing to count: (true, 0, false) gives the loading text,
// (true, 20, true) gives "20 pending · scroll for more", so a refresh does not blank the count.
QString ProjectInvitationsDialogWidget::subtitle(bool isLoading, int count, bool hasMore)
{
    if (isLoading && count == 0)
        return QString::fromUtf8("Loading invitations\u2026");
    if (count == 0)
        return QStringLiteral("No pending notifications");
    QString text = count == 1 ? QStringLiteral("1 pending") : QStringLiteral("%1 pending").arg(count);
    if (hasMore)
        text += QString::fromUtf8(" \u00B7 scroll for more");
    return text;
}

// The label belongs to the shell, which is built around this body, so it can only arrive after the
// constructor has run. The rebuild fills it at once.
void ProjectInvitationsDialogWidget::setSubtitleLabel(QLabel* label)
{
    m_subtitle = label;
    rebuild();
}

QList<ProjectInvitationTileWidget*> ProjectInvitationsDialogWidget::tiles() const
{
    QList<ProjectInvitationTileWidget*> inOrder;
    // The layout is the one record of the tiles and their order. The spinner fails the cast and
    // the stretch has no widget, so both are skipped.
    for (int i = 0; i < m_list->count(); ++i)
        if (auto* tile = qobject_cast<ProjectInvitationTileWidget*>(m_list->itemAt(i)->widget()))
            inOrder.append(tile);
    return inOrder;
}

QString ProjectInvitationsDialogWidget::emptyText() const
{
    // isHidden() reports what rebuild() decided even if the dialog itself is not on screen yet;
    // isVisible() would be false then.
    return m_empty->isHidden() ? QString() : m_empty->text();
}

bool ProjectInvitationsDialogWidget::showsSpinner() const
{
    return !m_spinner->isHidden();
}

bool ProjectInvitationsDialogWidget::showsMoreSpinner() const
{
    return !m_moreSpinner->isHidden();
}

void ProjectInvitationsDialogWidget::rebuild()
{
    if (!m_controller)
        return;
    const QList<ProjectInvitationModel>& pending = m_controller->pendingInvitations();
    const bool loading = m_controller->isLoadingPendingInvitations();
    if (m_subtitle)
        m_subtitle->setText(subtitle(loading, int(pending.size()), m_controller->hasMorePendingInvitations()));
    // With an empty list either the spinner or the empty text shows, depending on loading. As soon
    // as there is one invitation the list shows, also during a reload.
    m_spinner->setVisible(loading && pending.isEmpty());
    m_empty->setVisible(!loading && pending.isEmpty());
    m_scroll->setVisible(!pending.isEmpty());
    m_moreSpinner->setVisible(m_controller->isLoadingMorePendingInvitations());

    // Keep the tiles still listed (a tile answering stays busy), drop the rest.
    QHash<QString, ProjectInvitationTileWidget*> kept;
    for (ProjectInvitationTileWidget* tile : tiles())
        kept.insert(tile->invitation().uid, tile);
    int index = 0;
    for (const ProjectInvitationModel& invitation : pending) {
        // take() removes the tile from the map, so what is left after the loop is exactly the
        // tiles whose invitation is no longer listed.
        ProjectInvitationTileWidget* tile = kept.take(invitation.uid);
        if (!tile)
            tile = new ProjectInvitationTileWidget(*m_controller, invitation, m_listHolder);
        // Inserting a widget that is already in the layout moves it. With tile B present and A, B
        // pending, A is created at 0 and B is moved to 1, ahead of the spinner.
        m_list->insertWidget(index++, tile);
    }
    for (ProjectInvitationTileWidget* gone : std::as_const(kept)) {
        gone->hide();
        // Deletion is put off because the change may come from a click handler of this same tile.
        // Dropping the parent then takes it out of the layout, so tiles() no longer returns it;
        // with deleteLater() already called, it does not need a parent to free it.
        gone->deleteLater();
        gone->setParent(nullptr);
    }
}

void ProjectInvitationsDialogWidget::onScroll()
{
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    if (!m_controller || bar->maximum() <= 0)
        return;
    // With a maximum of 1000 loading starts at 800; with a maximum of 150 any position qualifies.
    // Each step inside that zone calls again, so the controller's method has to bear repeated
    // calls.
    if (bar->value() >= bar->maximum() - loadMoreThreshold)
        GuardedScope::start(m_controller->loadMorePendingInvitations());
}

OrvaneModalRoute* ProjectInvitationsDialogWidget::open(QWidget* context, ControllerProjectCollaboration& controller)
{
    AppDialogOptions options;
    options.kindKey = QStringLiteral("orvane.modal.invitations");
    return openAppDialog(
        context,
        [&controller](OrvaneModalRoute&) -> QWidget* {
            auto* body = new ProjectInvitationsDialogWidget(controller);
            OrvaneDialogShellConfig config;
            config.title = QStringLiteral("Notifications");
            // The shell needs a text before the body knows its label, so the subtitle is worked
            // out here once; from setSubtitleLabel() on, rebuild() keeps it current. The
            // controller is captured by reference and must be alive when this builder runs.
            config.subtitle = subtitle(controller.isLoadingPendingInvitations(),
                                       int(controller.pendingInvitations().size()),
                                       controller.hasMorePendingInvitations());
            config.width = maxWidth;
            config.maxHeight = maxHeight;
            config.contentPadding = QMarginsF(16, 12, 16, 16);
            auto* shell = new OrvaneDialogShell(config, body);
            body->setSubtitleLabel(shell->findChild<QLabel*>(QStringLiteral("orvane.dialogSubtitle")));
            return shell;
        },
        options);
}
