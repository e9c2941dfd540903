/*
 * Builds the team access panel, where an owner invites people, changes roles and removes members
 * and other members can leave, and the dialog listing invitations not yet accepted. The panel's
 * state sits in its fields, and refresh() redraws the widgets from them. Role changes and removals
 * of others are shown at once in m_members and m_local, then sent to the controller, and a refusal
 * puts the kept copies back. project() prefers m_local to m_given, the host's copy. Panel
 * coroutines that go on using it after an await check a lifetime token first, because the user may
 * have closed it.
 */
#include "widgets/dashboard_view/project_settings_dialog_widget.h"

#include "controller/project_collaboration_controller/controller_project_collaboration.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "services/ide/ide_task_progress_helper.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/dashboard_view/collaboration_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

using namespace CollaborationUi;

namespace {

// A failure whose text the progress panel shows as it is.
struct InviteFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The name doubles as the selector in the style sheet, so the border and background apply to this
// frame and are not passed on to the labels inside it.
QFrame* card(const QString& name, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                             .arg(name, ThemeHelper::surface.css(), ThemeHelper::outline.css()));
    return frame;
}

// The three roles in menu order, each with its icon, word and description.
void addRoleEntries(QMenu* menu, std::optional<ProjectRole> current)
{
    for (const ProjectRole role : {ProjectRole::owner, ProjectRole::edit, ProjectRole::view}) {
        QAction* action = menu->addAction(MaterialIcons::icon(roleIcon(role), 16, roleColor(role)),
                                          projectRoleLabel(role) + QStringLiteral("  \u2014  ") + roleDescription(role));
        // The role travels as an int in the action's data; both menu handlers turn it back with
        // ProjectRole(action->data().toInt()).
        action->setData(int(role));
        // The invite menu passes no current role and gets plain entries; a member's menu passes
        // one and gets it ticked.
        action->setCheckable(current.has_value());
        action->setChecked(current == role);
    }
}

// Empties a layout of its widgets. Deleting an item does not delete its widget, so that is done
// separately, and later rather than now: a rebuild can be set off by a signal of one of these very
// widgets, such as the account combo box. Hiding them first keeps old and new rows from showing
// together. Nested layouts are not descended into; the layouts passed here hold widgets directly.
void clearLayout(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace

// --- The panel ------------------------------------------------------------------

ProjectTeamAccessPanel::ProjectTeamAccessPanel(ControllerProjectCollaboration& controller, ProjectModel project,
                                               std::function<void()> afterLeaving, Neighbours neighbours,
                                               QWidget* parent)
    : QWidget(parent), m_controller(&controller), m_given(std::move(project)), m_afterLeaving(std::move(afterLeaving)),
      m_neighbours(std::move(neighbours))
{
    setObjectName(QStringLiteral("ProjectTeamAccessPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The invite section (owner only).
    m_inviteSection = new QWidget(this);
    auto* inviteColumn = new QVBoxLayout(m_inviteSection);
    inviteColumn->setContentsMargins(0, 0, 0, 0);
    inviteColumn->setSpacing(8);
    auto* chipRow = new QHBoxLayout;
    chipRow->addStretch(1);
    m_sentChip = new QPushButton(m_inviteSection);
    m_sentChip->setObjectName(QStringLiteral("SentInvitationsChip"));
    m_sentChip->setToolTip(QStringLiteral("View sent invitations"));
    m_sentChip->setCursor(Qt::PointingHandCursor);
    connect(m_sentChip, &QPushButton::clicked, this, [this] { GuardedScope::start(showSentInvitations()); });
    chipRow->addWidget(m_sentChip);
    inviteColumn->addLayout(chipRow);

    QFrame* inviteCard = card(QStringLiteral("InviteCard"), m_inviteSection);
    auto* cardColumn = new QVBoxLayout(inviteCard);
    cardColumn->setContentsMargins(14, 12, 14, 12);
    cardColumn->setSpacing(8);
    OrvaneTextField::Options fieldOptions;
    fieldOptions.style = {.pixelSize = 14, .color = ThemeHelper::text, .lineHeight = 1.4};
    ThemeHelper::DialogFieldTexts texts;
    texts.hintText = QStringLiteral("teammate@company.com");
    FieldDecoration decoration = ThemeHelper::orvaneDialogFieldDecoration(texts);
    decoration.prefixIcon = IconSpec{QStringLiteral("mail_outline"), false, 18, ThemeHelper::textMuted};
    fieldOptions.decoration = decoration;
    fieldOptions.autocorrect = false;
    fieldOptions.enableSuggestions = false;
    fieldOptions.onSubmitted = [this](const QString&) { invite(); };
    m_email = new OrvaneTextField(fieldOptions, inviteCard);
    m_email->setObjectName(QStringLiteral("InviteEmailField"));
    // textChanged also fires for changes made by code, which sendInvitation() has to allow for
    // when it empties the field.
    connect(m_email->lineEdit(), &QLineEdit::textChanged, this, [this] { scheduleEmailLookup(); });
    cardColumn->addWidget(m_email);
    m_lookupSpinner = busyBar(80, inviteCard);
    cardColumn->addWidget(m_lookupSpinner);
    m_picker = new QWidget(inviteCard);
    m_pickerLayout = new QVBoxLayout(m_picker);
    m_pickerLayout->setContentsMargins(0, 0, 0, 0);
    m_pickerLayout->setSpacing(4);
    cardColumn->addWidget(m_picker);
    auto* sendRow = new QHBoxLayout;
    sendRow->setSpacing(8);
    m_roleButton = new QToolButton(inviteCard);
    m_roleButton->setObjectName(QStringLiteral("InviteAccessMenu"));
    m_roleButton->setToolTip(QStringLiteral("Access level"));
    m_roleButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_roleButton->setPopupMode(QToolButton::InstantPopup);
    m_roleButton->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3;"
                                               " border-radius: 8px; padding: 6px 10px; font-weight: 600; }"
                                               "QToolButton::menu-indicator { image: none; }")
                                    .arg(ThemeHelper::text.css(), ThemeHelper::panel.css(), ThemeHelper::outline.css()));
    auto* roleMenu = new QMenu(m_roleButton);
    addRoleEntries(roleMenu, std::nullopt);
    connect(roleMenu, &QMenu::triggered, this,
            [this](QAction* action) { chooseInviteRole(ProjectRole(action->data().toInt())); });
    m_roleButton->setMenu(roleMenu);
    sendRow->addWidget(m_roleButton);
    m_send = button(QStringLiteral("Send invite"), QStringLiteral("SendInvite"), ThemeHelper::orvaneFilledButtonStyle(),
                    inviteCard);
    m_send->setIcon(MaterialIcons::icon(QStringLiteral("send"), 16, ThemeHelper::text));
    connect(m_send, &QPushButton::clicked, this, [this] { invite(); });
    sendRow->addWidget(m_send, 1);
    cardColumn->addLayout(sendRow);
    m_noticeBox = new QWidget(inviteCard);
    auto* noticeRow = new QHBoxLayout(m_noticeBox);
    noticeRow->setContentsMargins(0, 2, 0, 0);
    noticeRow->addWidget(MaterialIcons::label(QStringLiteral("info_outline"), 16, ThemeHelper::secondary, m_noticeBox));
    m_noticeText = kitLabel(QString(), 12, 500, ThemeHelper::secondary, m_noticeBox);
    m_noticeText->setObjectName(QStringLiteral("InviteNotice"));
    m_noticeText->setWordWrap(true);
    noticeRow->addWidget(m_noticeText, 1);
    cardColumn->addWidget(m_noticeBox);
    inviteColumn->addWidget(inviteCard);
    column->addWidget(m_inviteSection);

    // Members.
    column->addWidget(kitLabel(QStringLiteral("Members"), 15, 700, ThemeHelper::text, this));
    m_membersHeader = kitLabel(QString(), 12, 400, ThemeHelper::textMuted, this);
    m_membersHeader->setObjectName(QStringLiteral("MembersHeader"));
    column->addWidget(m_membersHeader);
    m_membersBox = new QWidget(this);
    m_membersList = new QVBoxLayout(m_membersBox);
    m_membersList->setContentsMargins(0, 0, 0, 0);
    m_membersList->setSpacing(8);
    column->addWidget(m_membersBox);
    column->addStretch(1);

    // scheduleEmailLookup() uses the timer without a null check, so it has to exist before the
    // user can type.
    m_lookupTimer = AppClock::instance().createTimer();
    refreshInviteRoleButton();
    // refresh() touches nearly every widget made above without checking, so it can run only now.
    // The two loads come last because they call refresh() themselves.
    refresh();
    GuardedScope::start(loadMembers());
    GuardedScope::start(loadSentInvitations());
}

ProjectTeamAccessPanel::~ProjectTeamAccessPanel()
{
    // Ending the lifetime first means a coroutine that wakes from now on finds its token dead and
    // leaves the panel's fields alone.
    m_lifetime.end();
    if (m_lookupTimer)
        m_lookupTimer->stop();
}

// "ann b cole" gives "AC", "ann" gives "A". An empty or blank name still splits into one empty
// part, which is why the first part is tested as well, and gives "?".
QString ProjectTeamAccessPanel::initials(const QString& displayName)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList parts = displayName.trimmed().split(blanks);
    if (parts.isEmpty() || parts.first().isEmpty())
        return QStringLiteral("?");
    if (parts.size() == 1)
        return parts.first().left(1).toUpper();
    return (parts.first().left(1) + parts.last().left(1)).toUpper();
}

