/*
 * Builds one account row in the constructor and paints its state behind the child widgets. The
 * account is read once, during construction: the ban flag and key presence become a tone string,
 * and the texts, icons and button colours are fixed there, so a changed account needs a new tile.
 * Clicks leave through the callbacks passed in, copied into the button connections. Afterwards
 * only the hover flag changes, set by the enter and leave events and read by the paint event
 * together with the tone.
 */
#include "widgets/user_admin_view/user_admin_user_tile.h"

#include "infra/theme_helper/sales_theme_roles.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "services/account/user_admin_directory_helper.h"
#include "services/ai/context/conversation_context_helper.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/sales_view/sales_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

class Avatar final : public QWidget {
public:
    // A ban alone picks the base colour. Being the administrator's own row changes only the
    // opacities used when painting, so an own banned account shows the stronger shade of the ban
    // colour.
    Avatar(QString initials, bool own, bool banned, QWidget* parent)
        : QWidget(parent), m_initials(std::move(initials)), m_own(own),
          m_color(banned ? SalesThemeRole::down : ThemeHelper::primary)
    {
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_color.at(m_own ? 0.6 : 0.3).toQColor(), 1));
        painter.setBrush(m_color.at(m_own ? 0.3 : 0.15).toQColor());
        // The half-pixel inset centres the 1-pixel outline on whole pixels: in the 36 by 36 square
        // the path runs from 0.5 to 35.5, so the stroke stays inside the widget and is not cut at
        // its edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        QFont font = painter.font();
        font.setPixelSize(TypeScale::body);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        // The outline pen is translucent and text is drawn with the current pen, so the full
        // colour is set before the initials.
        painter.setPen(m_color.toQColor());
        painter.drawText(rect(), Qt::AlignCenter, m_initials);
    }

private:
    QString m_initials;
    bool m_own;
    PaletteColor m_color;
};

QLabel* chip(const QString& text, PaletteColor color, bool highlighted, QWidget* parent)
{
    QLabel* shown = kitLabel(text, TypeScale::caption, QFont::DemiBold, color, parent, SalesUi::labelLook);
    shown->setObjectName(QStringLiteral("userAdminChip"));
    // The object name in the selector keeps the background and border on this label. The colours
    // are written into the sheet as text, so they stay as they were when the chip was made.
    shown->setStyleSheet(QStringLiteral("QLabel#userAdminChip { background: %1; border: 1px solid %2;"
                                        " border-radius: 6px; padding: 1px 6px; }")
                             .arg(color.at(highlighted ? 0.18 : 0.08).css(), color.at(0.3).css()));
    return shown;
}

QPushButton* chipButton(const QString& text, const QString& icon, PaletteColor color, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    QFont font = button->font();
    font.setPixelSize(TypeScale::small);
    font.setWeight(QFont::DemiBold);
    button->setFont(font);
    button->setIcon(MaterialIcons::icon(icon, 14, color.toQColor()));
    button->setCursor(Qt::PointingHandCursor);
    button->setObjectName(QStringLiteral("userAdminChipButton"));
    button->setStyleSheet(QStringLiteral("QPushButton#userAdminChipButton { color: %1; background: %2;"
                                         " border: 1px solid %3; border-radius: 6px; padding: 2px 8px; }"
                                         " QPushButton#userAdminChipButton:hover { background: %4; }")
                              .arg(color.css(), color.at(0.08).css(), color.at(0.35).css(), color.at(0.16).css()));
    return button;
}

} // namespace

