#pragma once
// The progress panel a long project step shows while the user waits. The
// application's panel is installed by the layers above; a step given none
// runs without a panel.

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class ProjectTaskProgress {
public:
    virtual ~ProjectTaskProgress() = default;
    // Runs `task` under the panel titled `title`, first showing `detail` (the
    // panel's own first line when none). The task's error reaches the caller
    // after the panel is down.
    virtual QCoro::Task<void> run(QString title, std::optional<QString> detail,
                                  std::function<QCoro::Task<void>()> task) = 0;
    // The running task's progress: a line and a fraction of the whole.
    virtual void report(const QString& detail, double fraction) = 0;
};
