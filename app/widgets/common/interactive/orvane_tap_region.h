#pragma once
// The tap handling the kit's clickable controls share (OrvaneClickable,
// OrvaneInkWell): primary taps, double taps and secondary taps on one child,
// and control-click as a secondary tap.
//
// A tap is a press and release of a button inside the region. A control-click
// (primary button with control held) is followed by a MacosControlClickTracker
// that a MacosControlClickBridge keeps for the region exactly while a
// secondary callback is set: the press and release reach the tracker before
// the region's own handling, and the primary tap that ends the same press is
// swallowed. Qt has no pointer cancel for a mouse: a press that loses its
// release (a popup grabbed the pointer, the region was hidden or disabled, the
// window lost focus) is cancelled when that shows.

#include "infra/macos_control_click/macos_control_click_helper.h"
#include "widgets/common/interactive/orvane_hover_region.h"

#include <functional>

class MacosControlClickBridge;
class MacosControlClickTracker;

class OrvaneTapRegion : public OrvaneHoverRegion {
    Q_OBJECT
public:
    using TapCallback = std::function<void()>;
    using SecondaryTapCallback = std::function<void(const TapDetails&)>;

    // Present exactly while a secondary callback is set.
    MacosControlClickTracker* controlClickTracker() const;
    bool isPressed() const { return m_pressed; }

protected:
    explicit OrvaneTapRegion(QWidget* child, QWidget* parent);

    void setOnTap(TapCallback callback);
    void setOnDoubleTap(TapCallback callback);
    void setOnSecondaryTapDown(SecondaryTapCallback callback);
    void setOnSecondaryTapUp(SecondaryTapCallback callback);
    // Whether a control-click reports the secondary tap-down as well (the
    // clickable does, the ink well reports only the tap-up).
    void setControlClickReportsTapDown(bool reports);

    bool hasTap() const { return bool(m_onTap); }
    bool hasDoubleTap() const { return bool(m_onDoubleTap); }
    bool hasSecondary() const { return m_onSecondaryTapDown || m_onSecondaryTapUp; }

    // Called when the primary button goes down on the region or is released
    // or cancelled (the ink well's highlight).
    virtual void pressedChanged(bool pressed);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void syncTracker();
    void cancelPress();
    void setPressed(bool pressed);
    bool wantsPrimaryPress() const;

    TapCallback m_onTap;
    TapCallback m_onDoubleTap;
    SecondaryTapCallback m_onSecondaryTapDown;
    SecondaryTapCallback m_onSecondaryTapUp;
    MacosControlClickBridge* m_bridge = nullptr;
    bool m_controlClickReportsTapDown = true;
    bool m_pressed = false;
    bool m_doubleTapPress = false;
    bool m_secondaryPressed = false;
};