// The count is ignored while loading, since it would be that of the previous list. 1 gives "1
// person with access", 0 gives "0 people with access".
QString ProjectTeamAccessPanel::membersHeaderText(bool loading, int count)
{
    if (loading)
        return QString::fromUtf8("Loading\u2026");
    return QStringLiteral("%1 %2 with access").arg(count).arg(count == 1 ? QStringLiteral("person")
                                                                         : QStringLiteral("people"));
}

// Returns a reference into m_local or m_given, so it goes stale once either is replaced. Code that
// needs the project across an await or a change takes a copy, as changeRole() and removeMember()
// do.
const ProjectModel& ProjectTeamAccessPanel::project() const
{
    return m_local ? *m_local : m_given;
}

QString ProjectTeamAccessPanel::currentUid() const
{
    return m_neighbours.viewer ? m_neighbours.viewer->currentUid() : QString();
}

ProjectRole ProjectTeamAccessPanel::currentRole() const
{
    const QString uid = currentUid();
    // With nobody signed in the role falls back to view, which hides the invite section and the
    // owner's buttons.
    return uid.isEmpty() ? ProjectRole::view : project().roleForMember(uid);
}

QLineEdit* ProjectTeamAccessPanel::emailField() const
{
    return m_email->lineEdit();
}

void ProjectTeamAccessPanel::message(const QString& text)
{
    if (m_neighbours.dialogs)
        m_neighbours.dialogs->showMessage(this, text);
}

// An empty text takes the notice away, as refresh() hides the box for it.
void ProjectTeamAccessPanel::setNotice(const QString& text)
{
    m_notice = text;
    refresh();
}

void ProjectTeamAccessPanel::setProject(const ProjectModel& next)
{
    const ProjectModel& previous = m_given;
    // Compares just the fields that decide access; a new project name is stored but starts no
    // reload. This must be worked out before the assignment below, because previous refers to
    // m_given itself.
    const bool differs = previous.uid != next.uid || previous.ownerUid != next.ownerUid ||
                         previous.memberUids != next.memberUids || previous.memberRoles != next.memberRoles;
    m_given = next;
    if (!differs)
        return;
    // The local override ends once the host names the same owner. After a transfer from A to B is
    // shown here, a host copy that still says A leaves m_local in place, so the panel does not
    // jump back.
    if (m_local && m_local->uid == next.uid && m_local->ownerUid == next.ownerUid)
        m_local.reset();
    refresh();
    GuardedScope::start(loadMembers());
    GuardedScope::start(loadSentInvitations());
}

