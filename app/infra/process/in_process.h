#pragma once
// The in-process path of the process layer: children the library starts itself
// (QProcess), used when no host plugin serves the process channel.

#include "infra/process/safe_process_helper.h"

namespace safe_process_detail {

QCoro::Task<ProcessResult> inProcessRun(QString executable, QStringList arguments, ProcessOptions options);
QCoro::Task<std::shared_ptr<OrvaneProcess>> inProcessStart(QString executable, QStringList arguments,
                                                           ProcessOptions options);

} // namespace safe_process_detail
