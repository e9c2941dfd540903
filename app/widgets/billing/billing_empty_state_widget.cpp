/*
 * Stacks a painted icon tile, a title and a wrapped message in one column and keeps the group in
 * the middle of whatever height it gets. The tile draws itself from theme colours on each repaint,
 * while the texts are ordinary labels.
 */
#include "widgets/billing/billing_empty_state_widget.h"

#include "infra/theme_helper/billing_theme_roles.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int tileSide = 56;

class TintedIcon final : public QWidget {
public:
    TintedIcon(QString icon, QWidget* parent) : QWidget(parent), m_icon(std::move(icon))
    {
        setFixedSize(tileSide, tileSide);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without this the default pen would draw an outline around the tile.
        painter.setPen(Qt::NoPen);
        // Tile and glyph share one accent: 14 % opacity for the background, full strength for the
        // glyph, which is painted second so that it lies on top.
        painter.setBrush(BillingThemeRole::tokenAccent.at(0.14).toQColor());
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
        MaterialIcons::paint(&painter, QRectF(rect()), m_icon, TypeScale::iconLarge,
                             BillingThemeRole::tokenAccent.toQColor());
    }

private:
    QString m_icon;
};

} // namespace

BillingEmptyStateWidget::BillingEmptyStateWidget(const QString& icon, const QString& title, const QString& message,
                                                 QWidget* parent)
    : QWidget(parent), m_title(title)
{
    auto* column = new QVBoxLayout(this);
    // This stretch and the equal one at the end split the spare height, which centres the group
    // vertically.
    column->addStretch(1);
    column->addWidget(new TintedIcon(icon, this), 0, Qt::AlignHCenter);
    column->addSpacing(14);
    column->addWidget(kitLabel(title, TypeScale::title, QFont::DemiBold, ThemeHelper::text, this,
                               {.font = LabelLook::Font::application, .wordWrap = true, .alignment = Qt::AlignCenter}));
    column->addSpacing(6);
    column->addWidget(kitLabel(message, TypeScale::body, QFont::Normal, ThemeHelper::textMuted, this,
                               {.font = LabelLook::Font::application, .wordWrap = true, .alignment = Qt::AlignCenter}));
    column->addStretch(1);
}
