// The session's connection: binding to a connection, opening the document,
// keeping the server's copy in step with every edit through one debounced
// didChange, the messages the server pushes for this document, the server's
// fold ranges and the gates that hold back expensive work while the user
// types.

#include "services/scrivel/language_session.h"
#include "services/scrivel/controller_lsp_support.h"

#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/logging/log_categories.h"
#include "services/lsp/lsp_config.h"
#include "services/lsp/lsp_file_path.h"
#include "services/lsp/lsp_stdio_config.h"
#include "services/lsp/lsp_workspace_edit.h"
#include "services/scrivel/document.h"
#include "services/scrivel/scalar_offsets.h"
#include "services/scrivel/scrivel_change.h"
#include "services/scrivel/view.h"

#include <QDebug>
#include <QPointer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cmath>

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// One timing rests on the other: the sync goes out 250 ms after the last edit and the post-edit
// step runs at 450 ms, so by then the sync timer has normally fired and
// shouldDeferExpensiveLspWork() no longer holds work back. The fold request started by that step
// follows 500 ms later, at about 950 ms.
constexpr auto syncDebounce = 250ms;
constexpr auto postEditDelay = 450ms;
constexpr auto activeEditingWindow = 450ms;
constexpr auto foldRangesDebounce = 500ms;

using ControllerLsp::ensureTimer;
using ControllerLsp::isList;
using ControllerLsp::isMap;
using ControllerLsp::isText;


// Timers are created on first use, so a null one means that nothing was ever scheduled.
bool isPending(const std::unique_ptr<AppTimer>& timer) { return timer && timer->isActive(); }

// The canonical path of a "file" uri; none for any other uri.
std::optional<QString> canonicalPathOfUri(const QString& uri)
{
    const QUrl url(uri);
    // An invalid or non-file uri gives no path, which callers treat as a message for another
    // document.
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    return lspCanonicalFilePath(url.toLocalFile());
}

} // namespace

// The session as the connection's editor of its document: the edit goes to
// the handler the controller installed.
class ScrivelSessionEditTarget final : public LspWorkspaceEditTarget {
public:
    // Keeps a pointer to the session's handler member, not a copy, so a handler installed or
    // replaced after registration is the one that runs.
    explicit ScrivelSessionEditTarget(std::function<QCoro::Task<bool>(QVariant)>* handler) : m_handler(handler) {}
    QCoro::Task<bool> applyWorkspaceEdit(QVariantMap params) override
    {
        // The pointer is null once the session has let go; the function is empty while no handler
        // is installed. Either way the edit is reported as not applied.
        if (!m_handler || !*m_handler)
            co_return false;
        auto applying = (*m_handler)(params.value(u"edit"_s));
        const bool applied = co_await applying;
        co_return applied;
    }
    void forget() { m_handler = nullptr; }

private:
    std::function<QCoro::Task<bool>(QVariant)>* m_handler;
};

ScrivelLanguageSession::ScrivelLanguageSession(ScrivelDocument& document, const ScrivelView& view)
    : m_document(document), m_view(view)
{
    connect(&document, &ScrivelDocument::changed, this, &ScrivelLanguageSession::documentChanged);
}

ScrivelLanguageSession::~ScrivelLanguageSession()
{
    // The target points into this object, so it is cut off before the members go. The cast holds
    // because openDocumentNow() is the one place here that creates the target, and it makes this
    // type.
    if (m_editTarget)
        static_cast<ScrivelSessionEditTarget&>(*m_editTarget).forget();
    if (m_lspConfig && m_editTarget)
        m_lspConfig->unregisterEditTarget(m_editTarget.get());
}

void ScrivelLanguageSession::setWorkspaceEditHandler(std::function<QCoro::Task<bool>(QVariant)> handler)
{
    m_workspaceEditHandler = std::move(handler);
}

void ScrivelLanguageSession::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // Only timers that were created are stopped. A callback still waiting would otherwise run
    // against a session that has ended.
    for (std::unique_ptr<AppTimer>* timer : {&m_activeEditingTimer, &m_syncTimer, &m_foldRangesTimer, &m_cclsTimer,
                                             &m_completionTimer, &m_documentHighlightTimer, &m_documentColorTimer,
                                             &m_codeActionTimer}) {
        if (*timer)
            (*timer)->stop();
    }
    stopLspResponseListener();
    if (m_lspConfig && m_editTarget)
        m_lspConfig->unregisterEditTarget(m_editTarget.get());
}

