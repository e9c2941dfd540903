#pragma once
// The language servers of the project open in the IDE: one project folder at
// a time, its packages resolved, the servers of its type started, their
// diagnostics collected per file into the diagnostics store, and the two
// readiness questions the editor asks (the workspace analysed; the focused
// file open at its server).
//
// Attaches and restarts run one after another through one queue, so the
// bootstrap, the shell's export and the retry banner never run two at once;
// a detach stops a running attach at its next step. At most one process runs
// per server id: a second start of the same id waits for the first.
// A project whose servers all failed is serverFailed, never ready.
//
// A running server that fails (it exits, or sends what cannot be read) is no
// longer handed out; it starts again after restartDelays (1 s, then 2 s,
// then 4 s), during which a lookup of it answers none. After that many
// restarts in a row it stays stopped, and the user is told
// (stoppedServerNotice, serverStopped); a server that ran for
// stableRunForgetsRestarts before failing starts its count again. A new
// attach, or a restart of the server, clears it all.

#include "model/ide/analyzer_diagnostic_model.h"
#include "services/lsp/lsp_errors.h"

#include "infra/async/generation.h"
#include "infra/async/serial_queue.h"
#include "infra/async/shared_future.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

class AppTimer;
class EditorLanguageTooling;
class LspConfig;
struct LspServerConfig;

enum class EditorLanguageStatus { idle, starting, ready, noRoot, serverFailed };

class ControllerEditorLanguage : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds initialAnalysisIdle{700};
    static constexpr std::chrono::seconds analysisPassFallback{180};
    static constexpr std::chrono::seconds initializeLimit{20};
    static constexpr std::array<std::chrono::milliseconds, 3> restartDelays{std::chrono::seconds(1),
                                                                            std::chrono::seconds(2),
                                                                            std::chrono::seconds(4)};
    static constexpr std::chrono::minutes stableRunForgetsRestarts{2};

    ControllerEditorLanguage();
    ~ControllerEditorLanguage() override;

    // The machine's tooling by default; null restores it.
    void setTooling(std::shared_ptr<EditorLanguageTooling> tooling);

    QCoro::Task<void> attachProject(QString root, std::optional<QString> typeId);
    // Stops everything and returns to idle.
    QCoro::Task<void> detach();
    // Restarts the named servers of the attached project (after a package install).
    QCoro::Task<void> restartServers(QStringList serverIds);

    EditorLanguageStatus status() const { return m_status; }
    const std::optional<QString>& statusMessage() const { return m_statusMessage; }
    const std::optional<QString>& projectRoot() const { return m_projectRoot; }
    QString analysisRoot() const { return m_projectRoot.value_or(QString()); }
    QString typeId() const { return m_projectTypeId.value_or(QString()); }
    bool initialAnalysisPassComplete() const { return m_initialAnalysisPassComplete; }
    int diagnosticsRevision() const { return m_diagnosticsRevision; }
    bool isServerRunning(const QString& serverId) const { return m_servers.contains(serverId); }
    // What the user is told of the servers that failed and stay stopped (one
    // sentence each, joined by a space); none while every server may run.
    std::optional<QString> stoppedServerNotice() const;
    QStringList runningServerIds() const;

    // An "@external:" path gives its absolute path; a relative path is joined
    // under the project root, or the session's folder on disk without one
    // (none when it would leave it); with no base the path is answered as it is.
    std::optional<QString> absolutePathForRelative(const QString& editorPath) const;

    // The running client that serves the file, started on demand; none
    // without a root or a server for the file, or when it does not start.
    QCoro::Task<std::shared_ptr<LspConfig>> lspConfigForRelativePath(QString editorPath);

    // One file's diagnostics from a server: kept, and the workspace's list
    // published to the diagnostics store. The last server to publish wins.
    void recordFileDiagnostics(const QList<LspErrors>& errors, const QString& relativePath, const QString& serverId);
    QList<LspErrors> lspDiagnosticsForRelative(const QString& editorPath) const;

    // --- The editor's attachment and priming ---
    void acquireScrivEditorLspAttachment();
    void releaseScrivEditorLspAttachment(bool deferNotify = false);
    int scrivEditorLspAttachmentCount() const { return m_attachments; }
    void setActiveScrivEditorCanonicalPath(const std::optional<QString>& path, bool deferNotify = false);
    const std::optional<QString>& activeScrivEditorCanonicalPath() const { return m_activePath; }
    void markScrivEditorLspPrimed(const QString& path);
    const std::optional<QString>& primedScrivEditorPath() const { return m_primedPath; }
    bool isWorkspaceAnalysisReady() const;
    bool isLspInteractiveReady() const;

    // Test support: ends (or reopens) the initial analysis pass of an
    // attached project as its servers would.
    void setInitialAnalysisPassCompleteForTesting(bool complete);

