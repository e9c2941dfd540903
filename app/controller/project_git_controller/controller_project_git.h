#pragma once
// Source control of the open project. Stand-in until the source-control issue
// lands: attaching remembers the project and folder, nothing is fetched or
// refreshed, and versions cannot be saved to the cloud yet (canShareVersions
// says so, and the first version's share fails if asked all the same).

#include <QObject>
#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

class ControllerProjectGit : public QObject {
    Q_OBJECT
public:
    static inline const QString cloudUnavailable = QStringLiteral("Saving versions to the cloud is not available yet.");

    ControllerProjectGit() = default;

    QCoro::Task<void> attachProject(QString projectId, std::optional<QString> folder)
    {
        m_projectId = projectId;
        m_folder = folder;
        Q_EMIT changed();
        co_return;
    }
    void fetchRemotesInBackground() {}
    // Whether versions can be saved to the cloud in this build.
    bool canShareVersions() const { return false; }
    // A failure text, or none on success.
    QCoro::Task<std::optional<QString>> shareFirstVersion(QString projectId, QString folder)
    {
        if (folder.trimmed().isEmpty())
            co_return QStringLiteral("No project folder linked");
        auto attaching = attachProject(projectId, folder);
        co_await attaching;
        co_return cloudUnavailable;
    }
    const QString& projectId() const { return m_projectId; }
    const std::optional<QString>& folder() const { return m_folder; }

    // Source control is writing files itself (checkout, discard).
    bool isApplyingGitWrite() const { return false; }
    void noteLocalEdits() {}
    void expectGitDirtyCatchUp() {}
    void scheduleRefresh() {}
    void noteRestoredClean(const QString& path) { (void)path; }

Q_SIGNALS:
    void changed();

private:
    QString m_projectId;
    std::optional<QString> m_folder;
};
