#pragma once
// The editor screen's session. Stand-in until the IDE session issue lands:
// it keeps the open project's folder, whether that folder is the disk source
// of truth, and the disk revision; tabs, saves and disk watching are not
// here yet.

#include <QObject>
#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

class ControllerIdeSession : public QObject {
    Q_OBJECT
public:
    ControllerIdeSession() = default;

    const std::optional<QString>& lastExportPath() const { return m_lastExportPath; }
    int diskRevision() const { return m_diskRevision; }
    bool isDiskSourceOfTruth() const { return m_diskSourceOfTruth; }

    // The folder's supported project root (or the folder) becomes the
    // session's project folder; with `watchDisk` and a supported root it
    // becomes the disk source of truth.
    void setLastExportPath(const QString& folder, bool watchDisk = true);
    void enableDiskSourceOfTruth(const QString& folder);
    void resetEditorState();
    void restoreOpenEditorFilesForProject(const QString& projectId);
    // Looks for the project's managed folder and sets it when there is one.
    QCoro::Task<void> restoreProjectPathIfExists(std::optional<QString> storedFolder, QString projectId,
                                                 bool watchDisk = true);

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> m_lastExportPath;
    int m_diskRevision = 0;
    bool m_diskSourceOfTruth = false;
};