// Applies the whole state to the widgets and may be called at any time after construction. Callers
// set their fields first and call it once. The member rows are rebuilt on each call, the picker
// only when its content differs.
void ProjectTeamAccessPanel::refresh()
{
    const bool manage = currentRole() == ProjectRole::owner;
    m_inviteSection->setVisible(manage);
    // The chip needs both an owner and at least one known invitation, so during the very first
    // load it stays hidden.
    m_sentChip->setVisible(manage && !m_sent.isEmpty());
    m_sentChip->setEnabled(!m_loadingSent);
    const QString chipColour = m_loadingSent ? ThemeHelper::textMuted.css() : ThemeHelper::secondary.css();
    m_sentChip->setText(m_loadingSent ? QString::fromUtf8("Pending\u2026")
                                      : QStringLiteral("%1 pending").arg(m_sent.size()));
    m_sentChip->setIcon(MaterialIcons::icon(QStringLiteral("schedule_send"), 14,
                                            m_loadingSent ? ThemeHelper::textMuted : ThemeHelper::secondary));
    // The three-string arg() fills %1 to %3 in one pass, and the number then takes the remaining
    // %4, although %4 stands before %3 in the text.
    m_sentChip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                             " border-radius: 12px; padding: 3px 10px; font-size: %4px; font-weight: 600; }"
                                             "QPushButton:hover { background: %3; }")
                                  .arg(chipColour, ThemeHelper::outline.css(), ThemeHelper::hoverFill.css())
                                  .arg(TypeScale::small));
    m_lookupSpinner->setVisible(m_lookingUp);
    m_picker->setVisible(!m_lookingUp);
    m_roleButton->setEnabled(!m_sending);
    m_roleButton->setCursor(m_sending ? Qt::ArrowCursor : Qt::PointingHandCursor);
    m_send->setEnabled(!m_sending);
    m_send->setText(m_sending ? QString::fromUtf8("Sending\u2026") : QStringLiteral("Send invite"));
    m_noticeText->setText(m_notice);
    m_noticeBox->setVisible(!m_notice.isEmpty());
    m_membersHeader->setText(membersHeaderText(m_loadingMembers, int(m_members.size())));
    rebuildPicker();
    rebuildMembers();
}

void ProjectTeamAccessPanel::refreshInviteRoleButton()
{
    m_roleButton->setIcon(MaterialIcons::icon(roleIcon(m_inviteRole), 16, roleColor(m_inviteRole)));
    m_roleButton->setText(projectRoleLabel(m_inviteRole) + QStringLiteral("  \u25BE"));
}

QString ProjectTeamAccessPanel::pickerState() const
{
    return m_pickerState;
}

// Shows what is known about the typed address. No candidates and no "@" gives nothing, no
// candidates with an "@" gives the "no account" line, one candidate gives a chip and two or more
// give a combo box.
void ProjectTeamAccessPanel::rebuildPicker()
{
    QString state;
    if (m_candidates.isEmpty())
        state = normalizeProjectEmail(m_email->text()).contains(QLatin1Char('@')) ? QStringLiteral("no-account")
                                                                                 : QString();
    else
        state = m_candidates.size() == 1 ? QStringLiteral("chip") : QStringLiteral("choice");
    // value(0) yields a default candidate for an empty list, so the key can be built without a
    // size check.
    const QString key = state + m_candidates.value(0).uid + QString::number(m_candidates.size()) +
                        m_selectedAccount.value_or(QString());
    // refresh() runs for many reasons, such as members arriving. An unchanged key keeps the
    // present widgets, so a combo box the user has open is not torn down under them. A null
    // m_pickerState means nothing was built yet and forces the first build.
    if (m_picker->property("pickerKey").toString() == key && !m_pickerState.isNull())
        return;
    m_picker->setProperty("pickerKey", key);
    m_pickerState = state.isNull() ? QStringLiteral("") : state;
    clearLayout(m_pickerLayout);
    if (state == QLatin1String("no-account")) {
        QLabel* line = kitLabel(QStringLiteral("No Orvane account found, invitation will be linked to this email."), 12,
                                400, ThemeHelper::textMuted, m_picker);
        line->setWordWrap(true);
        m_pickerLayout->addWidget(line);
    } else if (state == QLatin1String("chip")) {
        const ProjectUserCandidate& only = m_candidates.first();
        auto* chip = new QWidget(m_picker);
        chip->setObjectName(QStringLiteral("InviteeUserChip"));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(MaterialIcons::label(QStringLiteral("person_outline"), 16, ThemeHelper::textSecondary, chip));
        row->addWidget(kitLabel(only.displayName, 13, 600, ThemeHelper::text, chip));
        QLabel* email = kitLabel(only.email, 12, 400, ThemeHelper::textMuted, chip);
        email->setMinimumWidth(0);
        // Ignoring the size hint lets a long address be cut off instead of widening the dialog;
        // the member and invitation rows do the same.
        email->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(email, 1);
        m_pickerLayout->addWidget(chip);
    } else if (state == QLatin1String("choice")) {
        m_pickerLayout->addWidget(kitLabel(QStringLiteral("Select account"), 12, 600, ThemeHelper::textSecondary,
                                           m_picker));
        auto* choice = new QComboBox(m_picker);
        choice->setObjectName(QStringLiteral("InviteeChoice"));
        choice->setPlaceholderText(QString::fromUtf8("Choose a user\u2026"));
        for (const ProjectUserCandidate& candidate : m_candidates)
            choice->addItem(candidate.displayName + QStringLiteral(" \u00B7 ") + candidate.email, candidate.uid);
        // Index -1 selects nothing and brings up the placeholder. Without a chosen account the box
        // starts that way, so that the user has to pick one on purpose.
        choice->setCurrentIndex(m_selectedAccount ? choice->findData(*m_selectedAccount) : -1);
        // activated fires for a choice by the user and not for setCurrentIndex(), so filling the
        // box cannot call selectAccount() and start another refresh.
        connect(choice, &QComboBox::activated, this, [this, choice](int index) {
            selectAccount(choice->itemData(index).toString());
        });
        m_pickerLayout->addWidget(choice);
    }
}

