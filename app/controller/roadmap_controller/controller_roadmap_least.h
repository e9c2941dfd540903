#pragma once
// The feedback and roadmap controller. Stand-in until the roadmap and
// its badge are built: the unread badge is never on, so watching it only remembers whose it is.

#include <QObject>
#include <QString>

class ControllerRoadmap : public QObject {
    Q_OBJECT
public:
    ControllerRoadmap() = default;

    void watchFeedbackUnreadBadge(const QString& uid) { m_badgeUid = uid; }
    void cancelFeedbackUnreadBadgeWatch() { m_badgeUid.clear(); }
    const QString& watchedBadgeUid() const { return m_badgeUid; }

Q_SIGNALS:
    void changed();

private:
    QString m_badgeUid;
};
