#pragma once
// Gives one control its own MacosControlClickTracker for the control's life
// and feeds it the control's presses, releases and cancels before the control
// itself sees them (an event filter), so the tracker knows about a release
// before the control fires the tap that release ends.
//
// Qt has no pointer cancel for a mouse; a press is cancelled when the control
// is hidden or disabled, or its window deactivated, while it is down, and a
// new press arriving while a control-click still waits for its release (the
// release went to a popup that grabbed the pointer) cancels that one first.

#include <QObject>

class MacosControlClickTracker;

class MacosControlClickBridge : public QObject {
    Q_OBJECT
public:
    // Owned by `control`.
    explicit MacosControlClickBridge(QObject* control);
    ~MacosControlClickBridge() override;

    MacosControlClickTracker* tracker() const { return m_tracker; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QObject* m_control;
    MacosControlClickTracker* m_tracker;
};