void ScrivelLanguageSession::documentChanged(const DocumentChange& change)
{
    // Flushed typing counts as a user edit: it queues the whole text and restarts the
    // active-editing window.
    if (change.flushed) {
        noteUserEdit();
        return;
    }
    // A replaced text is not typing, so the editing burst ends at once, but the server still needs
    // the new text in full.
    if (change.reset) {
        m_activelyEditing = false;
        scheduleFullSync();
        return;
    }
    // An opened buffer changes no text; the history's entries are synced
    // once each is applied (by the controller).
    if ((!change.range && !change.typing) || m_document.undoApplying())
        return;
    // queueRangedChange() runs before its edit reaches the document and sets this flag; the edit's
    // own notification uses it up here. Without it the full sync below would discard the range
    // just queued and send the whole text.
    if (std::exchange(m_rangedChangeQueued, false))
        return;
    scheduleFullSync();
}

// --- Queuing changes ---

bool ScrivelLanguageSession::usesFullTextSync() const
{
    // No server attached: edits take the ranged path, which queues nothing.
    return m_lspConfig && !m_lspConfig->advertisesSemanticTokens();
}

void ScrivelLanguageSession::scheduleLspFlush()
{
    // Each call starts the same timer again, so a run of quick edits becomes one send, 250 ms
    // after the last of them.
    ensureTimer(m_syncTimer)->start(syncDebounce, false, [this] {
        // Nobody waits for a timer-driven send: its failure is logged here.
        auto flushing = [](QPointer<ScrivelLanguageSession> self) -> QCoro::Task<void> {
            try {
                if (!self)
                    co_return;
                auto flush = self->flushLspDocumentSync();
                co_await flush;
            } catch (const std::exception& error) {
                ControllerLsp::log(u"LSP document sync failed: "_s, error);
            }
        }(QPointer<ScrivelLanguageSession>(this));
        // The session pointer is passed as a parameter because a coroutine keeps its parameters in
        // its own frame, while lambda captures would die with the lambda object. Being a QPointer,
        // it reads as null once the session is destroyed.
        GuardedScope::start(std::move(flushing));
    });
}

void ScrivelLanguageSession::scheduleFullSync()
{
    if (!m_lspConfig || !m_document.openedFilePath() || !m_documentOpen)
        return;
    // The whole text covers every queued range, and ranges applied on top of it would repeat their
    // edits. The pending text set next is only a marker: the flush asks whether it has a value and
    // never reads it.
    m_pendingContentChanges.clear();
    // The text is read when the sync is sent, so a pending full sync costs
    // nothing per keystroke.
    m_pendingSyncText = QString();
    scheduleLspFlush();
}

// Must be called before the text is replaced, because the offsets are turned into server positions
// against the document as it stands now. Successive ranges therefore each refer to the text left
// by the edits before them.
void ScrivelLanguageSession::queueRangedChange(ScalarOffset start, ScalarOffset end, const QString& text)
{
    if (!m_lspConfig || !m_document.openedFilePath() || !m_documentOpen)
        return;
    // With a full sync already pending the range is dropped, since the text read at send time will
    // contain this edit.
    if (!m_pendingSyncText)
        m_pendingContentChanges.append({{u"range"_s, lspRangeForOffsets(start, end)}, {u"text"_s, text}});
    // Set even when the range was dropped, so that the edit's notification does not queue the same
    // change again.
    m_rangedChangeQueued = true;
    scheduleLspFlush();
}

void ScrivelLanguageSession::noteUserEdit()
{
    scheduleFullSync();
    markActiveEditing();
}

void ScrivelLanguageSession::markActiveEditing()
{
    m_activelyEditing = true;
    // Uses the same timer as watchEditorChange(), so each keystroke pushes the end of active
    // editing further out.
    ensureTimer(m_activeEditingTimer)->start(activeEditingWindow, false, [this] { endActiveEditing(); });
}

