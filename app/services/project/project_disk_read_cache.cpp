/*
 * Answers listing and file requests from one process-wide set of slots and goes to the disk on a
 * miss. The listing calls normalise the root and pass their slot to one shared routine, which
 * returns the cached list, joins a running walk or starts one. Text and Dart files are read by a
 * background worker and kept in slots of their own. A listing or text read that had to be waited
 * for fills its slot only while the slot still holds its future, which an invalidation takes away.
 */
#include "services/project/project_disk_read_cache.h"

#include "infra/async/shared_future.h"
#include "infra/background/background_isolate_helper.h"
#include "infra/error/error_text.h"
#include "infra/file_system/file_system_exception.h"
#include "services/project/flutter_project_scaffold_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_workspace_helper.h"

#include <memory>

namespace {

// The outcome of one walk: the list, or the error that failed it.
struct Listing {
    QStringList paths;
    std::optional<QString> error;
};

// revision belongs to paths and inFlightRevision to inFlight, because a list of revision 4 can
// stay readable while the walk for 5 runs. The optional around paths keeps an empty listing apart
// from none.
struct ListingSlot {
    std::optional<QString> root;
    int revision = -1;
    std::optional<QStringList> paths;
    std::optional<SharedFuture<Listing>> inFlight;
    int inFlightRevision = -1;
};

struct FilesSlot {
    std::optional<QString> root;
    QString projectId;
    int revision = -1;
    std::optional<QList<FileModel>> files;
};

// A text read that runs: callers for its root, project and revision wait for
// it instead of reading again. Dropped by an invalidation of its root, so a
// read that ends after it does not fill the slot.
struct TextRead {
    QString root;
    QString projectId;
    int revision = -1;
    SharedFuture<QList<FileModel>> outcome;
};

// lastGoodRoot and lastGoodPaths survive an invalidation so that cachedDiskPaths can fall back on
// them.
struct Slots {
    ListingSlot paths;
    ListingSlot explorer;
    std::optional<QString> lastGoodRoot;
    QStringList lastGoodPaths;
    FilesSlot dart;
    FilesSlot text;
    std::optional<TextRead> textInFlight;
    int walks = 0;
    int textReads = 0;
};

Slots& slots()
{
    static Slots state;
    return state;
}

using ListFunction = QCoro::Task<QStringList> (*)(QString);

// Turns a std::exception into text, so the starter and each waiter can throw a FileSystemException
// of their own that names the root.
QCoro::Task<Listing> walk(ListFunction list, QString root)
{
    Listing outcome;
    try {
        auto running = list(root);
        outcome.paths = co_await running;
    } catch (const std::exception& error) {
        outcome.error = ErrorText::of(error);
    }
    co_return outcome;
}

// While a walk for revision 4 runs, another call for 4 shares its result; calls for 5 wait for its
// end and loop, after which one starts a walk and the others can join it. The slot is used after
// suspensions, so it must be one of the static ones; root is copied into the coroutine frame.
QCoro::Task<QStringList> listed(ListingSlot& slot, ListFunction list, int revision, QString root)
{
    for (;;) {
        if (slot.root == root && slot.revision == revision && slot.paths) {
            // A copy: g++ 12 may move out of a member named in co_return.
            const QStringList cached = *slot.paths;
            co_return cached;
        }
        if (slot.inFlight && slot.root == root) {
            // Copied out, because the slot may be reset or refilled during the wait.
            SharedFuture<Listing> running = *slot.inFlight;
            const bool shares = slot.inFlightRevision == revision;
            auto waiting = running.wait();
            const std::optional<Listing> outcome = co_await waiting;
            if (shares) {
                if (outcome->error)
                    throw FileSystemException(*outcome->error, root);
                co_return outcome->paths;
            }
            continue; // the older walk ended: ask again for this revision
        }
        // For the same root the older list stays in place during the new walk, and cachedDiskPaths
        // can still answer from it.
        if (slot.root != root) {
            // Another root's list must never answer for this one.
            slot.paths.reset();
            slot.revision = -1;
        }
        slot.root = root;
        ++slots().walks;
        SharedFuture<Listing> future = startShared(walk(list, root));
        // A walk that is settled already had no time in which others could join, so it needs no
        // marker and may be stored directly.
        const bool registered = !future.isSettled();
        if (registered) {
            slot.inFlight = future;
            slot.inFlightRevision = revision;
        }
        auto waiting = future.wait();
        const std::optional<Listing> outcome = co_await waiting;
        // Store only when the slot still waits for this very walk: an
        // invalidate or another root in between drops it. A failed walk
        // clears the marker too, so the next request walks again.
        const bool current = !registered || (slot.inFlight && *slot.inFlight == future);
        if (current && slot.root == root) {
            slot.inFlight.reset();
            slot.inFlightRevision = -1;
            // A failed walk leaves an earlier list under its earlier revision.
            if (!outcome->error) {
                slot.revision = revision;
                slot.paths = outcome->paths;
            }
        }
        if (outcome->error)
            throw FileSystemException(*outcome->error, root);
        co_return outcome->paths;
    }
}

// This drops the marker of a running walk too. The walk goes on and its callers get their list,
// but the slot no longer takes it.
void clearListing(ListingSlot& slot)
{
    slot = ListingSlot{};
}

void clearFiles(FilesSlot& slot)
{
    slot = FilesSlot{};
}

// An empty file list is still a hit: the optional tells whether a list was stored, not whether it
// has entries.
bool filesHit(const FilesSlot& slot, int revision, const QString& projectId, const QString& root)
{
    return slot.root == root && slot.projectId == projectId && slot.revision == revision && slot.files;
}

// Gives the worker its own copies of root and id, so it needs no access to the slots.
struct TextFilesIsolateArgs {
    QString root;
    QString projectId;
};

} // namespace

