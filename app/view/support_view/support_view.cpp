/*
 * Fills a notice page with ticket rows read from the support controller. Each controller change,
 * and each new project name, builds a whole new list widget and hands it to setContent, so no row
 * is updated in place. Watching starts at the first showEvent, not in the constructor, and the
 * destructor cancels the streams only if that happened. create() gathers the signed-in uid, the
 * route's project and its name from the application's controllers, so the view itself works with
 * what it is given.
 */
#include "view/support_view/support_view.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/app_wiring/navigator_back_action.h"
#include "controller/app_wiring/navigator_back_destination_source.h"
#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/project_controller/controller_project.h"
#include "controller/support_controller/controller_support.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/support/support_unread_badge_dot.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QWidget* ticketRow(const SupportTicketModel& ticket, bool staff, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("supportTicket"));
    // The object name limits the border to this frame. QLabel is a QFrame too, so a rule for plain
    // QFrame would also draw a box around each text.
    frame->setStyleSheet(QStringLiteral("QFrame#supportTicket { background: %1; border: 1px solid %2; border-radius: 10px; }"
                                        "QFrame#supportTicket QLabel { background: transparent; border: none; }")
                             .arg(ThemeHelper::panel.css(), ThemeHelper::outline.css()));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(kitLabel(ticket.subject, TypeScale::body, QFont::DemiBold, ThemeHelper::text, frame,
                              subviewLineLook));
    texts->addWidget(kitLabel(ticket.status, TypeScale::small, QFont::Normal, ThemeHelper::textMuted, frame,
                              subviewLineLook));
    row->addLayout(texts, 1);
    // Each side has its own counter: a ticket with unreadCount 2 and ownerUnreadCount 0 shows the
    // dot to staff and none to the client.
    if ((staff ? ticket.unreadCount : ticket.ownerUnreadCount) > 0)
        row->addWidget(new SupportUnreadBadgeDot(8, std::nullopt, frame));
    return frame;
}

// The name of the project `projectId` among those the program holds (the open
// one first, then the dashboard's); none when it holds no such project.
std::optional<QString> supportProjectNameOf(const QString& projectId)
{
    const std::optional<ProjectModel>& open = appContainer().read(projectController).selectedProject();
    std::optional<ProjectModel> found = open && open->uid == projectId ? open : std::nullopt;
    if (!found)
        found = appContainer().read(dashboardController).projectById(projectId);
    // A project with a blank name counts as unnamed, so the heading falls back to its general
    // wording.
    if (!found || found->name.trimmed().isEmpty())
        return std::nullopt;
    return found->name.trimmed();
}

} // namespace

SupportView* SupportView::create(const QVariant& arguments)
{
    const auto& user = appContainer().read(controllerAccount).userModel();
    // A missing argument and one of blanks only both become an empty string here, which means no
    // project was given.
    const QString project = arguments.toString().trimmed();
    // The callback is needed before the view exists, and the view before it can be bound. So the
    // action is made first, passed to the constructor, and bound to the view at the end.
    const NavigatorBackAction back;
    auto* view = new SupportView(appContainer().read(supportController), user ? user->uid() : QString(),
                                 project.isEmpty() ? std::nullopt : std::optional<QString>(project),
                                 NavigatorBackDestinationSource::application(), back.callback());
    if (!project.isEmpty())
        view->setProjectName(supportProjectNameOf(project));
    back.bind(view);
    return view;
}

QString SupportView::newTicketsUnavailableText()
{
    return QStringLiteral("New tickets cannot be opened with the embedded backend.");
}

SupportView::SupportView(ControllerSupport& controller, QString uid, std::optional<QString> projectId,
                         BackDestinationSource& backSource, std::function<void()> onBack, QWidget* parent)
    : SubviewNoticePage(QStringLiteral("supportView"), QStringLiteral("Support"), newTicketsUnavailableText(),
                        backSource, std::move(onBack), parent),
      m_controller(&controller), m_uid(std::move(uid)), m_projectId(std::move(projectId))
{
    connect(&controller, &ControllerSupport::changed, this, [this] { rebuild(); });
    rebuild();
}

SupportView::~SupportView()
{
    // A view that was never shown started no watching, so it must not cancel streams of the
    // controller it shares.
    if (!m_started)
        return;
    // Queued behind the disposal: the controller outlives the screen.
    QPointer<ControllerSupport> controller = m_controller;
    // The post names no context object because this view is gone by the time it runs. For the same
    // reason the lambda captures its own guarded pointer to the controller and not `this`.
    GuardedScope::post(nullptr, [controller] {
        if (controller)
            controller->cancelStreams();
    });
}

void SupportView::showEvent(QShowEvent* event)
{
    SubviewNoticePage::showEvent(event);
    // A widget can be shown more than once; the flag makes only the first time start the watching.
    if (m_started || !m_controller)
        return;
    m_started = true;
    m_controller->watchTickets(m_uid);
    // The project is selected once the first frame is up.
    QPointer<SupportView> self(this);
    // Also runs when the route gave no project, passing an empty optional. If the view closes
    // first, nothing is selected.
    GuardedScope::post(this, [self] {
        if (self && self->m_controller)
            self->m_controller->selectProject(self->m_projectId);
    });
}

void SupportView::setProjectName(std::optional<QString> name)
{
    m_projectName = std::move(name);
    rebuild();
}

void SupportView::rebuild()
{
    // Without a controller the page keeps the last list it had.
    if (!m_controller)
        return;
    const ControllerSupport& controller = *m_controller;
    const bool staff = controller.accessMode() == SupportAccessMode::staff;
    auto* list = new QWidget(this);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    // For a project named "Shop", staff read "All tickets (staff) · Shop". The name is used only
    // while the controller's selection is the route's project; a different selection, or a missing
    // name, reads "this project".
    QString heading = staff ? QStringLiteral("All tickets (staff)") : QStringLiteral("Your tickets");
    // The project by its name; its id means nothing to the user.
    if (controller.selectedProjectId())
        heading += m_projectName && controller.selectedProjectId() == m_projectId
                       ? QStringLiteral(" \u00b7 ") + *m_projectName
                       : QStringLiteral(" \u00b7 this project");
    column->addWidget(kitLabel(heading, TypeScale::lead, QFont::DemiBold, ThemeHelper::text, list, subviewLineLook));
    // The order of the cases matters: while the tickets are not loaded and a uid is known,
    // "loading" wins even if the list already has entries. An empty uid skips that case, as
    // otherwise the text could stay for good.
    const QList<SupportTicketModel> tickets = controller.visibleTickets();
    // Nobody signed in has no tickets to wait for.
    if (!controller.ticketsLoaded() && !m_uid.isEmpty()) {
        m_listState = QStringLiteral("loading");
        column->addWidget(kitLabel(QStringLiteral("Loading\u2026"), TypeScale::body, QFont::Normal,
                                   ThemeHelper::textMuted, list, subviewLineLook));
    } else if (tickets.isEmpty()) {
        m_listState = QStringLiteral("empty");
        column->addWidget(kitLabel(QStringLiteral("No tickets yet."), TypeScale::body, QFont::Normal,
                                   ThemeHelper::textMuted, list, subviewLineLook));
    } else {
        m_listState = QStringLiteral("content");
        for (const SupportTicketModel& ticket : tickets)
            column->addWidget(ticketRow(ticket, staff, list));
    }
    // Takes up the spare height, so that a few rows stay at the top and are not spread out.
    column->addStretch(1);
    setContent(list);
}
