// The controller's side of the language-server document session. Edits are
// not streamed to the server as they happen: the server is given the whole
// text when the document is opened and at each sync before a request
// (syncDocumentToLanguageServer), which is all the attached client takes.

#include "services/scrivel/controller.h"

#include "services/lsp/lsp_config.h"
#include "services/scrivel/scalar_offsets.h"
#include "infra/logging/log_categories.h"

#include <QDebug>

#include <QCoro/QCoroTask>

#include <algorithm>

void ScrivelController::scheduleLspFullSync()
{
    // The text is read when the sync is sent, not when it is scheduled, so
    // scheduling costs nothing per keystroke.
}

void ScrivelController::scheduleLspSyncAfterMutation()
{
    if (incrementalSyncInProgress)
        return;
    scheduleLspFullSync();
    markActiveEditing();
}

void ScrivelController::scheduleLspIncrementalSync(qint64, qint64, const QString&) {}

bool ScrivelController::usesFullTextSync() const
{
    // No server attached: edits take the ranged path, which queues nothing.
    return false;
}

void ScrivelController::openDocumentInLsp()
{
    if (!lspConfig || !openedFilePath || openedFilePath->isEmpty() || !lspConfig->isInitialized())
        return;
    if (!lspConfig->isDocumentOpen(*openedFilePath))
        lspConfig->openDocument(*openedFilePath, text());
    lspDocumentOpen = true;
}

QCoro::Task<void> ScrivelController::attachLanguageServer(std::shared_ptr<LspConfig> connection)
{
    if (connection != lspConfig) {
        lspDocumentOpen = false;
        lspConfig = std::move(connection);
    }
    if (!lspConfig)
        co_return;
    const std::shared_ptr<LspConfig> attached = lspConfig;
    if (!attached->isInitialized()) {
        try {
            auto handshake = attached->initialize();
            co_await handshake;
        } catch (const std::exception& error) {
            qCDebug(lcEditor).noquote() << QStringLiteral("Error initializing LSP: ") + QString::fromUtf8(error.what());
            co_return;
        }
    }
    if (lspConfig == attached)
        openDocumentInLsp();
}

QCoro::Task<void> ScrivelController::syncDocumentToLanguageServer()
{
    if (!lspConfig || !lspConfig->isInitialized() || !openedFilePath || openedFilePath->isEmpty())
        co_return;
    try {
        if (hasDirtyBuffer())
            flushBuffer();
        if (lspConfig->isDocumentOpen(*openedFilePath)) {
            const QString current = text();
            if (lspConfig->documentText(*openedFilePath) != current)
                lspConfig->changeDocument(*openedFilePath, current);
        } else {
            lspConfig->openDocument(*openedFilePath, text());
        }
        lspDocumentOpen = true;
    } catch (const std::exception& error) {
        qCDebug(lcEditor).noquote() << QStringLiteral("LSP sync before navigation failed: ") + QString::fromUtf8(error.what());
    }
}

QCoro::Task<bool> ScrivelController::applyWorkspaceEdit(QList<QVariantMap> textEdits)
{
    if (!openedFilePath || openedFilePath->isEmpty())
        co_return false;
    const QString before = text();
    struct Edit {
        qsizetype from = 0;
        qsizetype to = 0;
        QString text;
    };
    // Language-server positions are UTF-16 within a line.
    auto indexOf = [&](const QVariantMap& position) {
        const qint64 line = std::clamp<qint64>(position.value("line").toLongLong(), 0, lineCount() - 1);
        const QString lineText = getLineText(line);
        const qint64 character = std::clamp<qint64>(position.value("character").toLongLong(), 0, lineText.size());
        const qint64 scalar = getLineStartOffset(line) + ScalarOffsets::utf16ToScalarOffset(lineText, character);
        return qsizetype(ScalarOffsets::scalarToStringIndex(before, scalar));
    };
    QList<Edit> edits;
    for (const QVariantMap& edit : textEdits) {
        const QVariantMap range = edit.value("range").toMap();
        if (range.isEmpty())
            continue;
        qsizetype from = indexOf(range.value("start").toMap());
        qsizetype to = indexOf(range.value("end").toMap());
        if (to < from)
            std::swap(from, to);
        edits.append({from, to, edit.value("newText").toString()});
    }
    if (edits.isEmpty())
        co_return false;
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.from > b.from; });
    QString after = before;
    qsizetype first = before.size();
    qsizetype last = 0;
    for (const Edit& edit : edits) {
        after.replace(edit.from, edit.to - edit.from, edit.text);
        first = std::min(first, edit.from);
        last = std::max(last, edit.to);
    }
    // One replacement over the span the edits touch: one step of the history.
    const qsizetype tail = before.size() - last;
    const QString replacement = after.mid(first, after.size() - tail - first);
    const qint64 caretLine = getLineAtOffset(selection().extentOffset);
    const qint64 caretColumn = selection().extentOffset - getLineStartOffset(caretLine);
    const bool wasHolding = viewportHold;
    viewportHold = true;
    replaceRange(ScalarOffsets::utf16ToScalarOffset(before, first), ScalarOffsets::utf16ToScalarOffset(before, last),
                 replacement);
    const qint64 line = std::min(caretLine, lineCount() - 1);
    const qint64 column = std::min<qint64>(caretColumn, ScalarOffsets::scalarLength(getLineText(line)));
    setSelectionSilently(TextSelection::collapsed(getLineStartOffset(line) + column));
    viewportHold = wasHolding;
    if (lspConfig && lspConfig->isDocumentOpen(*openedFilePath))
        lspConfig->changeDocument(*openedFilePath, text());
    co_return true;
}

void ScrivelController::setDiagnostics(QList<LspErrors> list)
{
    list.erase(std::remove_if(list.begin(), list.end(), [](const LspErrors& e) { return e.severity < 1; }), list.end());
    m_diagnostics = std::move(list);
    Q_EMIT diagnosticsChanged();
}

void ScrivelController::triggerSuggest()
{
    if (suggestHandler)
        suggestHandler();
}

void ScrivelController::getCodeAction()
{
    if (codeActionHandler)
        codeActionHandler();
}

void ScrivelController::requestSemanticHighlightingRefresh() {}

void ScrivelController::highlightListener()
{
    // Versions are compared before texts: the whole text is assembled and
    // compared only when a change happened and an open document needs it,
    // never on every notification.
    if (documentVersion != previousTextVersion && lspDocumentOpen)
        previousText = text();
    previousTextVersion = documentVersion;
    previousSelection = selection();
}
