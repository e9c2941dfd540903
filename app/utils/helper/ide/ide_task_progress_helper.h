#pragma once
// The task progress dialog. Stand-in until the editor screen issue lands: no
// dialog is ever shown, so there is nothing to dismiss.

#include <QCoro/QCoroTask>

#include <QString>

class IdeTaskProgressHelper {
public:
    static void dismissSafely();

    // Runs the task under the modal progress panel titled `title`. Until the
    // panel lands, the task simply runs.
    template <class T>
    static QCoro::Task<T> run(QCoro::Task<T> task, QString title)
    {
        (void)title;
        co_return co_await task;
    }

    IdeTaskProgressHelper() = delete;
};
