/*
 * Creates the account screens' labels and fonts, with colours applied through the palette and
 * fonts through the theme.
 */
#include "widgets/account/account_text.h"

#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/theme_helper.h"

#include <QLabel>

#include <algorithm>

namespace AccountText {

QLabel* label(const QString& text, PaletteColor color, QWidget* parent)
{
    // With a null parent, as noticeLabel passes, the label belongs to the caller until a layout or
    // widget adopts it.
    auto* created = new QLabel(text, parent);
    setTextColor(created, color);
    return created;
}

void setTextColor(QWidget* widget, PaletteColor color)
{
    // Starting from the widget's own palette changes one role and keeps the others.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

QLabel* noticeLabel(const QString& text, PaletteColor color)
{
    QLabel* created = label(text, color);
    created->setAlignment(Qt::AlignCenter);
    created->setWordWrap(true);
    return created;
}

QFont font(double pixelSize, int weight, const QFont& base)
{
    TextStyleSpec style;
    style.pixelSize = pixelSize;
    style.weight = weight;
    return ThemeHelper::font(style, base);
}

void sizeNotice(QLabel* heading, QLabel* text)
{
    // The lower bounds keep a small window readable: a computed 17 still gives a heading of 20.
    heading->setFont(font(std::max(20.0, CustomTextSize::size24()), 700, heading->font()));
    text->setFont(font(std::max(13.0, CustomTextSize::size14()), 400, text->font()));
}

} // namespace AccountText
