#pragma once
// The document's session with its language server: keeping the server's copy
// of the text in step, what the server pushes (diagnostics, ccls highlights),
// what the editor asks of it (fold ranges, semantic tokens, occurrences of
// the word at the caret, colours, inlay hints, code actions, completions,
// signature help) and the answers it holds. It reads the document and the
// caret; what the server asks to change goes back through the workspace-edit
// handler the controller installs.
//
// Positions the server sees are its own (line and UTF-16 character); they are
// converted to and from document offsets here (lspPositionForOffset) and in
// the controller's text edits, nowhere else.
//
// Parts: connection, sync and pushed messages here (language_session.cpp),
// the decorations and code actions (language_session_decorations.cpp) and
// completion and signature help (language_session_completion.cpp).

#include "services/lsp/lsp_completion.h"
#include "infra/async/generation.h"
#include "services/lsp/lsp_errors.h"
#include "services/lsp/lsp_feature_types.h"
#include "services/lsp/lsp_semantic_tokens.h"
#include "services/scrivel/document_highlight.h"
#include "services/scrivel/fold_range.h"
#include "services/scrivel/inlay_hint.h"
#include "services/scrivel/text_selection.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class AppTimer;
class LspConfig;
class LspWorkspaceEditTarget;
class ScrivelDocument;
class ScrivelView;
struct DocumentChange;
namespace QCoro {
template <typename T>
class Task;
}

// A colour value the language server found in the document; the editor
// shows a chip before its start column.
struct DocumentColor {
    qint64 line = 0;
    qint64 startCharacter = 0;
    qint64 endCharacter = 0;
    quint32 argb = 0;
    bool operator==(const DocumentColor&) const = default;
};

// The editor host's say on when the session's features may run: semantic
// highlighting, the analysis the editor waits for, and the definition links.
class ScrivelLanguageGates {
public:
    virtual ~ScrivelLanguageGates() = default;
    virtual bool semanticHighlightingReady() const = 0;
    virtual bool analysisReady() const = 0;
    virtual bool definitionLinksReady() const = 0;
};

// The control that draws the suggestion list and the code actions: with one
// installed, completions are asked for and opened; without, none is (an
// undrawn list would take the Return and Tab of the user's typing).
class ScrivelLanguageDisplay {
public:
    virtual ~ScrivelLanguageDisplay() = default;
    // The control's completion request (the user asked for suggestions).
    virtual void suggest() = 0;
    // The control's code-action request.
    virtual void showCodeActions() = 0;
};

class ScrivelLanguageSession : public QObject {
    Q_OBJECT
public:
    ScrivelLanguageSession(ScrivelDocument& document, const ScrivelView& view);
    ~ScrivelLanguageSession() override;

    // --- Connection ---
    const std::shared_ptr<LspConfig>& lspConfig() const { return m_lspConfig; }
    // Stores the connection (none detaches); with one, finishes the server's
    // handshake when needed and opens the document.
    QCoro::Task<void> attachLanguageServer(std::shared_ptr<LspConfig> connection);
    // Opens the bound document on the server (without waiting).
    void openDocument();
    bool documentOpen() const { return m_documentOpen; }
    // Sends what the server has not seen yet and opens the document when the
    // server does not have it; never fails (errors are logged).
    QCoro::Task<void> syncDocumentToLanguageServer();
    // Runs the edits the server asks for on this document (the controller's).
    void setWorkspaceEditHandler(std::function<QCoro::Task<bool>(QVariant edit)> handler);
    void dispose();

    // --- Positions as the server counts them (line, UTF-16 character) ---
    QVariantMap lspPositionForOffset(ScalarOffset offset) const;
    QVariantMap lspRangeForOffsets(ScalarOffset start, ScalarOffset end) const;
    int lspColumnForOffset(ScalarOffset offset) const;

