#include "infra/async/task_group.h"

#include <QThreadPool>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Which of a group's tasks a thread has begun, and how many begun on pool
// threads have not ended. Shared with the pool's jobs, which may start after
// the group has returned (and then find their task taken).
struct Claims {
    explicit Claims(size_t count) : taken(count, false) {}
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<bool> taken;
    int running = 0;
};

} // namespace

void runTaskGroup(bool together, std::initializer_list<std::function<void()>> tasks)
{
    if (!together || tasks.size() < 2) {
        for (const std::function<void()>& task : tasks)
            task();
        return;
    }
    const auto claims = std::make_shared<Claims>(tasks.size());
    for (size_t i = 1; i < tasks.size(); ++i) {
        const std::function<void()>* task = tasks.begin() + i;
        QThreadPool::globalInstance()->start([claims, task, i] {
            {
                const std::lock_guard<std::mutex> lock(claims->mutex);
                if (claims->taken[i])
                    return;
                claims->taken[i] = true;
                ++claims->running;
            }
            (*task)();
            const std::lock_guard<std::mutex> lock(claims->mutex);
            --claims->running;
            claims->ended.notify_all();
        });
    }
    (*tasks.begin())();
    for (size_t i = 1; i < tasks.size(); ++i) {
        bool mine = false;
        {
            const std::lock_guard<std::mutex> lock(claims->mutex);
            mine = !claims->taken[i];
            claims->taken[i] = true;
        }
        if (mine)
            (*(tasks.begin() + i))();
    }
    std::unique_lock<std::mutex> lock(claims->mutex);
    claims->ended.wait(lock, [&] { return claims->running == 0; });
}
