/*
 * Draws the dashboard's round avatar and carries out the choices made in its menu. refresh()
 * copies the identity from m_neighbours and settles which picture applies; paintEvent draws from
 * that stored state alone. A photo address is fetched by a coroutine that may finish after the
 * user has changed, so m_loadedAddress ties a reply to the address still wanted. A left click
 * builds a fresh menu, whose entries carry their Action as a number to carryOut. Account deletion
 * is a coroutine too, which checks after reading the projects and after the dialog that the button
 * still exists and is visible.
 */
#include "widgets/dashboard_view/dashboard_profile_menu_widget.h"

#include "infra/app_constant/app_constant.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_helper.h"
#include "remote/request/http_client.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/snack_bar/orvane_snack_bar.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ui_utils/theme/banded_painting.h"
#include "widgets/dashboard_view/collaboration_ui.h"
#include "widgets/dashboard_view/delete_account_dialog_widget.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleOptionMenuItem>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidgetAction>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// Handed to the request in loadAddress together with maxPhotoBytes. A request that throws leaves
// the initials in place.
constexpr auto photoTimeout = 15s;

// The circle's antialiased fill and outline take a few spans a row: they are
// drawn in bands of this many rows (BandedPainting).
constexpr int circleBandRows = 8;
// 5 MiB, that is 5,242,880 bytes.
constexpr qint64 maxPhotoBytes = 5 * 1024 * 1024;

// Draws the emphasised entry (account deletion) in the primary colour.
class ProfileMenu final : public QMenu {
public:
    using QMenu::QMenu;

protected:
    // Recolours the label of an entry that buildMenu flagged. The icon is not touched here:
    // buildMenu asks for it in the matching colour.
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override
    {
        // The base call fills the option, palette included, so it has to come before the colours
        // are replaced.
        QMenu::initStyleOption(option, action);
        if (!action || !action->property("emphasised").toBool())
            return;
        // Which role paints the label depends on the style and on whether the entry is
        // highlighted, so the colour goes into all four.
        for (const QPalette::ColorRole role :
             {QPalette::Text, QPalette::WindowText, QPalette::ButtonText, QPalette::HighlightedText})
            option->palette.setColor(role, ThemeHelper::primary.toQColor());
    }
};

// The alpha replaces the colour's own instead of scaling it: 0.14 means 14 % opacity whatever the
// palette entry had.
QColor mixed(PaletteColor color, double alpha)
{
    QColor c = color.toQColor();
    c.setAlphaF(alpha);
    return c;
}

// Linear blend of all four channels, alpha included: t = 0 gives `from`, t = 1 gives `to`. Between
// alphas 0.14 and 0.22, t = 0.5 gives 0.18. A t within 0 to 1 keeps the channels in the range
// fromRgbF accepts.
QColor between(const QColor& from, const QColor& to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

// Builds the name and email block at the top of the menu. Both labels are plain text, because they
// show user data and a name containing markup would otherwise be rendered as rich text.
QWidget* headerWidget(const std::optional<UserProvider>& identity, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("ProfileMenuHeader"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 10, 14, 6);
    column->setSpacing(2);
    QLabel* name = kitLabel(DashboardProfileMenuWidget::headerName(identity), 14, 600, ThemeHelper::text, box);
    name->setObjectName(QStringLiteral("ProfileMenuName"));
    name->setTextFormat(Qt::PlainText);
    column->addWidget(name);
    // A missing email and one of blanks both end as an empty string, and the row is then left out
    // instead of taking up an empty line.
    const QString email = identity && identity->email ? identity->email->trimmed() : QString();
    if (!email.isEmpty()) {
        QLabel* mail = kitLabel(email, 12, 400, ThemeHelper::textMuted, box);
        mail->setObjectName(QStringLiteral("ProfileMenuEmail"));
        mail->setTextFormat(Qt::PlainText);
        column->addWidget(mail);
    }
    auto* divider = new QFrame(box);
    divider->setFixedHeight(2);
    divider->setStyleSheet(QStringLiteral("background: %1; border-radius: 1px;").arg(ThemeHelper::hairline.css()));
    column->addSpacing(6);
    column->addWidget(divider);
    return box;
}

} // namespace