void ProjectTeamAccessPanel::selectAccount(const QString& uid)
{
    // The selection is part of the picker's key, so this refresh replaces the combo box whose
    // signal is still being handled; clearLayout() defers its deletion for that reason.
    m_selectedAccount = uid;
    refresh();
}

// Draws one of three things: a busy bar while loading, even if older rows are still held, a card
// saying there are no members, or a row for each member.
void ProjectTeamAccessPanel::rebuildMembers()
{
    clearLayout(m_membersList);
    if (m_loadingMembers) {
        m_membersList->addWidget(busyBar(120, m_membersBox), 0, Qt::AlignHCenter);
        return;
    }
    if (m_members.isEmpty()) {
        QFrame* empty = card(QStringLiteral("EmptyMembersCard"), m_membersBox);
        auto* emptyColumn = new QVBoxLayout(empty);
        emptyColumn->setContentsMargins(16, 20, 16, 20);
        emptyColumn->addWidget(MaterialIcons::label(QStringLiteral("group"), 28, ThemeHelper::textMuted,
                                                    empty), 0, Qt::AlignHCenter);
        QLabel* text = kitLabel(QStringLiteral("No members yet"), 13, 500, ThemeHelper::textMuted, empty);
        text->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(text);
        m_membersList->addWidget(empty);
        return;
    }
    const bool manage = currentRole() == ProjectRole::owner;
    const QString me = currentUid();
    for (const ProjectMemberInfo& member : m_members) {
        const bool own = member.uid == me;
        QFrame* row = card(own ? QStringLiteral("OwnMemberCard") : QStringLiteral("MemberCard"), m_membersBox);
        // Turns the border to the primary colour by replacing the outline colour in the finished
        // sheet. This relies on card() writing that colour for the border and on the surface
        // colour being a different text.
        if (own)
            row->setStyleSheet(row->styleSheet().replace(ThemeHelper::outline.css(), ThemeHelper::primary.css()));
        row->setProperty("memberUid", member.uid);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 10, 12, 10);
        line->setSpacing(10);
        QLabel* avatar = kitLabel(initials(member.displayName), 13, 700, ThemeHelper::text, row);
        avatar->setObjectName(QStringLiteral("MemberAvatar"));
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setFixedSize(34, 34);
        avatar->setStyleSheet(avatar->styleSheet() +
                              QStringLiteral("QLabel#MemberAvatar { background: %1; border-radius: 8px; }")
                                  .arg(ThemeHelper::panel.css()));
        line->addWidget(avatar);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* nameRow = new QHBoxLayout;
        nameRow->setSpacing(6);
        QLabel* name = kitLabel(member.displayName, 13, 600, ThemeHelper::text, row);
        name->setObjectName(QStringLiteral("MemberName"));
        nameRow->addWidget(name);
        if (own) {
            QLabel* you = kitLabel(QStringLiteral("you"), 10, 600, ThemeHelper::primary, row);
            you->setObjectName(QStringLiteral("MemberYou"));
            nameRow->addWidget(you);
        }
        nameRow->addStretch(1);
        texts->addLayout(nameRow);
        if (!member.email.isEmpty()) {
            QLabel* email = kitLabel(member.email, 12, 400, ThemeHelper::textMuted, row);
            email->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            texts->addWidget(email);
        }
        line->addLayout(texts, 1);
        // The role menu appears where an owner looks at somebody else who is not an owner; other
        // rows get a fixed badge. An owner's role is therefore not lowered here but passes on when
        // another member is made owner.
        if (manage && !own && member.role != ProjectRole::owner) {
            auto* menuButton = new QToolButton(row);
            menuButton->setObjectName(QStringLiteral("RoleMenuButton"));
            menuButton->setToolTip(QStringLiteral("Change role"));
            menuButton->setText(projectRoleLabel(member.role) + QStringLiteral("  \u25BE"));
            menuButton->setPopupMode(QToolButton::InstantPopup);
            menuButton->setCursor(Qt::PointingHandCursor);
            QColor tint = roleColor(member.role).toQColor();
            tint.setAlphaF(0.12);
            // %1 is used twice, for text and border. The background is the same colour at 12 %
            // opacity, and HexArgb keeps that alpha, which the plain name() would drop.
            menuButton->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %1;"
                                                     " border-radius: 6px; padding: 2px 8px; font-size: %3px;"
                                                     " font-weight: 600; } QToolButton::menu-indicator { image: none; }")
                                          .arg(roleColor(member.role).css(), tint.name(QColor::HexArgb))
                                          .arg(TypeScale::caption));
            auto* menu = new QMenu(menuButton);
            addRoleEntries(menu, member.role);
            // The member is captured by value because m_members may be replaced, and this row with
            // it, before the role change finishes.
            connect(menu, &QMenu::triggered, this, [this, member](QAction* action) {
                GuardedScope::start(changeRole(member, ProjectRole(action->data().toInt())));
            });
            menuButton->setMenu(menu);
            line->addWidget(menuButton);
        } else {
            line->addWidget(roleBadge(member.role, row));
        }
        // Gives a leave button on one's own row unless one is the owner, and a remove button on
        // other rows if one is. An owner thus finds no button on their own row and has to hand
        // over ownership before leaving.
        if ((own && member.role != ProjectRole::owner) || (!own && manage)) {
            auto* remove = new QToolButton(row);
            remove->setObjectName(own ? QStringLiteral("LeaveProject") : QStringLiteral("RemoveMember"));
            remove->setToolTip(own ? QStringLiteral("Leave project") : QStringLiteral("Remove member"));
            remove->setIcon(MaterialIcons::icon(own ? QStringLiteral("logout") : QStringLiteral("close"), 18,
                                                ThemeHelper::textSecondary));
            remove->setAutoRaise(true);
            remove->setCursor(Qt::PointingHandCursor);
            connect(remove, &QToolButton::clicked, this, [this, member] { GuardedScope::start(removeMember(member)); });
            line->addWidget(remove);
        }
        m_membersList->addWidget(row);
    }
}

