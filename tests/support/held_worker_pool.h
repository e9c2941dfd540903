#pragma once
// Holds every thread of the application's worker pool until release() (or
// the end of its scope), so work handed to a worker meanwhile waits in the
// queue: a test can then act while a coroutine is suspended on that work.

#include <QSemaphore>
#include <QThreadPool>


class HeldWorkerPool {
public:
    HeldWorkerPool()
    {
        QThreadPool& pool = *QThreadPool::globalInstance();
        m_count = pool.maxThreadCount();
        for (int i = 0; i < m_count; ++i)
            pool.start([this] {
                m_started.release();
                m_gate.acquire();
            });
        m_started.acquire(m_count); // every thread is held, none is left for new work
    }
    ~HeldWorkerPool() { release(); }
    HeldWorkerPool(const HeldWorkerPool&) = delete;
    HeldWorkerPool& operator=(const HeldWorkerPool&) = delete;

    void release()
    {
        if (m_released)
            return;
        m_released = true;
        m_gate.release(m_count);
        QThreadPool::globalInstance()->waitForDone(5000);
    }

private:
    int m_count = 0;
    bool m_released = false;
    QSemaphore m_started;
    QSemaphore m_gate;
};
