/*
 * Builds the referral code card, the list of referred members and the dialog around that list. The
 * panel is laid out once, in its constructor: the expiry is checked against the clock there, and
 * the result, together with the code, the two insights and the callbacks passed in, settles the
 * colours, the texts and which buttons exist. A later expiry or a new code shows when the owner
 * builds another panel. The buttons are handed to ShareActions, which rearranges them as the width
 * changes, and their clicks run copies of the callbacks.
 */
#include "widgets/sales_view/sales_referral_panel.h"

#include "infra/clock/app_clock.h"
#include "infra/theme_helper/sales_theme_roles.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/hairline_divider.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/sales_view/sales_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

constexpr int wideRowWidth = 420;

// Without a headline the tone is that of an opportunity. The switch has no default, so a compiler
// that warns about unhandled enum values can point out a new tone here.
PaletteColor toneColor(const std::optional<SalesInsightModel>& headline)
{
    if (!headline)
        return SalesThemeRole::opportunity;
    switch (headline->tone) {
    case SalesInsightTone::warning: return SalesThemeRole::warning;
    case SalesInsightTone::success: return SalesThemeRole::up;
    case SalesInsightTone::opportunity: break;
    }
    return SalesThemeRole::opportunity;
}

// The action row: one row from 420 px on, else the filled button over the
// text buttons, aligned right.
class ShareActions final : public QWidget {
public:
    // The buttons arrive with another parent and are taken over here. Arranging at exactly 420 px
    // gives the one-row form, so the widget has a layout and a size hint before its first resize.
    ShareActions(QPushButton* filled, QList<QPushButton*> texts, QWidget* parent)
        : QWidget(parent), m_filled(filled), m_texts(std::move(texts))
    {
        m_filled->setParent(this);
        for (QPushButton* button : m_texts)
            button->setParent(this);
        arrange(wideRowWidth);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        arrange(event->size().width());
    }

private:
    void arrange(int width)
    {
        const bool wide = width >= wideRowWidth;
        // Rebuilds when there is no layout yet or the width crosses 420 px: 500 to 430 keeps the
        // row, 430 to 419 builds the column.
        if (layout() && wide == m_wide)
            return;
        m_wide = wide;
        // The old layout has to go first, as a widget takes just one and would refuse a second.
        // Deleting it leaves the buttons alone: they are children of this widget, not of the
        // layout.
        delete layout();
        if (wide) {
            auto* row = new QHBoxLayout(this);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            row->addWidget(m_filled, 1);
            for (QPushButton* button : m_texts)
                row->addWidget(button);
        } else {
            auto* column = new QVBoxLayout(this);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(4);
            column->addWidget(m_filled);
            // Made without a parent; addLayout() below hands it to the column, which deletes it
            // when the form changes.
            auto* row = new QHBoxLayout;
            row->setSpacing(4);
            row->addStretch(1);
            for (QPushButton* button : m_texts)
                row->addWidget(button);
            column->addLayout(row);
        }
    }

    QPushButton* m_filled;
    QList<QPushButton*> m_texts;
    bool m_wide = true;
};

class MemberAvatar final : public QWidget {
public:
    MemberAvatar(QString initials, QWidget* parent) : QWidget(parent), m_initials(std::move(initials))
    {
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SalesThemeRole::accent.at(0.18).toQColor());
        painter.drawEllipse(QRectF(rect()));
        QFont font = painter.font();
        font.setPixelSize(TypeScale::body);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        // drawText() paints with the pen, which was switched off above to keep the circle without
        // an outline.
        painter.setPen(SalesThemeRole::accent.toQColor());
        painter.drawText(rect(), Qt::AlignCenter, m_initials);
    }

private:
    QString m_initials;
};

} // namespace

// A code without an expiry does not expire, and the moment of expiry itself already counts as
// expired: with an expiry of 12:00:00, the code is still valid at 11:59:59 and no longer at
// 12:00:00. QDateTime compares moments, so a UTC `now` works with an expiry in another time zone.
bool SalesReferralPanelWidget::isExpired(const std::optional<QDateTime>& expiry, const QDateTime& now)
{
    return expiry && !(*expiry > now);
}