QCoro::Task<void> ScrivelLanguageSession::flushLspDocumentSync()
{
    if (!m_lspConfig || !m_document.openedFilePath() || !m_documentOpen) {
        // Changes queued for a document that is no longer open must not reach the next one.
        m_pendingContentChanges.clear();
        m_pendingSyncText.reset();
        co_return;
    }
    // The typing buffer goes into the rope first: its flush queues the whole
    // text, which is sent with the rest now. Taken the other way round, the
    // buffered keystrokes would wait for the next debounce while a request
    // made now already counts them in its position.
    if (m_document.hasDirtyBuffer())
        m_document.flushBuffer();
    // Stopped after the buffer flush, not before: that flush queues a full sync and so starts this
    // timer again.
    if (m_syncTimer)
        m_syncTimer->stop();
    // Both queues are emptied before anything is sent, so a send that throws does not leave old
    // ranges to be mixed with later ones.
    const QList<QVariantMap> changes = std::exchange(m_pendingContentChanges, {});
    const bool fullText = std::exchange(m_pendingSyncText, std::nullopt).has_value();
    // The whole text goes out when a full sync is pending, and on every call for a server without
    // semantic tokens, even with nothing queued. Otherwise the queued ranges go in the order they
    // were made, and an empty queue sends nothing.
    if (fullText || !m_lspConfig->advertisesSemanticTokens()) {
        m_lspConfig->updateDocument(*m_document.openedFilePath(), m_document.text(), {});
    } else if (!changes.isEmpty()) {
        QVariantList list;
        for (const QVariantMap& change : changes)
            list.append(change);
        m_lspConfig->updateDocument(*m_document.openedFilePath(), m_document.text(), list);
    }
    co_return;
}

QVariantMap ScrivelLanguageSession::lspPositionForOffset(ScalarOffset offset) const
{
    // An offset outside the document is moved to the nearest end instead of failing.
    offset = std::clamp(offset, ScalarOffset(0), m_document.end());
    const qint64 line = m_document.getLineAtOffset(offset);
    const QString lineText = m_document.getLineText(line);
    // Document offsets count Unicode scalars, the server counts UTF-16 units. In a line made of a
    // letter, an emoji outside the basic plane and another letter, scalar column 2 becomes
    // character 3, as the emoji takes two units. The clamp keeps the column within the line's
    // text.
    const ScalarOffset column(std::clamp<qint64>(
        offset - m_document.getLineStartOffset(line), 0, ScalarOffsets::scalarLength(lineText)));
    return {{u"line"_s, line}, {u"character"_s, ScalarOffsets::toUtf16(lineText, column).value()}};
}

QVariantMap ScrivelLanguageSession::lspRangeForOffsets(ScalarOffset start, ScalarOffset end) const
{
    return {{u"start"_s, lspPositionForOffset(start)}, {u"end"_s, lspPositionForOffset(end)}};
}

int ScrivelLanguageSession::lspColumnForOffset(ScalarOffset offset) const
{
    return lspPositionForOffset(offset).value(u"character"_s).toInt();
}

// --- Attaching and opening ---

QCoro::Task<void> ScrivelLanguageSession::attachLanguageServer(std::shared_ptr<LspConfig> connection)
{
    // The same connection with a live listener needs no work. A first attach, or a connection
    // whose listener was stopped, goes on.
    if (connection && connection == m_lspConfig && !m_subscriptions.isEmpty())
        co_return;
    // The old connection is left completely, listener and edit target, before the member is
    // overwritten; afterwards there would be no way to reach it for unregistering.
    stopLspResponseListener();
    if (m_lspConfig && m_editTarget)
        m_lspConfig->unregisterEditTarget(m_editTarget.get());
    m_lspConfig = std::move(connection);
    if (!m_lspConfig) {
        m_documentOpen = false;
        co_return;
    }
    // The local copy keeps the connection alive across the handshake and later shows whether it is
    // still the current one.
    const std::shared_ptr<LspConfig> attached = m_lspConfig;
    QPointer<ScrivelLanguageSession> self(this);
    // Listening starts before the handshake so that messages pushed during it are not missed.
    startLspResponseListener();
    try {
        if (!attached->isInitialized()) {
            auto handshake = attached->initialize();
            co_await handshake;
        }
        // While the handshake was awaited the session may have been destroyed or attached
        // elsewhere. The self test must come first, as the other conditions read members.
        if (self && m_lspConfig == attached && m_document.openedFilePath() && !m_document.openedFilePath()->isEmpty()) {
            auto opening = openDocumentNow();
            co_await opening;
        }
    } catch (const std::exception& error) {
        ControllerLsp::log(u"Error initializing LSP: "_s, error);
    }
}

void ScrivelLanguageSession::openDocument()
{
    GuardedScope::start(openDocumentNow());
}

