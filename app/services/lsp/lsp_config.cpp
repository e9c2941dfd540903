/*
 * Keeps the state of a server connection that needs no server: the text and version of each open
 * document, the count of running progress operations, and the initialized flag. Documents are
 * keyed by canonical path, so each method that takes one converts it before the lookup. The symbol
 * requests build their parameters, await the virtual request() and reduce the reply to maps,
 * turning standard exceptions into a log line and an empty answer. Here request() answers null,
 * which those methods read as no locations.
 */
#include "services/lsp/lsp_config.h"

#include "infra/error/error_text.h"
#include "services/lsp/lsp_file_path.h"

#include <QDebug>

#include <algorithm>
#include <exception>

namespace {
constexpr int maxProgress = 1000;
}

LspConfig::LspConfig(QString languageId)
    : m_languageId(std::move(languageId))
{
}

LspConfig::~LspConfig() = default;

// There is no handshake to wait for, so the flag is set and the task ends without awaiting
// anything.
QCoro::Task<void> LspConfig::initialize()
{
    m_initialized = true;
    co_return;
}

bool LspConfig::isDocumentOpen(const QString& path) const
{
    return m_documents.contains(lspCanonicalFilePath(path));
}

// The lookup creates a missing entry at version 0, so a first open gives version 1. Closing
// removes the entry, and a later open starts from 1 again.
void LspConfig::openDocument(const QString& path, const QString& text)
{
    Document& document = m_documents[lspCanonicalFilePath(path)];
    document.text = text;
    ++document.version; // a path opened again goes on counting
}

// A change to a path that is not open is ignored; find() is used because operator[] would create
// the document.
void LspConfig::changeDocument(const QString& path, const QString& text)
{
    auto found = m_documents.find(lspCanonicalFilePath(path));
    if (found == m_documents.end())
        return;
    found->text = text;
    ++found->version;
}

void LspConfig::closeDocument(const QString& path)
{
    m_documents.remove(lspCanonicalFilePath(path));
}

QString LspConfig::documentText(const QString& path) const
{
    return m_documents.value(lspCanonicalFilePath(path)).text;
}

// Answers 0 for a path that is not open, a value an open document does not have, since opening
// already counts one.
int LspConfig::documentVersion(const QString& path) const
{
    return m_documents.value(lspCanonicalFilePath(path)).version;
}

void LspConfig::beginProgress()
{
    m_activeProgress = std::min(m_activeProgress + 1, maxProgress);
}

// Clamped at 0, so an end without a matching begin cannot cancel out a later begin.
void LspConfig::endProgress()
{
    m_activeProgress = std::max(m_activeProgress - 1, 0);
}

// Callers here pass temporaries and await the task in a later statement, so an override must copy
// what it needs from both arguments before it first suspends.
QCoro::Task<QVariant> LspConfig::request(const QString&, const QVariantMap&)
{
    co_return QVariant{};
}

QVariantMap LspConfig::positionParams(const QString& path, int line, int character)
{
    return QVariantMap{{QStringLiteral("textDocument"), QVariantMap{{QStringLiteral("uri"), lspFileUri(path)}}},
                       {QStringLiteral("position"), QVariantMap{{QStringLiteral("line"), line},
                                                                {QStringLiteral("character"), character}}}};
}

// A lone object is wrapped into a one-element list; in a list, elements that are not objects are
// left out without a count.
QList<QVariantMap> LspConfig::locationsFromResult(const QVariant& result)
{
    if (result.metaType().id() == QMetaType::QVariantMap)
        return {result.toMap()};
    QList<QVariantMap> locations;
    if (result.metaType().id() != QMetaType::QVariantList)
        return locations;
    for (const QVariant& element : result.toList()) {
        if (element.metaType().id() == QMetaType::QVariantMap)
            locations.append(element.toMap());
    }
    return locations;
}

QCoro::Task<QList<QVariantMap>> LspConfig::getDefinitionLocations(const QString& path, int line, int character)
{
    try {
        auto sent = request(QStringLiteral("textDocument/definition"), positionParams(path, line, character));
        const QVariant result = co_await sent;
        co_return locationsFromResult(result);
    } catch (const std::exception& error) {
        qWarning().noquote() << "LSP textDocument/definition failed: " + ErrorText::of(error);
    }
    co_return QList<QVariantMap>{};
}

QCoro::Task<QVariantMap> LspConfig::getDeclaration(const QString& path, int line, int character)
{
    try {
        auto sent = request(QStringLiteral("textDocument/declaration"), positionParams(path, line, character));
        const QVariant result = co_await sent;
        const QList<QVariantMap> locations = locationsFromResult(result);
        co_return locations.isEmpty() ? QVariantMap{} : locations.first();
    } catch (const std::exception& error) {
        qWarning().noquote() << "LSP textDocument/declaration failed: " + ErrorText::of(error);
    }
    co_return QVariantMap{};
}

QCoro::Task<QList<QVariantMap>> LspConfig::getReferences(const QString& path, int line, int character)
{
    QVariantMap params = positionParams(path, line, character);
    params.insert(QStringLiteral("context"), QVariantMap{{QStringLiteral("includeDeclaration"), true}});
    try {
        auto sent = request(QStringLiteral("textDocument/references"), params);
        const QVariant result = co_await sent;
        QList<QVariantMap> references;
        // Only a list is accepted here, whereas locationsFromResult would also take a single
        // object as one location.
        if (result.metaType().id() == QMetaType::QVariantList) {
            for (const QVariant& element : result.toList()) {
                if (element.metaType().id() == QMetaType::QVariantMap)
                    references.append(element.toMap());
            }
        }
        co_return references;
    } catch (const std::exception& error) {
        qWarning().noquote() << "LSP textDocument/references failed: " + ErrorText::of(error);
    }
    co_return QList<QVariantMap>{};
}
