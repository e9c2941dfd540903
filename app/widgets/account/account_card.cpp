/*
 * Paints a rounded panel with a soft glow inside a widget that is larger than the card by the
 * glow's width on each side. The constructor reserves that margin in the layout and paintEvent()
 * insets by the same amount, so content and panel stay aligned.
 */
#include "widgets/account/account_card.h"

#include "infra/theme_helper/theme_helper.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

AccountCard::AccountCard(int width, QWidget* parent) : QWidget(parent), m_content(new QVBoxLayout)
{
    // A card of width 400 gives a widget 448 wide, 24 on each side.
    setFixedWidth(width + 2 * glowWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(glowWidth, glowWidth, glowWidth, glowWidth);
    outer->addLayout(m_content);
    m_content->setContentsMargins(32, 32, 32, 32);
    m_content->setSpacing(0);
}

void AccountCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(glowWidth, glowWidth, -glowWidth, -glowWidth);

    // The glow: rings that grow fainter outwards.
    painter.setPen(Qt::NoPen);
    constexpr int rings = 12;
    // Drawn from the outermost ring inwards. The rings overlap, so their faint alphas add up
    // towards the card: ring 12 spreads 24 px at about 0.003, ring 1 spreads 2 px at about 0.032.
    for (int i = rings; i >= 1; --i) {
        const double spread = glowWidth * double(i) / rings;
        const double fade = 1.0 - double(i) / (rings + 1);
        painter.setBrush(QColor(ThemeHelper::primary.at(0.035 * fade)));
        painter.drawRoundedRect(card.adjusted(-spread, -spread, spread, spread), cornerRadius + spread,
                                cornerRadius + spread);
    }

    painter.setBrush(QColor(ThemeHelper::panel));
    painter.setPen(QPen(QColor(ThemeHelper::outline), 1.0));
    // The half-pixel inset centres the 1 px pen inside the card's edge, which keeps the outline
    // crisp.
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}