QCoro::Task<void> ScrivelLanguageSession::openDocumentNow()
{
    if (!m_lspConfig || !m_document.openedFilePath() || m_document.openedFilePath()->isEmpty() || !m_lspConfig->isInitialized())
        co_return;
    const std::shared_ptr<LspConfig> client = m_lspConfig;
    QPointer<ScrivelLanguageSession> self(this);
    try {
        // The canonical path is stored back because it is the key for registering, opening and
        // updating, and pushed messages are compared with it.
        m_document.setOpenedFilePath(lspCanonicalFilePath(*m_document.openedFilePath()));
        // One target serves the whole session and is registered again for each opened path.
        if (!m_editTarget)
            m_editTarget = std::make_shared<ScrivelSessionEditTarget>(&m_workspaceEditHandler);
        client->registerEditTarget(*m_document.openedFilePath(), m_editTarget.get());
        // Buffered keystrokes are not yet in the rope, so they are flushed before the text is
        // read.
        if (m_document.hasDirtyBuffer())
            m_document.flushBuffer();
        const QString current = m_document.text();
        // A document the server already holds gets a whole-text update, as the protocol does not
        // allow a second open without a close.
        if (client->isDocumentOpen(*m_document.openedFilePath()))
            client->updateDocument(*m_document.openedFilePath(), current, {});
        else
            client->openDocument(*m_document.openedFilePath(), current);
        // From here on edits are queued; before it, scheduleFullSync() and queueRangedChange()
        // return without doing anything.
        m_documentOpen = true;
        // Each opening allows one more resync after an empty ccls highlight.
        m_cclsResyncSent = false;
        // The change watcher compares against the text the server was given.
        m_previousText = current;
        // Stored together with the text, so that watchEditorChange() does not take the opening for
        // an edit.
        m_previousTextVersion = m_document.version();
        if (!client->advertisesSemanticTokens()) {
            client->updateDocument(*m_document.openedFilePath(), current, {});
            client->saveDocument(*m_document.openedFilePath(), current);
        }
        auto colours = fetchDocumentColors();
        co_await colours;
        // The colour request may have outlived the session, so the pointer is tested before any
        // member is used.
        if (!self || self->m_disposed)
            co_return;
        auto folds = fetchLSPFoldRanges();
        co_await folds;
    } catch (const std::exception& error) {
        ControllerLsp::log(u"Error opening LSP document: "_s, error);
    }
}

QCoro::Task<void> ScrivelLanguageSession::syncDocumentToLanguageServer()
{
    if (!m_lspConfig || !m_lspConfig->isInitialized() || !m_document.openedFilePath() || m_document.openedFilePath()->isEmpty())
        co_return;
    try {
        const QString canonical = lspCanonicalFilePath(*m_document.openedFilePath());
        if (canonical != *m_document.openedFilePath())
            m_document.setOpenedFilePath(canonical);
        if (m_syncTimer)
            m_syncTimer->stop();
        // Queued changes go first. If the document was not marked open, this only empties the
        // queues, and the comparison further down catches up on what was missed.
        auto flush = flushLspDocumentSync();
        co_await flush;
        // The connection or the path may have gone during the await, so both are tested again.
        if (!m_lspConfig || !m_document.openedFilePath())
            co_return;
        // Picks up keystrokes buffered since the flush above, so the comparison with the server's
        // text sees them.
        if (m_document.hasDirtyBuffer())
            m_document.flushBuffer();
        if (!m_lspConfig->isDocumentOpen(*m_document.openedFilePath())) {
            m_lspConfig->openDocument(*m_document.openedFilePath(), m_document.text());
        } else if (m_lspConfig->documentText(*m_document.openedFilePath()) != m_document.text()) {
            // An edit the debounce had not queued yet (the document was not
            // open on the server while it was made).
            m_lspConfig->updateDocument(*m_document.openedFilePath(), m_document.text(), {});
        }
        m_documentOpen = true;
    } catch (const std::exception& error) {
        ControllerLsp::log(u"LSP sync before navigation failed: "_s, error);
    }
}

// --- What the server pushes ---

