#pragma once
// A free-standing outlined toolbar button, 34 px high: `panel` with a 2-px
// outline and 8-px corners, the child centred inside `padding`. The pointer
// over it (reported by the chip's ink well) lightens the outline and the fill.
// The child only shows: clicks go to the ink well.

#include "infra/theme_helper/palette_color.h"

#include <QMarginsF>
#include <QWidget>

#include <functional>
#include <optional>

class OrvaneInkWell;

class OrvaneToolbarLoneChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int chipHeight = 34;
    static constexpr double cornerRadius = 8.0;

    // `width` none: as wide as the child plus padding. `borderColor` none: `hairline`.
    OrvaneToolbarLoneChip(QWidget* child, std::function<void()> onTap, const QString& tooltip = {},
                          const QMarginsF& padding = QMarginsF(10, 0, 10, 0), std::optional<int> width = std::nullopt,
                          std::optional<PaletteColor> borderColor = std::nullopt, QWidget* parent = nullptr);

    static PaletteColor backgroundColor(bool hovered);
    static PaletteColor outlineColor(bool hovered, std::optional<PaletteColor> borderColor);

    bool isHovered() const { return m_hovered; }
    QWidget* child() const { return m_child; }
    OrvaneInkWell* inkWell() const { return m_ink; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovered(bool hovered);

    QWidget* m_child;
    std::function<void()> m_onTap;
    std::optional<PaletteColor> m_borderColor;
    bool m_hovered = false;
    OrvaneInkWell* m_ink;
};
