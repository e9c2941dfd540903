#pragma once
// An in-process language-server connection for tests: the document
// bookkeeping of LspConfig, a scripted formatting reply, progress the test
// begins and ends itself, and a count of handshakes.

#include "scrivel/LSP/lsp_config.h"

class FakeLspConfig final : public LspConfig {
public:
    explicit FakeLspConfig(QString languageId = QStringLiteral("dart")) : LspConfig(std::move(languageId)) {}

    QCoro::Task<void> initialize() override
    {
        ++handshakes;
        m_initialized = true;
        co_return;
    }
    QCoro::Task<QList<QVariantMap>> formatDocument(const QString& path) override
    {
        formattedPaths.append(path);
        co_return formattingReply;
    }

    int handshakes = 0;
    QStringList formattedPaths;
    QList<QVariantMap> formattingReply;
};

// A text edit in the server's form (zero-based lines and UTF-16 characters).
inline QVariantMap fakeTextEdit(int startLine, int startCharacter, int endLine, int endCharacter, const QString& text)
{
    auto position = [](int line, int character) { return QVariantMap{{"line", line}, {"character", character}}; };
    return QVariantMap{{"range", QVariantMap{{"start", position(startLine, startCharacter)},
                                             {"end", position(endLine, endCharacter)}}},
                       {"newText", text}};
}
