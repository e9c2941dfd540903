#include "widgets/account/account_icons.h"

#include "widgets/account/account_text.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>

namespace {

// The font's family, loading the system's Material Icons file on first use.
QString iconFamily()
{
    static const QString family = [] {
        const QString path =
            QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
        if (QFile::exists(path)) {
            const int id = QFontDatabase::addApplicationFont(path);
            const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
            if (!families.isEmpty())
                return families.first();
        }
        return QStringLiteral("Material Icons");
    }();
    return family;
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
