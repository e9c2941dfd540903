/*
 * Shows one project as a card, with a painted background and preview area under child widgets, and
 * a menu of actions. Opening and team access leave the card as signals, while renaming and
 * deleting go through callbacks in the inputs that return tasks; a callback that is not set
 * removes its menu entry. Those tasks are awaited in coroutines that watch the card through a
 * QPointer, since it may be destroyed meanwhile. Hovering and resizing both lead to
 * layoutPreview(), which places the icon and the menu button by hand because they belong to no
 * layout.
 */
#include "widgets/dashboard_view/project_card_widget.h"

#include "services/project/project_collaborator_workspace_helper.h"
#include "widgets/dashboard_view/delete_project_dialog_widget.h"

#include "model/project/project_type.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/theme_roles.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/text_input/orvane_inline_rename_field.h"
#include "widgets/dashboard_view/project_icon_widget.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionMenuItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace {


// Colours are written as #AARRGGBB so that a translucent fill keeps its alpha, which the default
// name() would drop.
QString badgeStyle(const QColor& fill, const QColor& text)
{
    return QStringLiteral("QLabel { background: %1; color: %2; border-radius: 5px; padding: 1px 6px; font-size: %3px;"
                          " font-weight: 600; }")
        .arg(fill.name(QColor::HexArgb), text.name(QColor::HexArgb)).arg(TypeScale::caption);
}

// Draws the "delete" entry in the primary colour, as a warning.
class ProjectCardMenu final : public QMenu {
public:
    using QMenu::QMenu;

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override
    {
        QMenu::initStyleOption(option, action);
        // The entry is recognised by its data value, so its label can change without losing the
        // colour.
        if (!action || action->data().toString() != QLatin1String("delete"))
            return;
        // Styles differ in the role they take the text colour from, and a highlighted entry may
        // use its own, so all four are set.
        for (const QPalette::ColorRole role :
             {QPalette::Text, QPalette::WindowText, QPalette::ButtonText, QPalette::HighlightedText})
            option->palette.setColor(role, ThemeHelper::primary.toQColor());
    }
};

} // namespace

ProjectCardWidget::ProjectCardWidget(Inputs inputs, QWidget* parent)
    : QFrame(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("ProjectCard"));
    setAttribute(Qt::WA_Hover);
    setCursor(m_inputs.canOpen ? Qt::PointingHandCursor : Qt::ArrowCursor);

    m_icon = new ProjectIconWidget(m_inputs.project, iconSize, this);
    m_icon->setProject(m_inputs.project, m_inputs.viewerUid, m_inputs.localStore);

    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("ProjectCardMenuButton"));
    m_menuButton->setIcon(MaterialIcons::icon(QStringLiteral("more_horiz"), 18, ThemeHelper::textSecondary));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setCursor(Qt::PointingHandCursor);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; padding: 3px; }"
                                               "QToolButton:hover { background: %1; }")
                                    .arg(ThemeHelper::hoverFill.css()));
    connect(m_menuButton, &QToolButton::clicked, this, [this] {
        if (m_menuButton->width() <= 0)
            return;
        // The menu opens 4 px below the button's lower left corner.
        showMenu(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height() + 4)));
    });

    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("ProjectCardName"));
    m_name->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: 600;").arg(ThemeHelper::text.css())
        .arg(TypeScale::emphasis));
    // Names are shown as typed, even if they look like markup.
    m_name->setTextFormat(Qt::PlainText);

    const ProjectType& type = ProjectType::fromId(m_inputs.project.typeId);
    m_type = new QLabel(type.label, this);
    m_type->setStyleSheet(badgeStyle(ThemeRole::projectKindBadgeFill, ThemeRole::projectKindBadgeText));
    m_premium = new QLabel(QStringLiteral("Premium"), this);
    m_premium->setStyleSheet(badgeStyle(ThemeRole::premiumBadgeFill, ThemeRole::premiumBadgeText));
    m_premium->setVisible(m_inputs.project.supportTier == SupportTier::premium);
    // The text is a snapshot, measured against the clock at the moment the card is built.
    m_time = new QLabel(timeText(), this);
    m_time->setObjectName(QStringLiteral("ProjectCardTime"));
    m_time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_time->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(ThemeHelper::textMuted.css())
        .arg(TypeScale::caption));
    m_failure = new QLabel(this);
    m_failure->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(ThemeHelper::danger.css())
        .arg(TypeScale::caption));
    // Hidden until a rename fails; failureText() reads this hidden flag as "no failure".
    m_failure->hide();

    auto* details = new QVBoxLayout;
    details->setContentsMargins(14, 0, 14, 12);
    details->setSpacing(6);
    details->addWidget(m_name);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(m_type);
    row->addWidget(m_premium);
    // The time label takes the width the badges leave, so its right-aligned text sits at the
    // card's edge.
    row->addWidget(m_time, 1);
    details->addLayout(row);
    details->addWidget(m_failure);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The stretch pushes the details to the bottom and leaves the space above for the preview and
    // its icon.
    column->addStretch(1);
    column->addLayout(details);
    m_name->setText(m_inputs.project.name);
}