    // --- Keeping the server's copy in step ---
    // An edit about to replace [start, end) of the current text is sent as a
    // ranged change (when the server takes ranged changes); every other
    // change of the document sends the whole text.
    void queueRangedChange(ScalarOffset start, ScalarOffset end, const QString& text);
    // Whether edits go to the server as whole texts (a server without
    // semantic tokens) rather than as ranged changes.
    bool usesFullTextSync() const;
    void scheduleFullSync();
    // A user's edit: the whole text follows, and the editing counts as
    // active for the post-edit step.
    void noteUserEdit();
    void markActiveEditing();
    // The caret moved or the text was replaced: the editing burst is over.
    void setActivelyEditing(bool editing) { m_activelyEditing = editing; }
    bool activelyEditing() const { return m_activelyEditing; }
    // While the user is editing, or an edit is still on its way, expensive
    // requests wait.
    bool shouldDeferExpensiveLspWork() const;
    // The notification watcher, run first for every notification of the
    // editor: a typed character asks for completions, anything else closes
    // them; the post-edit step follows the edits.
    void watchEditorChange();

    // --- Server fold ranges, by start line; none when it gave none ---
    const std::optional<FoldingMap>& lspFoldRanges() const { return m_lspFoldRanges; }
    bool lspFoldRangesWereAdjusted() const { return m_lspFoldRangesWereAdjusted; }
    QCoro::Task<void> fetchLSPFoldRanges();
    void adjustLspFoldRangesForLineChange(qint64 line, qint64 delta);

    // --- Semantic tokens (none: cleared) and their generation ---
    const std::pair<std::optional<QList<LspSemanticToken>>, qint64>& semanticTokens() const { return m_semanticTokens; }
    void publishSemanticTokens(const QList<LspSemanticToken>& tokens);
    void clearSemanticHighlighting();
    void requestSemanticHighlightingRefresh();
    // The editor host's gates (not owned); none answers ready to each.
    void setGates(const ScrivelLanguageGates* gates) { m_gates = gates; }
    bool isSemanticHighlightingEnabled() const { return !m_gates || m_gates->semanticHighlightingReady(); }
    bool isLspAnalysisReady() const { return !m_gates || m_gates->analysisReady(); }
    // Semantic tokens from the symbols of a ccls highlight notification.
    QList<LspSemanticToken> convertCclsSymbolsToTokens(const QVariantList& symbols) const;

    // --- Diagnostics ---
    void setDiagnostics(QList<LspErrors> list);
    const QList<LspErrors>& diagnostics() const { return m_diagnostics; }

    // --- Decorations and code actions (language_session_decorations.cpp) ---
    void scheduleDocumentHighlightsRefresh(int line, int character);
    QCoro::Task<void> fetchDocumentHighlights(int line, int character);
    void clearDocumentHighlights();
    const QList<DocumentHighlight>& documentHighlights() const { return m_documentHighlights; }
    QCoro::Task<void> fetchDocumentColors();
    const QList<DocumentColor>& documentColors() const { return m_documentColors; }
    void setDocumentColors(QList<DocumentColor> colors);
    // While shown, the document is read-only.
    QCoro::Task<void> showInlayHints();
    void hideInlayHints();
    const QList<InlayHint>& inlayHints() const { return m_inlayHints; }
    bool inlayHintsShown() const { return m_inlayHintsShown; }
    // The code actions of the whole document (language-server maps), or none.
    const std::optional<QVariantList>& codeActions() const { return m_codeActions; }
    // The display's code-action request, else nothing.
    void getCodeAction();
    // The control drawing the suggestion list and code actions (not owned);
    // none closes nothing but asks for and opens no completion.
    void setDisplay(ScrivelLanguageDisplay* display) { m_display = display; }
    // Go to definition: the host's handler (the gates' definitionLinksReady
    // says when); the links show only with a handler.
    void setGoToDefinitionHandler(std::function<void(ScalarOffset offset, QPointF globalPosition)> handler)
    {
        m_goToDefinitionHandler = std::move(handler);
    }
    bool definitionLinksEnabled() const;
    bool hasGoToDefinitionHandler() const { return bool(m_goToDefinitionHandler); }
    void goToDefinition(ScalarOffset offset, QPointF globalPosition) const;

