// Unpacks a project's snapshot archive into the project folder.
#include "services/project/project_cloud_zip_helper.h"

#include "infra/error/error_text.h"
#include "services/runtime/tarball_unpacker.h"

#include "orvane/platform/on_demand_library.h"

#include <QtConcurrent>

#include <QCoro/QCoroFuture>

namespace ProjectCloudZipHelper {

// The strings are taken by value because the coroutine's frame must own them across its
// suspension.
QCoro::Task<ProjectSnapshotZipOutcome> extractSnapshotZip(QString folder, QString archiveFile,
                                                          ProjectSnapshotZipLimits limits)
{
    // Looking up the entry can throw, for instance when the library cannot be loaded. That becomes
    // an outcome with 0 files written and an error text, so callers have one failure path.
    ProjectSnapshotZipUnpack* unpack = nullptr;
    try {
        unpack = orvane::platform::OnDemandLibrary::entry<ProjectSnapshotZipUnpack*()>(tarballLibraryName,
                                                                                       snapshotZipLibraryEntry)();
    } catch (const std::exception& error) {
        co_return ProjectSnapshotZipOutcome{0, QStringLiteral("The archive reader is not available: ") +
                                                   ErrorText::of(error)};
    }
    // The lambda holds its own copies, so the worker thread does not depend on this frame.
    QFuture<ProjectSnapshotZipOutcome> running =
        QtConcurrent::run([unpack, archiveFile, folder, limits] { return unpack(archiveFile, folder, limits); });
    co_return co_await running;
}

} // namespace ProjectCloudZipHelper
