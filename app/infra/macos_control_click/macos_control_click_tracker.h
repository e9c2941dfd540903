#pragma once
// Follows one control-click on one control, from press to release, so that the
// control reports it as a secondary tap and swallows the primary tap the same
// press would also produce.
//
// The control feeds its presses, releases and cancels here before its own tap
// handling, and runs its primary tap through wrapTap() (or consumePrimaryTap()).
// Order within one press: the release reaches the tracker, then the control
// fires its tap, which consumes the suppression; a suppression nobody consumed
// (the pointer was dragged off, so no tap fired) is cleared on the next turn of
// the event loop, so a later ordinary click is never swallowed.

#include "infra/macos_control_click/macos_control_click_helper.h"

#include <QObject>

#include <functional>

class MacosControlClickTracker : public QObject {
    Q_OBJECT
public:
    using TapCallback = std::function<void(const TapDetails&)>;

    explicit MacosControlClickTracker(QObject* parent = nullptr);

    void setSecondaryTapDown(TapCallback callback) { m_secondaryTapDown = std::move(callback); }
    void setSecondaryTapUp(TapCallback callback) { m_secondaryTapUp = std::move(callback); }

    bool isControlClickActive() const { return m_controlClickActive; }
    bool suppressNextPrimaryTap() const { return m_suppressNextPrimaryTap; }

    // Each returns whether the event belonged to a control-click.
    bool onPointerDown(const QMouseEvent& event);
    bool onPointerUp(const QMouseEvent& event);
    void onPointerCancel();

    // True (and the suppression cleared) when the tap ends a control-click.
    bool consumePrimaryTap();
    // `tap` behind consumePrimaryTap(); an empty tap stays empty.
    std::function<void()> wrapTap(std::function<void()> tap);

private:
    void clearPrimarySuppressIfUnused();

    bool m_controlClickActive = false;
    bool m_suppressNextPrimaryTap = false;
    TapCallback m_secondaryTapDown;
    TapCallback m_secondaryTapUp;
};
