#pragma once
// The connection to one running language server, as the editor uses it: the
// handshake, the documents it has open, its work-done progress and the
// requests the editor host sends.
//
// This base keeps the document bookkeeping a server needs (open, change,
// close) and answers every request empty, so an editor attached to it edits
// and highlights by grammar and never waits. The client of a server process
// (LspStdioConfig) overrides the requests.

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <stdexcept>

struct LspCompletion;

// What a server offers for renaming: nothing, the rename itself, or the
// rename with a check of the place first ("textDocument/prepareRename").
enum class LspRenameSupport { none, rename, renameWithPrepare };
struct LspSignatureHelps;

// The connection has closed: the server exited, the client was disposed, or a
// write found no running server.
class LspConnectionClosedException : public std::runtime_error {
public:
    LspConnectionClosedException() : std::runtime_error("Bad state: LSP connection closed") {}
};

// No response came within the request limit.
class LspRequestTimeoutException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A document editor that applies a server's workspace edits to its document.
class LspWorkspaceEditTarget {
public:
    virtual ~LspWorkspaceEditTarget() = default;
    // The "workspace/applyEdit" params; true when edits were applied.
    virtual QCoro::Task<bool> applyWorkspaceEdit(QVariantMap params) = 0;
};

class LspConfig {
public:
    explicit LspConfig(QString languageId = QStringLiteral("plaintext"));
    virtual ~LspConfig();
    LspConfig(const LspConfig&) = delete;
    LspConfig& operator=(const LspConfig&) = delete;

    const QString& languageId() const { return m_languageId; }

    // True once the initialize handshake completed.
    virtual bool isInitialized() const { return m_initialized; }
    virtual QCoro::Task<void> initialize();

    // Paths are made canonical (lspCanonicalFilePath) before they key a document.
    virtual bool isDocumentOpen(const QString& path) const;
    virtual void openDocument(const QString& path, const QString& text);
    virtual void changeDocument(const QString& path, const QString& text);
    virtual void closeDocument(const QString& path);
    // Ranged changes ({"range", "text"}) as given, or the whole text when the
    // list is empty; the base keeps the text only.
    virtual void updateDocument(const QString& path, const QString& text, const QVariantList& contentChanges);
    virtual void saveDocument(const QString&, const QString&) {}
    // Whether the server advertised ranged or full semantic tokens: such a
    // server is sent ranged changes, any other the whole text.
    virtual bool advertisesSemanticTokens() const { return false; }
    // The base has no server and offers no rename.
    virtual LspRenameSupport renameSupport() const { return LspRenameSupport::none; }

    // The editors of open documents; a "workspace/applyEdit" request goes to
    // those whose file it names, and is answered once.
    void registerEditTarget(const QString& path, LspWorkspaceEditTarget* target);
    void unregisterEditTarget(LspWorkspaceEditTarget* target);
    // True when every file the edit names was applied by its editor.
    QCoro::Task<bool> applyWorkspaceEditRequest(QVariantMap params);
    // The text the server was last given for a document; empty when not open.
    QString documentText(const QString& path) const;
    int documentVersion(const QString& path) const;

    // Work-done progress operations begun and not yet ended (0..1000).
    int activeProgressCount() const { return m_activeProgress; }
    void beginProgress();
    void endProgress();

    // "textDocument/formatting" with tab size 2 and spaces: the reply's text
    // edits ({"range": {"start", "end"}, "newText"}), none when it holds none.
    // Errors of the request reach the caller.
    virtual QCoro::Task<QList<QVariantMap>> formatDocument(const QString& path);

    // The symbol requests at a zero-based line and UTF-16 character. They
    // never fail towards the caller: a failed request is logged and answers
    // empty. Locations come as the server sent them, a Location ("uri",
    // "range") or a LocationLink ("targetUri", "targetSelectionRange",
    // "targetRange").
    QCoro::Task<QList<QVariantMap>> getDefinitionLocations(const QString& path, int line, int character);
    // The first declaration location; an empty map when there is none.
    QCoro::Task<QVariantMap> getDeclaration(const QString& path, int line, int character);
    // Every reference, the declaration included.
    QCoro::Task<QList<QVariantMap>> getReferences(const QString& path, int line, int character);

    // Feature requests (lsp_feature_requests.cpp). Completion never fails
    // towards the caller: a failed request or a malformed answer is logged
    // and answers empty (a closed connection without a log line). The others
    // pass a failure on; their callers catch and log it.
    QCoro::Task<QList<LspCompletion>> getCompletions(const QString& path, int line, int character);
    // The resolved item; the item itself when the answer holds none.
    QCoro::Task<QVariantMap> resolveCompletionItem(const QVariantMap& item);
    // result.contents as one text (list elements joined with "\n"); empty
    // on a failure, which is logged.
    QCoro::Task<QString> getHover(const QString& path, int line, int character);
    // Channels from 0 to 1; the whole result as sent.
    QCoro::Task<QVariant> getColorPresentation(const QString& path, const QVariantMap& range, double alpha,
                                               double blue, double green, double red);
    QCoro::Task<LspSignatureHelps> getSignatureHelp(const QString& path, int line, int character);
    QCoro::Task<QVariantList> getDocumentHighlight(const QString& path, int line, int character);
    // These answer the reply's "result" as sent.
    QCoro::Task<QVariant> getDocumentColor(const QString& path);
    QCoro::Task<QVariant> getLSPFoldRanges(const QString& path);
    QCoro::Task<QVariant> getInlayHints(const QString& path, int endLine);
    QCoro::Task<QVariantList> getCodeActions(const QVariantList& diagnostics, int endCharacter, int endLine,
                                             const QString& path, int startCharacter, int startLine);
    // "textDocument/prepareRename": the result as sent (a range, a range
    // with a placeholder, a default-behaviour answer, or null where nothing
    // can be renamed).
    QCoro::Task<QVariant> prepareRename(const QString& path, int line, int character);
    // "textDocument/rename": the workspace edit; an empty map for null.
    QCoro::Task<QVariantMap> rename(const QString& path, int line, int character, const QString& newName);
    // A time-out is logged and swallowed.
    QCoro::Task<void> executeCommand(const QString& command, const QVariantList& arguments);
    // Answers one server request; the base sends nothing.
    virtual void sendJsonRpcResult(qint64, const QVariant&) {}

    // {"textDocument": {"uri"}, "position": {"line", "character"}} for the
    // canonical form of the path.
    static QVariantMap positionParams(const QString& path, int line, int character);
    // A reply's "result" read as locations: none for null, one for an
    // object, every object of a list in order.
    static QList<QVariantMap> locationsFromResult(const QVariant& result);

protected:
    // Sends one request and answers the reply's "result" (null when the
    // reply holds none); a failed or timed-out request throws. Without a
    // server process every result is null.
    virtual QCoro::Task<QVariant> request(const QString& method, const QVariantMap& params);

    bool m_initialized = false;

private:
    struct Document {
        QString text;
        int version = 0;
    };
    QString m_languageId;
    QHash<QString, Document> m_documents;
    QList<std::pair<QString, LspWorkspaceEditTarget*>> m_editTargets;
    int m_activeProgress = 0;
};
