/*
 * Lays out a two-column sign-in page and keeps it in step with the account controller. The
 * constructor builds the widgets once; applySizes then sets their fonts, the side padding and the
 * gaps from the window height, again on each resize. refresh runs at construction and on each
 * controller change to swap the spinner and the button. The static functions describe the first
 * frame from the same constants and size functions without needing a view, so a weight or text
 * changed in the constructor or applySizes has to be changed in firstFrameTexts too.
 */
#include "view/sign_in_view/sign_in_view.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "infra/custom_text_size/custom_text_size.h"
#include "services/account/account_sign_in_platform_helper.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/text_style_warmup.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/account/account_card.h"
#include "widgets/account/account_entrance.h"
#include "widgets/account/account_icons.h"
#include "widgets/account/account_tagline.h"
#include "widgets/account/account_text.h"
#include "widgets/account/sign_in_button_widget.h"
#include "widgets/common/ide/orvane_logo_placeholder.h"
#include "widgets/loading/orvane_spinner.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int slideDistance = 24;
constexpr double logoSize = 64;
// The Google button's letter, as a fraction of its icon's box.
constexpr double googleLetterFraction = 0.9;

// The screen's texts.
const QString brandText = QStringLiteral("Orvane");
const QString brandAccentText = QStringLiteral("Rezidez");
const QStringList taglineLines = {QStringLiteral("Build complete products with AI."),
                                  QStringLiteral("Design, develop, and deploy — all in one place.")};
const QString headingText = QStringLiteral("Welcome back");
const QString subtitleText = QStringLiteral("Sign in to continue building");
const QString googleButtonText = QStringLiteral("Continue with Google");
const QString googleLetter = QStringLiteral("G");

// The text sizes at the window's height.
double brandPixels()
{
    // The floor keeps the brand legible in a low window: a scaled size of 22 gives 28, while one
    // of 36 stays 36. The three functions below work the same way with their own floors.
    return std::max(28.0, CustomTextSize::size40());
}
double taglinePixels()
{
    return std::max(13.0, CustomTextSize::size16());
}
double headingPixels()
{
    return std::max(20.0, CustomTextSize::size24());
}
double subtitlePixels()
{
    return std::max(12.0, CustomTextSize::size14());
}

// A gap whose height is a fraction of the window height.
QWidget* gap(double fraction, QList<QWidget*>& gaps)
{
    auto* spacer = new QWidget;
    // The fraction travels on the widget itself, and applySizes turns it into a fixed height. A
    // spacer missing from the gaps list would never get one.
    spacer->setProperty("heightFraction", fraction);
    gaps.append(spacer);
    return spacer;
}

} // namespace