DashboardProfileMenuWidget::DashboardProfileMenuWidget(std::shared_ptr<ProfileMenuNeighbours> neighbours, QWidget* parent)
    : QWidget(parent), m_neighbours(std::move(neighbours))
{
    setObjectName(QStringLiteral("DashboardProfileMenu"));
    setFixedSize(avatarSize, avatarSize);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    m_hoverAnimation = new QVariantAnimation(this);
    m_hoverAnimation->setDuration(140);
    // The animation's value is the single source of m_hoverProgress. paintEvent blends fill, text
    // and outline by it, so each step needs a repaint.
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hoverProgress = value.toDouble();
        update();
    });
    // Read once here, so that the first paint already has initials or a picture.
    refresh();
}

DashboardProfileMenuWidget::~DashboardProfileMenuWidget() = default;

bool DashboardProfileMenuWidget::showsHeader(bool signedIn, bool guest, bool hasIdentity)
{
    // An identity alone is not enough: with both flags false the menu starts directly with its
    // entries.
    return (signedIn || guest) && hasIdentity;
}

// The list order is the menu order. A guest gets the legal pages and Logout; with both flags false
// the legal pages are all that can appear, and without their addresses the list is empty.
QList<DashboardProfileMenuWidget::Entry> DashboardProfileMenuWidget::entries(bool signedIn, bool guest)
{
    QList<Entry> list;
    if (signedIn)
        list.append({Action::editProfile, QStringLiteral("Edit profile"), QStringLiteral("person_outline")});
    // A legal page without an address (no web host set) is not offered.
    if (!AppConstant::termsOfUseUrl().isEmpty())
        list.append({Action::terms, QStringLiteral("Terms and Conditions"), QStringLiteral("description")});
    if (!AppConstant::privacyPolicyUrl().isEmpty())
        list.append({Action::privacy, QStringLiteral("Privacy Policy"), QStringLiteral("privacy_tip")});
    if (signedIn)
        list.append({Action::deleteAccount, QStringLiteral("Delete Account"), QStringLiteral("delete_outline"), true});
    if (signedIn || guest)
        list.append({Action::logout, QStringLiteral("Logout"), QStringLiteral("logout")});
    return list;
}

QString DashboardProfileMenuWidget::initialsFromName(const std::optional<QString>& name)
{
    // The first letters of the first and the last word, words parted by runs
    // of white space (any of Unicode's). Parted by hand: a pattern would be
    // compiled for it on the home screen's build.
    const QString text = name.value_or(QStringLiteral("User")).trimmed();
    // Reached by a name that is empty or all blanks. No name at all has become "User" above and
    // ends as "U" too.
    if (text.isEmpty())
        return QStringLiteral("U");
    // Walks back from the end to the start of the last word. For "first middle last" (17
    // characters) it stops at 13, just after the second space, and the result is "FL".
    qsizetype lastWord = text.size();
    while (lastWord > 0 && !text.at(lastWord - 1).isSpace())
        --lastWord;
    // No white space was met, so there is a single word and one letter: "first" gives "F", not
    // "FF".
    if (lastWord == 0)
        return text.left(1).toUpper();
    return (text.left(1) + text.mid(lastWord, 1)).toUpper();
}

// The caller looks the file up and passes the answer in, so the choice itself does not touch the
// disk. Calling it again with false skips the file and yields the next best picture, which
// refresh() relies on.
DashboardProfileMenuWidget::Picture DashboardProfileMenuWidget::pictureFor(const std::optional<UserProvider>& identity,
                                                                           bool photoFileExists)
{
    if (identity && identity->photoPath && !identity->photoPath->trimmed().isEmpty() && photoFileExists)
        return Picture::file;
    if (identity && identity->photoURL && !identity->photoURL->trimmed().isEmpty())
        return Picture::address;
    return Picture::initials;
}

