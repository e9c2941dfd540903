/*
 * Lays a word-wrapped label inside the padded snack-bar surface, works out where that surface
 * belongs in a window of a given size, and paints it from the dark theme. The messenger asks
 * frameIn for the geometry and applies it, since the view does not move itself.
 */
#include "widgets/common/snack_bar/orvane_snack_bar_view.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/theme/orvane_proxy_style.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

OrvaneSnackBarView::OrvaneSnackBarView(const OrvaneSnackBar& snackBar, QWidget* parent)
    : QWidget(parent), m_snackBar(snackBar), m_label(new QLabel(snackBar.content))
{
    setObjectName(QStringLiteral("orvane.snackBar"));
    const OrvaneSnackBarThemeData& theme = ThemeHelper::instance().darkTheme().snackBar;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    m_label->setWordWrap(true);
    // Plain text keeps content that contains markup, such as a name with angle brackets, from
    // being rendered as rich text.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(ThemeHelper::font(ThemeHelper::instance().darkTheme().textTheme.style(TextRole::BodyMedium),
                                       m_label->font()));
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, theme.contentTextColor.toQColor());
    m_label->setPalette(palette);
    layout->addWidget(m_label);
    if (snackBar.behavior == SnackBarBehavior::Floating) {
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(ThemeHelper::black.at(0.45).toQColor());
        shadow->setBlurRadius(12);
        shadow->setOffset(0, 3);
        setGraphicsEffect(shadow);
    }
}

QString OrvaneSnackBarView::text() const
{
    return m_label->text();
}

QRect OrvaneSnackBarView::frameIn(const QSize& window) const
{
    const bool floating = m_snackBar.behavior != SnackBarBehavior::Fixed;
    const QMarginsF margin = floating ? m_snackBar.margin.value_or(OrvaneScaffoldMessenger::defaultFloatingMargin)
                                      : QMarginsF();
    // Margins wider than the window give a width of 0 rather than a negative one. The width is
    // settled first because the wrapped text's height depends on it.
    const int width = qMax(0, qRound(window.width() - margin.left() - margin.right()));
    const int height = hasHeightForWidth() ? heightForWidth(width) : sizeHint().height();
    // In an 800 by 600 window with the default margins the width is 770, and a bar 48 px high
    // starts at 590 - 48 = 542. The top margin plays no part.
    return QRect(qRound(margin.left()), qRound(window.height() - margin.bottom()) - height, width, height);
}

void OrvaneSnackBarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const OrvaneSnackBarThemeData& theme = ThemeHelper::instance().darkTheme().snackBar;
    OrvaneProxyStyle::paintShape(&painter, QRectF(rect()), theme.shape, theme.background, theme.shape.side);
}