SalesReferralPanelWidget::SalesReferralPanelWidget(SalesReferralPanelInputs in, QWidget* parent) : QWidget(parent)
{
    m_expired = isExpired(in.expiry, AppClock::instance().nowUtc());
    const bool copyEnabled = bool(in.copy) && !m_expired && !in.code.isEmpty();
    const bool newCodeNeeded = m_expired || in.code.isEmpty();
    // The primary insight leads and the secondary one steps in for it. With both, the secondary
    // becomes the banner; with the secondary alone, it is the headline and a "View referrals"
    // button can stand among the actions; with neither, the default share text shows. So the
    // banner and that button do not appear together.
    const std::optional<SalesInsightModel> headline = in.primary ? in.primary : in.secondary;
    const bool banner = in.primary && in.secondary;
    const bool offerViewReferrals = in.secondary && !in.primary;
    const PaletteColor tone = toneColor(headline);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new SalesCard(this, 12);
    card->setObjectName(QStringLiteral("salesReferralPanel"));
    if (m_expired)
        card->setColors(SalesThemeRole::cardFill, SalesThemeRole::warning);
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(12);

    // Headline.
    auto* headRow = new QHBoxLayout;
    headRow->setSpacing(12);
    headRow->addWidget(new SalesIconTile(m_expired ? QStringLiteral("key_off") : QStringLiteral("share"), tone, 36, card),
                       0, Qt::AlignTop);
    auto* headTexts = new QVBoxLayout;
    headTexts->setSpacing(2);
    m_title = kitLabel(headline ? headline->title : QStringLiteral("Share to earn"), TypeScale::emphasis, QFont::Bold,
                       ThemeHelper::text, card, SalesUi::labelLook);
    QLabel* message = kitLabel(headline ? headline->message
                                        : QStringLiteral("New users enter this once during profile setup — they "
                                                         "join your portfolio."), TypeScale::small, QFont::Normal,
                               ThemeHelper::textSecondary, card, SalesUi::labelLook);
    message->setWordWrap(true);
    headTexts->addWidget(m_title);
    headTexts->addWidget(message);
    headRow->addLayout(headTexts, 1);
    column->addLayout(headRow);

    // Follow-up banner.
    if (banner) {
        m_banner = new SalesCard(card, 8);
        static_cast<SalesCard*>(m_banner)->setColors(SalesThemeRole::accent.at(0.06), SalesThemeRole::accent.at(0.25));
        auto* row = new QHBoxLayout(m_banner);
        row->setContentsMargins(12, 8, 8, 8);
        row->setSpacing(10);
        auto* icon = new QLabel(m_banner);
        icon->setPixmap(MaterialIcons::icon(QStringLiteral("group"), 18, SalesThemeRole::accent.toQColor()).pixmap(18, 18));
        row->addWidget(icon);
        QLabel* text = kitLabel(in.secondary->message, TypeScale::small, QFont::Normal, ThemeHelper::text, m_banner,
                                SalesUi::labelLook);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        m_bannerButton = SalesUi::textButton(in.secondary->actionLabel, m_banner);
        // The callback is copied because `in` ends with the constructor. Without one the banner
        // button stays visible but disabled, while "View referrals" further down is then left out.
        if (in.openList)
            connect(m_bannerButton, &QPushButton::clicked, this, [run = in.openList] { run(); });
        else
            m_bannerButton->setEnabled(false);
        row->addWidget(m_bannerButton);
        column->addWidget(m_banner);
    }

    // Code box.
    m_codeBox = new SalesCard(card, 10);
    static_cast<SalesCard*>(m_codeBox)->setColors(ThemeHelper::surface,
                                                  m_expired ? SalesThemeRole::warning : SalesThemeRole::opportunity);
    m_codeBox->setAccessibleName(in.code.isEmpty() ? QStringLiteral("No referral code")
                                                   : QStringLiteral("Referral code ") + in.code);
    auto* boxRow = new QVBoxLayout(m_codeBox);
    boxRow->setContentsMargins(16, 14, 16, 14);
    // An empty code shows a dash, so codeText() returns the dash then, not an empty string.
    m_code = kitLabel(in.code.isEmpty() ? QStringLiteral("\u2014") : in.code, 26, QFont::Bold,
                      m_expired ? ThemeHelper::textMuted : ThemeHelper::white, m_codeBox, SalesUi::labelLook);
    QFont codeFont = m_code->font();
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    codeFont.setStyleHint(QFont::Monospace);
    codeFont.setFamilies({QStringLiteral("JetBrains Mono"), QStringLiteral("monospace")});
    m_code->setFont(codeFont);
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    boxRow->addWidget(m_code);
    column->addWidget(m_codeBox);

    // Validity.
    if (in.expiry) {
        // The day is taken in local time: an expiry at 02:00 UTC on May 3 reads as May 2 for
        // someone four hours behind UTC.
        const QString date = QLocale(QLocale::English, QLocale::UnitedStates)
                                 .toString(in.expiry->toLocalTime().date(), QStringLiteral("MMM d, yyyy"));
        m_validity = kitLabel((m_expired ? QStringLiteral("Expired ") : QStringLiteral("Valid until ")) + date,
                              TypeScale::small, QFont::Medium,
                              m_expired ? SalesThemeRole::warning : ThemeHelper::textMuted, card, SalesUi::labelLook);
        column->addWidget(m_validity);
    }

    // Actions.
    QList<QPushButton*> texts;
    // An expired or empty code is not offered for copying, so the filled button becomes the one
    // that rotates: "Issue new code" when expired, even if the code is empty too, else "Rotate".
    // The text button for rotating is left out then, so the action is not offered twice.
    if (newCodeNeeded) {
        m_filled = SalesUi::filledButton(m_expired ? QStringLiteral("Issue new code") : QStringLiteral("Rotate"), card,
                                         SalesThemeRole::warning);
        m_filled->setIcon(MaterialIcons::icon(in.rotating ? QStringLiteral("hourglass_top") : QStringLiteral("autorenew"),
                                              16, ThemeHelper::white.toQColor()));
        // The rotating flag changes the icon here, and the text in the other branch, but blocks
        // nothing. The button works whenever in.rotate is set, so an owner that wants no second
        // run meanwhile has to pass an empty one.
        m_filled->setEnabled(bool(in.rotate));
        if (in.rotate)
            connect(m_filled, &QPushButton::clicked, this, [run = in.rotate] { run(); });
    } else {
        m_filled = SalesUi::filledButton(QStringLiteral("Copy code"), card);
        m_filled->setIcon(MaterialIcons::icon(QStringLiteral("content_copy"), 16, ThemeHelper::white.toQColor()));
        m_filled->setEnabled(copyEnabled);
        if (copyEnabled)
            connect(m_filled, &QPushButton::clicked, this, [run = in.copy] { run(); });
        m_rotateText = SalesUi::textButton(in.rotating ? QStringLiteral("Rotating…") : QStringLiteral("Rotate"), card);
        m_rotateText->setEnabled(bool(in.rotate));
        if (in.rotate)
            connect(m_rotateText, &QPushButton::clicked, this, [run = in.rotate] { run(); });
        texts.append(m_rotateText);
    }
    if (offerViewReferrals && in.openList) {
        m_viewReferrals = SalesUi::textButton(QStringLiteral("View referrals"), card);
        connect(m_viewReferrals, &QPushButton::clicked, this, [run = in.openList] { run(); });
        texts.append(m_viewReferrals);
    }
    column->addWidget(new ShareActions(m_filled, texts, card));
}