// Picks the first unit that fits, from small to large, and cuts off fractions: 90 minutes give "1h
// ago", 13 days give 13 / 7 = "1w ago", and 29 days give "4w ago".
QString ProjectCardWidget::formatRelativeTime(const QDateTime& time, const QDateTime& now)
{
    const qint64 micros = time.msecsTo(now) * 1000;
    const qint64 minutes = micros / 60'000'000;
    const qint64 hours = micros / 3'600'000'000LL;
    const qint64 days = micros / 86'400'000'000LL;
    // A time later than now gives a negative or zero count and also ends here.
    if (minutes < 1)
        return QStringLiteral("just now");
    if (hours < 1)
        return QStringLiteral("%1m ago").arg(minutes);
    if (days < 1)
        return QStringLiteral("%1h ago").arg(hours);
    if (days < 7)
        return QStringLiteral("%1d ago").arg(days);
    if (days < 30)
        return QStringLiteral("%1w ago").arg(days / 7);
    // From 30 days on the calendar day is shown without its year, converted to local time first
    // because a UTC time near midnight can fall on another day.
    return QLocale().toString(time.toLocalTime().date(), QStringLiteral("MMM d"));
}

// The second text of an entry is the value select() compares, and ProjectCardMenu looks for
// "delete"; keep them in step. "Team & access" needs no permission, so the list is never empty.
QList<ProjectCardWidget::MenuEntry> ProjectCardWidget::menuEntries(bool canOpen, bool canRename, bool canDelete)
{
    QList<MenuEntry> entries;
    if (canOpen)
        entries.append({QStringLiteral("Open"), QStringLiteral("open")});
    entries.append({QStringLiteral("Team & access"), QStringLiteral("team_access")});
    if (canRename)
        entries.append({QStringLiteral("Rename"), QStringLiteral("rename")});
    if (canDelete)
        entries.append({QStringLiteral("Delete"), QStringLiteral("delete")});
    return entries;
}

// A project without a last opened time shows the age of its creation.
QString ProjectCardWidget::timeText() const
{
    const QDateTime time = m_inputs.lastOpenedAt.value_or(m_inputs.project.createdAt);
    return formatRelativeTime(time, AppClock::instance().nowUtc());
}

// Asks isHidden() and not isVisible(), because the latter is also false while the card itself is
// not on screen and would lose the message.
QString ProjectCardWidget::failureText() const
{
    return m_failure->isHidden() ? QString() : m_failure->text();
}

void ProjectCardWidget::refreshFailure(const QString& text)
{
    m_failure->setText(text);
    m_failure->setVisible(!text.isEmpty());
}

// Reached from the menu and from a double click on the name. It does nothing without a rename
// callback or while a field is already open, so there is at most one editor.
void ProjectCardWidget::startRename()
{
    if (!m_inputs.onRename || m_renameField)
        return;
    // The field's callbacks hold a guarded pointer, so one that arrives after the card is gone
    // does nothing.
    QPointer<ProjectCardWidget> self(this);
    m_renameField = new OrvaneInlineRenameField(
        m_inputs.project.name, TextStyleSpec{14, 600, ThemeHelper::text, 0.0},
        [self](const QString& text) {
            if (self)
                self->commitRename(text);
        },
        [self] {
            if (self)
                self->cancelRename();
        },
        false, this);
    // The field is laid over the label, 4 px larger on each side. The label's place is read before
    // it is hidden, as a hidden widget gives up its space in the layout.
    const QRect box = m_name->geometry();
    m_renameField->setGeometry(box.adjusted(-4, -4, 4, 4));
    m_renameField->show();
    m_name->hide();
}