void ScrivelLanguageSession::startLspResponseListener()
{
    // Dropping earlier subscriptions first keeps a message from being handled twice.
    stopLspResponseListener();
    auto* stdio = dynamic_cast<LspStdioConfig*>(m_lspConfig.get());
    if (!stdio) {
        // An in-process connection pushes nothing; the listener is marked
        // live so that attaching it again does nothing.
        m_subscriptions.append(QMetaObject::Connection());
        return;
    }
    // Code actions are asked for again when the server finishes analysing, not when it starts.
    m_subscriptions.append(connect(stdio, &LspStdioConfig::analyzingChanged, this, [this](bool analyzing) {
        if (!analyzing)
            scheduleCodeActionRefresh();
    }));
    m_subscriptions.append(connect(stdio, &LspStdioConfig::messageReceived, this,
                                      [this](const QVariantMap& message) { handleLspMessage(message); }));
}

void ScrivelLanguageSession::stopLspResponseListener()
{
    // The placeholder of an in-process connection is an invalid connection, and disconnecting it
    // does nothing.
    for (const QMetaObject::Connection& connection : std::exchange(m_subscriptions, {}))
        disconnect(connection);
}

void ScrivelLanguageSession::handleLspMessage(const QVariantMap& message)
{
    // "workspace/applyEdit" is routed by the connection to the editor of each
    // file it names and answered there once.
    try {
        // A message without a method, such as the answer to a request, matches neither name and is
        // ignored.
        const QString method = message.value(u"method"_s).toString();
        if (method == u"textDocument/publishDiagnostics"_s)
            handleDiagnosticsMessage(message.value(u"params"_s));
        else if (method == u"$ccls/publishSemanticHighlight"_s)
            handleCclsHighlight(message.value(u"params"_s));
    } catch (const std::exception& error) {
        ControllerLsp::log(u"Error handling LSP response: "_s, error);
    }
}

void ScrivelLanguageSession::handleDiagnosticsMessage(const QVariant& paramsValue)
{
    if (!isMap(paramsValue))
        return;
    const QVariantMap params = paramsValue.toMap();
    const QVariant uri = params.value(u"uri"_s);
    // Diagnostics without a uri are taken as meant for this document; with one, the path must
    // match.
    if (isText(uri)) {
        if (!m_document.openedFilePath())
            return;
        const std::optional<QString> path = canonicalPathOfUri(uri.toString());
        if (!path || *path != lspCanonicalFilePath(*m_document.openedFilePath()))
            return;
    }
    const QList<LspErrors> errors = lspErrorsFromDiagnostics(params.value(u"diagnostics"_s).toList());
    if (m_disposed)
        return;
    setDiagnostics(errors);
}

void ScrivelLanguageSession::setDiagnostics(QList<LspErrors> list)
{
    // Entries with a severity below 1 are dropped and the rest keep their order: severities 1, 0,
    // 3 become 1, 3.
    list.erase(std::remove_if(list.begin(), list.end(), [](const LspErrors& e) { return e.severity < 1; }), list.end());
    m_diagnostics = std::move(list);
    Q_EMIT diagnosticsChanged();
    scheduleCodeActionRefresh();
}

void ScrivelLanguageSession::sendWholeTextAndSave()
{
    if (!m_lspConfig || !m_document.openedFilePath())
        return;
    const QString current = m_document.text();
    // The update precedes the save so that the server handles the save with the current text.
    m_lspConfig->updateDocument(*m_document.openedFilePath(), current, {});
    m_lspConfig->saveDocument(*m_document.openedFilePath(), current);
}

void ScrivelLanguageSession::handleCclsHighlight(const QVariant& paramsValue)
{
    const QVariantMap params = paramsValue.toMap();
    const QVariant uri = params.value(u"uri"_s);
    const QVariant symbols = params.value(u"symbols"_s);
    if (!isText(uri) || !m_document.openedFilePath() || !isList(symbols))
        return;
    // The whole path is compared, never the file name alone: two files of
    // the same name in different folders are different documents.
    const std::optional<QString> path = canonicalPathOfUri(uri.toString());
    if (!path || *path != lspCanonicalFilePath(*m_document.openedFilePath()))
        return;
    // Tells postEditStep() that this server sends ccls highlights, so each later edit clears the
    // tokens and schedules a refresh.
    m_cclsHighlightReceived = true;
    const QList<LspSemanticToken> tokens = convertCclsSymbolsToTokens(symbols.toList());
    if (tokens.isEmpty() && !m_cclsResyncSent && m_lspConfig) {
        // Set before sending, so a further empty highlight cannot start an endless exchange of
        // resyncs.
        m_cclsResyncSent = true;
        try {
            sendWholeTextAndSave();
        } catch (const std::exception&) {
            // A resync that cannot be sent changes nothing here.
        }
    }
    if (!m_disposed && isSemanticHighlightingEnabled())
        publishSemanticTokens(tokens);
}

