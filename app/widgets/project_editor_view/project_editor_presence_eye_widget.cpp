/*
 * Shows an eye with the number of people in a project, and on a left click opens a dialog that
 * lists them. Both the eye and the list read the presence controller again whenever it reports a
 * change, so neither keeps its own copy of the members. The list follows the account as well,
 * because the row marked as the user's own depends on who is signed in. The sources are copied
 * from widget to widget but refer to the same controllers, which must outlive them all. Without a
 * project id the eye takes no space and opens nothing.
 */
#include "widgets/project_editor_view/project_editor_presence_eye_widget.h"

#include "controller/account_controller/controller_account.h"
#include "controller/project_editor_presence_controller/controller_project_editor_presence.h"
#include "services/project/project_editor_presence_helper.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/theme_roles.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr PaletteColor supportColour = ThemeRole::supportMember;

QLabel* iconLabel(const QString& name, const PaletteColor& colour, int size, QWidget* parent)
{
    // The icon is plain text: the Material Icons font draws a name such as `edit` as one glyph
    // through a ligature. HexArgb keeps the colour's alpha in the style sheet.
    auto* icon = new QLabel(name, parent);
    icon->setStyleSheet(QStringLiteral("color: %1; font-family: 'Material Icons'; font-size: %2px;")
                            .arg(colour.toQColor().name(QColor::HexArgb))
                            .arg(size));
    return icon;
}

QWidget* presenceRow(const ProjectEditorPresenceModel& member, bool own)
{
    // Created without a parent; the row gets one when the list adds it to its layout.
    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("presenceRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const bool editing = member.mode == ProjectEditorPresenceMode::edit;
    QLabel* icon = editing ? iconLabel(QStringLiteral("edit"), ThemeHelper::primary, 18, row)
                           : iconLabel(QStringLiteral("visibility"), ThemeHelper::textMuted, 18, row);
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    QString name = ProjectEditorPresenceHelper::personLabel(member);
    if (own)
        name += QStringLiteral(" (you)");
    auto* nameLabel = new QLabel(row);
    nameLabel->setObjectName(QStringLiteral("presenceRow.name"));
    nameLabel->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(ThemeHelper::text.toQColor().name()));
    // The "(you)" suffix is already part of the name here, so a name wider than 320 pixels can
    // lose it to the ellipsis. The tooltip keeps the full text.
    nameLabel->setText(nameLabel->fontMetrics().elidedText(name, Qt::ElideRight, 320));
    nameLabel->setToolTip(name);
    QString detail = editing ? QStringLiteral("Editing") : QStringLiteral("Viewing");
    if (member.isSupport)
        detail += QStringLiteral(" · Support from Orvane team");
    auto* detailLabel = new QLabel(detail, row);
    detailLabel->setObjectName(QStringLiteral("presenceRow.detail"));
    detailLabel->setWordWrap(true);
    // Room for two wrapped lines and 2 spare pixels: a line spacing of 16 gives 34. Longer text is
    // cut off, not given more height.
    detailLabel->setMaximumHeight(detailLabel->fontMetrics().lineSpacing() * 2 + 2);
    detailLabel->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                                   .arg((member.isSupport ? supportColour : ThemeHelper::textMuted)
                                            .toQColor()
                                            .name(QColor::HexArgb)).arg(TypeScale::small));
    texts->addWidget(nameLabel);
    texts->addWidget(detailLabel);
    layout->addLayout(texts, 1);
    return row;
}

// The list body, refilled whenever the presence or the account changes.
class PresenceList final : public QWidget {
public:
    PresenceList(ProjectEditorPresenceSources sources, QString projectId)
        : m_sources(sources)
        , m_projectId(std::move(projectId))
    {
        // The layout must exist before the first fill(), which takes items from it and adds to it.
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(8);
        // With this widget as the context object, both connections end when the list is destroyed,
        // so no later change calls fill() on it.
        connect(&m_sources.presence, &ControllerProjectEditorPresence::changed, this, [this] { fill(); });
        connect(&m_sources.account, &ControllerAccount::changed, this, [this] { fill(); });
        // The signals report only later changes, so the first contents are loaded directly.
        fill();
    }

private:
    void fill()
    {
        // takeAt() hands the item to the caller and leaves its widget alive as a child, so both
        // are deleted, the widget first because it is reached through the item. The loop ends when
        // takeAt(0) returns null on an empty layout.
        while (QLayoutItem* item = m_layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const auto members = m_sources.presence.membersFor(m_projectId);
        if (members.isEmpty()) {
            auto* empty = new QLabel(QStringLiteral("Nobody else is in this project right now."), this);
            empty->setObjectName(QStringLiteral("presenceEmpty"));
            empty->setStyleSheet(
                QStringLiteral("color: %1;").arg(ThemeHelper::textSecondary.toQColor().name(QColor::HexArgb)));
            m_layout->addWidget(empty);
            return;
        }
        const auto& user = m_sources.account.userModel();
        // Empty while nobody is signed in. The test for an empty uid below then keeps a member
        // whose own uid is empty from being marked as the user.
        const QString uid = user ? user->uid() : QString();
        for (const ProjectEditorPresenceModel& member : members)
            m_layout->addWidget(presenceRow(member, !uid.isEmpty() && member.uid == uid));
    }

    ProjectEditorPresenceSources m_sources;
    // Fixed when the list is built: an open dialog stays with its project even if the eye is given
    // another id.
    QString m_projectId;
    QVBoxLayout* m_layout;
};

} // namespace

