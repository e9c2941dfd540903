/*
 * Shows the registered integrations as rows with icon, title and status, and adds Firebase actions
 * to the Google row. The rows hold no state to update: rebuild discards them and derives new ones
 * from the registry and the controller, at construction and whenever changed is emitted. Buttons
 * and menu entries start flows that act on the controller, and disconnecting or switching identity
 * ends with a reload. Closing the dialog can destroy the widget while a flow is suspended, so
 * these flows hold a QPointer to it and test it before they touch members again.
 */
#include "widgets/ide_settings/integrations_catalog_widget.h"

#include "infra/crash/guarded_scope.h"
#include "infra/navigation_service/navigation_service.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/theme_roles.h"
#include "infra/theme_helper/type_scale.h"
#include "kernels/js/js_text.h"
#include "services/firebase/integration_identity_vault_helper.h"
#include "services/project/firebase_console_launcher_helper.h"
#include "services/project/integration_binding_helper.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/dashboard_view/collaboration_ui.h"
#include "widgets/loading/orvane_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Corner radius and glyph size as fractions of the icon's width. At the 24 px used by buildRow
// they come to 6.72 and 12.48 px; other sizes keep the proportions.
constexpr double iconRadiusShare = 6.72 / 24.0;
constexpr double glyphShare = 12.48 / 24.0;

// Stored as an int in the first element of a menu action's data. The second element holds the
// identity id, or an empty string for actions that need none.
enum class MenuAction { changeProject, openConsole, useIdentity };

// One line, cut with an ellipsis when it does not fit.
class ElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.setFont(font());
        painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
    }
    // A zero minimum width lets the layout shrink the label below its text; with QLabel's own hint
    // the text would hold the row open instead of being cut.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
};

// The small filled dot and the status text.
QWidget* statusLabel(const QString& text, PaletteColor color, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    holder->setObjectName(u"IntegrationStatus"_s);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* dot = new QWidget(holder);
    dot->setFixedSize(7, 7);
    dot->setAttribute(Qt::WA_StyledBackground, true);
    dot->setStyleSheet(u"background: %1; border-radius: 3px;"_s.arg(color.css()));
    row->addWidget(dot, 0, Qt::AlignVCenter);
    QLabel* label = kitLabel(text, TypeScale::small, 500, color, holder);
    label->setObjectName(u"IntegrationStatusText"_s);
    row->addWidget(label);
    return holder;
}

struct IconLook {
    PaletteColor glyph;
    PaletteColor fill;
};

// Trims and lowercases the id just as glyphOf does, so "GitHub" and "github" look alike. The two
// functions must recognise the same ids, or a glyph would appear in another provider's colours.
IconLook iconLookOf(const QString& providerId)
{
    const QString id = jsTrim(providerId).toLower();
    if (id == u"github"_s)
        return {ThemeRole::integrationCodeHostGlyph, ThemeRole::integrationCodeHostFill};
    if (id == u"google"_s)
        return {ThemeRole::integrationGoogleGlyph, ThemeRole::integrationGoogleFill};
    return {ThemeRole::integrationOtherGlyph, ThemeRole::integrationOtherFill};
}

} // namespace

IntegrationProviderIconWidget::IntegrationProviderIconWidget(const QString& providerId, int size, QWidget* parent)
    : QWidget(parent), m_providerId(providerId)
{
    setFixedSize(size, size);
}

QString IntegrationProviderIconWidget::glyphOf(const QString& providerId)
{
    const QString id = jsTrim(providerId).toLower();
    if (id == u"github"_s)
        return u"code"_s;
    if (id == u"google"_s)
        return u"local_fire_department"_s;
    return u"extension"_s;
}