QString DashboardProfileMenuWidget::headerName(const std::optional<UserProvider>& identity)
{
    const QString name = identity ? identity->displayName.trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("User") : name;
}

// Settles identity, initials and picture in that order, since each step reads the one before. It
// may be called repeatedly: an unchanged photo address starts no second request.
void DashboardProfileMenuWidget::refresh()
{
    std::optional<UserProvider> identity = m_neighbours ? m_neighbours->identity() : std::nullopt;
    // Compared before m_identity is overwritten; afterwards the old value is gone.
    const bool changed = identity != m_identity;
    m_identity = std::move(identity);
    m_initials = initialsFromName(m_identity ? std::optional(m_identity->displayName) : std::nullopt);
    const QString path = m_identity && m_identity->photoPath ? m_identity->photoPath->trimmed() : QString();
    // isFile() follows the path to an existing file, so a folder at that path does not count as a
    // photo.
    m_picture = pictureFor(m_identity, !path.isEmpty() && QFileInfo(path).isFile());
    if (m_picture == Picture::file) {
        // Decoding is skipped while the identity is the same and an image is already held.
        if (changed || m_image.isNull())
            m_image = QImage(path);
        // The file exists but cannot be decoded. The choice is made again without it, which can
        // give an address; that is why the next test is a separate `if` and not an `else`.
        if (m_image.isNull())
            m_picture = pictureFor(m_identity, false);
    }
    if (m_picture == Picture::address) {
        const QString address = m_identity->photoURL->trimmed();
        if (address != m_loadedAddress) {
            // Recorded before the start, because the coroutine runs at once up to its first wait
            // and later compares its own address with this one. Clearing the image lets the
            // initials show until the photo has arrived.
            m_loadedAddress = address;
            m_image = QImage();
            GuardedScope::start(loadAddress(QUrl(address)));
        }
    } else if (m_picture == Picture::initials) {
        m_image = QImage();
        // Forgetting the address makes a reply still under way fail its comparison in loadAddress,
        // so it cannot bring back a picture. It also lets the same address be fetched again later.
        m_loadedAddress.clear();
    }
    update();
}

// Fetches and decodes the photo, then stores it if it is still wanted. The address is taken by
// value so that it lives in the coroutine for as long as the request does.
QCoro::Task<void> DashboardProfileMenuWidget::loadAddress(QUrl address)
{
    if (!isHttpAddress(address))
        co_return;
    const QPointer<DashboardProfileMenuWidget> self(this);
    QImage image;
    try {
        auto fetching = sendHttpRequest("GET", address, {}, {}, photoTimeout, maxPhotoBytes);
        const HttpResponse response = co_await fetching;
        // Another status, or a body that is no readable image, leaves `image` null; paintEvent
        // then draws the initials although m_picture says address.
        if (response.statusCode == 200)
            image.loadFromData(response.body);
    } catch (...) {
        image = QImage(); // no picture: the initials stay
    }
    // During the wait the widget may have been destroyed or refresh() may have moved to another
    // user. `self` is tested first, because m_loadedAddress must not be read from a destroyed
    // widget.
    if (!self || m_loadedAddress != address.toString())
        co_return;
    m_image = image;
    update();
}

void DashboardProfileMenuWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 1 px leaves room for the outline: a 1.5-px pen reaches 0.75 px beyond the
    // circle. The 34-px widget thus holds a 32-px circle.
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    // What the circle's fill and outline reach of the exposed area.
    const QRectF exposed = circle.intersected(QRectF(event->rect()));
    QPainterPath clip;
    clip.addEllipse(circle);
    // The image is tested as well as the kind, so an address whose photo is still loading or has
    // failed is drawn as initials.
    const bool pictured = m_picture != Picture::initials && !m_image.isNull();
    if (pictured) {
        painter.fillPath(clip, ThemeHelper::panel.toQColor());
        // The clip applies to the photo alone. Without the restore below it would also cut off the
        // outer half of the outline.
        painter.save();
        painter.setClipPath(clip);
        // Cropped to fill the circle.
        const QSize scaled = m_image.size().scaled(circle.size().toSize(), Qt::KeepAspectRatioByExpanding);
        // Centres the enlarged image on the circle. A 400 x 200 photo scales to 64 x 32, so its
        // target starts at x = 17 - 32 = -15 and the clip hides 16 px on either side.
        const QRectF target(circle.center().x() - scaled.width() / 2.0, circle.center().y() - scaled.height() / 2.0,
                            scaled.width(), scaled.height());
        painter.drawImage(target, m_image);
        painter.restore();
    } else {
        const QColor fill = between(mixed(ThemeHelper::primary, 0.14), mixed(ThemeHelper::primary, 0.22), m_hoverProgress);
        BandedPainting::drawInBands(painter, exposed, circleBandRows, [&] { painter.fillPath(clip, fill); });
        QFont font = painter.font();
        font.setPixelSize(13);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(between(ThemeHelper::primary.toQColor(), ThemeHelper::text.toQColor(), m_hoverProgress));
        painter.drawText(circle, Qt::AlignCenter, m_initials);
    }
    const QColor border = between(mixed(OrvanePalette::divider, 0.9), mixed(ThemeHelper::primary, 0.55), m_hoverProgress);
    painter.setPen(QPen(border, 1.5));
    painter.setBrush(Qt::NoBrush);
    BandedPainting::drawInBands(painter, exposed, circleBandRows, [&] { painter.drawEllipse(circle); });
}

// Starts from the progress reached so far, not from an end point: leaving at 0.6 fades from 0.6 to
// 0, without a jump. Start and end are both doubles, as QVariantAnimation needs equal types to
// interpolate.
void DashboardProfileMenuWidget::animateHover(bool hovered)
{
    m_hovered = hovered;
    m_hoverAnimation->stop();
    m_hoverAnimation->setStartValue(m_hoverProgress);
    m_hoverAnimation->setEndValue(hovered ? 1.0 : 0.0);
    m_hoverAnimation->start();
}

void DashboardProfileMenuWidget::enterEvent(QEnterEvent* event)
{
    animateHover(true);
    QWidget::enterEvent(event);
}

void DashboardProfileMenuWidget::leaveEvent(QEvent* event)
{
    animateHover(false);
    QWidget::leaveEvent(event);
}

void DashboardProfileMenuWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off the button and released outside opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        showMenu();
    QWidget::mouseReleaseEvent(event);
}