SignInView::SignInView(ControllerAccount& controller, bool offersGoogleSignIn, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_offersGoogleSignIn(offersGoogleSignIn)
{
    setObjectName(QStringLiteral("SignInView"));

    // Left: brand and tagline.
    m_leftArea = new QWidget(this);
    m_brand = AccountText::label(brandText, ThemeHelper::text);
    m_brandAccent = AccountText::label(brandAccentText, ThemeHelper::primary);
    m_tagline = new AccountTagline(taglineLines, 160);
    AccountText::setTextColor(m_tagline, ThemeHelper::textMuted);
    m_tagline->setObjectName(QStringLiteral("tagline"));
    auto* logo = new OrvaneLogoPlaceholder(logoSize);
    logo->setObjectName(QStringLiteral("signInLogo"));
    auto* left = new QVBoxLayout(m_leftArea);
    left->addStretch(1);
    left->addWidget(new AccountEntrance(logo, QPoint(-slideDistance, 0), 0, 600), 0, Qt::AlignLeft);
    left->addWidget(gap(0.02, m_gaps));
    left->addWidget(new AccountEntrance(m_brand, QPoint(-slideDistance, 0), 0, 600), 0, Qt::AlignLeft);
    left->addWidget(new AccountEntrance(m_brandAccent, QPoint(-slideDistance, 0), 100, 600), 0, Qt::AlignLeft);
    left->addWidget(gap(0.03, m_gaps));
    left->addWidget(new AccountEntrance(m_tagline, QPoint(0, 0), 200, 600), 0, Qt::AlignLeft);
    left->addStretch(1);
    // With no layout spacing, the vertical distances here come from the gap widgets and so scale
    // with the window.
    left->setSpacing(0);

    // Right: the card.
    auto* card = new AccountCard(cardWidth);
    m_heading = AccountText::label(headingText, ThemeHelper::text, card);
    m_heading->setAlignment(Qt::AlignCenter);
    m_subtitle = AccountText::label(subtitleText, ThemeHelper::textMuted, card);
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_spinner = new OrvaneSpinner(32, card);
    QVBoxLayout* content = card->contentLayout();
    content->addWidget(m_heading);
    content->addWidget(gap(0.008, m_gaps));
    content->addWidget(m_subtitle);
    content->addWidget(gap(0.04, m_gaps));
    content->addWidget(m_spinner, 0, Qt::AlignHCenter);
    // Where Google sign-in is not offered, m_googleButton stays null, which refresh has to check
    // for.
    if (m_offersGoogleSignIn) {
        QPointer<SignInView> self(this);
        m_googleButton = new SignInButtonWidget(
            googleButtonText,
            [](QPainter& painter, const QRectF& box, const QColor& color) {
                AccountIcons::paintLetterG(painter, box, box.height() * googleLetterFraction, color);
            },
            [self] {
                // The handler holds a guarded pointer, so a call after the view is destroyed does
                // nothing. The sign-in is a task, started here without waiting for it.
                if (self)
                    GuardedScope::start(self->m_controller.signInWithGoogle(self));
            },
            card);
        content->addWidget(m_googleButton);
    }
    content->addWidget(gap(0.016, m_gaps));

    auto* rightArea = new QWidget(this);
    auto* right = new QVBoxLayout(rightArea);
    right->addStretch(1);
    right->addWidget(new AccountEntrance(card, QPoint(0, slideDistance), 300, 600), 0, Qt::AlignHCenter);
    right->addStretch(1);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The stretch factors share the width 5 to 4: 1080 pixels give about 600 to the brand and 480
    // to the card's side, as long as neither minimum width gets in the way.
    row->addWidget(m_leftArea, 5);
    row->addWidget(rightArea, 4);

    // refresh uses the spinner and the button, and applySizes the labels, the left layout and the
    // collected gaps, so both calls come after everything is built.
    connect(&m_controller, &ControllerAccount::changed, this, &SignInView::refresh);
    refresh();
    applySizes();
}

void SignInView::prepare()
{
    // Uses the same logoSize as the constructor, so that what is prepared matches what is shown.
    // The next line hands over the function itself, not a list computed now.
    OrvaneLogoPlaceholder::prepare(logoSize);
    TextStyleWarmup::setSignIn(&SignInView::firstFrameTextStyles);
}

QList<QFont> SignInView::firstFrameTextStyles()
{
    QList<QFont> styles;
    for (const Text& text : firstFrameTexts())
        styles << text.font;
    return styles;
}

QList<SignInView::Text> SignInView::firstFrameTexts()
{
    // No label exists yet to take a font from, so the application's font is the base here, where
    // applySizes starts from each label's own.
    const QFont base = QGuiApplication::font();
    // The tagline's two lines are joined into one entry because they share one style, which keeps
    // this list at one style per text.
    return {{AccountText::font(brandPixels(), 900, base), brandText},
            {AccountText::font(brandPixels(), 100, base), brandAccentText},
            {AccountText::font(taglinePixels(), 400, base), taglineLines.join(u'\n')},
            {AccountText::font(headingPixels(), 700, base), headingText},
            {AccountText::font(subtitlePixels(), 400, base), subtitleText},
            {SignInButtonWidget::labelFont(base), googleButtonText},
            // The Google button's letter (AccountIcons::paintLetterG).
            {AccountText::font(SignInButtonWidget::iconSize * googleLetterFraction, 800), googleLetter}};
}

QList<SignInView::Image> SignInView::firstFrameImages()
{
    return {{OrvaneLogoPlaceholder::defaultAsset, int(logoSize)}};
}

SignInView* SignInView::create()
{
    // Whether the button exists is settled here, once for the life of the view; later controller
    // changes only show or hide it.
    return new SignInView(appContainer().read(controllerAccount), AccountSignInPlatformHelper::offersGoogleSignIn());
}

void SignInView::refresh()
{
    // The spinner and the button take turns: while a sign-in runs the button is hidden, so it
    // cannot be clicked a second time.
    const bool signingIn = m_controller.isSigningIn();
    m_spinner->setVisible(signingIn);
    if (m_googleButton)
        m_googleButton->setVisible(!signingIn);
}

void SignInView::applySizes()
{
    // The floor of 1 keeps a zero or negative height out of the products below. Fractions are cut
    // off, not rounded: at a height of 920 the padding is 55 (from 55.2) and the 0.04 gap is 36
    // (from 36.8).
    const double windowHeight = std::max(1.0, CustomTextSize::heightOf());
    const double largest = brandPixels();
    QFont brandFont = AccountText::font(largest, 900, m_brand->font());
    // 100 would leave the letter spacing unchanged, so 96 sets the brand slightly tighter. It is
    // set on each pass because the font is built anew each time.
    brandFont.setLetterSpacing(QFont::PercentageSpacing, 96);
    m_brand->setFont(brandFont);
    QFont accentFont = AccountText::font(largest, 100, m_brandAccent->font());
    accentFont.setLetterSpacing(QFont::PercentageSpacing, 96);
    m_brandAccent->setFont(accentFont);
    const double taglineSize = taglinePixels();
    m_tagline->setFont(AccountText::font(taglineSize, 400, m_tagline->font()));
    m_heading->setFont(AccountText::font(headingPixels(), 700, m_heading->font()));
    m_subtitle->setFont(AccountText::font(subtitlePixels(), 400, m_subtitle->font()));
    const int padding = int(windowHeight * 0.06);
    m_leftArea->layout()->setContentsMargins(padding, 0, padding, 0);
    for (QWidget* spacer : m_gaps)
        spacer->setFixedHeight(int(windowHeight * spacer->property("heightFraction").toDouble()));
}

void SignInView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The sizes come from CustomTextSize's window height, not from the event's size.
    applySizes();
}

void SignInView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Fills the whole rectangle; the child widgets are drawn on top afterwards.
    painter.fillRect(rect(), QColor(ThemeHelper::surface));
}
