#pragma once
// What the assistant's copy of the project's files needs of the workbench
// session and of cloud sync, as one small interface. The application's form
// reads the IDE session and the project sync controllers
// (ai_project_files_app_neighbours.h); tests use a fake.

#include <QHash>
#include <QString>

#include <optional>

class AiProjectFilesWorkspace {
public:
    virtual ~AiProjectFilesWorkspace() = default;
    // The workbench session's project folder; none without one.
    virtual std::optional<QString> diskRoot() const = 0;
    // The folder on disk is the project's source of truth.
    virtual bool diskSourceOfTruth() const = 0;
    // Raised whenever the session learns the disk changed.
    virtual int diskRevision() const = 0;
    // The session's disk watch ignores the path for the explicit suppression time.
    virtual void suppressDiskWatchForPath(const QString& path) = 0;
    // The assistant wrote the path itself.
    virtual void notifyLocalDiskWrite(const QString& path) = 0;
    // The assistant's diff baselines of the session, by path.
    virtual QHash<QString, QString> aiDiffBaselines() const = 0;
    // The path's diff baseline and review display go.
    virtual void dismissAiDiff(const QString& path) = 0;
    // Cloud sync: the path changed locally and the project has changes to send.
    virtual void noteLocalPathChanged(const QString& path, const QString& projectId) = 0;
};