Q_SIGNALS:
    void changed();
    // A server failed once too often and stays stopped: what the user is told.
    void serverStopped(const QString& notice);

private:
    QCoro::Task<void> attachStep(QString root, std::optional<QString> typeId);
    QCoro::Task<void> restartStep(QStringList serverIds);
    void detachNow();
    QCoro::Task<void> ensureDartPackagesResolved(QString root, bool flutter, quint64 token);
    QCoro::Task<bool> ensureServer(QString id);
    QCoro::Task<bool> startServer(LspServerConfig server, quint64 token);
    void forgetServer(const QString& id);
    void wireServer(const std::shared_ptr<LspConfig>& client, const QString& id);
    void onServerAnalyzing(const QString& id, bool analyzing);
    void onServerMessage(const QString& id, const QVariantMap& message);
    void syncAnalyzingFromServers();
    void scheduleInitialAnalysisPassAfterIdle(const QString& id);
    void maybeCompleteInitialAnalysisPass(const QString& id);
    void scheduleAnalysisPassFallback();
    void finishAttachOrRestart();
    void disposeAnalyzingSignals();
    void clearScrivEditorLspPrimed();
    void noteFailure(const QString& failure);
    // wasRunning: the server ran before it failed (not a start that failed).
    void onServerFailed(const QString& id, const QString& reason, bool wasRunning);
    QCoro::Task<void> restartAfterFailure(QString id, quint64 token);
    void forgetRestarts(const QString& id);
    void notify(bool deferred = false);
    void deferNotifyListeners();

    std::shared_ptr<EditorLanguageTooling> m_tooling;
    SerialQueue m_attachQueue;
    Generation m_generation;
    QHash<QString, std::shared_ptr<LspConfig>> m_servers; // by server id
    QHash<QString, SharedFuture<bool>> m_starting; // starts in flight, by server id
    QHash<QString, QList<AnalyzerDiagnosticModel>> m_fileAnalyzerDiagnostics;
    QHash<QString, QList<LspErrors>> m_fileLspDiagnostics;
    int m_diagnosticsRevision = 0;
    QHash<QString, QList<QMetaObject::Connection>> m_subscriptions; // busy and message, by server id
    QHash<QString, bool> m_serverSeenAnalyzing;
    std::optional<QString> m_projectRoot;
    std::optional<QString> m_projectTypeId;
    EditorLanguageStatus m_status = EditorLanguageStatus::idle;
    std::optional<QString> m_statusMessage;
    std::optional<QString> m_firstFailure; // of the running attach
    bool m_initialAnalysisPassComplete = false;
    int m_attachments = 0;
    std::optional<QString> m_activePath;
    std::optional<QString> m_primedPath;
    std::unique_ptr<AppTimer> m_analysisPassFallbackTimer;
    std::unique_ptr<AppTimer> m_initialAnalysisIdleTimer;
    QHash<QString, int> m_restartsInARow;       // by server id
    QHash<QString, qint64> m_startedAtMs;       // the last start of each server, application clock
    QHash<QString, std::shared_ptr<AppTimer>> m_restartTimers; // restarts waiting, by server id
    QMap<QString, QString> m_stoppedNotices;    // servers that stay stopped: what the user is told
    bool m_notifyPending = false;
};
