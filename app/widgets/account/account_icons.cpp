#include "widgets/account/account_icons.h"

#include "widgets/account/account_text.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"

#include <QFont>
#include <QPainter>

namespace {

// The family of the kit's icon font; its name when the file is missing, for a
// copy of the font the platform may offer under it.
QString iconFamily()
{
    const QString family = MaterialIcons::family();
    return family.isEmpty() ? QStringLiteral("Material Icons") : family;
}

} // namespace

namespace AccountIcons {

void paintGlyph(QPainter& painter, const QRectF& box, const QString& glyph, double size, const QColor& color)
{
    painter.save();
    QFont font(iconFamily());
    font.setPixelSize(qMax(1, int(size)));
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, glyph);
    painter.restore();
}

void paintLetterG(QPainter& painter, const QRectF& box, double size, const QColor& color)
{
    painter.save();
    painter.setFont(AccountText::font(size, 800));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("G"));
    painter.restore();
}

} // namespace AccountIcons