    // --- Completion and signature help (language_session_completion.cpp) ---
    // The list shown, or none (closed); when it came from the server,
    // completionItems() holds the proposal behind each entry.
    const std::optional<QStringList>& suggestions() const { return m_suggestions; }
    // The snippet entries at the list's head, in order.
    const QList<CustomCodeSnippet>& snippetSuggestions() const { return m_snippetSuggestions; }
    // Replaces the shown list (none closes it). Emits suggestionsChanged on a
    // change.
    void setSuggestions(std::optional<QStringList> labels, QList<CustomCodeSnippet> snippets = {});
    void closeSuggestions();
    // The number of leading entries of the shown list that are snippets.
    int leadingSnippetCount() const;
    const QList<LspCompletion>& completionItems() const { return m_completionItems; }
    void setCompletionItems(QList<LspCompletion> items) { m_completionItems = std::move(items); }
    std::optional<int> selectedSuggestion() const { return m_selectedSuggestion; }
    void setCurrentlySelectedSuggestion(std::optional<int> index) { m_selectedSuggestion = index; }
    // The rank of a label for the typed prefix: higher first.
    static int scoreMatch(const QString& label, const QString& prefix);
    // Whether a proposal stays in the list for the typed prefix: its filter
    // text (else its label) holds the prefix's characters in order, in any
    // case.
    static bool matchesPrefix(const LspCompletion& item, const QString& prefix);
    // Orders the proposals by score, then by label (UTF-16 code units).
    static void sortSuggestions(QList<LspCompletion>& items, const QString& prefix);
    // The identifier prefix that ends at the offset of the text (or in the
    // typing buffer when one is active).
    QString getCurrentWordPrefix(const QString& text, ScalarOffset offset) const;
    // The identifier prefix that ends at the offset, read from its line.
    QString getCurrentWordPrefixAt(ScalarOffset offset) const;
    void requestCompletionsAtCursor();
    // The display's completion request, else the server's at the caret.
    void triggerSuggest();
    // Whether a display draws the suggestion list (setDisplay).
    bool suggestionListShown() const { return m_display != nullptr; }
    QCoro::Task<void> callSignatureHelp();
    const std::optional<LspSignatureHelps>& signatureHelp() const { return m_signatureHelp; }

    // The test seam: what the session checks drive and read directly.
    class Testing;

Q_SIGNALS:
    // The session changed what the editor shows (the kinds of ScrivelChange;
    // none for fold ranges): the controller announces it now.
    void changed(quint32 kinds);
    void diagnosticsChanged();
    void codeActionsChanged();
    void signatureHelpChanged();
    // The shown completion list changed (opened, replaced or closed).
    void suggestionsChanged();

private:
    void documentChanged(const DocumentChange& change);
    void scheduleLspFlush();
    QCoro::Task<void> flushLspDocumentSync();
    QCoro::Task<void> openDocumentNow();
    void startLspResponseListener();
    void stopLspResponseListener();
    void handleLspMessage(const QVariantMap& message);
    void handleDiagnosticsMessage(const QVariant& params);
    void handleCclsHighlight(const QVariant& params);
    void sendWholeTextAndSave();
    void scheduleFoldRangesRefresh();
    void postEditStep(const QString& capturedText);
    // The one callback of the active-editing timer: ends active editing and
    // runs the post-edit step when one waits, whichever of the two restarted
    // it.
    void endActiveEditing();
    void scheduleCompletionRequest(const QString& text, const TextSelection& selection);
    void requestCompletions(int column, qint64 line, const QString& prefix, bool force = false);
    // Shows what of the server's last answer matches the prefix, best first;
    // closes the list when nothing does.
    void narrowSuggestions(const QString& prefix);
    // The word typed at the caret while the caret is still in the word a
    // request was made for (at `column` after `prefix` on `line`); none once
    // the user has left it.
    std::optional<QString> wordStillAt(qint64 line, int column, const QString& prefix) const;
    QCoro::Task<void> fetchCompletions(quint64 id, QString prefix, qint64 line, int column);
    void scheduleDocumentColorRefresh();
    void scheduleCodeActionRefresh();
    QCoro::Task<void> fetchCodeActions();
    void scheduleCclsRefresh();

    ScrivelDocument& m_document;
    const ScrivelView& m_view;
    bool m_disposed = false;

    std::shared_ptr<LspConfig> m_lspConfig;
    std::shared_ptr<LspWorkspaceEditTarget> m_editTarget;
    std::function<QCoro::Task<bool>(QVariant)> m_workspaceEditHandler;
    QList<QMetaObject::Connection> m_subscriptions;
    bool m_documentOpen = false;

