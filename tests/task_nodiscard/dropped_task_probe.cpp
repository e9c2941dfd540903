// Must not compile: the task is called and dropped.
#include <QCoro/QCoroTask>

namespace {

QCoro::Task<int> answer()
{
    co_return 42;
}

} // namespace

void dropTheTask()
{
    answer();
}
