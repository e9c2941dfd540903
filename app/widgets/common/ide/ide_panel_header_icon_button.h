#pragma once
// The 28-px square icon button of the editor's panel headers: a 16-px icon (or
// a given content) centred on a `panel` tile with 8-px corners and the kit's
// 2-px control outline, on an ink well with 8-px ink corners. Without a press
// action the icon is drawn at 0.38 alpha and clicks do nothing, but the
// tooltip still shows (the button stays an enabled widget for that reason).

#include "infra/theme_helper/orvane_palette.h"
#include "widgets/common/interactive/orvane_ink_well.h"

#include <optional>

class IdePanelHeaderIconButton : public OrvaneInkWell {
    Q_OBJECT
public:
    static constexpr int side = 28;
    static constexpr double iconSize = 16.0;
    static constexpr PaletteColor tileOutline = OrvanePalette::divider;

    IdePanelHeaderIconButton(const QString& tooltip, const QString& iconName, std::function<void()> onPressed = {},
                             QWidget* parent = nullptr);

    void setOnPressed(std::function<void()> onPressed);
    bool isButtonEnabled() const { return hasTap(); }
    void setIconName(const QString& name);
    void setIconColor(std::optional<PaletteColor> color);
    void setIconScale(double scale);
    // Content shown instead of the icon, centred (owned by the button).
    void setContent(QWidget* content);

    // `iconColor` or `textSecondary`, at 0.38 alpha while disabled.
    PaletteColor effectiveIconColor() const;

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_iconName;
    std::optional<PaletteColor> m_iconColor;
    double m_iconScale = 1.0;
};