// --- Lookup ------------------------------------------------------------------

void ProjectTeamAccessPanel::scheduleEmailLookup()
{
    // Each change of the text restarts the wait, so the lookup starts only after typing has paused
    // for lookupDelay.
    m_lookupTimer->stop();
    QPointer<ProjectTeamAccessPanel> self(this);
    m_lookupTimer->start(lookupDelay, false, [self] {
        if (self)
            GuardedScope::start(self->lookupUsersForEmail());
    });
    rebuildPicker();
}

QCoro::Task<void> ProjectTeamAccessPanel::lookupUsersForEmail()
{
    const QString address = normalizeProjectEmail(m_email->text());
    if (!address.contains(QLatin1Char('@')) || !m_controller) {
        // Without an "@" there is nothing to look up. The results of an earlier address are
        // dropped here, or they would go on being offered for the new text.
        m_candidates.clear();
        m_selectedAccount.reset();
        m_lookingUp = false;
        refresh();
        co_return;
    }
    // Set and drawn before the await, so the busy bar replaces the picker for as long as the
    // controller takes.
    m_lookingUp = true;
    refresh();
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto looking = m_controller->lookupUsersByEmail(address, project().uid);
    const QList<ProjectUserCandidate> found = co_await looking;
    if (!alive)
        co_return;
    m_lookingUp = false;
    m_candidates = found;
    // A single match counts as chosen. With two or more the choice stays open, and invite()
    // refuses until the user makes it; with none the invitation goes by address alone.
    m_selectedAccount = found.size() == 1 ? std::optional(found.first().uid) : std::nullopt;
    refresh();
}

// --- Inviting ----------------------------------------------------------------

std::optional<ProjectMemberInfo> ProjectTeamAccessPanel::memberMatchingInviteSelection() const
{
    // Finds out whether the person in the invite form already has access. The chosen account is
    // tried first, then a sole candidate, and last the typed address, which also serves when the
    // uid is not among the members.
    std::optional<QString> uid = m_selectedAccount;
    if (!uid && m_candidates.size() == 1)
        uid = m_candidates.first().uid;
    if (uid)
        for (const ProjectMemberInfo& member : m_members)
            if (member.uid == *uid)
                return member;
    const QString address = normalizeProjectEmail(m_email->text());
    // Some members may have no email. Without this check an empty field would match the first of
    // them.
    if (!address.isEmpty())
        for (const ProjectMemberInfo& member : m_members)
            if (member.email.trimmed().toLower() == address)
                return member;
    return std::nullopt;
}

// Turns the choice of "owner" in the invite form into a role change for somebody who is already a
// member, because changeRole() and not an invitation is what moves ownership. Both callers have
// checked for a match, and this looks it up once more to get the member. The question to the user
// comes from changeRole().
QCoro::Task<void> ProjectTeamAccessPanel::transferOwnershipFromInviteMenu()
{
    const std::optional<ProjectMemberInfo> member = memberMatchingInviteSelection();
    if (!member) {
        setNotice(QStringLiteral("Ownership can only be transferred to someone who already has access."));
        co_return;
    }
    if (member->role == ProjectRole::owner) {
        setNotice(QStringLiteral("This person is already the owner"));
        co_return;
    }
    // Takes away a notice left from an earlier attempt before the confirmation appears.
    setNotice(QString());
    auto changing = changeRole(*member, ProjectRole::owner);
    co_await changing;
}

void ProjectTeamAccessPanel::chooseInviteRole(ProjectRole role)
{
    // Picking owner for an existing member starts the transfer straight away and leaves
    // m_inviteRole as it was. For anyone else owner is kept as the role to invite with.
    if (role == ProjectRole::owner && memberMatchingInviteSelection()) {
        GuardedScope::start(transferOwnershipFromInviteMenu());
        return;
    }
    m_inviteRole = role;
    refreshInviteRoleButton();
}

void ProjectTeamAccessPanel::invite()
{
    // Enter in the email field arrives here too, so the role is checked again and not left to the
    // hidden button.
    if (currentRole() != ProjectRole::owner)
        return;
    const QString address = normalizeProjectEmail(m_email->text());
    if (address.isEmpty() || !address.contains(QLatin1Char('@'))) {
        setNotice(QStringLiteral("Enter a valid email address"));
        return;
    }
    // chooseInviteRole() catches this only if the address was there first. Here the user picked
    // owner, then typed the address of a member, and the transfer starts on sending.
    if (m_inviteRole == ProjectRole::owner && memberMatchingInviteSelection()) {
        GuardedScope::start(transferOwnershipFromInviteMenu());
        return;
    }
    if (m_candidates.size() >= 2 && !m_selectedAccount) {
        setNotice(QStringLiteral("Select which account to invite"));
        return;
    }
    // Left empty when no account was found; the controller then gets the address alone.
    std::optional<QString> inviteeUid = m_selectedAccount;
    if (!inviteeUid && m_candidates.size() == 1)
        inviteeUid = m_candidates.first().uid;
    // The fields are set directly so that one refresh() shows both the disabled button and the
    // cleared notice.
    m_sending = true;
    m_notice.clear();
    refresh();
    GuardedScope::start(sendInvitation(address, inviteeUid, m_inviteRole));
}

