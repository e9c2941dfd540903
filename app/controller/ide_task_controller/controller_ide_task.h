#pragma once
// What the task progress panel shows: the snapshot last bound by
// IdeTaskProgressHelper, and whether a task is active.

#include <QObject>
#include <QString>

#include <optional>

struct IdeTaskProgressSnapshot {
    QString title;
    QString detail;  // hidden when empty
    QString icon;    // a kit icon name
    std::optional<double> fraction; // none: an indeterminate bar
    std::optional<QString> percentLabel;

    // The label when set; empty without a fraction; else the rounded percentage.
    QString resolvedPercentLabel() const;
    bool operator==(const IdeTaskProgressSnapshot&) const = default;
};

class ControllerIdeTask : public QObject {
    Q_OBJECT
public:
    ControllerIdeTask() = default;

    bool active() const { return m_active; }
    const std::optional<IdeTaskProgressSnapshot>& snapshot() const { return m_snapshot; }

    void bind(const IdeTaskProgressSnapshot& snapshot)
    {
        m_active = true;
        m_snapshot = snapshot;
        Q_EMIT changed();
    }
    void clear()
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
