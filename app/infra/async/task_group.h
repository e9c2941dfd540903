#pragma once
// Runs a few pieces of CPU work at once on the shared thread pool, for a
// caller that needs all of their results before it goes on (the stages of
// one parse). The call never waits on a busy pool: a task that no pool
// thread has begun by the time the calling thread is free runs on the
// calling thread, so groups may nest and may be started from pool threads.

#include <functional>
#include <initializer_list>

// Runs the first task on this thread and offers the others to the pool when
// `together`; one after the other, in order, otherwise. Returns when all have
// ended. The tasks must not throw.
void runTaskGroup(bool together, std::initializer_list<std::function<void()>> tasks);