// Closes the editor for both outcomes, since commitRename() calls it too. It can run inside the
// field's own callback, so the field is deleted later and not under its running code; clearing the
// pointer allows the next rename.
void ProjectCardWidget::cancelRename()
{
    if (m_renameField) {
        m_renameField->hide();
        m_renameField->deleteLater();
    }
    m_renameField = nullptr;
    m_name->show();
}

// The editor closes whatever was typed. A blank or unchanged name goes no further: " Shop " on a
// project called "Shop" is trimmed to the same name and never reaches the callback.
void ProjectCardWidget::commitRename(const QString& text)
{
    cancelRename();
    const QString name = text.trimmed();
    if (name.isEmpty() || name == m_inputs.project.name || !m_inputs.onRename)
        return;
    refreshFailure({});
    // The new name is shown at once, before the answer is known, and taken back if the rename
    // fails.
    m_name->setText(name);
    // The card waits for the store's answer and says when it failed.
    QPointer<ProjectCardWidget> self(this);
    const QString previous = m_inputs.project.name;
    // The lambda captures nothing and takes all it needs as parameters. Parameters are kept in the
    // coroutine's frame, while captures would vanish with the temporary lambda at the end of this
    // statement, before the task has finished.
    GuardedScope::start(
        [](QPointer<ProjectCardWidget> self, QCoro::Task<bool> rename, QString previous) -> QCoro::Task<void> {
            const bool ok = co_await rename;
            // The card is tested after the wait and before any member is touched. Success needs no
            // further step, as the label already has the new name.
            if (!self || ok)
                co_return;
            self->m_name->setText(previous);
            self->refreshFailure(QStringLiteral("Could not rename the project."));
        }(self, m_inputs.onRename(name), previous));
}

// Carries out a menu value; an unknown one is ignored. Opening is checked again here, so the rule
// does not rest on the menu's contents alone.
void ProjectCardWidget::select(const QString& value)
{
    if (value == QLatin1String("open")) {
        if (m_inputs.canOpen)
            Q_EMIT openRequested();
    } else if (value == QLatin1String("team_access")) {
        Q_EMIT teamAccessRequested();
    } else if (value == QLatin1String("rename")) {
        startRename();
    } else if (value == QLatin1String("delete")) {
        // This function cannot wait, so the dialog and the deletion run on as a task of their own.
        GuardedScope::start(confirmDelete());
    }
}

QCoro::Task<void> ProjectCardWidget::confirmDelete()
{
    if (!m_inputs.onDelete)
        co_return;
    QPointer<ProjectCardWidget> self(this);
    DeleteProjectDialogWidget::Inputs ask;
    ask.projectName = m_inputs.project.name;
    ask.localDiskPath = m_inputs.project.localDiskPath;
    // If the project itself has no usable path, the folder stored for this viewer and project is
    // looked up, so that the dialog can still mention or offer it.
    if ((!ask.localDiskPath || ask.localDiskPath->trimmed().isEmpty()) && m_inputs.localStore)
        ask.localDiskPath = ProjectCollaboratorWorkspaceHelper::loadMemberDiskPath(*m_inputs.localStore, m_inputs.viewerUid,
                                                                                   m_inputs.project.uid);
    ask.canChooseLocalDelete = m_inputs.canChooseLocalDelete;
    auto asking = DeleteProjectDialogWidget::ask(this, ask);
    const std::optional<DeleteProjectDialogResult> chosen = co_await asking;
    // Three things may have happened during the wait: the dialog closed without an answer, the
    // card was destroyed, or its callback was cleared. The pointer is tested before the member
    // behind it is read.
    if (!chosen || !self || !self->m_inputs.onDelete)
        co_return;
    // The card may go while the deletion runs: the action is held here.
    const auto onDelete = self->m_inputs.onDelete;
    auto deletion = onDelete(chosen->deleteFirebase, chosen->deleteLocalFiles);
    // No member is used after this wait, so the card may disappear as a result of the deletion.
    co_await deletion;
}