// Each call makes a new menu from the current sign-in state, so entries do not go stale. The
// widget is its parent, and the menu also deletes itself when closed.
QMenu* DashboardProfileMenuWidget::buildMenu()
{
    auto* menu = new ProfileMenu(this);
    menu->setObjectName(QStringLiteral("ProfileMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Every entry is 48 px high: 18-px icon and 14-px text with the padding around them.
    menu->setStyleSheet(QStringLiteral("QMenu::item { padding: 15px 20px 15px 12px; }"));
    const bool signedIn = m_neighbours && m_neighbours->isSignedIn();
    const bool guest = m_neighbours && m_neighbours->isGuest();
    if (showsHeader(signedIn, guest, m_identity.has_value())) {
        auto* header = new QWidgetAction(menu);
        header->setDefaultWidget(headerWidget(m_identity, menu));
        // The header is information, not a choice: disabled, it cannot be triggered.
        header->setEnabled(false);
        menu->addAction(header);
    }
    for (const Entry& entry : entries(signedIn, guest)) {
        const PaletteColor color = entry.emphasised ? ThemeHelper::primary : ThemeHelper::textSecondary;
        QAction* action = menu->addAction(MaterialIcons::icon(entry.icon, 18, color), entry.label);
        // The number is what the triggered handler below turns back into an Action. An action
        // without data, such as the header, is ignored there.
        action->setData(int(entry.action));
        action->setProperty("emphasised", entry.emphasised);
    }
    QPointer<DashboardProfileMenuWidget> self(this);
    connect(menu, &QMenu::triggered, this, [self](QAction* action) {
        if (self && action->data().isValid())
            self->carryOut(Action(action->data().toInt()));
    });
    return menu;
}

void DashboardProfileMenuWidget::showMenu()
{
    // The position is taken from the widget on screen, so a hidden or zero-width button opens no
    // menu.
    if (!isVisible() || width() <= 0)
        return;
    // At the avatar's left edge, 4 px below it; Qt keeps the menu on screen.
    buildMenu()->popup(mapToGlobal(QPoint(0, height() + 4)));
}

void DashboardProfileMenuWidget::carryOut(Action action)
{
    // The one place where m_neighbours is tested; openLegalPage and askAndDeleteAccount use it
    // without asking again, so they have to be reached through here.
    if (!m_neighbours || !isVisible())
        return;
    switch (action) {
    case Action::editProfile:
        m_neighbours->editProfile(this);
        return;
    case Action::terms:
        openLegalPage(AppConstant::termsOfUseUrl(), QStringLiteral("Terms and Conditions"));
        return;
    case Action::privacy:
        openLegalPage(AppConstant::privacyPolicyUrl(), QStringLiteral("Privacy Policy"));
        return;
    case Action::deleteAccount:
        // Deletion and logout take time, so they run as guarded coroutines and this call returns
        // without waiting for them to finish.
        GuardedScope::start(askAndDeleteAccount());
        return;
    case Action::logout:
        GuardedScope::start(m_neighbours->logout());
        return;
    }
}

// entries() already leaves out a page without an address, but carryOut is public and can be called
// for one directly.
void DashboardProfileMenuWidget::openLegalPage(const QString& address, const QString& title)
{
    // Without the product's web site (a local installation) there is no page
    // to open: the entry says so rather than doing nothing.
    if (address.isEmpty()) {
        if (OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::of(this)) {
            OrvaneSnackBar notice;
            notice.content = noWebSiteText(title);
            messenger->showSnackBar(notice);
        }
        return;
    }
    m_neighbours->openUrl(QUrl(address));
}

QString DashboardProfileMenuWidget::noWebSiteText(const QString& title)
{
    return QStringLiteral("The ") + title
           + QStringLiteral(" page is not available here: this installation names no web site (the webHost setting).");
}

// Runs in three waits: read the projects, ask the user, delete. Nothing is deleted until the
// dialog has returned a result.
QCoro::Task<void> DashboardProfileMenuWidget::askAndDeleteAccount()
{
    QPointer<DashboardProfileMenuWidget> self(this);
    // An own share keeps the neighbours alive across the waits, even if the widget and its member
    // go.
    const std::shared_ptr<ProfileMenuNeighbours> neighbours = m_neighbours;
    auto listing = neighbours->projectsToDelete();
    const std::optional<QList<ProjectModel>> projects = co_await listing;
    // The dialog needs a visible button as its context, so a user who has left the dashboard
    // meanwhile is not asked.
    if (!self || !self->isVisible())
        co_return;
    // No value means the projects could not be read, and the deletion stops with a notice. An
    // empty list is a valid answer and goes on to the dialog.
    if (!projects) {
        if (OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::of(self)) {
            OrvaneSnackBar notice;
            notice.content = projectsNotReadText;
            messenger->showSnackBar(notice);
        }
        co_return;
    }
    DeleteAccountDialogWidget::Inputs inputs;
    inputs.projects = *projects;
    inputs.canChooseLocalDelete = neighbours->canChooseLocalProjectDelete();
    inputs.links = neighbours->firebaseLinks();
    auto asking = DeleteAccountDialogWidget::ask(this, inputs);
    const std::optional<DeleteAccountDialogResult> result = co_await asking;
    // No result means the dialog was left without confirming.
    if (!result || !self || !self->isVisible())
        co_return;
    auto deleting = neighbours->deleteAccount(self, result->cleanups);
    co_await deleting;
}
