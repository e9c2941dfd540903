#pragma once
// The codebase index of the open project: runs the sidecar's workspace scan,
// shows its progress and result, keeps the two index preferences and tells
// the chat whether a prompt may be sent yet (not before the index is whole).
//
// Index runs may overlap (a forced sync while one is under way); only the
// newest run writes its result. Attaching, resetting and deleting the index
// also make every running scan stale, so an old project's scan can never
// mark a newly attached one ready.

#include "infra/async/generation.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include "model/ide/codebase_index_phase.h"

#include <QCoro/QCoroTask>

#include <optional>


class ControllerCursorWorkspace : public QObject {
    Q_OBJECT
public:
    static constexpr const char* autoIndexKey = "codebase_index_auto_enabled";
    static constexpr const char* respectIgnoreKey = "codebase_index_respect_ignore";

    ControllerCursorWorkspace();

    // Attaches a folder (backslashes become "/"; blank means none); the same
    // folder again does nothing. Starts a sync when auto-index is on.
    void attachProject(const std::optional<QString>& projectRoot);
    void reset();
    // A forced index run.
    QCoro::Task<void> sync();
    // One index run; without force nothing happens while a run is under way.
    // Never throws: every failure ends in the error phase.
    QCoro::Task<void> refreshStatus(bool force = false);
    // Forgets the index in this view; the sidecar is not called.
    void deleteIndex();
    void setAutoIndexEnabled(bool enabled);
    void setRespectIgnoreFiles(bool respect);

    int percentComplete() const;
    QString statusLabel() const;
    QString aiRuntimeVersionLabel() const;
    // None when a prompt may be sent, else the text that asks the user to wait.
    std::optional<QString> aiChatSendBlockReason() const;

    // The user text of a failed index run.
    static QString friendlyIndexError(const QString& failureText);

    CodebaseIndexPhase phase() const { return m_phase; }
    const std::optional<QString>& projectRoot() const { return m_projectRoot; }
    const std::optional<QDateTime>& lastSynced() const { return m_lastSynced; }
    const std::optional<QString>& errorText() const { return m_errorText; }
    int progressDone() const { return m_progressDone; }
    int progressTotal() const { return m_progressTotal; }
    int fileCount() const { return m_fileCount; }
    int symbolEntryCount() const { return m_symbolEntryCount; }
    bool autoIndexEnabled() const { return m_autoIndex; }
    bool respectIgnoreFiles() const { return m_respectIgnore; }
    const std::optional<QString>& liveRuntimeVersion() const { return m_liveVersion; }
    const std::optional<QString>& stepText() const { return m_stepText; }
    quint64 generation() const { return m_generation.current(); }

Q_SIGNALS:
    void changed();

private:
    void startSync();
    static QCoro::Task<std::optional<QString>> probeLiveVersion();

    CodebaseIndexPhase m_phase = CodebaseIndexPhase::idle;
    std::optional<QString> m_projectRoot;
    std::optional<QDateTime> m_lastSynced;
    std::optional<QString> m_errorText;
    int m_progressDone = 0;
    int m_progressTotal = 0;
    int m_fileCount = 0;
    int m_symbolEntryCount = 0;
    bool m_autoIndex = true;
    bool m_respectIgnore = true;
    std::optional<QString> m_liveVersion;
    std::optional<QString> m_stepText;
    Generation m_generation;
};
