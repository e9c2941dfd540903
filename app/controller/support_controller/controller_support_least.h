#pragma once
// The support desk's controller. Stand-in until the support desk is built: it
// keeps the access mode and notifies when it changes; the unread badge is
// never on, so watching it only remembers whose it is.

#include <QObject>
#include <QString>

enum class SupportAccessMode { client, staff };

class ControllerSupport : public QObject {
    Q_OBJECT
public:
    ControllerSupport() = default;

    SupportAccessMode accessMode() const { return m_accessMode; }
    void setAccessMode(SupportAccessMode mode);

    void watchSupportUnreadBadge(const QString& uid) { m_badgeUid = uid; }
    void cancelSupportUnreadBadgeWatch() { m_badgeUid.clear(); }
    const QString& watchedBadgeUid() const { return m_badgeUid; }
    bool hasSupportUnread() const { return false; }

Q_SIGNALS:
    void changed();

private:
    SupportAccessMode m_accessMode = SupportAccessMode::client;
    QString m_badgeUid;
};
