// The controller's side of the language-server document session: binding to
// a connection, opening the document, keeping the server's copy in step with
// every edit through one debounced didChange, the messages the server pushes
// for this document, the server's fold ranges and the gates that hold back
// expensive work while the user types.
//
// Positions are scalar offsets inside the controller and UTF-16 columns on
// the wire; lspPositionForOffset and applyLspTextEdits are the only places
// that convert.

#include "services/scrivel/controller.h"
#include "services/scrivel/controller_lsp_support.h"

#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/logging/log_categories.h"
#include "services/lsp/lsp_config.h"
#include "services/lsp/lsp_file_path.h"
#include "services/lsp/lsp_stdio_config.h"
#include "services/scrivel/scalar_offsets.h"

#include <QDebug>
#include <QPointer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cmath>

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

constexpr auto syncDebounce = 250ms;
constexpr auto postEditDelay = 450ms;
constexpr auto foldRangesDebounce = 500ms;

using ControllerLsp::ensureTimer;
using ControllerLsp::isList;
using ControllerLsp::isMap;
using ControllerLsp::isText;


bool isPending(const std::unique_ptr<AppTimer>& timer) { return timer && timer->isActive(); }

// The canonical path of a "file" uri; none for any other uri.
std::optional<QString> canonicalPathOfUri(const QString& uri)
{
    const QUrl url(uri);
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    return lspCanonicalFilePath(url.toLocalFile());
}

} // namespace

// The controller as the connection's editor of its document.
class ScrivelControllerEditTarget final : public LspWorkspaceEditTarget {
public:
    explicit ScrivelControllerEditTarget(ScrivelController* controller) : m_controller(controller) {}
    QCoro::Task<bool> applyWorkspaceEdit(QVariantMap params) override
    {
        if (!m_controller || m_controller->isDisposed)
            co_return false;
        auto applying = m_controller->applyWorkspaceEdit(params.value(u"edit"_s));
        const bool applied = co_await applying;
        co_return applied;
    }

private:
    QPointer<ScrivelController> m_controller;
};

// --- Queuing changes ---

bool ScrivelController::usesFullTextSync() const
{
    // No server attached: edits take the ranged path, which queues nothing.
    return lspConfig && !lspConfig->advertisesSemanticTokens();
}

void ScrivelController::scheduleLspFlush()
{
    ensureTimer(lspSyncTimer)->start(syncDebounce, false, [this] {
        // Nobody waits for a timer-driven send: its failure is logged here.
        auto flushing = [](QPointer<ScrivelController> self) -> QCoro::Task<void> {
            try {
                if (!self)
                    co_return;
                auto flush = self->flushLspDocumentSync();
                co_await flush;
            } catch (const std::exception& error) {
                ControllerLsp::log(u"LSP document sync failed: "_s, error);
            }
        }(QPointer<ScrivelController>(this));
        GuardedScope::start(std::move(flushing));
    });
}

void ScrivelController::scheduleLspFullSync()
{
    if (!lspConfig || !openedFilePath || !lspDocumentOpen)
        return;
    pendingContentChanges.clear();
    // The text is read when the sync is sent, so a pending full sync costs
    // nothing per keystroke.
    pendingSyncText = QString();
    scheduleLspFlush();
}

void ScrivelController::scheduleLspIncrementalSync(qint64 start, qint64 end, const QString& text)
{
    if (!lspConfig || !openedFilePath || !lspDocumentOpen)
        return;
    if (!pendingSyncText)
        pendingContentChanges.append({{u"range"_s, lspRangeForOffsets(start, end)}, {u"text"_s, text}});
    scheduleLspFlush();
}

void ScrivelController::scheduleLspSyncAfterMutation()
{
    if (incrementalSyncInProgress)
        return;
    scheduleLspFullSync();
    markActiveEditing();
}

