#pragma once
// Find in the open file. Stand-in until the in-file find bar lands: revealing
// only records the request, which the bar will answer by showing itself.

#include <QObject>

class ControllerFindInFile : public QObject {
    Q_OBJECT
public:
    ControllerFindInFile() = default;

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
