#pragma once
// Keeps the launch screen over the window from the entry's start until the
// start view has drawn its first frame and releases it.

#include <QObject>

class LaunchScreenHolder : public QObject {
    Q_OBJECT
public:
    LaunchScreenHolder() = default;

    bool isHeld() const { return m_held; }
    void hold();
    // Later calls do nothing until the next hold().
    void release();

Q_SIGNALS:
    void heldChanged(bool held);

private:
    bool m_held = false;
};