QCoro::Task<void> ScrivelController::flushLspDocumentSync()
{
    if (!lspConfig || !openedFilePath || !lspDocumentOpen) {
        pendingContentChanges.clear();
        pendingSyncText.reset();
        co_return;
    }
    // The typing buffer goes into the rope first: its flush queues the whole
    // text, which is sent with the rest now. Taken the other way round, the
    // buffered keystrokes would wait for the next debounce while a request
    // made now already counts them in its position.
    if (hasDirtyBuffer())
        flushBuffer();
    if (lspSyncTimer)
        lspSyncTimer->stop();
    const QList<QVariantMap> changes = std::exchange(pendingContentChanges, {});
    const bool fullText = std::exchange(pendingSyncText, std::nullopt).has_value();
    if (fullText || !lspConfig->advertisesSemanticTokens()) {
        lspConfig->updateDocument(*openedFilePath, text(), {});
    } else if (!changes.isEmpty()) {
        QVariantList list;
        for (const QVariantMap& change : changes)
            list.append(change);
        lspConfig->updateDocument(*openedFilePath, text(), list);
    }
    co_return;
}

QVariantMap ScrivelController::lspPositionForOffset(qint64 offset) const
{
    offset = std::clamp<qint64>(offset, 0, length());
    const qint64 line = getLineAtOffset(offset);
    const QString lineText = getLineText(line);
    const qint64 column = std::clamp<qint64>(offset - getLineStartOffset(line), 0, ScalarOffsets::scalarLength(lineText));
    return {{u"line"_s, line}, {u"character"_s, ScalarOffsets::scalarToUtf16Offset(lineText, column)}};
}

QVariantMap ScrivelController::lspRangeForOffsets(qint64 start, qint64 end) const
{
    return {{u"start"_s, lspPositionForOffset(start)}, {u"end"_s, lspPositionForOffset(end)}};
}

int ScrivelController::lspColumnForOffset(qint64 offset) const
{
    return lspPositionForOffset(offset).value(u"character"_s).toInt();
}

// --- Attaching and opening ---

QCoro::Task<void> ScrivelController::attachLanguageServer(std::shared_ptr<LspConfig> connection)
{
    if (connection && connection == lspConfig && !m_lspSubscriptions.isEmpty())
        co_return;
    stopLspResponseListener();
    if (lspConfig && m_lspEditTarget)
        lspConfig->unregisterEditTarget(m_lspEditTarget.get());
    lspConfig = std::move(connection);
    if (!lspConfig) {
        lspDocumentOpen = false;
        co_return;
    }
    const std::shared_ptr<LspConfig> attached = lspConfig;
    QPointer<ScrivelController> self(this);
    startLspResponseListener();
    try {
        if (!attached->isInitialized()) {
            auto handshake = attached->initialize();
            co_await handshake;
        }
        if (self && lspConfig == attached && openedFilePath && !openedFilePath->isEmpty()) {
            auto opening = openDocumentInLspNow();
            co_await opening;
        }
    } catch (const std::exception& error) {
        ControllerLsp::log(u"Error initializing LSP: "_s, error);
    }
}

void ScrivelController::openDocumentInLsp()
{
    GuardedScope::start(openDocumentInLspNow());
}

QCoro::Task<void> ScrivelController::openDocumentInLspNow()
{
    if (!lspConfig || !openedFilePath || openedFilePath->isEmpty() || !lspConfig->isInitialized())
        co_return;
    const std::shared_ptr<LspConfig> client = lspConfig;
    QPointer<ScrivelController> self(this);
    try {
        openedFilePath = lspCanonicalFilePath(*openedFilePath);
        if (!m_lspEditTarget)
            m_lspEditTarget = std::make_shared<ScrivelControllerEditTarget>(this);
        client->registerEditTarget(*openedFilePath, m_lspEditTarget.get());
        if (hasDirtyBuffer())
            flushBuffer();
        const QString current = text();
        if (client->isDocumentOpen(*openedFilePath))
            client->updateDocument(*openedFilePath, current, {});
        else
            client->openDocument(*openedFilePath, current);
        lspDocumentOpen = true;
        cclsResyncSent = false;
        // The change watcher compares against the text the server was given.
        previousText = current;
        previousTextVersion = documentVersion;
        if (!client->advertisesSemanticTokens()) {
            client->updateDocument(*openedFilePath, current, {});
            client->saveDocument(*openedFilePath, current);
        }
        auto colours = fetchDocumentColors();
        co_await colours;
        if (!self || self->isDisposed)
            co_return;
        auto folds = fetchLSPFoldRanges();
        co_await folds;
    } catch (const std::exception& error) {
        ControllerLsp::log(u"Error opening LSP document: "_s, error);
    }
}

