#include "infra/theme_helper/font_database_workers.h"

#include <QList>

#include <mutex>

namespace FontDatabaseWorkers {

namespace {

struct Tracked {
    std::mutex mutex;
    QList<QFuture<void>> works;
};

Tracked& tracked()
{
    static Tracked t;
    return t;
}

} // namespace

void track(QFuture<void> work)
{
    Tracked& t = tracked();
    const std::lock_guard lock(t.mutex);
    t.works.removeIf([](const QFuture<void>& done) { return done.isFinished(); });
    t.works.append(std::move(work));
}

void waitForAll()
{
    QList<QFuture<void>> works;
    {
        Tracked& t = tracked();
        const std::lock_guard lock(t.mutex);
        works.swap(t.works);
    }
    for (QFuture<void>& work : works)
        work.waitForFinished();
}

} // namespace FontDatabaseWorkers
