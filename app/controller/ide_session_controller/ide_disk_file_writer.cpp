/*
 * Saves, restores and fingerprints project files through background jobs. write and restore pack
 * their arguments into a Job, await the worker, and turn a failure in its JobResult into an
 * exception; a file that changed or is missing comes back as an ordinary result instead. The
 * worker functions are static and see only the Job, so they share no state with the writer object.
 * Both check the file first, write only after that, and fingerprint it again for the caller.
 */
#include "controller/ide_session_controller/ide_disk_file_writer.h"

#include "infra/background/background_isolate_helper.h"
#include "infra/file_system/safe_join.h"
#include "services/project/project_workspace_helper.h"

#include <stdexcept>

// An empty root, or a path safeJoin rejects, yields a default fingerprint without looking at the
// disk.
FileFingerprint IdeDiskFileWriter::fingerprintNow(const QString& root, const QString& path)
{
    if (root.isEmpty())
        return {};
    const std::optional<QString> absolute = safeJoin(root, path);
    return absolute ? FileFingerprint::of(*absolute) : FileFingerprint{};
}

IdeDiskFileWriter::JobResult IdeDiskFileWriter::runJob(const Job& job)
{
    if (job.root.isEmpty())
        return {{}, QStringLiteral("The project has no folder to save into")};
    // Taken before anything is written, and returned with the refusals below so the caller learns
    // which state of the file stopped the save.
    const FileFingerprint before = fingerprintNow(job.root, job.path);
    if (IdeFileWriteRule::changedUnder(job.seen, before))
        return {{false, before}, std::nullopt};
    // The editor's text goes only into a file that is there: typing never
    // makes a file. The session decides what becomes of the edit.
    if (job.mode == IdeSaveMode::existingFile && !before.exists && safeJoin(job.root, job.path))
        return {{false, before, true}, std::nullopt};
    // Assembled only once the checks have passed, so a refused save doesn't pay for building the
    // text. A path safeJoin rejects is not reported as missing above; it goes on to the save
    // helper.
    const QString text = job.content.toString();
    std::optional<QString> failure;
    if (job.mode == IdeSaveMode::existingFile) {
        failure = ProjectWorkspaceHelper::saveExistingTextFileSync(job.root, job.path, text);
    } else if (!ProjectWorkspaceHelper::writeTextFileUnlessDestructiveSync(job.root, job.path, text, true, true)) {
        failure = QStringLiteral("The file could not be written");
    }
    if (failure)
        return {{}, failure};
    // Read again because the write changed the file: `before` would describe a state that no
    // longer exists.
    return {{true, fingerprintNow(job.root, job.path)}, std::nullopt};
}

IdeDiskFileWriter::JobResult IdeDiskFileWriter::runRestore(const Job& job)
{
    if (job.root.isEmpty())
        return {{}, QStringLiteral("The project has no folder to save into")};
    const FileFingerprint before = fingerprintNow(job.root, job.path);
    // No file to bring back: the clean text makes none either.
    if (!before.exists && safeJoin(job.root, job.path))
        return {{false, before, true}, std::nullopt};
    const QString text = job.content.toString();
    // A file that can't be read counts as different, so the save below is tried and its failure is
    // the one reported. Equal text ends the job with nothing written.
    const std::optional<QString> disk = ProjectWorkspaceHelper::readFileSync(job.root, job.path);
    if (disk && *disk == text)
        return {{false, fingerprintNow(job.root, job.path)}, std::nullopt};
    if (const std::optional<QString> failure = ProjectWorkspaceHelper::saveExistingTextFileSync(job.root, job.path, text))
        return {{}, failure};
    return {{true, fingerprintNow(job.root, job.path)}, std::nullopt};
}

QCoro::Task<IdeFileWriteResult> IdeDiskFileWriter::write(QString root, QString path, TextSnapshot content,
                                                         std::optional<FileFingerprint> seen, IdeSaveMode mode)
{
    // The lambda captures nothing; all the worker needs travels in the Job. The coroutine's own
    // parameters are taken by value, as references could dangle while it is suspended.
    auto run = BackgroundIsolateHelper::run([](const Job& job) { return runJob(job); },
                                                       Job{root, path, content, seen, mode},
                                                       BackgroundIsolateHelper::RunOptions{true, 0});
    const JobResult outcome = co_await run;
    if (outcome.failure)
        throw std::runtime_error(outcome.failure->toStdString());
    co_return outcome.result;
}

QCoro::Task<IdeFileWriteResult> IdeDiskFileWriter::restore(QString root, QString path, TextSnapshot content)
{
    auto run = BackgroundIsolateHelper::run([](const Job& job) { return runRestore(job); },
                                                       Job{root, path, content, std::nullopt, IdeSaveMode::existingFile},
                                                       BackgroundIsolateHelper::RunOptions{true, 0});
    const JobResult outcome = co_await run;
    if (outcome.failure)
        throw std::runtime_error(outcome.failure->toStdString());
    co_return outcome.result;
}

QCoro::Task<FileFingerprint> IdeDiskFileWriter::fingerprint(QString root, QString path)
{
    // Bundles both strings into the single argument the worker function takes.
    struct Where {
        QString root;
        QString path;
    };
    auto read = BackgroundIsolateHelper::run([](const Where& where) {
        return fingerprintNow(where.root, where.path);
    }, Where{root, path}, BackgroundIsolateHelper::RunOptions{true, 0});
    const FileFingerprint now = co_await read;
    co_return now;
}
