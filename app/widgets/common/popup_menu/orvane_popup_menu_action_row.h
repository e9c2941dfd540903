#pragma once
// A plain command row of a popup menu: a muted icon and a label that wraps over
// as many lines as it needs, with the menu row's hover and press looks.

#include "infra/theme_helper/palette_color.h"
#include "widgets/common/popup_menu/popup_menu_row_frame.h"

#include <QString>

#include <functional>

class OrvanePopupMenuActionRow : public OrvanePopupMenuRowFrame {
    Q_OBJECT
public:
    static constexpr double iconSize = 16.0;
    static constexpr double iconGap = 10.0;
    static constexpr double contentPaddingX = 8.0;
    static constexpr double contentPaddingY = 7.0;

    OrvanePopupMenuActionRow(const QString& icon, const QString& label, std::function<void()> onTap,
                             QWidget* parent = nullptr);

    // The fill: pressed, else hovered, else none.
    static PaletteColor backgroundColor(bool pressed, bool hovered);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool isInteractive() const override { return bool(m_onTap); }
    void tap() override;
    PaletteColor backgroundColor() const override;
    void paintContent(QPainter& painter, const QRectF& ink) const override;

private:
    QFont labelFont() const;
    QRectF labelBox(double rowWidth) const;

    QString m_icon;
    QString m_label;
    std::function<void()> m_onTap;
};