void IntegrationProviderIconWidget::paintEvent(QPaintEvent*)
{
    const IconLook look = iconLookOf(m_providerId);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 1 px outline, so that the stroke is not cut at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = width() * iconRadiusShare;
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, look.fill.toQColor());
    painter.setPen(QPen(look.glyph.at(0.35).toQColor(), 1));
    painter.drawPath(shape);
    MaterialIcons::paint(&painter, QRectF(rect()), glyphOf(m_providerId), width() * glyphShare, look.glyph.toQColor());
}

// The order of the tests ranks the states: coming soon hides a real connection, and a connection
// outranks a sign-in. With connected and signedIn both true the result is connected.
IntegrationsCatalogWidget::Status IntegrationsCatalogWidget::statusOf(bool comingSoon, bool connected, bool signedIn)
{
    if (comingSoon)
        return Status::comingSoon;
    if (connected)
        return Status::connected;
    if (signedIn)
        return Status::signedIn;
    return Status::notConnected;
}

QString IntegrationsCatalogWidget::statusText(Status status)
{
    switch (status) {
    case Status::comingSoon:
        return u"Coming soon"_s;
    case Status::connected:
        return u"Connected"_s;
    case Status::signedIn:
        return u"Signed in"_s;
    // Leaves the switch for the shared return below, which also serves a value outside the
    // enumerators. Without a default label the compiler can warn when a new status is not handled.
    case Status::notConnected:
        break;
    }
    return u"Not connected"_s;
}

// Compares the id exactly, without the trimming and lowercasing of glyphOf. The Google entry is
// titled Firebase, and its row is the one that carries the Firebase actions.
QString IntegrationsCatalogWidget::titleOf(const IntegrationSpecModel& entry)
{
    if (entry.id == u"google"_s)
        return u"Firebase"_s;
    if (entry.id == u"github"_s)
        return u"GitHub"_s;
    return entry.displayName;
}

// A binding with a blank resource id counts as not connected, so the presence of a record alone is
// not enough.
bool IntegrationsCatalogWidget::isConnected(const std::optional<IntegrationBindingModel>& binding)
{
    return binding && !jsTrim(binding->resourceId).isEmpty();
}

// Without a sign-in the text asks for one, even if a binding exists. With a project, a sign-in,
// connected set, label "Work", a blank resource name and id "shop-1", the id stands in for the
// name and the result is "Work · shop-1"; without the label it is "shop-1".
QString IntegrationsCatalogWidget::firebaseSubtitle(const FirebaseFacts& facts)
{
    const QString label = jsTrim(facts.accountLabel.value_or(QString()));
    if (!facts.hasProject) {
        if (!facts.signedIn)
            return u"Sign in with Google to use Firebase"_s;
        return label.isEmpty() ? u"Signed in"_s : label;
    }
    if (!facts.signedIn)
        return u"Sign in with Google to connect this app"_s;
    // Name before id, both trimmed. It stays empty when both are blank, and the text then falls
    // back to the account label.
    std::optional<QString> resource;
    if (const QString name = jsTrim(facts.resourceName.value_or(QString())); !name.isEmpty())
        resource = name;
    else if (const QString id = jsTrim(facts.resourceId); !id.isEmpty())
        resource = id;
    if (facts.connected && resource)
        return label.isEmpty() ? *resource : label + u" \u00B7 "_s + *resource;
    return label.isEmpty() ? u"Signed in"_s : label;
}

QString IntegrationsCatalogWidget::disconnectMessage(bool connected)
{
    return connected ? u"Unlink this app and sign out of Firebase on this computer. The Firebase project on Google is "
                       u"not deleted."_s
                     : u"Sign out of this Google account on this computer. Your Firebase project on Google is not "
                       u"deleted."_s;
}