QMenu* ProjectCardWidget::buildMenu()
{
    auto* menu = new ProjectCardMenu(this);
    menu->setObjectName(QStringLiteral("ProjectCardMenu"));
    // Each opening builds a fresh menu, which is destroyed when it closes; without this, old menus
    // would pile up as children of the card.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const MenuEntry& entry : menuEntries(m_inputs.canOpen, bool(m_inputs.onRename), bool(m_inputs.onDelete))) {
        // Qt takes a single "&" in a menu text as a shortcut mark, so "Team & access" is passed as
        // "Team && access" to show one "&".
        QAction* action = menu->addAction(QString(entry.label).replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setData(entry.value);
    }
    // A selection after the card left the screen goes nowhere: the menu dies with it.
    connect(menu, &QMenu::triggered, this, [this](QAction* action) { select(action->data().toString()); });
    return menu;
}

void ProjectCardWidget::showMenu(const QPoint& globalPosition)
{
    // Emitted before the menu appears, so directly connected listeners have run by then. popup()
    // returns at once and does not wait for a selection.
    Q_EMIT menuRequested(globalPosition);
    buildMenu()->popup(globalPosition);
}

void ProjectCardWidget::enterEvent(QEnterEvent* event)
{
    // The flag is set first because layoutPreview() takes the icon's size from it; update() is
    // needed as well, since the border and fill are painted from the same flag.
    m_hovered = true;
    layoutPreview();
    update();
    QFrame::enterEvent(event);
}

void ProjectCardWidget::leaveEvent(QEvent* event)
{
    m_hovered = false;
    layoutPreview();
    update();
    QFrame::leaveEvent(event);
}

void ProjectCardWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the card cancels the click, and while a rename is under way a click on the
    // card does not open the project.
    if (event->button() == Qt::LeftButton && m_inputs.canOpen && !isRenaming() &&
        rect().contains(event->position().toPoint()))
        Q_EMIT openRequested();
    QFrame::mouseReleaseEvent(event);
}

void ProjectCardWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The label lets mouse events through to the card. Its geometry is in the card's coordinates,
    // so it can be compared with the event's position directly.
    if (m_name->geometry().contains(event->position().toPoint()))
        startRename();
    QFrame::mouseDoubleClickEvent(event);
}

void ProjectCardWidget::contextMenuEvent(QContextMenuEvent* event)
{
    showMenu(event->globalPos());
}

void ProjectCardWidget::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    layoutPreview();
}

int ProjectCardWidget::iconEdge(bool hovered)
{
    return hovered ? iconSize + hoverGrowth : iconSize;
}

void ProjectCardWidget::layoutPreview()
{
    // The icon grows about its centre, so it stays where it was.
    const int previewHeight = height() - 70;
    const int edge = iconEdge(m_hovered);
    m_icon->setDisplaySize(edge);
    // About 70 px at the bottom are kept for the details. A card 230 px high has 160 px left and
    // centres the icon at 80; on a low card the first term wins, which keeps the icon at its
    // normal size 8 px from the top.
    const int centreY = std::max(8 + iconSize / 2, previewHeight / 2);
    m_icon->move((width() - edge) / 2, centreY - edge / 2);
    m_menuButton->move(width() - m_menuButton->sizeHint().width() - 10, 10);
}

void ProjectCardWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px border on pixel centres and inside the widget, so it is
    // drawn sharp and not clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(m_hovered ? ThemeHelper::primary.toQColor() : ThemeHelper::outline.toQColor(), 1.0));
    painter.setBrush(m_hovered ? ThemeHelper::hoverFill.toQColor() : ThemeHelper::panel.toQColor());
    painter.drawRoundedRect(box, ThemeHelper::cardRadius, ThemeHelper::cardRadius);
    // The preview area above the details.
    const QRectF preview(box.left() + 8, box.top() + 8, box.width() - 16, box.height() - 86);
    // The pen is switched off so that the preview gets no outline. On a 200 by 200 card the box
    // measures 199 by 199 and the preview 183 by 113, which leaves 78 px below it for the details.
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeHelper::surface.toQColor());
    painter.drawRoundedRect(preview, ThemeHelper::radius, ThemeHelper::radius);
}
