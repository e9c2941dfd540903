#pragma once
// The client of one language server that runs as a child process and speaks
// JSON-RPC over its standard streams with "Content-Length" framing.
//
// Requests run one at a time in call order, each numbered from 1 and given
// 45 s (application clock) for its response. The server's own requests are
// answered here ("workspace/configuration" with one {} per item, every other
// one with null); "workspace/applyEdit" goes to the editors of the files it
// names and is answered once with what they applied. Notifications and answers wait only for earlier writes.
//
// A server that exits, sends a frame above the reader's limit or sends
// nothing but unreadable frames (maxInvalidFramesInARow of them in a row)
// has failed: the client says why (failed) and closes, as dispose() does.

#include "infra/async/lifetime_guard.h"
#include "services/lsp/lsp_config.h"
#include "services/lsp/lsp_frame_reader.h"
#include "services/lsp/lsp_semantic_tokens.h"
#include "services/lsp/lsp_server_launch.h"

#include "infra/async/serial_queue.h"
#include "infra/async/shared_future.h"

#include <QMap>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>
#include <stdexcept>

class OrvaneProcess;

class LspStdioConfig final : public QObject, public LspConfig {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds requestTimeout{45};
    static constexpr int maxInvalidFramesInARow = 32;

    // Starts the server through the process layer; fails as the process layer
    // does. The handshake is the caller's (initialize()).
    static QCoro::Task<std::unique_ptr<LspStdioConfig>> start(LspServerLaunch launch);
    // Attaches to a started server process (start() and tests).
    LspStdioConfig(LspServerLaunch launch, std::shared_ptr<OrvaneProcess> process);
    ~LspStdioConfig() override;

    // The server's process; null when it never started.
    const std::shared_ptr<OrvaneProcess>& process() const { return m_process; }
    const QString& workspacePath() const { return m_launch.workspacePath; }
    const QVariantMap& initializationOptions() const { return m_initializationOptions; }
    // Full texts only: an executable path holding "ccls" or the language "dart".
    bool forceFullDocumentSync() const;

    QCoro::Task<void> initialize() override;
    // The whole response message ("result" or "error"); throws on a failed
    // write, a closed connection or the time-out.
    QCoro::Task<QVariantMap> sendRequest(const QString& method, const QVariantMap& params);
    // Throw LspConnectionClosedException when no server runs.
    void sendNotification(const QString& method, const QVariantMap& params);
    void sendJsonRpcResult(qint64 id, const QVariant& result) override;

    void openDocument(const QString& path, const QString& text) override;
    void changeDocument(const QString& path, const QString& text) override;
    // Sends `contentChanges` as given, or the full text when the changes are
    // empty or full sync is forced; nothing for a document not open.
    void updateDocument(const QString& path, const QString& text, const QVariantList& contentChanges) override;
    void saveDocument(const QString& path, const QString& text) override;
    // The server keeps its documents: no close is sent, the version goes on.
    void closeDocument(const QString&) override {}

    bool semanticTokensRangeSupported() const { return m_rangeTokens; }
    bool semanticTokensFullSupported() const { return m_fullTokens; }
    bool advertisesSemanticTokens() const override { return m_rangeTokens || m_fullTokens; }
    LspRenameSupport renameSupport() const override { return m_renameSupport; }
    const QStringList& semanticTokenTypes() const { return m_tokenTypes; }
    QCoro::Task<QList<LspSemanticToken>> getSemanticTokensRange(const QString& path, int endCharacter, int endLine,
                                                               int startLine);
    QCoro::Task<QList<LspSemanticToken>> getSemanticTokensFull(const QString& path);

    bool isAnalyzing() const { return m_analyzing; }
    // Fails pending requests, closes the server's input and sends it SIGTERM.
    // Never fails; later calls do nothing.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    // The client capability tree sent in "initialize".
    static QVariantMap clientCapabilities(bool fullSync);

Q_SIGNALS:
    // Every message of the server, in order (diagnostics, answers, requests).
    void messageReceived(const QVariantMap& message);
    void analyzingChanged(bool analyzing);
    // The server failed (it exited, or what it sends cannot be read); the
    // client closes right after. Not sent for a disposal.
    void failed(const QString& reason);
    void closed();

protected:
    QCoro::Task<QVariant> request(const QString& method, const QVariantMap& params) override;

private:
    void write(const QVariantMap& message);
    void handleOutput(const QByteArray& chunk);
    void handleMessage(const QVariantMap& message);
    void routeResponse(const QVariantMap& message);
    void routeInbound(const QVariantMap& message);
    void handleProgress(const QVariant& params);
    void answerApplyEdit(qint64 id, QVariantMap params);
    void failPendingRequests();
    void failConnection(const QString& reason);
    QCoro::Task<QVariantMap> requestStep(QString method, QVariantMap params);
    QList<LspSemanticToken> decodeResult(const QVariantMap& response) const;

    LspServerLaunch m_launch;
    QVariantMap m_initializationOptions;
    std::shared_ptr<OrvaneProcess> m_process;
    LspFrameReader m_reader;
    SerialQueue m_requests;
    QHash<qint64, SharedFuture<QVariantMap>> m_pending;
    qint64 m_nextId = 1;
    LifetimeGuard m_lifetime;
    bool m_disposed = false;
    int m_invalidFramesInARow = 0;
    bool m_analyzing = false;
    bool m_rangeTokens = false;
    bool m_fullTokens = false;
    LspRenameSupport m_renameSupport = LspRenameSupport::none;
    QStringList m_tokenTypes;
};

// Entries of `overrides` laid over `base`; maps under the same key merge
// deeply, anything else replaces. Neither input changes.
QVariantMap lspDeepMergeMaps(const QVariantMap& base, const QVariantMap& overrides);