QCoro::Task<QStringList> ProjectDiskReadCache::diskPaths(int revision, QString root)
{
    auto task = listed(slots().paths, &FlutterProjectScaffoldHelper::listDiskPaths, revision,
                       ProjectDiskSyncHelper::normalizePath(root));
    co_return co_await task;
}

QCoro::Task<QStringList> ProjectDiskReadCache::explorerDiskPaths(int revision, QString root)
{
    auto task = listed(slots().explorer, &FlutterProjectScaffoldHelper::listExplorerDiskPaths, revision,
                       ProjectDiskSyncHelper::normalizePath(root));
    co_return co_await task;
}

// The revision is not looked at, so the list may be older than the one asked for. The live slot
// comes first, then the list that invalidate saved; explorer listings are not consulted.
QStringList ProjectDiskReadCache::cachedDiskPaths(int, const QString& root)
{
    const QString normal = ProjectDiskSyncHelper::normalizePath(root);
    const Slots& state = slots();
    if (state.paths.root == normal && state.paths.paths)
        return *state.paths.paths;
    if (state.lastGoodRoot == normal)
        return state.lastGoodPaths;
    return {};
}

// textInFlight holds a single read. When one for revision 6 starts while 5 runs, it replaces the
// marker: the callers for 5 still get their files, but these are not stored.
QCoro::Task<QList<FileModel>> ProjectDiskReadCache::textFilesAsync(int revision, QString projectId, QString root)
{
    const QString normal = ProjectDiskSyncHelper::normalizePath(root);
    Slots& state = slots();
    if (filesHit(state.text, revision, projectId, normal))
    {
        const QList<FileModel> cached = *state.text.files;
        co_return cached;
    }
    const auto sameRead = [&](const std::optional<TextRead>& read) {
        return read && read->root == normal && read->projectId == projectId && read->revision == revision;
    };
    if (sameRead(state.textInFlight)) {
        // A joined caller stores nothing; the one that started the read fills the slot.
        SharedFuture<QList<FileModel>> running = state.textInFlight->outcome;
        auto waiting = running.wait();
        const std::optional<QList<FileModel>> files = co_await waiting;
        co_return *files;
    }
    ++state.textReads;
    auto work = BackgroundIsolateHelper::run(
        [](const TextFilesIsolateArgs& args) { return ProjectWorkspaceHelper::textFilesFromDisk(args.projectId, args.root); },
        TextFilesIsolateArgs{normal, projectId}, {.force = true});
    SharedFuture<QList<FileModel>> future = startShared(std::move(work));
    const bool registered = !future.isSettled();
    if (registered)
        state.textInFlight = TextRead{normal, projectId, revision, future};
    // Stored only while the slot still waits for this very read: an
    // invalidation in between drops it, and so does a newer read. A failed
    // read clears the marker too, so the next request reads again.
    const auto current = [&] { return !registered || (state.textInFlight && state.textInFlight->outcome == future); };
    std::optional<QList<FileModel>> files;
    try {
        auto waiting = future.wait();
        files = co_await waiting;
    } catch (...) {
        // A read that was replaced must leave its successor's marker alone.
        if (current())
            state.textInFlight.reset();
        throw;
    }
    if (current()) {
        state.textInFlight.reset();
        FilesSlot& slot = state.text;
        slot.root = normal;
        slot.projectId = projectId;
        slot.revision = revision;
        slot.files = *files;
    }
    co_return *files;
}

