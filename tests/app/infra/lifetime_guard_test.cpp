#include "infra/async/lifetime_guard.h"
#include "infra/async/shared_future.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

namespace {

// An owner with one wait in flight; the wait reports whether it found its
// owner there when it resumed. With `settleInDestructor` the owner's
// destructor settles what the wait is on.
struct Owner {
    explicit Owner(bool settleInDestructor) : settleInDestructor(settleInDestructor) {}
    ~Owner()
    {
        if (!settleInDestructor)
            return;
        m_lifetime.end();
        pending.settle(1);
    }
    QCoro::Task<void> waitThenTouch(QStringList& seen)
    {
        const LifetimeGuard::Token alive = m_lifetime.token();
        auto waiting = pending.wait();
        co_await waiting;
        seen << (alive ? QStringLiteral("touched the owner") : QStringLiteral("returned"));
    }

    const bool settleInDestructor;
    SharedFuture<int> pending;
    LifetimeGuard m_lifetime;
};

} // namespace

// A wait resumed after its owner is gone, or while its owner's destructor
// runs, returns without touching the owner; one resumed while the owner lives
// goes on.
TEST(LifetimeGuard, AWaitResumedOnceItsOwnerIsGoingReturns)
{
    QStringList seen;
    {
        Owner owner(false);
        auto task = owner.waitThenTouch(seen);
        owner.pending.settle(1);
    }
    {
        auto owner = std::make_unique<Owner>(true);
        auto task = owner->waitThenTouch(seen);
        owner.reset();
    }
    {
        auto owner = std::make_unique<Owner>(false);
        SharedFuture<int> pending = owner->pending;
        auto task = owner->waitThenTouch(seen);
        owner.reset();
        pending.settle(1);
    }
    EXPECT_EQ(seen, QStringList({"touched the owner", "returned", "returned"}));
}
