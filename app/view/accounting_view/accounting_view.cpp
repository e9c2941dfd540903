/*
 * Shows one body at a time under a fixed toolbar and replaces that body whole whenever the
 * controller reports a change or another period is chosen. rebuild() picks the body from the staff
 * flag, the loading state and the figures, in that order, and records its name in m_bodyState. The
 * first show starts the controller's queries and the destructor cancels them, both through posted
 * tasks that hold guarded pointers. A chosen period travels from the filter through a posted task
 * to selectPeriod, which stores it, redraws and then asks the controller for that period's usage.
 */
#include "view/accounting_view/accounting_view.h"

#include "controller/accounting_controller/controller_accounting.h"
#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/app_wiring/navigator_back_action.h"
#include "controller/app_wiring/navigator_back_destination_source.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/billing_theme_roles.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "services/accounting/accounting_access.h"
#include "widgets/accounting_view/accounting_panels.h"
#include "widgets/billing/billing_empty_state_widget.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/toolbar/orvane_dashboard_subview_toolbar.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr LabelLook accountingLineLook{.font = LabelLook::Font::application, .wordWrap = true};

class AmberTile final : public QWidget {
public:
    explicit AmberTile(QWidget* parent) : QWidget(parent) { setFixedSize(44, 44); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(BillingThemeRole::tokenAccent.at(0.16).toQColor());
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
        MaterialIcons::paint(&painter, QRectF(rect()), QStringLiteral("analytics"), TypeScale::iconMedium,
                             BillingThemeRole::tokenAccent.toQColor());
    }
};

QWidget* pageHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new AmberTile(header));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(kitLabel(QStringLiteral("Accounting"), TypeScale::headline, QFont::Bold, ThemeHelper::text, header,
                              accountingLineLook));
    texts->addWidget(kitLabel(QStringLiteral("Revenue & usage aligned with Billings activity types"), TypeScale::body,
                              QFont::Normal, ThemeHelper::textMuted, header, accountingLineLook));
    row->addLayout(texts, 1);
    return header;
}

} // namespace

AccountingView* AccountingView::create()
{
    // With no user model loaded the flag is false, so the screen opens as refused. The role is
    // read once here, and a later role change does not alter a view that is already open.
    const auto& user = appContainer().read(controllerAccount).userModel();
    const bool staff = user && AccountingAccess::roleMayOpen(user->userRole);
    // The constructor needs the back callback before the view exists, so the action is made first,
    // its callback is passed in, and bind() then ties it to the finished view.
    const NavigatorBackAction back;
    auto* view = new AccountingView(appContainer().read(accountingController), staff,
                                    NavigatorBackDestinationSource::application(), back.callback());
    back.bind(view);
    return view;
}

AccountingView::AccountingView(ControllerAccounting& controller, bool staffRole, BackDestinationSource& backSource,
                               std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), m_controller(&controller), m_staff(staffRole)
{
    setObjectName(QStringLiteral("accountingView"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeHelper::surface.toQColor());
    setPalette(palette);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addWidget(new OrvaneDashboardSubviewToolbar(std::move(onBack), backSource, nullptr, {},
                                                          ThemeHelper::surface, this));
    // Without the staff role the view does not listen to the controller, so the refusal built just
    // below stays in place.
    if (m_staff)
        connect(&controller, &ControllerAccounting::changed, this, [this] { rebuild(); });
    rebuild();
}

AccountingView::~AccountingView()
{
    // A view that was built but not shown has started nothing, so it must not cancel a stream it
    // does not own.
    if (!m_staff || !m_started)
        return;
    // Queued behind the disposal: the controller outlives the screen.
    QPointer<ControllerAccounting> controller = m_controller;
    // The task has no context object because this view is already going away. It carries its own
    // guarded copy of the controller pointer and touches no member of the view.
    GuardedScope::post(nullptr, [controller] {
        if (controller)
            controller->cancelStream();
    });
}

void AccountingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again each time the widget is hidden and shown, and the flag limits the
    // start to the first one.
    if (!m_staff || m_started)
        return;
    // Set before the task is posted, so a second show event that arrives before the task runs does
    // not queue another start.
    m_started = true;
    // Once the first frame is painted.
    QPointer<AccountingView> self(this);
    GuardedScope::post(this, [self] {
        if (self && self->m_controller)
            self->m_controller->watchAllTransactions();
    });
}

void AccountingView::selectPeriod(const AccountingPeriodSelection& selection)
{
    // Stored before the rebuild because rebuild() reads the period from this member. The page
    // therefore switches at once to the figures already held, and usage that arrives later is
    // drawn through the changed signal.
    m_selectedPeriod = selection;
    rebuild();
    if (m_controller)
        m_controller->watchUsageForPeriod(selection);
}

