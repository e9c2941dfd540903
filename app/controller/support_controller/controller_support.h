#pragma once
// The support desk's controller. Stand-in until the support issue lands: it
// keeps the access mode and notifies when it changes.

#include <QObject>

enum class SupportAccessMode { client, staff };

class ControllerSupport : public QObject {
    Q_OBJECT
public:
    ControllerSupport() = default;

    SupportAccessMode accessMode() const { return m_accessMode; }
    void setAccessMode(SupportAccessMode mode);

Q_SIGNALS:
    void changed();

private:
    SupportAccessMode m_accessMode = SupportAccessMode::client;
};
