#pragma once
// The codebase index of the open workspace. Stand-in until the agent sidecar
// client lands: attaching remembers the folder and resets the index state, a
// status refresh completes at once.

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>

class ControllerCursorWorkspace : public QObject {
    Q_OBJECT
public:
    ControllerCursorWorkspace() = default;

    void attachProject(const QString& folder)
    {
        m_attachedFolder = folder;
        Q_EMIT changed();
    }
    QCoro::Task<void> refreshStatus()
    {
        ++m_refreshCount;
        co_return;
    }
    void reset()
    {
        m_attachedFolder.clear();
        Q_EMIT changed();
    }

    const QString& attachedFolder() const { return m_attachedFolder; }
    int refreshCount() const { return m_refreshCount; }

Q_SIGNALS:
    void changed();

private:
    QString m_attachedFolder;
    int m_refreshCount = 0;
};