QCoro::Task<void> ScrivelController::syncDocumentToLanguageServer()
{
    if (!lspConfig || !lspConfig->isInitialized() || !openedFilePath || openedFilePath->isEmpty())
        co_return;
    try {
        const QString canonical = lspCanonicalFilePath(*openedFilePath);
        if (canonical != *openedFilePath)
            openedFilePath = canonical;
        if (lspSyncTimer)
            lspSyncTimer->stop();
        auto flush = flushLspDocumentSync();
        co_await flush;
        if (!lspConfig || !openedFilePath)
            co_return;
        if (hasDirtyBuffer())
            flushBuffer();
        if (!lspConfig->isDocumentOpen(*openedFilePath)) {
            lspConfig->openDocument(*openedFilePath, text());
        } else if (lspConfig->documentText(*openedFilePath) != text()) {
            // An edit the debounce had not queued yet (the document was not
            // open on the server while it was made).
            lspConfig->updateDocument(*openedFilePath, text(), {});
        }
        lspDocumentOpen = true;
    } catch (const std::exception& error) {
        ControllerLsp::log(u"LSP sync before navigation failed: "_s, error);
    }
}

// --- What the server pushes ---

void ScrivelController::startLspResponseListener()
{
    stopLspResponseListener();
    auto* stdio = dynamic_cast<LspStdioConfig*>(lspConfig.get());
    if (!stdio) {
        // An in-process connection pushes nothing; the listener is marked
        // live so that attaching it again does nothing.
        m_lspSubscriptions.append(QMetaObject::Connection());
        return;
    }
    m_lspSubscriptions.append(connect(stdio, &LspStdioConfig::analyzingChanged, this, [this](bool analyzing) {
        if (!analyzing)
            scheduleCodeActionRefresh();
    }));
    m_lspSubscriptions.append(connect(stdio, &LspStdioConfig::messageReceived, this,
                                      [this](const QVariantMap& message) { handleLspMessage(message); }));
}

void ScrivelController::stopLspResponseListener()
{
    for (const QMetaObject::Connection& connection : std::exchange(m_lspSubscriptions, {}))
        disconnect(connection);
}

void ScrivelController::handleLspMessage(const QVariantMap& message)
{
    // "workspace/applyEdit" is routed by the connection to the editor of each
    // file it names and answered there once.
    try {
        const QString method = message.value(u"method"_s).toString();
        if (method == u"textDocument/publishDiagnostics"_s)
            handleDiagnosticsMessage(message.value(u"params"_s));
        else if (method == u"$ccls/publishSemanticHighlight"_s)
            handleCclsHighlight(message.value(u"params"_s));
    } catch (const std::exception& error) {
        ControllerLsp::log(u"Error handling LSP response: "_s, error);
    }
}

void ScrivelController::handleDiagnosticsMessage(const QVariant& paramsValue)
{
    if (!isMap(paramsValue))
        return;
    const QVariantMap params = paramsValue.toMap();
    const QVariant uri = params.value(u"uri"_s);
    if (isText(uri)) {
        if (!openedFilePath)
            return;
        const std::optional<QString> path = canonicalPathOfUri(uri.toString());
        if (!path || *path != lspCanonicalFilePath(*openedFilePath))
            return;
    }
    const QList<LspErrors> errors = lspErrorsFromDiagnostics(params.value(u"diagnostics"_s).toList());
    if (isDisposed)
        return;
    setDiagnostics(errors);
}

void ScrivelController::setDiagnostics(QList<LspErrors> list)
{
    list.erase(std::remove_if(list.begin(), list.end(), [](const LspErrors& e) { return e.severity < 1; }), list.end());
    m_diagnostics = std::move(list);
    Q_EMIT diagnosticsChanged();
    scheduleCodeActionRefresh();
}

void ScrivelController::sendWholeTextAndSave()
{
    if (!lspConfig || !openedFilePath)
        return;
    const QString current = text();
    lspConfig->updateDocument(*openedFilePath, current, {});
    lspConfig->saveDocument(*openedFilePath, current);
}

