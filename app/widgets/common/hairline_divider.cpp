/*
 * Builds a plain widget that fills itself from its own palette, which is why the outline colour
 * goes into the Window role.
 */
#include "widgets/common/hairline_divider.h"

#include "infra/theme_helper/orvane_palette.h"

#include <QPalette>
#include <QWidget>

QWidget* hairlineDivider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, OrvanePalette::outline.toQColor());
    line->setPalette(palette);
    return line;
}