// The controller is held by reference and has to outlive the widget. The user id is trimmed here,
// so the later isEmpty tests also catch an id made of blanks.
IntegrationsCatalogWidget::IntegrationsCatalogWidget(ControllerIntegration& controller, QString userId,
                                                     std::optional<ProjectModel> project, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_userId(jsTrim(userId)), m_project(std::move(project))
{
    setObjectName(u"IntegrationsCatalog"_s);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
    // Runs before the stretch is added; later rebuilds insert at index 0, which keeps the rows
    // above the stretch.
    rebuild();
    m_column->addStretch(1);
    connect(&m_controller, &ControllerIntegration::changed, this, [this] { rebuild(); });
    // After the first frame.
    GuardedScope::post(this, [this] { GuardedScope::start(reload()); });
}

// Does nothing without a user. No member is touched after the co_await, so this coroutine needs no
// test that the widget still exists.
QCoro::Task<void> IntegrationsCatalogWidget::reload()
{
    if (m_userId.isEmpty())
        co_return;
    auto refreshing = m_controller.refresh(m_userId, m_project);
    co_await refreshing;
}

void IntegrationsCatalogWidget::rebuild()
{
    if (m_body) {
        m_column->removeWidget(m_body);
        // Hidden at once but deleted later: changed may arrive while a button inside the old body
        // is still handling its click, and that button has to survive until the handler returns.
        m_body->hide();
        m_body->deleteLater();
    }
    const QList<IntegrationSpecModel>& entries = IntegrationRegistryHelper::all();
    // The spinner appears only when there is nothing to list; with entries present, the rows stay
    // in place during loading.
    if (m_controller.loading() && entries.isEmpty()) {
        auto* spinner = new OrvaneSpinner(24, this);
        m_body = spinner;
        m_column->insertWidget(0, spinner, 0, Qt::AlignCenter);
        return;
    }
    auto* panel = new QWidget(this);
    panel->setObjectName(u"IntegrationsPanel"_s);
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setStyleSheet(u"#IntegrationsPanel { background: %1; border: 1px solid %2; border-radius: 10px; }"_s.arg(
        ThemeHelper::panel.css(), ThemeHelper::outline.css()));
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i > 0) {
            auto* divider = new QWidget(panel);
            divider->setFixedHeight(1);
            divider->setAttribute(Qt::WA_StyledBackground, true);
            divider->setStyleSheet(u"background: %1;"_s.arg(ThemeHelper::outline.css()));
            rows->addWidget(divider);
        }
        // buildRow returns a widget without a parent; adding it to the panel's layout gives it
        // one, so it is later deleted along with the panel.
        rows->addWidget(buildRow(entries[i]));
    }
    m_body = panel;
    m_column->insertWidget(0, panel);
}