// --- Semantic-token channel and gates ---

void ScrivelLanguageSession::publishSemanticTokens(const QList<LspSemanticToken>& tokens)
{
    if (!isSemanticHighlightingEnabled())
        return;
    // The pair takes the counter's value before it is raised, so successive publications and
    // clearings carry 0, 1, 2 and so on. Equal token lists can thus still be told apart.
    m_semanticTokens = {tokens, m_semanticTokensGeneration++};
}

void ScrivelLanguageSession::clearSemanticHighlighting()
{
    // Clearing when nothing is held would use up a generation without any change.
    if (m_semanticTokens.first)
        m_semanticTokens = {std::nullopt, m_semanticTokensGeneration++};
}

void ScrivelLanguageSession::requestSemanticHighlightingRefresh()
{
    // Without a server there are no semantic tokens to refresh.
    if (m_disposed || !m_lspConfig)
        return;
    Q_EMIT changed(ScrivelChange::semanticRefresh);
}

bool ScrivelLanguageSession::shouldDeferExpensiveLspWork() const
{
    // The flag and the timers are tested separately because setActivelyEditing(false) can end the
    // burst while a timer still runs, and a pending sync means the server's text is behind.
    return m_activelyEditing || isPending(m_activeEditingTimer) || isPending(m_syncTimer);
}

// --- Post-edit step ---

void ScrivelLanguageSession::watchEditorChange()
{
    // Versions are compared before texts: the whole text is assembled only
    // when a change happened and an open document needs it.
    const bool textChanged = m_document.version() != m_previousTextVersion;
    if (textChanged && m_documentOpen) {
        const QString current = m_document.text();
        const TextSelection now = m_view.selection();
        m_pendingPostEditText = current;
        ensureTimer(m_activeEditingTimer)->start(postEditDelay, false, [this] { endActiveEditing(); });
        // One more UTF-16 code unit and the caret one further: a typed character.
        const bool oneTyped = current.size() == m_previousText.size() + 1
                              && now.extentOffset == m_previousSelection.extentOffset + 1;
        // Going from "ab" with the caret at 2 to "abc" with the caret at 3 counts as typing.
        // Pasting two characters, deleting, or entering an emoji of two UTF-16 units does not, and
        // closes the list.
        if (oneTyped) {
            scheduleCompletionRequest(current, now);
        } else {
            // A request still waiting would reopen the list that is about to close.
            if (m_completionTimer)
                m_completionTimer->stop();
            if (!m_disposed)
                closeSuggestions();
        }
        m_previousText = current;
    }
    // Taken on every notification, caret moves included, and after the comparisons above, which
    // need the earlier values.
    m_previousTextVersion = m_document.version();
    m_previousSelection = m_view.selection();
}

void ScrivelLanguageSession::endActiveEditing()
{
    // Typing's end of active editing and the post-edit step share one timer:
    // a restart by either must neither skip the step nor leave the flag set.
    m_activelyEditing = false;
    // Taking the text out makes the step run once per edit. Without a waiting text only the
    // highlighting is refreshed, which postEditStep() otherwise does itself at its end.
    if (const std::optional<QString> captured = std::exchange(m_pendingPostEditText, std::nullopt))
        postEditStep(*captured);
    else
        requestSemanticHighlightingRefresh();
}