void ScrivelController::handleCclsHighlight(const QVariant& paramsValue)
{
    const QVariantMap params = paramsValue.toMap();
    const QVariant uri = params.value(u"uri"_s);
    const QVariant symbols = params.value(u"symbols"_s);
    if (!isText(uri) || !openedFilePath || !isList(symbols))
        return;
    // The whole path is compared, never the file name alone: two files of
    // the same name in different folders are different documents.
    const std::optional<QString> path = canonicalPathOfUri(uri.toString());
    if (!path || *path != lspCanonicalFilePath(*openedFilePath))
        return;
    cclsHighlightReceived = true;
    const QList<LspSemanticToken> tokens = convertCclsSymbolsToTokens(symbols.toList());
    if (tokens.isEmpty() && !cclsResyncSent && lspConfig) {
        cclsResyncSent = true;
        try {
            sendWholeTextAndSave();
        } catch (const std::exception&) {
            // A resync that cannot be sent changes nothing here.
        }
    }
    if (!isDisposed && isSemanticHighlightingEnabled())
        publishSemanticTokens(tokens);
}

// --- Semantic-token channel and gates ---

void ScrivelController::publishSemanticTokens(const QList<LspSemanticToken>& tokens)
{
    if (semanticHighlightingGate && !semanticHighlightingGate())
        return;
    semanticTokensNotifier = {tokens, semanticTokensGeneration++};
}

void ScrivelController::clearSemanticHighlighting()
{
    if (semanticTokensNotifier.first)
        semanticTokensNotifier = {std::nullopt, semanticTokensGeneration++};
}

void ScrivelController::requestSemanticHighlightingRefresh()
{
    // Without a server there are no semantic tokens to refresh.
    if (isDisposed || !lspConfig)
        return;
    semanticRefreshRequested = true;
    notifyListeners();
}

bool ScrivelController::shouldDeferExpensiveLspWork() const
{
    return activelyEditing || isPending(activeEditingTimer) || isPending(lspSyncTimer);
}

// --- Post-edit step ---

void ScrivelController::highlightListener()
{
    // Versions are compared before texts: the whole text is assembled only
    // when a change happened and an open document needs it.
    const bool textChanged = documentVersion != previousTextVersion;
    if (textChanged && lspDocumentOpen) {
        const QString current = text();
        const TextSelection now = selection();
        pendingPostEditText = current;
        ensureTimer(activeEditingTimer)->start(postEditDelay, false, [this] { endActiveEditing(); });
        // One more UTF-16 code unit and the caret one further: a typed character.
        const bool oneTyped = current.size() == previousText.size() + 1
                              && now.extentOffset == previousSelection.extentOffset + 1;
        if (oneTyped) {
            scheduleCompletionRequest(current, now);
        } else {
            if (completionTimer)
                completionTimer->stop();
            if (!isDisposed)
                closeSuggestions();
        }
        previousText = current;
    }
    previousTextVersion = documentVersion;
    previousSelection = selection();
}

void ScrivelController::endActiveEditing()
{
    // Typing's end of active editing and the post-edit step share one timer:
    // a restart by either must neither skip the step nor leave the flag set.
    activelyEditing = false;
    if (const std::optional<QString> captured = std::exchange(pendingPostEditText, std::nullopt))
        postEditStep(*captured);
    else
        requestSemanticHighlightingRefresh();
}

void ScrivelController::postEditStep(const QString& capturedText)
{
    if (isDisposed || !lspDocumentOpen || !openedFilePath)
        return;
    try {
        if (lspConfig && !lspConfig->advertisesSemanticTokens())
            lspConfig->updateDocument(*openedFilePath, capturedText, {});
    } catch (const std::exception& error) {
        ControllerLsp::log(u"LSP document sync failed: "_s, error);
    }
    if (cclsHighlightReceived) {
        semanticTokensNotifier = {std::nullopt, semanticTokensGeneration++};
        scheduleCclsRefresh();
    }
    if (lspConfig && lspConfig->advertisesSemanticTokens() && !shouldDeferExpensiveLspWork())
        semanticTokensNotifier = {std::nullopt, semanticTokensGeneration++};
    scheduleDocumentColorRefresh();
    scheduleFoldRangesRefresh();
    requestSemanticHighlightingRefresh();
}