QCoro::Task<void> ProjectTeamAccessPanel::sendInvitation(QString email, std::optional<QString> inviteeUid,
                                                         ProjectRole role)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    // The task below may run on after the panel has closed, so it gets a guarded controller and a
    // copy of the project and does not capture this.
    QPointer<ControllerProjectCollaboration> controller = m_controller;
    const ProjectModel target = project();
    IdeTaskProgressHelper::Options<bool> options;
    options.onSuccess = [](const bool&) { return QStringLiteral("Invitation sent"); };
    options.onError = [](const QString& error) {
        return error.isEmpty() ? QStringLiteral("Could not send invitation") : error;
    };
    bool ok = false;
    try {
        auto running = IdeTaskProgressHelper::run<bool>(
            [controller, email, inviteeUid, target, role]() -> QCoro::Task<bool> {
                if (!controller)
                    throw InviteFailure("Could not send invitation");
                auto inviting = controller->inviteMember(email, inviteeUid, target, role);
                const std::optional<QString> refused = co_await inviting;
                // inviteMember() answers with a text when it refuses and with nothing when it
                // succeeds. The task reports failure by throwing, so the refusal is wrapped in an
                // exception to reach onError.
                if (refused)
                    throw InviteFailure(refused->toStdString());
                co_return true;
            },
            QString::fromUtf8("Sending invitation\u2026"), options);
        ok = co_await running;
    } catch (...) {
        // Just the fact of the failure is needed here, as its text goes to the progress panel
        // through onError.
        ok = false;
    }
    if (!alive)
        co_return;
    m_sending = false;
    if (!ok) {
        // The address and the chosen account stay in the form, so the user can try again without
        // typing them anew.
        refresh();
        co_return;
    }
    m_email->setText(QString());
    m_candidates.clear();
    m_selectedAccount.reset();
    // Emptying the field above fired textChanged, which started the lookup timer again. It is
    // stopped after that, not before, as there is no address left to look up.
    m_lookupTimer->stop();
    refresh();
    auto reloading = loadSentInvitations();
    co_await reloading;
    // A second check, because the panel may also have closed during the reload; message() uses it
    // as the parent.
    if (!alive)
        co_return;
    message(QStringLiteral("Invitation sent"));
}

// --- Members -----------------------------------------------------------------

QCoro::Task<void> ProjectTeamAccessPanel::changeRole(ProjectMemberInfo member, ProjectRole role)
{
    // Choosing the role a member already has ends here, before any question or write.
    if (currentRole() != ProjectRole::owner || member.role == role || !m_controller)
        co_return;
    const LifetimeGuard::Token alive = m_lifetime.token();
    // Only handing over ownership asks first, because it takes the user's own rights away; other
    // roles change at once.
    if (role == ProjectRole::owner && m_neighbours.dialogs) {
        auto asking = m_neighbours.dialogs->confirmTransfer(this, member.displayName, project().name);
        const bool confirmed = co_await asking;
        if (!alive || !confirmed)
            co_return;
    }
    // The copies for undoing are taken after the confirmation, since a load may have replaced the
    // members while the question was open. kept is also what the controller receives: the project
    // before the change, not the version already shown.
    const QList<ProjectMemberInfo> keptMembers = m_members;
    const ProjectModel kept = project();
    const bool keptWasLocal = m_local.has_value();
    const QString previousOwner = kept.ownerUid;
    // With A as owner and B as editor, making B the owner gives B owner and A edit in one pass.
    // For other roles just the one row changes.
    for (ProjectMemberInfo& row : m_members) {
        if (row.uid == member.uid)
            row.role = role;
        else if (role == ProjectRole::owner && row.uid == previousOwner)
            row.role = ProjectRole::edit;
    }
    // A transfer has to change the owner's uid and the role map together, since project() is asked
    // for roles right after. Other changes touch only the member's entry in the map.
    if (role == ProjectRole::owner) {
        m_local = kept.copyWith({.memberRoles = ControllerProjectCollaboration::projectMemberRolesAfterOwnershipTransfer(
                                     kept.memberRoles, member.uid, previousOwner),
                                 .ownerUid = member.uid});
    } else {
        QMap<QString, QString> roles = kept.memberRoles;
        roles.insert(member.uid, projectRoleText(role));
        m_local = kept.copyWith({.memberRoles = roles});
    }
    // Shows the new state before the store has answered. After a transfer currentRole() is no
    // longer owner, so the invite section and the role menus go away here already.
    refresh();
    auto updating = m_controller->updateMemberRole(member.uid, role, kept);
    const std::optional<QString> refused = co_await updating;
    if (!alive)
        co_return;
    if (!refused) {
        // The list shown so far is the panel's own forecast; the reload replaces it with what was
        // stored.
        auto reloading = reloadProjectAndMembers();
        co_await reloading;
        co_return;
    }
    m_members = keptMembers;
    // m_local is put back only if there was one before. Otherwise it is cleared, so that project()
    // returns the host's copy again and later updates from setProject() show.
    if (keptWasLocal)
        m_local = kept;
    else
        m_local.reset();
    refresh();
    message(*refused);
}

