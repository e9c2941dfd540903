#pragma once
// One SerialQueue per key: work queued under the same key runs one piece after
// another, work under different keys runs side by side. The installers use it
// with a folder's canonical path as the key, so that two npm runs never write
// into one node_modules at once.

#include "infra/async/serial_queue.h"

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class KeyedSerialQueue {
public:
    template <class T>
    QCoro::Task<T> run(const QString& key, std::function<QCoro::Task<T>()> work)
    {
        std::shared_ptr<SerialQueue>& queue = m_queues[key];
        if (!queue)
            queue = std::make_shared<SerialQueue>();
        return queue->run<T>(std::move(work));
    }

private:
    // Queues stay for the life of the owner: one small object per folder that
    // was ever installed into.
    QHash<QString, std::shared_ptr<SerialQueue>> m_queues;
};

// Installs into folders queue on a KeyedSerialQueue its owner hands to the
// installers, keyed by the folder's canonical path (the absolute path when the
// folder does not exist yet).
namespace FolderInstallQueue {
QString keyFor(const QString& folder);
} // namespace FolderInstallQueue
