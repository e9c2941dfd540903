/*
 * Draws one named icon in a fixed square; a new name or colour only schedules a repaint, so the
 * widget's size holds.
 */
#include "widgets/project_editor_view/ai_assistant/parts/ai_message_glyph.h"

#include "widgets/common/ui_utils/material_icons/material_icons.h"

#include <QPainter>

AiMessageGlyph::AiMessageGlyph(const QString& name, int size, const QColor& color, QWidget* parent)
    : QWidget(parent), m_name(name), m_size(size), m_color(color)
{
    setFixedSize(size, size);
}

void AiMessageGlyph::setGlyph(const QString& name, const QColor& color)
{
    // The same name and colour again schedule no repaint.
    if (name == m_name && color == m_color)
        return;
    m_name = name;
    m_color = color;
    update();
}

void AiMessageGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    MaterialIcons::paint(&painter, QRectF(rect()), m_name, m_size, m_color);
}
