// Compiles: the same task, started through the guarded starter.
#include "infra/crash/guarded_scope.h"

#include <QCoro/QCoroTask>

namespace {

QCoro::Task<int> answer()
{
    co_return 42;
}

} // namespace

void startTheTask()
{
    GuardedScope::start(answer());
}