QCoro::Task<void> ProjectTeamAccessPanel::removeMember(ProjectMemberInfo member)
{
    if (!m_controller)
        co_return;
    // Decided once, before the awaits, so the question, the write and the handling of the answer
    // agree on whether this is leaving or removing.
    const bool own = member.uid == currentUid();
    ConfirmDialogOptions ask;
    ask.tone = OrvaneDialogTone::Destructive;
    ask.cancelLabel = QStringLiteral("Cancel");
    if (own) {
        ask.title = QStringLiteral("Leave project");
        ask.message = QStringLiteral("Leave \"") + project().name + QStringLiteral("\"?");
        ask.confirmLabel = QStringLiteral("Leave");
    } else {
        ask.title = QStringLiteral("Remove member");
        ask.message = QStringLiteral("Remove ") + member.displayName + QStringLiteral(" from this project?");
        ask.confirmLabel = QStringLiteral("Remove");
    }
    const LifetimeGuard::Token alive = m_lifetime.token();
    if (m_neighbours.dialogs) {
        auto asking = m_neighbours.dialogs->confirm(this, ask);
        const bool confirmed = co_await asking;
        if (!alive || !confirmed)
            co_return;
    }
    const QList<ProjectMemberInfo> keptMembers = m_members;
    const ProjectModel kept = project();
    const bool keptWasLocal = m_local.has_value();
    // Removing somebody else shows at once: the row, the uid and the entry in the role map go
    // together. Leaving is not shown in advance, as the panel would then be without its own user
    // while the answer is still open.
    if (!own) {
        m_members.erase(std::remove_if(m_members.begin(), m_members.end(),
                                       [&](const ProjectMemberInfo& row) { return row.uid == member.uid; }),
                        m_members.end());
        QStringList uids = kept.memberUids;
        uids.removeAll(member.uid);
        QMap<QString, QString> roles = kept.memberRoles;
        roles.remove(member.uid);
        m_local = kept.copyWith({.memberRoles = roles, .memberUids = uids});
        refresh();
    }
    auto removing = m_controller->removeMember(member.uid, kept);
    const std::optional<QString> refused = co_await removing;
    if (!alive)
        co_return;
    if (!refused) {
        if (own) {
            // After leaving there is no reload, as the user is no longer a member. The callback
            // may close the panel, so nothing of it is used afterwards.
            if (m_afterLeaving)
                m_afterLeaving();
            co_return;
        }
        auto reloading = reloadProjectAndMembers();
        co_await reloading;
        co_return;
    }
    // Undoes what was done above for another member. When leaving was refused nothing had been
    // changed, and the message is enough.
    if (!own) {
        m_members = keptMembers;
        if (keptWasLocal)
            m_local = kept;
        else
            m_local.reset();
        refresh();
    }
    message(*refused);
}

QCoro::Task<void> ProjectTeamAccessPanel::loadMembers()
{
    if (!m_controller)
        co_return;
    // Puts the list into its loading state before the first await, and also takes away any notice
    // from an earlier action.
    m_loadingMembers = true;
    m_notice.clear();
    refresh();
    const LifetimeGuard::Token alive = m_lifetime.token();
    // The host's copy of the project may be older than its document: members
    // who joined, left or changed role on other computers since are listed as
    // they are now, and the panel's changes start from them (a role change
    // writes the whole role map).
    auto reading = m_controller->loadCurrentProject(project().uid);
    const std::optional<ProjectModel> current = co_await reading;
    if (!alive)
        co_return;
    // The override is set only if the document differs from what project() returns in owner,
    // members or roles. If they agree, the host's copy stays in use and its later changes come
    // through.
    if (current && current->uid == project().uid &&
        (current->ownerUid != project().ownerUid || current->memberUids != project().memberUids ||
         current->memberRoles != project().memberRoles))
        m_local = *current;
    // Calls project() afresh, so the members are loaded for the version just read.
    auto loading = m_controller->loadProjectMembers(project());
    const QList<ProjectMemberInfo> members = co_await loading;
    if (!alive)
        co_return;
    m_members = members;
    m_loadingMembers = false;
    refresh();
}

QCoro::Task<void> ProjectTeamAccessPanel::loadSentInvitations()
{
    // Sent invitations are the owner's business. For others this returns before touching m_sent or
    // the loading flag, so the chip cannot get stuck on "Pending…".
    if (currentRole() != ProjectRole::owner || !m_controller)
        co_return;
    m_loadingSent = true;
    refresh();
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto loading = m_controller->loadProjectPendingInvitations(project().uid);
    const QList<ProjectInvitationModel> sent = co_await loading;
    if (!alive)
        co_return;
    m_sent = sent;
    m_loadingSent = false;
    refresh();
}

QCoro::Task<void> ProjectTeamAccessPanel::reloadProjectAndMembers()
{
    // The panel may close while the members load (the user leaves the
    // dialog): its neighbours are then no longer its to reach.
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto loading = loadMembers();
    co_await loading;
    if (!alive)
        co_return;
    // The dashboard is told last, after the panel has its own new state, and only if the panel is
    // still there.
    if (m_neighbours.viewer)
        m_neighbours.viewer->reloadDashboard();
}

QCoro::Task<void> ProjectTeamAccessPanel::showSentInvitations()
{
    // While a load runs m_sent is about to be replaced, so the dialog is not opened on it.
    if (!m_neighbours.dialogs || m_loadingSent)
        co_return;
    const LifetimeGuard::Token alive = m_lifetime.token();
    QPointer<ProjectTeamAccessPanel> self(this);
    // The dialog keeps this function and may call it when the panel has gone, hence the guarded
    // pointer and a silent return.
    std::function<QCoro::Task<void>()> reload = [self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto loading = self->loadSentInvitations();
        co_await loading;
    };
    auto showing = m_neighbours.dialogs->showSentInvitations(this, project(), m_sent, reload);
    co_await showing;
    if (!alive)
        co_return;
    // The dialog works on its own copy of the list. Loading again once it is done brings the
    // chip's count up to date with what was cancelled there.
    auto loading = loadSentInvitations();
    co_await loading;
}

// --- Sent invitations ----------------------------------------------------------

