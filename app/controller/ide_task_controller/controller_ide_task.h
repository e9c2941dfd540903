#pragma once
// What the task progress panel shows: the snapshot last bound by
// IdeTaskProgressHelper, and whether a task is active.

#include "services/ide/ide_task_progress_display.h"

#include <QObject>

#include <optional>

class ControllerIdeTask : public QObject, public IdeTaskProgressDisplay {
    Q_OBJECT
public:
    ControllerIdeTask() = default;

    bool active() const { return m_active; }
    const std::optional<IdeTaskProgressSnapshot>& snapshot() const { return m_snapshot; }

    void bind(const IdeTaskProgressSnapshot& snapshot) override
    {
        m_active = true;
        m_snapshot = snapshot;
        Q_EMIT changed();
    }
    void clear() override
    {
        m_active = false;
        m_snapshot.reset();
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    bool m_active = false;
    std::optional<IdeTaskProgressSnapshot> m_snapshot;
};