QWidget* IntegrationsCatalogWidget::buildRow(const IntegrationSpecModel& entry)
{
    const bool google = entry.id == u"google"_s;
    const bool comingSoon = isComingSoon(entry);
    // Only the Google row follows the controller.
    const std::optional<IntegrationIdentityModel> active = google ? m_controller.activeIdentity() : std::nullopt;
    const std::optional<IntegrationBindingModel> binding = google ? m_controller.binding() : std::nullopt;
    const bool signedIn = active.has_value();
    const bool connected = isConnected(binding);
    const Status status = statusOf(comingSoon, connected, signedIn);

    auto* row = new QWidget();
    row->setObjectName(u"IntegrationRow_"_s + entry.id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 12, 14, 12);
    line->setSpacing(12);
    line->addWidget(new IntegrationProviderIconWidget(entry.id, 24, row), 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title = new ElidedLabel(titleOf(entry), row);
    title->setObjectName(u"IntegrationTitle"_s);
    title->setStyleSheet(u"color: %1; font-size: %2px; font-weight: 600;"_s.arg(
        (comingSoon ? ThemeHelper::textMuted : ThemeHelper::text).css(), QString::number(TypeScale::body)));
    texts->addWidget(title);
    FirebaseFacts facts;
    facts.accountLabel = active ? std::optional(active->accountLabel) : std::nullopt;
    facts.connected = connected;
    facts.hasProject = m_project.has_value();
    facts.resourceName = binding ? binding->resourceName : std::nullopt;
    facts.resourceId = binding ? binding->resourceId : QString();
    facts.signedIn = signedIn;
    QLabel* subtitle = kitLabel(comingSoon ? u"Available in a future update"_s : firebaseSubtitle(facts),
                                TypeScale::small, 400, ThemeHelper::textMuted, row);
    subtitle->setObjectName(u"IntegrationSubtitle"_s);
    subtitle->setWordWrap(true);
    // Caps the wrapped text at two lines plus 2 px: a line spacing of 15 gives 32 px.
    subtitle->setMaximumHeight(subtitle->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);

    const bool live = !comingSoon && (status == Status::connected || status == Status::signedIn);
    line->addWidget(statusLabel(statusText(status), live ? ThemeRole::integrationLive : ThemeRole::integrationIdle, row),
                    0, Qt::AlignVCenter);
    if (google && !comingSoon)
        line->addWidget(buildFirebaseActions(signedIn, connected), 0, Qt::AlignVCenter);
    return row;
}

// Label and action are fixed when the button is built; a change of state shows up through rebuild,
// which makes a new one. A sign-in without a connected project also counts as something to
// disconnect.
QWidget* IntegrationsCatalogWidget::buildFirebaseActions(bool signedIn, bool connected)
{
    auto* holder = new QWidget();
    holder->setObjectName(u"IntegrationFirebaseActions"_s);
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    const bool disconnecting = connected || signedIn;
    ThemeHelper::FilledButtonOptions look;
    look.backgroundColor = disconnecting ? ThemeRole::integrationDisconnect : ThemeRole::integrationConnect;
    look.padding = QMarginsF(14, 6, 14, 6);
    QPushButton* main = CollaborationUi::button(disconnecting ? u"Disconnect"_s : u"Connect"_s,
                                                u"IntegrationFirebaseMain"_s, ThemeHelper::orvaneFilledButtonStyle(look),
                                                holder);
    QPointer<IntegrationsCatalogWidget> self(this);
    connect(main, &QPushButton::clicked, this, [self, disconnecting, connected] {
        if (!self)
            return;
        if (disconnecting)
            GuardedScope::start(self->disconnectFlow(connected));
        else
            self->startConnect(false);
    });
    line->addWidget(main);
    if (m_project) {
        auto* more = new QToolButton(holder);
        more->setObjectName(u"IntegrationFirebaseMenu"_s);
        more->setToolTip(u"Firebase actions"_s);
        more->setAutoRaise(true);
        more->setIcon(MaterialIcons::icon(u"more_horiz"_s, TypeScale::iconSmall, ThemeHelper::textSecondary.toQColor()));
        more->setCursor(Qt::PointingHandCursor);
        connect(more, &QToolButton::clicked, this, [self, more] {
            if (!self)
                return;
            // popup returns at once, so the menu has to outlive this handler; it deletes itself
            // when it closes.
            if (QMenu* menu = self->buildFirebaseMenu())
                menu->popup(more->mapToGlobal(QPoint(0, more->height())));
        });
        line->addWidget(more);
    }
    return holder;
}

QMenu* IntegrationsCatalogWidget::buildFirebaseMenu()
{
    if (!m_project)
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(u"IntegrationFirebaseActionsMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(u"Change project"_s)->setData(QVariantList{int(MenuAction::changeProject), QString()});
    menu->addAction(u"Open Firebase console"_s)->setData(QVariantList{int(MenuAction::openConsole), QString()});
    const std::optional<IntegrationIdentityModel>& active = m_controller.activeIdentity();
    const std::optional<QString> activeId = active ? std::optional(active->identityId) : std::nullopt;
    const QList<IntegrationIdentityModel> merged =
        IntegrationIdentityVaultHelper::compactIdentitiesByAccountLabel(activeId, m_controller.identities()).first;
    // With a single account there is nothing to switch to, so identities are listed from two
    // upwards, counted after merging.
    if (merged.size() >= 2) {
        menu->addSeparator();
        for (const IntegrationIdentityModel& identity : merged) {
            const QString label = jsTrim(identity.accountLabel);
            // In menu text a single ampersand marks a shortcut letter, so it is doubled: "A & B"
            // becomes "A && B" and is displayed as "A & B".
            QAction* action = menu->addAction(QString(label.isEmpty() ? u"Google account"_s : label)
                                                  .replace(u'&', u"&&"_s));
            action->setCheckable(true);
            action->setChecked(activeId && identity.identityId == *activeId);
            action->setData(QVariantList{int(MenuAction::useIdentity), identity.identityId});
        }
    }
    QPointer<IntegrationsCatalogWidget> self(this);
    connect(menu, &QMenu::triggered, this, [self](QAction* action) {
        if (!self)
            return;
        // A payload of another length is ignored before value[0] and value[1] are read.
        const QVariantList value = action->data().toList();
        if (value.size() != 2)
            return;
        switch (MenuAction(value[0].toInt())) {
        case MenuAction::changeProject:
            self->startConnect(true);
            break;
        case MenuAction::openConsole:
            // The dereference relies on buildFirebaseMenu returning early when there is no
            // project, so this entry exists only with one.
            GuardedScope::start(FirebaseConsoleLauncherHelper::openConsole(self->m_project->uid));
            break;
        case MenuAction::useIdentity:
            GuardedScope::start(self->useIdentity(value[1].toString()));
            break;
        }
    });
    return menu;
}

// The context is found before the route is popped, because popping can take this widget and its
// window down. The posted call therefore works on copies of the user id and project and on the
// controller's address, not on this; the controller must outlive the call. If the context is gone
// by then, nothing is started.
void IntegrationsCatalogWidget::startConnect(bool forceProjectPicker)
{
    QPointer<QObject> context = NavigationService::navigatorKey().currentContext();
    if (!context)
        context = window();
    // Closes the settings dialog; the connect runs over the navigator a turn later.
    if (OrvaneModalRoute* route = OrvaneModalRoute::of(this))
        route->pop(QVariant());
    ControllerIntegration* controller = &m_controller;
    GuardedScope::post(context, [controller, context, forceProjectPicker, userId = m_userId, project = m_project] {
        if (context)
            GuardedScope::start(controller->connectFirebase(context, forceProjectPicker, userId, project));
    });
}

// Asks, disconnects, then reloads. The QPointer is taken before the first co_await and tested
// after the question and after the disconnect, as the settings dialog may close while either is
// pending.
QCoro::Task<void> IntegrationsCatalogWidget::disconnectFlow(bool connected)
{
    QPointer<IntegrationsCatalogWidget> self(this);
    ConfirmDialogOptions ask;
    ask.title = disconnectTitle;
    ask.message = disconnectMessage(connected);
    ask.confirmLabel = u"Disconnect"_s;
    ask.tone = OrvaneDialogTone::Destructive;
    auto asking = showOrvaneConfirmDialog(this, ask);
    const bool confirmed = co_await asking;
    if (!confirmed || !self)
        co_return;
    bool failed = false;
    try {
        auto disconnecting = m_controller.disconnectFirebase(m_userId, m_project);
        co_await disconnecting;
    } catch (...) {
        // The failure is just noted here, so that the test of self below runs before the snack bar
        // uses this.
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        CollaborationUi::showSnackBar(this, disconnectFailedText);
        co_return;
    }
    auto reloading = reload();
    co_await reloading;
}

// identityId is taken by value so that it lives in the coroutine frame across the co_await; the
// menu handler passes a temporary string.
QCoro::Task<void> IntegrationsCatalogWidget::useIdentity(QString identityId)
{
    if (m_userId.isEmpty())
        co_return;
    QPointer<IntegrationsCatalogWidget> self(this);
    auto switching = m_controller.setActiveGoogleIdentity(identityId, m_userId, m_project);
    co_await switching;
    if (!self)
        co_return;
    auto reloading = reload();
    co_await reloading;
}
