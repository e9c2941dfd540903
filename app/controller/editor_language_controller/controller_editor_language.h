#pragma once
// The language services of the open project: the language servers of its
// files, their diagnostics, the editor's attachment to them and the readiness
// the editor's analyzer-rich features wait for.
//
// The process-backed language-server client is not part of this build: a
// server is "started" through the server starter, which by default starts
// nothing, so lspConfigForRelativePath answers none exactly as for a server
// that failed to start, and the workspace is never analysed. Attaching
// remembers the analysis root and the project type; the status is noRoot
// without a root and ready with one.

#include "services/lsp/lsp_errors.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class LspConfig;
struct LspServerConfig;

enum class EditorLanguageStatus { idle, starting, ready, noRoot, serverFailed };

class ControllerEditorLanguage : public QObject {
    Q_OBJECT
public:
    // Starts the server of a configuration for a project root; none when it
    // cannot be started.
    using ServerStarter = std::function<std::shared_ptr<LspConfig>(const LspServerConfig& server, const QString& root)>;

    ControllerEditorLanguage();
    ~ControllerEditorLanguage() override;

    void attachProject(const QString& analysisRoot, const QString& typeId);
    // Stops the project's language services and forgets the root.
    QCoro::Task<void> detach();

    const QString& analysisRoot() const { return m_analysisRoot; }
    std::optional<QString> projectRoot() const;
    const QString& typeId() const { return m_typeId; }
    EditorLanguageStatus status() const { return m_status; }
    bool workspaceAnalyzed() const { return m_workspaceAnalyzed; }
    // The first workspace analysis finished (the server reports it).
    void setWorkspaceAnalyzed(bool analyzed);
    int diagnosticsRevision() const { return m_diagnosticsRevision; }

    // An "@external:" path gives its absolute path; a relative path is joined
    // under the project root (none when it would leave it); with no root the
    // path is answered normalised.
    std::optional<QString> absolutePathForRelative(const QString& editorPath) const;

    void setServerStarter(ServerStarter starter) { m_startServer = std::move(starter); }
    // The connection of the file's language server, started on demand; none
    // without a root, without a server for the language, or when it does not
    // start.
    QCoro::Task<std::shared_ptr<LspConfig>> lspConfigForRelativePath(const QString& editorPath);

    void recordDiagnostics(const QString& editorPath, QList<LspErrors> diagnostics);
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

Q_SIGNALS:
    void changed();

private:
    void notify(bool deferred);

    QString m_analysisRoot;
    QString m_typeId;
    EditorLanguageStatus m_status = EditorLanguageStatus::idle;
    bool m_workspaceAnalyzed = false;
    int m_diagnosticsRevision = 0;
    QHash<QString, QList<LspErrors>> m_diagnostics;
    QHash<QString, std::shared_ptr<LspConfig>> m_servers; // by server id
    ServerStarter m_startServer;
    int m_attachments = 0;
    std::optional<QString> m_activePath;
    std::optional<QString> m_primedPath;
};