QCoro::Task<QList<FileModel>> ProjectDiskReadCache::textFiles(int revision, QString projectId, QString root)
{
    // Read off the UI thread like the asynchronous form: a large project must
    // not stall the window.
    auto task = textFilesAsync(revision, projectId, root);
    co_return co_await task;
}

// Dart files have a slot apart from the text files, so storing one does not push out the other.
QCoro::Task<QList<FileModel>> ProjectDiskReadCache::dartFiles(int revision, QString projectId, QString root)
{
    const QString normal = ProjectDiskSyncHelper::normalizePath(root);
    if (filesHit(slots().dart, revision, projectId, normal))
    {
        const QList<FileModel> cached = *slots().dart.files;
        co_return cached;
    }
    auto work = BackgroundIsolateHelper::run(
        [](const TextFilesIsolateArgs& args) { return ProjectWorkspaceHelper::dartFilesFromDisk(args.projectId, args.root); },
        TextFilesIsolateArgs{normal, projectId}, {.force = true});
    QList<FileModel> files = co_await work;
    FilesSlot& slot = slots().dart;
    slot.root = normal;
    slot.projectId = projectId;
    slot.revision = revision;
    slot.files = files;
    co_return files;
}

void ProjectDiskReadCache::invalidate(const std::optional<QString>& root)
{
    Slots& state = slots();
    const std::optional<QString> normal =
        root ? std::optional(ProjectDiskSyncHelper::normalizePath(*root)) : std::nullopt;
    // Without a root each slot matches.
    const auto matches = [&](const std::optional<QString>& slotRoot) { return !normal || slotRoot == normal; };
    if (matches(state.paths.root)) {
        // The list is saved before the slot is cleared. If the slot has no finished list, the last
        // good one saved earlier stays.
        if (state.paths.root && state.paths.paths) {
            state.lastGoodRoot = state.paths.root;
            state.lastGoodPaths = *state.paths.paths;
        }
        clearListing(state.paths);
    }
    if (matches(state.explorer.root))
        clearListing(state.explorer);
    if (matches(state.dart.root))
        clearFiles(state.dart);
    if (matches(state.text.root))
        clearFiles(state.text);
    // Tested by its own root, because the text slot may still hold the files of another project
    // while this read runs.
    if (state.textInFlight && matches(state.textInFlight->root))
        state.textInFlight.reset();
}

// Counts the walks of both listing slots together; a cache hit or a joined walk adds nothing.
int ProjectDiskReadCache::walksStarted()
{
    return slots().walks;
}

int ProjectDiskReadCache::textReadsStarted()
{
    return slots().textReads;
}
