#pragma once
// A small choice control: a rounded pill with an optional icon and a label,
// drawn in the accent colour when selected. The chip keeps no selection of its
// own: the owner sets `selected` and changes it from the tap callback. Its one
// piece of state is whether the pointer is over it (only tracked while enabled).
//
// The pill's content lies in an OrvaneInkWell (hover and splash ink inside the
// 8-px corners) that taps only while the chip is enabled. The 2-px outline is always there (transparent when unselected), so selecting
// a chip never changes its size. An icon-only chip is a square of side
// (top padding + icon size + bottom padding) x 1.3; any other chip is as wide as
// its content plus padding, and centres its content when given more width.

#include "infra/theme_helper/palette_color.h"

#include <QMarginsF>
#include <QWidget>

#include <functional>
#include <optional>

class OrvaneInkWell;
class QPainter;

class OrvaneOptionChip : public QWidget {
    Q_OBJECT
public:
    static constexpr double contentGap = 6.0;
    static constexpr double cornerRadius = 8.0;
    static constexpr double iconOnlyScale = 1.3;

    explicit OrvaneOptionChip(const QString& label = {}, QWidget* parent = nullptr);

    // The colours for a chip's looks; the first row of the design's table that
    // matches wins.
    static PaletteColor backgroundColor(bool enabled, bool selected, bool hovered);
    static PaletteColor foregroundColor(bool enabled, bool selected);
    static PaletteColor outlineColor(bool enabled, bool selected);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // Run on a click while enabled; none makes clicks do nothing.
    void setOnTap(std::function<void()> onTap);
    void setLabel(const QString& label);
    QString label() const { return m_label; }
    // A Material icon name; empty for none.
    void setIcon(const QString& icon);
    // Hover help; not shown when equal to the label.
    void setTooltip(const std::optional<QString>& tooltip);
    void setPadding(const QMarginsF& padding);
    void setIconSize(double iconSize);

    bool isHovered() const { return m_hovered; }
    // The tap surface: clicks land here.
    OrvaneInkWell* inkWell() const { return m_ink; }
    bool isIconOnly() const { return !m_icon.isEmpty() && m_label.isEmpty(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);
    void paintContent(QPainter& painter, const QRectF& box) const;
    void refresh();
    QFont labelFont() const;
    QSizeF contentSize() const;

    bool m_selected = false;
    std::function<void()> m_onTap;
    QString m_label;
    QString m_icon;
    std::optional<QString> m_tooltip;
    QMarginsF m_padding{8, 8, 8, 8};
    double m_iconSize = 14.0;
    bool m_hovered = false;
    OrvaneInkWell* m_ink = nullptr;
};