    // Sync: the ranged changes queued, or a whole text to send (its value
    // is read when it is sent).
    QList<QVariantMap> m_pendingContentChanges;
    std::optional<QString> m_pendingSyncText;
    // A ranged change was queued for the edit being made.
    bool m_rangedChangeQueued = false;
    std::unique_ptr<AppTimer> m_syncTimer;
    std::unique_ptr<AppTimer> m_activeEditingTimer;
    bool m_activelyEditing = false;
    std::optional<QString> m_pendingPostEditText;
    // The notification watcher's last look at the document.
    qint64 m_previousTextVersion = -1;
    QString m_previousText;
    TextSelection m_previousSelection;

    std::optional<FoldingMap> m_lspFoldRanges;
    bool m_lspFoldRangesWereAdjusted = false;
    std::unique_ptr<AppTimer> m_foldRangesTimer;

    std::pair<std::optional<QList<LspSemanticToken>>, qint64> m_semanticTokens{std::nullopt, 0};
    qint64 m_semanticTokensGeneration = 0;
    const ScrivelLanguageGates* m_gates = nullptr;
    bool m_cclsHighlightReceived = false;
    bool m_cclsResyncSent = false;
    std::unique_ptr<AppTimer> m_cclsTimer;

    QList<LspErrors> m_diagnostics;
    QList<DocumentHighlight> m_documentHighlights;
    bool m_highlightsFetchInFlight = false;
    std::unique_ptr<AppTimer> m_documentHighlightTimer;
    QList<DocumentColor> m_documentColors;
    std::unique_ptr<AppTimer> m_documentColorTimer;
    QList<InlayHint> m_inlayHints;
    bool m_inlayHintsShown = false;
    bool m_readOnlyBeforeInlayHints = false;
    std::optional<QVariantList> m_codeActions;
    std::unique_ptr<AppTimer> m_codeActionTimer;
    std::function<void(ScalarOffset, QPointF)> m_goToDefinitionHandler;

    // Completion.
    std::optional<QStringList> m_suggestions;
    QList<CustomCodeSnippet> m_snippetSuggestions;
    QList<LspCompletion> m_completionItems;
    // The server's whole last answer, which the shown list narrows as the
    // word is typed on; emptied when the list closes.
    QList<LspCompletion> m_receivedCompletions;
    std::optional<int> m_selectedSuggestion;
    std::unique_ptr<AppTimer> m_completionTimer;
    Generation m_completionRequests;
    std::optional<QString> m_lastCompletionKey;
    struct QueuedCompletion {
        int column = 0;
        QString path;
        qint64 line = 0;
        QString prefix;
    };
    std::optional<QueuedCompletion> m_pendingCompletion;
    ScrivelLanguageDisplay* m_display = nullptr;
    std::optional<LspSignatureHelps> m_signatureHelp;
    // Signature requests made; only the newest one's answer is kept.
    Generation m_signatureHelpRequests;
};

// Reaches the session's internals for its checks and the completion
// benchmark; production code goes through the public interface.
class ScrivelLanguageSession::Testing {
public:
    explicit Testing(ScrivelLanguageSession& session) : m_session(session) {}

    // A connection taken as it is: no handshake, nothing opened.
    void setLspConfig(std::shared_ptr<LspConfig> connection) { m_session.m_lspConfig = std::move(connection); }
    void setDocumentOpen(bool open) { m_session.m_documentOpen = open; }
    bool cclsHighlightReceived() const { return m_session.m_cclsHighlightReceived; }
    // A newer request was made: answers on their way are dropped.
    void supersedeCompletionRequests() { m_session.m_completionRequests.invalidate(); }
    void setLspFoldRanges(std::optional<FoldingMap> ranges) { m_session.m_lspFoldRanges = std::move(ranges); }
    std::optional<QString> pendingCompletionPrefix() const
    {
        if (!m_session.m_pendingCompletion)
            return std::nullopt;
        return m_session.m_pendingCompletion->prefix;
    }
    const std::optional<QString>& lastCompletionKey() const { return m_session.m_lastCompletionKey; }
    void setLastCompletionKey(std::optional<QString> key) { m_session.m_lastCompletionKey = std::move(key); }
    const QList<QVariantMap>& pendingContentChanges() const { return m_session.m_pendingContentChanges; }
    const QString& previousText() const { return m_session.m_previousText; }

private:
    ScrivelLanguageSession& m_session;
};