void ScrivelLanguageSession::postEditStep(const QString& capturedText)
{
    if (m_disposed || !m_documentOpen || !m_document.openedFilePath())
        return;
    try {
        if (m_lspConfig && !m_lspConfig->advertisesSemanticTokens())
            m_lspConfig->updateDocument(*m_document.openedFilePath(), capturedText, {});
    } catch (const std::exception& error) {
        ControllerLsp::log(u"LSP document sync failed: "_s, error);
    }
    if (m_cclsHighlightReceived) {
        // The held tokens describe positions in the text before the edit. The new generation marks
        // the clearing as a change.
        m_semanticTokens = {std::nullopt, m_semanticTokensGeneration++};
        scheduleCclsRefresh();
    }
    // Active editing has already ended here, so in practice this depends on whether a sync is
    // still waiting; if one is, the old tokens stay.
    if (m_lspConfig && m_lspConfig->advertisesSemanticTokens() && !shouldDeferExpensiveLspWork())
        m_semanticTokens = {std::nullopt, m_semanticTokensGeneration++};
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
    // A fold starting on the same line wins whatever its length, with the last server ranges tried
    // before the document's own folds.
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
            // Lengths may differ by up to 30% of the earlier fold's. A new range 12 to 37 spans
            // 25; an earlier fold 10 to 30 spans 20, so the difference of 5 is within 6 and its
            // state is carried over. A span of 27 would not be.
            if (std::abs(double(theirs - span)) <= 0.3 * double(theirs))
                return candidate;
            // Leaves only the inner loop; the search goes on one line further away, up to three.
            break; // the first that exists is the only one tried at this distance
        }
    }
    return nullptr;
}

} // namespace

QCoro::Task<void> ScrivelLanguageSession::fetchLSPFoldRanges()
{
    if (!m_lspConfig || !m_document.openedFilePath())
        co_return;
    const std::shared_ptr<LspConfig> client = m_lspConfig;
    QPointer<ScrivelLanguageSession> self(this);
    try {
        auto request = client->getLSPFoldRanges(*m_document.openedFilePath());
        const QVariant result = co_await request;
        // The answer may arrive after the session was destroyed or disposed of.
        if (!self || m_disposed)
            co_return;
        FoldingMap ranges;
        for (const QVariant& entry : result.toList()) {
            if (!isMap(entry))
                continue;
            const auto start = lspMapInt(entry.toMap().value(u"startLine"_s));
            const auto end = lspMapInt(entry.toMap().value(u"endLine"_s));
            // Entries with a missing line, or that do not reach a later line, have nothing to
            // fold.
            if (!start || !end || *start >= *end)
                continue;
            auto range = std::make_shared<FoldRange>(*start, *end);
            // m_lspFoldRanges still holds the previous answer here; it is replaced only after the
            // loop, so what the user folded survives the refresh.
            if (const FoldRangePtr earlier = carriedFold(m_lspFoldRanges, m_document.foldings(), *start, *end)) {
                range->isFolded = earlier->isFolded;
                range->originallyFoldedChildren = earlier->originallyFoldedChildren;
            }
            // Folds are keyed by start line, so of two ranges starting on one line the later entry
            // stays.
            ranges[*start] = range;
        }
        m_lspFoldRanges = ranges.empty() ? std::nullopt : std::optional<FoldingMap>(std::move(ranges));
        m_lspFoldRangesWereAdjusted = false;
        // No kind is set for fold ranges; the signal itself tells the controller to announce the
        // change.
        Q_EMIT changed(0);
    } catch (const std::exception& error) {
        ControllerLsp::log(u"Error fetching LSP fold ranges: "_s, error);
        // The request can fail after the session is gone, so the pointer guards the reset.
        if (self)
            m_lspFoldRanges.reset();
    }
}

void ScrivelLanguageSession::scheduleFoldRangesRefresh()
{
    ensureTimer(m_foldRangesTimer)->start(foldRangesDebounce, false, [this] {
        // A refresh that fires during editing is dropped, not postponed; the next post-edit step
        // schedules another.
        if (m_disposed || !m_documentOpen || shouldDeferExpensiveLspWork())
            return;
        GuardedScope::start(fetchLSPFoldRanges());
    });
}

void ScrivelLanguageSession::adjustLspFoldRangesForLineChange(qint64 line, qint64 delta)
{
    if (!m_lspFoldRanges || delta == 0)
        return;
    FoldingMap shifted;
    for (const auto& [key, range] : *m_lspFoldRanges) {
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
        // A new object is made because the old one is shared by pointer and other holders would
        // see its lines change.
        auto moved = std::make_shared<FoldRange>(start, end);
        moved->isFolded = range->isFolded;
        moved->originallyFoldedChildren = range->originallyFoldedChildren;
        // Stored under the new start line, since lookups such as carriedFold() go by that key.
        shifted[start] = moved;
    }
    m_lspFoldRanges = shifted.empty() ? std::nullopt : std::optional<FoldingMap>(std::move(shifted));
    // Marks the ranges as shifted here and not as the server gave them; the next successful fetch
    // clears it.
    m_lspFoldRangesWereAdjusted = true;
}