ProjectEditorPresenceEyeWidget::ProjectEditorPresenceEyeWidget(ProjectEditorPresenceSources sources, QString projectId,
                                                               std::function<void()> openIde, QWidget* parent)
    : QWidget(parent), m_sources(sources), m_openIde(std::move(openIde))
{
    setObjectName(QStringLiteral("ProjectEditorPresenceEye"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(4);
    m_icon = iconLabel(QStringLiteral("visibility"), ThemeHelper::textSecondary, 16, this);
    m_countLabel = new QLabel(this);
    m_countLabel->setStyleSheet(
        QStringLiteral("color: %1; font-size: %2px;").arg(ThemeHelper::textSecondary.toQColor().name(QColor::HexArgb))
        .arg(TypeScale::small));
    row->addWidget(m_icon);
    row->addWidget(m_countLabel);
    connect(&m_sources.presence, &ControllerProjectEditorPresence::changed, this,
            &ProjectEditorPresenceEyeWidget::refresh);
    // Comes last because refresh() writes to the count label, which must exist by then.
    setProjectId(projectId);
}

QString ProjectEditorPresenceEyeWidget::tooltipFor(int count)
{
    // Only exactly one takes the singular; zero reads "0 people in this project".
    return count == 1 ? QStringLiteral("1 person in this project") : QStringLiteral("%1 people in this project").arg(count);
}

void ProjectEditorPresenceEyeWidget::setProjectId(const QString& projectId)
{
    m_projectId = projectId;
    refresh();
}

void ProjectEditorPresenceEyeWidget::refresh()
{
    // A fixed size of zero sets both the minimum and the maximum, so the eye takes no room of its
    // own.
    if (m_projectId.isEmpty()) {
        m_count = 0;
        setFixedSize(0, 0);
        hide();
        return;
    }
    m_count = m_sources.presence.countFor(m_projectId);
    m_countLabel->setText(QString::number(m_count));
    setToolTip(tooltipFor(m_count));
    // Undoes the fixed zero size of the empty case. Without resetting the maximum, an eye that is
    // given a project later would be shown but stay at zero size.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    show();
}

void ProjectEditorPresenceEyeWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Acts on release and only inside the widget, so a press that is dragged off and let go
    // elsewhere opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !m_projectId.isEmpty())
        showProjectEditorPresenceDialog(this, m_sources, m_openIde, m_projectId);
    QWidget::mouseReleaseEvent(event);
}

void ProjectEditorPresenceEyeWidget::paintEvent(QPaintEvent*)
{
    // Only the hover background is painted here; the icon and the count are child labels that draw
    // themselves on top of it.
    if (!m_hovered)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeHelper::hoverFill.toQColor());
    painter.drawRoundedRect(rect(), 8, 8);
}

void ProjectEditorPresenceEyeWidget::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    // Schedules the repaint in which paintEvent() reads the flag; changing the flag alone would
    // leave the old look on screen.
    update();
    QWidget::enterEvent(event);
}

void ProjectEditorPresenceEyeWidget::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

QWidget* buildProjectEditorPresenceDialog(OrvaneModalRoute& route, ProjectEditorPresenceSources sources,
                                          std::function<void()> openIde, const QString& projectId)
{
    OrvaneDialogShellConfig config;
    config.title = QStringLiteral("People in this project");
    config.icon = QStringLiteral("visibility");
    config.accentColor = ThemeHelper::primary;
    config.width = 420;
    config.scrollable = true;
    QList<QWidget*> actions;
    // An empty function means there is nothing to open, so the dialog gets no button; calling it
    // would throw std::bad_function_call.
    if (openIde) {
        auto* open = new QPushButton(QStringLiteral("Open IDE"));
        open->setObjectName(QStringLiteral("presenceDialog.openIde"));
        open->setAutoDefault(false);
        OrvaneApplicationTheme::setButtonStyle(open, ThemeHelper::orvaneFilledButtonStyle());
        QPointer<OrvaneModalRoute> guard = &route;
        // The dialog is popped before openIde runs. The function is captured by value because the
        // parameter is gone by the time of the click, and the route is reached through a QPointer,
        // which turns null if the route is destroyed.
        QObject::connect(open, &QPushButton::clicked, &route, [guard, openIde] {
            if (guard)
                guard->pop();
            openIde();
        });
        actions << open;
    }
    return new OrvaneDialogShell(config, new PresenceList(sources, projectId), actions);
}

void showProjectEditorPresenceDialog(QWidget* context, ProjectEditorPresenceSources sources,
                                     std::function<void()> openIde, const QString& projectId)
{
    if (!context)
        return;
    // The builder captures its values by copy, so it does not depend on this call's arguments
    // still being alive when it runs.
    openAppDialog(
        context,
        [sources, openIde = std::move(openIde), projectId](OrvaneModalRoute& route) {
            return buildProjectEditorPresenceDialog(route, sources, openIde, projectId);
        },
        {});
}
