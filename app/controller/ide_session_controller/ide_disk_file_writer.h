#pragma once
// The session's writer of the project's files on disk. A save is one job on a
// worker: it reads what the file is now, writes nothing over a file that
// changed under the edit nor makes one that is not there (unless the save
// brings it back, IdeSaveMode::createMissing), writes the text (assembled
// from its snapshot there), and reads what the write left. The UI thread
// only starts the job and takes its result. A return to the clean text is
// one job the same way.

#include "controller/ide_session_controller/ide_session_neighbours.h"

class IdeDiskFileWriter final : public IdeFileWriter {
public:
    // One save as a worker runs it; public for the checks that run it on a
    // thread of their own.
    struct Job {
        QString root;
        QString path;
        TextSnapshot content;
        std::optional<FileFingerprint> seen;
        IdeSaveMode mode = IdeSaveMode::existingFile;
    };
    struct JobResult {
        IdeFileWriteResult result;
        // Why the text was not written, in the words shown to the user.
        std::optional<QString> failure;
    };
    static JobResult runJob(const Job& job);
    // A return to the clean text: reads the file and writes only when it is
    // there and holds another text (`seen` and `mode` play no part).
    static JobResult runRestore(const Job& job);
    static FileFingerprint fingerprintNow(const QString& root, const QString& path);

    QCoro::Task<IdeFileWriteResult> write(QString root, QString path, TextSnapshot content,
                                          std::optional<FileFingerprint> seen, IdeSaveMode mode) override;
    QCoro::Task<IdeFileWriteResult> restore(QString root, QString path, TextSnapshot content) override;
    QCoro::Task<FileFingerprint> fingerprint(QString root, QString path) override;
};
