/*
 * Paints Material icons by drawing their names as text in the icon font, which is looked up or
 * loaded on first use.
 */
#include "utils/ui/icons/orvane_material_icons.h"

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QRectF>

namespace OrvaneMaterialIcons {

namespace {
const QString fontFile = QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
const QString expectedFamily = QStringLiteral("Material Icons");
} // namespace

QString family()
{
    // Runs once, and a failed load is remembered too: the empty family then makes paint() draw
    // nothing. The first call needs a running GUI application, as the font database does.
    static const QString loaded = [] {
        if (QFontDatabase::families().contains(expectedFamily))
            return expectedFamily;
        const int id = QFontDatabase::addApplicationFont(fontFile);
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        return families.value(0);
    }();
    return loaded;
}

void paint(QPainter* painter, const QRectF& box, const QString& name, double size, const QColor& color)
{
    const QString fontFamily = family();
    if (fontFamily.isEmpty() || name.isEmpty() || size <= 0.0)
        return;
    QFont font(fontFamily);
    // Qt rejects a pixel size of zero, so a size of 0.3, which rounds to 0, is raised to 1.
    font.setPixelSize(qMax(1, qRound(size)));
    font.setStyleStrategy(QFont::NoFontMerging); // a missing glyph stays blank, never a text fallback
    // Paired with restore() so that the caller's font and pen survive.
    painter->save();
    painter->setFont(font);
    painter->setPen(color);
    // The font draws each icon as the ligature of its name.
    painter->drawText(box, Qt::AlignCenter, name);
    painter->restore();
}

} // namespace OrvaneMaterialIcons