void AccountingView::rebuild()
{
    if (m_body) {
        // Rebuilds run from the controller's notification or a posted period
        // change, never from inside the body's own handlers.
        m_column->removeWidget(m_body);
        delete m_body;
        m_body = nullptr;
    }
    // The refusal comes before the controller is touched, so no figures are computed for an
    // account without the role.
    if (!m_staff) {
        m_bodyState = QStringLiteral("refused");
        m_body = new BillingEmptyStateWidget(QStringLiteral("lock"), QStringLiteral("Accounting is for staff only"),
                                             QStringLiteral("Accountants and administrators see revenue and usage here."),
                                             this);
        m_column->addWidget(m_body, 1);
        return;
    }
    ControllerAccounting& controller = *m_controller;
    if (controller.isLoading()) {
        m_bodyState = QStringLiteral("loading");
        auto* box = new QWidget(this);
        auto* centre = new QVBoxLayout(box);
        auto* spinner = new QProgressBar(box);
        // An equal minimum and maximum turn the bar into a busy indicator with no percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(120, 4);
        centre->addWidget(spinner, 0, Qt::AlignCenter);
        m_body = box;
        m_column->addWidget(m_body, 1);
        return;
    }
    // The selection may still be empty, before the user has picked a period. The filter below is
    // therefore given figures.period, the period the figures really cover, and not this member.
    const AccountingFigures& figures = controller.figuresFor(m_selectedPeriod);
    if (!figures.hasData) {
        m_bodyState = QStringLiteral("empty");
        m_body = new BillingEmptyStateWidget(QStringLiteral("analytics"), QStringLiteral("No ledger data yet"),
                                             QStringLiteral("Transactions from Billings will appear here once activity "
                                                            "is recorded."),
                                             this);
        m_column->addWidget(m_body, 1);
        return;
    }
    m_bodyState = QStringLiteral("content");
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("accountingScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("accountingPage"));
    // The selectors are tied to the page's object name: the page and the labels inside it become
    // transparent, while other child widgets keep the backgrounds they set themselves.
    page->setStyleSheet(QStringLiteral("QWidget#accountingPage, QWidget#accountingPage QLabel { background: transparent; }"));
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(24, 20, 24, 32);
    auto* content = new QWidget(page);
    content->setMaximumWidth(maxContentWidth);
    // The content has the only stretch factor, so it takes the full width until it reaches its
    // maximum, and the spacers share what is left. In a 1200-pixel viewport the margins leave
    // 1152, the content takes 1040 and each side gets 56.
    centring->addStretch(0);
    centring->addWidget(content, 1);
    centring->addStretch(0);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(pageHeader(content));
    if (controller.subscriptionsNotice())
        column->addWidget(kitLabel(*controller.subscriptionsNotice(), TypeScale::small, QFont::Medium,
                                   BillingThemeRole::warningText, content, accountingLineLook));
    // Unreadable ledger rows and usage rows are added into one count, so 1 and 2 give a single
    // notice about 3 documents. Zero shows no notice.
    const int failures = controller.ledgerParseFailures() + controller.usageParseFailures();
    if (failures > 0)
        column->addWidget(kitLabel(QString::number(failures)
                                       + QStringLiteral(" ledger document(s) could not be parsed and were excluded from "
                                                        "totals."), TypeScale::small, QFont::Medium,
                                   BillingThemeRole::warningText, content, accountingLineLook));
    // The view is checked twice, when the filter calls back and again when the posted task runs,
    // because it can be destroyed in between. The selection is captured by value, since the
    // reference passed to the callback may not last that long.
    QPointer<AccountingView> self(this);
    column->addWidget(new AccountingPeriodFilterWidget(figures.period, figures.months, figures.years,
                                                       [self](const AccountingPeriodSelection& selection) {
                                                           if (!self)
                                                               return;
                                                           // Built again on the way out of the chip's handler.
                                                           GuardedScope::post(self, [self, selection] {
                                                               if (self)
                                                                   self->selectPeriod(selection);
                                                           });
                                                       },
                                                       content));
    if (figures.hint) {
        auto* hint = kitLabel(*figures.hint, TypeScale::small, QFont::Normal, ThemeHelper::textMuted, content,
                              accountingLineLook);
        hint->setObjectName(QStringLiteral("accountingHint"));
        column->addWidget(hint);
    }
    column->addWidget(new AccountingOverviewPanelWidget(figures, content));
    column->addWidget(new AccountingTypeChartsPanelWidget(figures.series, content));
    column->addWidget(new AccountingRevenueTableWidget(figures.series, figures.revenue, figures.paymentCount, content));
    column->addWidget(new AccountingMonthlyHistoryPanelWidget(controller.monthlySummaries(), content));
    column->addStretch(1);
    // The page gets its layout before it is handed over, as QScrollArea requires: a layout added
    // afterwards would leave the page invisible.
    scroll->setWidget(page);
    m_body = scroll;
    m_column->addWidget(m_body, 1);
}
