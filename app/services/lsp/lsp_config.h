#pragma once
// The connection to one running language server, as the editor uses it: the
// handshake, the documents it has open, its work-done progress and the
// requests the editor host sends.
//
// The client that speaks to a server process is not part of this build: this
// base keeps the document bookkeeping a server needs (open, change, close)
// and answers every request empty, so an editor attached to it edits and
// highlights by grammar and never waits. A process-backed client overrides
// the requests.

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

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
    int m_activeProgress = 0;
};
