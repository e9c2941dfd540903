// One real language server end to end: started through the process layer,
// the handshake, an opened file's diagnostics and its semantic tokens.

#include "infra/process/orvane_process.h"
#include "services/lsp/lsp_file_path.h"
#include "services/lsp/lsp_stdio_config.h"

#include "support/coro_test.h"
#include "support/process_wait.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(LspClangdSmoke, HandshakeDiagnosticsAndTokensFromARealServer)
{
    const QString clangd = QStandardPaths::findExecutable("clangd");
    // A missing clangd fails the test instead of skipping it.
    ASSERT_FALSE(clangd.isEmpty()) << "clangd is installed by ./dev (scripts/install-deps)";
    QTemporaryDir dir;
    const QString path = dir.filePath("main.cpp");
    // The text holds an unused variable and an undeclared name, so the server has at least one
    // problem to report.
    const QString text = "int main() { int unused = 1; return missing; }\n";
    {
        // The inner block closes the file, which writes its buffer to disk before the server
        // starts.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    std::unique_ptr<LspStdioConfig> client = runTask(LspStdioConfig::start(
        {.executable = clangd, .arguments = {"--log=error"}, .languageId = "cpp", .workspacePath = dir.path()}));
    QList<QVariantMap> diagnostics;
    // Connected before the handshake and before the document is opened, so no diagnostics message
    // can arrive unseen. The list is declared first because the handler refers to it.
    QObject::connect(client.get(), &LspStdioConfig::messageReceived, [&](const QVariantMap& message) {
        if (message.value("method") == "textDocument/publishDiagnostics")
            diagnostics.append(message.value("params").toMap());
    });
    runTask(client->initialize());
    ASSERT_TRUE(client->isInitialized());
    EXPECT_TRUE(client->semanticTokensFullSupported());
    EXPECT_FALSE(client->semanticTokenTypes().isEmpty());

    client->openDocument(path, text);
    // Diagnostics come as a notification, not as the answer to a request, so the test waits for
    // one for up to 30 seconds.
    ASSERT_TRUE(waitUntil([&] { return !diagnostics.isEmpty(); }, 30000));
    EXPECT_EQ(diagnostics.last().value("uri"), lspFileUri(path));
    EXPECT_FALSE(diagnostics.last().value("diagnostics").toList().isEmpty());

    const QList<LspSemanticToken> tokens = runTask(client->getSemanticTokensFull(lspCanonicalFilePath(path)));
    ASSERT_FALSE(tokens.isEmpty());
    // The definition of main must give at least one function token.
    EXPECT_TRUE(std::any_of(tokens.begin(), tokens.end(),
                            [](const LspSemanticToken& token) { return token.tokenTypeName == "function"; }));

    // The test keeps its own share of the process, so its exit can still be observed after the
    // client is disposed.
    const std::shared_ptr<OrvaneProcess> process = client->process();
    client->dispose();
    EXPECT_TRUE(waitUntil([&] { return process->hasExited(); }, 10000)); // SIGTERM ends it
}
