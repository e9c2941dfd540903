/*
 * Keeps the text and version of each open document, keyed by lspCanonicalFilePath so that
 * different spellings of an existing file's path reach one entry. openDocument starts or resets an
 * entry, changeDocument updates it and closeDocument drops it. The progress count is independent
 * of the documents.
 */
#include "scrivel/LSP/lsp_config.h"

#include "scrivel/LSP/lsp_file_path.h"

#include <algorithm>

namespace {
constexpr int maxProgress = 1000;
}

LspConfig::LspConfig(QString languageId)
    : m_languageId(std::move(languageId))
{
}

LspConfig::~LspConfig() = default;

QCoro::Task<void> LspConfig::initialize()
{
    m_initialized = true;
    co_return;
}

bool LspConfig::isDocumentOpen(const QString& path) const
{
    return m_documents.contains(lspCanonicalFilePath(path));
}

void LspConfig::openDocument(const QString& path, const QString& text)
{
    Document& document = m_documents[lspCanonicalFilePath(path)];
    document.text = text;
    document.version = 1;
}

void LspConfig::changeDocument(const QString& path, const QString& text)
{
    // A path that isn't open is ignored, so a change never creates an entry.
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

int LspConfig::documentVersion(const QString& path) const
{
    return m_documents.value(lspCanonicalFilePath(path)).version;
}

void LspConfig::beginProgress()
{
    m_activeProgress = std::min(m_activeProgress + 1, maxProgress);
}

void LspConfig::endProgress()
{
    // An unmatched end leaves the count at 0, so the next begin still brings it to 1.
    m_activeProgress = std::max(m_activeProgress - 1, 0);
}

QCoro::Task<QList<QVariantMap>> LspConfig::formatDocument(const QString&)
{
    co_return QList<QVariantMap>{};
}