ProjectSentInvitationsDialog::ProjectSentInvitationsDialog(ControllerProjectCollaboration& controller,
                                                           ProjectModel project,
                                                           QList<ProjectInvitationModel> invitations,
                                                           std::function<QCoro::Task<void>()> reload,
                                                           std::shared_ptr<TeamAccessDialogs> dialogs, QWidget* parent)
    : QWidget(parent), m_controller(&controller), m_project(std::move(project)), m_invitations(std::move(invitations)),
      m_reload(std::move(reload)), m_dialogs(std::move(dialogs))
{
    setObjectName(QStringLiteral("ProjectSentInvitationsDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_empty = kitLabel(QStringLiteral("All invitations have been handled."), 13, 400, ThemeHelper::textMuted, this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(0, 32, 0, 32);
    column->addWidget(m_empty);
    auto* listBox = new QWidget(this);
    m_list = new QVBoxLayout(listBox);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(6);
    column->addWidget(listBox);
    column->addStretch(1);
    // m_subtitle is not set yet at this point, so this first pass fills only the list;
    // setSubtitleLabel() runs it again for the heading.
    rebuild();
}

// 0 gives "No pending invitations", 3 gives "3 waiting to accept".
QString ProjectSentInvitationsDialog::subtitle(int count)
{
    if (count == 0)
        return QStringLiteral("No pending invitations");
    return QStringLiteral("%1 waiting to accept").arg(count);
}

void ProjectSentInvitationsDialog::setSubtitleLabel(QLabel* label)
{
    m_subtitle = label;
    rebuild();
}

void ProjectSentInvitationsDialog::rebuild()
{
    if (m_subtitle)
        m_subtitle->setText(subtitle(int(m_invitations.size())));
    m_empty->setVisible(m_invitations.isEmpty());
    // The rows are made anew from m_invitations each time, so whoever changes that list only has
    // to call rebuild().
    clearLayout(m_list);
    for (const ProjectInvitationModel& invitation : m_invitations) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("SentInvitationRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 6, 4, 6);
        line->setSpacing(10);
        line->addWidget(MaterialIcons::label(QStringLiteral("schedule_send"), 18, ThemeHelper::secondary, row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        QLabel* email = kitLabel(invitation.inviteeEmail, 13, 600, ThemeHelper::text, row);
        email->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(email);
        texts->addWidget(kitLabel(QStringLiteral("Pending \u00B7 ") + projectRoleLabel(invitation.role), 12, 400,
                                  ThemeHelper::textMuted, row));
        line->addLayout(texts, 1);
        auto* cancel = new QToolButton(row);
        cancel->setObjectName(QStringLiteral("CancelInvitation"));
        cancel->setToolTip(QStringLiteral("Cancel invitation"));
        cancel->setIcon(MaterialIcons::icon(QStringLiteral("delete_outline"), 18, ThemeHelper::textSecondary));
        cancel->setAutoRaise(true);
        cancel->setCursor(Qt::PointingHandCursor);
        // A copy is captured because the cancelling takes the invitation out of m_invitations and
        // deletes this row while the coroutine is still running.
        connect(cancel, &QToolButton::clicked, this,
                [this, invitation] { GuardedScope::start(cancelInvitation(invitation)); });
        line->addWidget(cancel);
        m_list->addWidget(row);
    }
}

QCoro::Task<void> ProjectSentInvitationsDialog::cancelInvitation(ProjectInvitationModel invitation)
{
    // Serves as the sign of life after each await, as the user can close the dialog during the
    // question, the write or the reload.
    QPointer<ProjectSentInvitationsDialog> self(this);
    if (m_dialogs) {
        ConfirmDialogOptions ask;
        ask.tone = OrvaneDialogTone::Destructive;
        ask.title = QStringLiteral("Cancel invitation");
        ask.message = QStringLiteral("Cancel the invitation for ") + invitation.inviteeEmail + QStringLiteral("?");
        ask.confirmLabel = QStringLiteral("Cancel invitation");
        ask.cancelLabel = QStringLiteral("Keep");
        auto asking = m_dialogs->confirm(this, ask);
        const bool confirmed = co_await asking;
        if (!self || !confirmed)
            co_return;
    }
    if (!m_controller)
        co_return;
    // The row goes before the store has answered, and is put back further down on a refusal.
    // Matching by uid also works if the list changed while the question was open.
    m_invitations.erase(std::remove_if(m_invitations.begin(), m_invitations.end(),
                                       [&](const ProjectInvitationModel& held) { return held.uid == invitation.uid; }),
                        m_invitations.end());
    rebuild();
    const ProjectInvitationModel before = invitation;
    auto cancelling = m_controller->cancelInvitation(invitation, m_project);
    const std::optional<QString> refused = co_await cancelling;
    if (!self)
        co_return;
    if (!refused) {
        if (m_reload) {
            auto reloading = m_reload();
            co_await reloading;
        }
        // self is tested again because the reload was another wait. Once the last invitation is
        // cancelled the dialog closes itself.
        if (self && m_invitations.isEmpty())
            popRouteOf(this);
        co_return;
    }
    m_invitations.append(before);
    // Sorting newest first returns the refused invitation to its place. With rows from 9:00, 8:00
    // and 7:00, a refusal for 8:00 appends it at the end and the sort moves it back to the middle,
    // even if other rows have gone meanwhile.
    std::stable_sort(m_invitations.begin(), m_invitations.end(),
                     [](const ProjectInvitationModel& a, const ProjectInvitationModel& b) {
                         return a.createdAt > b.createdAt;
                     });
    rebuild();
    if (m_dialogs)
        m_dialogs->showMessage(this, *refused);
}

OrvaneModalRoute* ProjectSentInvitationsDialog::open(QWidget* context, ControllerProjectCollaboration& controller,
                                                     ProjectModel project, QList<ProjectInvitationModel> invitations,
                                                     std::function<QCoro::Task<void>()> reload,
                                                     std::shared_ptr<TeamAccessDialogs> dialogs)
{
    AppDialogOptions options;
    options.kindKey = QStringLiteral("orvane.modal.sent_invitations");
    return openAppDialog(
        context,
        [&controller, project, invitations, reload, dialogs](OrvaneModalRoute&) -> QWidget* {
            auto* body = new ProjectSentInvitationsDialog(controller, project, invitations, reload, dialogs);
            OrvaneDialogShellConfig config;
            config.title = QStringLiteral("Pending invitations");
            config.subtitle = subtitle(int(invitations.size()));
            config.width = 480;
            config.maxHeight = 520;
            config.scrollable = true;
            auto* shell = new OrvaneDialogShell(config, body);
            // The label exists only once the shell is built, so the first text is set in the
            // config above and the body takes over from here, lowering the count as invitations
            // are cancelled.
            body->setSubtitleLabel(shell->findChild<QLabel*>(QStringLiteral("orvane.dialogSubtitle")));
            return shell;
        },
        options);
}
