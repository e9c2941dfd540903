#pragma once
// Included ahead of every source of the project's own targets (orvane_warnings
// in cmake/OrvaneTargets.cmake), so that a task called and dropped does not
// compile. A dropped task runs on unowned and an exception that escapes it is
// lost: work nobody waits for starts through GuardedScope::start
// (app/infra/crash/guarded_scope.h), which reports what escapes it.
//
// QCoro's task type is declared here once more, ahead of QCoro's own header,
// with the attribute; its later declarations and its definition keep it.

namespace QCoro {
template <typename T>
class [[nodiscard("start a task that nobody awaits through GuardedScope::start")]] Task;
} // namespace QCoro
