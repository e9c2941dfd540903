#pragma once
// Find in files. Stand-in until the search panel lands: revealing only
// records the request, which the panel will answer by showing itself.

#include <QObject>

class ControllerFindInFiles : public QObject {
    Q_OBJECT
public:
    ControllerFindInFiles() = default;

    void reveal()
    {
        ++m_revealRequests;
        Q_EMIT changed();
    }
    int revealRequests() const { return m_revealRequests; }

Q_SIGNALS:
    void changed();

private:
    int m_revealRequests = 0;
};