QString SalesReferralPanelWidget::headlineTitle() const
{
    return m_title->text();
}

QString SalesReferralPanelWidget::codeText() const
{
    return m_code->text();
}

QString SalesReferralPanelWidget::validityText() const
{
    return m_validity ? m_validity->text() : QString();
}

// Takes the first letters of the first two words, not of the last one: "ann marie lee" gives "AM"
// and "ann" gives "A". Splitting a blank name still yields one part, an empty one, so the test on
// the first part is what leads to "?".
QString salesMemberInitials(const QString& displayName)
{
    const QStringList parts = displayName.trimmed().split(QRegularExpression(QStringLiteral("\\s+")));
    if (parts.isEmpty() || parts.first().isEmpty())
        return QStringLiteral("?");
    if (parts.size() == 1)
        return parts.first().left(1).toUpper();
    return (parts.at(0).left(1) + parts.at(1).left(1)).toUpper();
}

SalesPortfolioMemberList::SalesPortfolioMemberList(const QList<SalesPortfolioMemberModel>& members, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (members.isEmpty()) {
        QLabel* empty = kitLabel(QStringLiteral("No referred users yet. Copy your code and send it when they create an account."),
                                 TypeScale::body, QFont::Normal, ThemeHelper::textSecondary, this, SalesUi::labelLook);
        empty->setWordWrap(true);
        column->addWidget(empty);
        return;
    }
    for (int i = 0; i < members.size(); ++i) {
        // A divider goes before each row but the first, so three members get two and none hangs at
        // the end.
        if (i > 0)
            column->addWidget(hairlineDivider(this));
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("salesMemberRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 10, 0, 10);
        line->setSpacing(12);
        line->addWidget(new MemberAvatar(salesMemberInitials(members.at(i).displayName), row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(kitLabel(members.at(i).displayName, TypeScale::body, QFont::DemiBold, ThemeHelper::text, row,
                                  SalesUi::labelLook));
        texts->addWidget(kitLabel(members.at(i).email, TypeScale::small, QFont::Normal, ThemeHelper::textMuted, row,
                                  SalesUi::labelLook));
        line->addLayout(texts, 1);
        column->addWidget(row);
    }
}

// The members come by value, as a reference could dangle once the coroutine is suspended. It
// finishes when the task from showOrvaneDialog() does, so a caller can await it.
QCoro::Task<void> showSalesReferralsListDialog(QWidget* context, QList<SalesPortfolioMemberModel> members)
{
    // The builder holds its own copy of the members and so does not depend on how long this
    // coroutine lives. The list is created without a parent and handed to the shell.
    DialogBuilder builder = [members](OrvaneModalRoute&) -> QWidget* {
        OrvaneDialogShellConfig config;
        config.title = QStringLiteral("Referrals");
        config.subtitle = QStringLiteral("Users who joined with your referral code");
        config.icon = QStringLiteral("people");
        config.accentColor = SalesThemeRole::accent;
        config.width = 440;
        config.scrollable = true;
        return new OrvaneDialogShell(config, new SalesPortfolioMemberList(members));
    };
    auto showing = showOrvaneDialog(context, std::move(builder));
    co_await showing;
}