UserAdminUserTileWidget::UserAdminUserTileWidget(const UserModel& user, Actions actions, bool ownRow,
                                                 bool dividerAbove, QWidget* parent)
    : QWidget(parent), m_divider(dividerAbove)
{
    setObjectName(QStringLiteral("userAdminTile"));
    const bool hasKey = UserAdminDirectoryHelper::hasKey(user);
    // The ban is tested first, so a banned user who also has a key gets "banned". The paint event
    // compares against these exact strings, so a renamed tone must change there too.
    m_tone = user.isBanned ? QStringLiteral("banned") : hasKey ? QStringLiteral("key") : QStringLiteral("plain");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(new Avatar(UserAdminDirectoryHelper::initials(user), ownRow, user.isBanned, this), 0, Qt::AlignTop);

    auto* middle = new QVBoxLayout;
    middle->setSpacing(4);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    QLabel* name = kitLabel(UserAdminDirectoryHelper::displayName(user), TypeScale::emphasis, QFont::Bold,
                            ThemeHelper::text, this, SalesUi::labelLook);
    name->setMinimumWidth(0);
    nameRow->addWidget(name);
    if (ownRow) {
        nameRow->addWidget(chip(QStringLiteral("You"), ThemeHelper::primary, true, this));
        // Texts are appended in the order the chips are created. An own, banned account without a
        // key yields "You", the role, "Banned", "No key".
        m_chipTexts << QStringLiteral("You");
    }
    nameRow->addStretch(1);
    middle->addLayout(nameRow);
    const QString email = UserAdminDirectoryHelper::email(user);
    // Without an address no label is added, so the row keeps no empty line or extra spacing.
    if (!email.isEmpty())
        middle->addWidget(kitLabel(email, TypeScale::small, QFont::Normal, ThemeHelper::textMuted, this,
                                   SalesUi::labelLook));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    const QString role = UserAdminDirectoryHelper::roleLabel(user.userRole);
    chips->addWidget(chip(role, ThemeHelper::textSecondary, false, this));
    m_chipTexts << role;
    if (user.isBanned) {
        chips->addWidget(chip(QStringLiteral("Banned"), SalesThemeRole::down, true, this));
        m_chipTexts << QStringLiteral("Banned");
    }
    const QString keyText =
        hasKey ? UserAdminDirectoryHelper::cursorKeyFingerprint(user.personalCursorApiKey) : QStringLiteral("No key");
    m_key = chipButton(keyText, hasKey ? QStringLiteral("key") : QStringLiteral("key_off"),
                       hasKey ? SalesThemeRole::up : ThemeHelper::primary, this);
    if (hasKey) {
        // Starts from the button's own font so that the pixel size set in chipButton survives;
        // only weight and family change for the fingerprint.
        QFont mono = m_key->font();
        mono.setWeight(QFont::Medium);
        mono.setFamilies({QStringLiteral("JetBrains Mono"), QStringLiteral("monospace")});
        m_key->setFont(mono);
    }
    m_key->setToolTip(hasKey ? QStringLiteral("Replace model endpoint key") : QStringLiteral("Assign model endpoint key"));
    // The callback is copied, so it outlives the constructor's argument. Calling an empty
    // std::function throws, hence the test: without a callback the chip still shows but a click
    // does nothing.
    connect(m_key, &QPushButton::clicked, this, [run = actions.openKey] {
        if (run)
            run();
    });
    chips->addWidget(m_key);
    m_chipTexts << keyText;
    chips->addStretch(1);
    middle->addLayout(chips);
    row->addLayout(middle, 1);

    auto* right = new QWidget(this);
    // The cap leaves the remaining width to the middle column, the one item in the row with a
    // stretch factor.
    right->setMaximumWidth(220);
    auto* rightRow = new QHBoxLayout(right);
    rightRow->setContentsMargins(0, 0, 0, 0);
    rightRow->setSpacing(8);
    // A balance of 1 gets the accent colour; zero or a negative balance gets the warning colour.
    m_tokens = chipButton(formatCompactNumber(user.tokenBalance), QStringLiteral("toll"),
                          user.tokenBalance > 0 ? SalesThemeRole::accent : SalesThemeRole::warning, right);
    m_tokens->setToolTip(QStringLiteral("Manage token balance"));
    connect(m_tokens, &QPushButton::clicked, this, [run = actions.openTokens] {
        if (run)
            run();
    });
    rightRow->addWidget(m_tokens);
    // Without a ban callback no button is made and banButton() returns null, so callers must check
    // it. Inside this branch the callback is known to be set, which is why its click handler calls
    // it untested.
    if (actions.ban) {
        m_ban = chipButton(user.isBanned ? QStringLiteral("Unban") : QStringLiteral("Ban"),
                           user.isBanned ? QStringLiteral("lock_open") : QStringLiteral("block"),
                           user.isBanned ? ThemeHelper::textSecondary : SalesThemeRole::down, right);
        connect(m_ban, &QPushButton::clicked, this, [run = actions.ban] { run(); });
        rightRow->addWidget(m_ban);
    }
    row->addWidget(right, 0, Qt::AlignVCenter);
}

void UserAdminUserTileWidget::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    // Painting depends on the hover flag, so each change must request a repaint.
    update();
}

void UserAdminUserTileWidget::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

void UserAdminUserTileWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A plain tone has no edge colour. It then paints no background at rest and a faint black one
    // under the pointer, while a toned row doubles its tint from 0.06 to 0.12.
    const std::optional<PaletteColor> edge = m_tone == QLatin1String("banned") ? std::optional(SalesThemeRole::down)
                                             : m_tone == QLatin1String("key")  ? std::optional(SalesThemeRole::up)
                                                                               : std::nullopt;
    if (edge) {
        painter.fillRect(rect(), edge->at(m_hovered ? 0.12 : 0.06).toQColor());
        painter.fillRect(QRect(0, 0, 2, height()), edge->toQColor());
    } else if (m_hovered) {
        painter.fillRect(rect(), ThemeHelper::black.at(0.12).toQColor());
    }
    // Drawn last so the divider lies over the tint and the 2-pixel edge strip across the full
    // width.
    if (m_divider)
        painter.fillRect(QRect(0, 0, width(), 1), ThemeHelper::outline.toQColor());
}