// --- Server fold ranges ---

namespace {

// The earlier fold whose folded state a new range takes over.
FoldRangePtr carriedFold(const std::optional<FoldingMap>& previous, const FoldingMap& current, qint64 start,
                         qint64 end)
{
    auto at = [](const FoldingMap& map, qint64 line) -> FoldRangePtr {
        const auto found = map.find(line);
        return found == map.end() ? nullptr : found->second;
    };
    const FoldingMap empty;
    const FoldingMap& before = previous ? *previous : empty;
    if (FoldRangePtr same = at(before, start))
        return same;
    if (FoldRangePtr same = at(current, start))
        return same;
    const qint64 span = end - start;
    for (qint64 i = 1; i <= 3; ++i) {
        for (FoldRangePtr candidate :
             {at(before, start - i), at(before, start + i), at(current, start - i), at(current, start + i)}) {
            if (!candidate)
                continue;
            const qint64 theirs = candidate->endLine - candidate->startLine;
            if (std::abs(double(theirs - span)) <= 0.3 * double(theirs))
                return candidate;
            break; // the first that exists is the only one tried at this distance
        }
    }
    return nullptr;
}

} // namespace

QCoro::Task<void> ScrivelController::fetchLSPFoldRanges()
{
    if (!lspConfig || !openedFilePath)
        co_return;
    const std::shared_ptr<LspConfig> client = lspConfig;
    QPointer<ScrivelController> self(this);
    try {
        auto request = client->getLSPFoldRanges(*openedFilePath);
        const QVariant result = co_await request;
        if (!self || isDisposed)
            co_return;
        FoldingMap ranges;
        for (const QVariant& entry : result.toList()) {
            if (!isMap(entry))
                continue;
            const auto start = lspMapInt(entry.toMap().value(u"startLine"_s));
            const auto end = lspMapInt(entry.toMap().value(u"endLine"_s));
            if (!start || !end || *start >= *end)
                continue;
            auto range = std::make_shared<FoldRange>(*start, *end);
            if (const FoldRangePtr earlier = carriedFold(lspFoldRanges, foldings(), *start, *end)) {
                range->isFolded = earlier->isFolded;
                range->originallyFoldedChildren = earlier->originallyFoldedChildren;
            }
            ranges[*start] = range;
        }
        lspFoldRanges = ranges.empty() ? std::nullopt : std::optional<FoldingMap>(std::move(ranges));
        lspFoldRangesWereAdjusted = false;
        notifyListeners();
    } catch (const std::exception& error) {
        ControllerLsp::log(u"Error fetching LSP fold ranges: "_s, error);
        if (self)
            lspFoldRanges.reset();
    }
}

void ScrivelController::scheduleFoldRangesRefresh()
{
    ensureTimer(foldRangesTimer)->start(foldRangesDebounce, false, [this] {
        if (isDisposed || !lspDocumentOpen || shouldDeferExpensiveLspWork())
            return;
        GuardedScope::start(fetchLSPFoldRanges());
    });
}

void ScrivelController::adjustLspFoldRangesForLineChange(qint64 line, qint64 delta)
{
    if (!lspFoldRanges || delta == 0)
        return;
    FoldingMap shifted;
    for (const auto& [key, range] : *lspFoldRanges) {
        if (!range)
            continue;
        qint64 start = range->startLine;
        qint64 end = range->endLine;
        if (end < line) {
            shifted[key] = range;
            continue;
        }
        if (start < line) {
            end += delta;
        } else {
            start += delta;
            end += delta;
            if (start < 0)
                continue;
        }
        if (end < start)
            continue;
        auto moved = std::make_shared<FoldRange>(start, end);
        moved->isFolded = range->isFolded;
        moved->originallyFoldedChildren = range->originallyFoldedChildren;
        shifted[start] = moved;
    }
    lspFoldRanges = shifted.empty() ? std::nullopt : std::optional<FoldingMap>(std::move(shifted));
    lspFoldRangesWereAdjusted = true;
}
