#include "program_start.h"

#include "platform_plugins.h"

#include "infra/logging/log_file.h"
#include "infra/settings/app_paths.h"

#include <QApplication>
#include <QDir>

#include <csignal>

namespace host {

void beforeApplication()
{
    // A write into a pipe whose reader has gone (a child's input) then fails
    // with an error instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication::setApplicationName(QStringLiteral("Orvane Rezidez"));
    QApplication::setOrganizationName(QStringLiteral("Orvane"));
    // Developer output goes to the log file, not to the user's terminal.
    LogFile::install(QDir(AppPaths::dataDir()).filePath(QStringLiteral("logs/orvane.log")));
    beginLocalBackend();
}

} // namespace host
