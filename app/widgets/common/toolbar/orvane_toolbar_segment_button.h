#pragma once
// A borderless toolbar button meant for a cluster: 34 px high, as wide as its
// content plus padding. Enabled means it has a tap callback; only then does the
// pointer over it (reported by its ink well) bring up the `panel` fill, faded
// in over 150 ms. Disabled it shows the forbidden cursor and ignores clicks.
// The content only shows: clicks go to the ink well.

#include "infra/theme_helper/palette_color.h"

#include <QMarginsF>
#include <QWidget>

#include <functional>

class OrvaneInkWell;
class QVariantAnimation;

class OrvaneToolbarSegmentButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int buttonHeight = 34;
    static constexpr double cornerRadius = 8.0;
    static constexpr int fadeMs = 150;

    OrvaneToolbarSegmentButton(QWidget* content, std::function<void()> onTap, const QString& tooltip = {},
                               const QMarginsF& padding = QMarginsF(10, 0, 10, 0), QWidget* parent = nullptr);

    static PaletteColor backgroundColor(bool enabled, bool hovered);

    bool isInteractive() const { return bool(m_onTap); }
    bool isHovered() const { return m_hovered; }
    OrvaneInkWell* inkWell() const { return m_ink; }
    // The fill the button is fading towards (or shows).
    PaletteColor targetBackground() const { return backgroundColor(isInteractive(), m_hovered); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovered(bool hovered);

    std::function<void()> m_onTap;
    bool m_hovered = false;
    QVariantAnimation* m_fade;
    OrvaneInkWell* m_ink = nullptr;
};
