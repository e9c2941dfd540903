#pragma once
// The document of one open file: its text in the native rope, the typing
// buffer, the selection and secondary carets, the folded ranges, the undo
// history it reports to and the mailbox the render box reads.
//
// Invariants:
//  - every position is a scalar offset; UTF-16 appears only at the platform
//    text input, language-server positions and laid-out text, converted there
//    with the ScalarOffsets functions;
//  - documentVersion rises with every change of the text, and the full text is
//    assembled at most once per version;
//  - while the typing buffer is dirty, the rope still holds the old line and
//    every reader presents the buffered one in its place; the selection then
//    lives in cachedSelection only;
//  - sortedFoldStarts and sortedFoldEnds always describe exactly the folded
//    ranges of foldings.
//
// The controller's operations are split by concern: document model and
// selection here (controller.cpp), the typing buffer (controller_buffer.cpp),
// edit commands (controller_edit.cpp), caret movement and secondary carets
// (controller_caret.cpp), line commands (controller_lines.cpp), undo recording
// and replay (controller_undo.cpp), folding (controller_folding.cpp), the
// platform text input (controller_text_input.cpp), completion
// (controller_completion.cpp) and the language-server session
// (controller_lsp.cpp).

#include "services/lsp/lsp_completion.h"
#include "services/lsp/lsp_errors.h"
#include "services/lsp/lsp_feature_types.h"
#include "services/scrivel/document_highlight.h"
#include "services/scrivel/inlay_hint.h"
#include "services/lsp/lsp_semantic_tokens.h"
#include "services/lsp/lsp_workspace_edit.h"
#include "services/scrivel/fold_range.h"
#include "services/scrivel/rope.h"
#include "services/scrivel/text_input_value.h"
#include "services/scrivel/text_selection.h"
#include "services/scrivel/undo_redo.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QVariantMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppTimer;
class LspConfig;
class LspWorkspaceEditTarget;
namespace QCoro {
template <typename T>
class Task;
}

// Decorations the render box reads; nothing in this system creates them.
struct LineDecoration {
    qint64 line = 0;
};
struct GutterDecoration {
    qint64 line = 0;
};
struct VirtualRemovedBlock {
    qint64 afterLine = 0;
    QStringList lines;
};

// A colour value the language server found in the document; the editor
// shows a chip before its start column.
struct DocumentColor {
    qint64 line = 0;
    qint64 startCharacter = 0;
    qint64 endCharacter = 0;
    quint32 argb = 0;
    bool operator==(const DocumentColor&) const = default;
};

// One search match to paint (document offsets, end exclusive).
struct SearchHighlight {
    qint64 start = 0;
    qint64 end = 0;
    bool isCurrent = false;
};

// An input method's composition: the composing text is not in the document;
// it is shown at offset, with the input method's caret inside it (UTF-16).
struct ImeComposition {
    qint64 offset = 0;
    QString composingText;
    int caretInComposition = 0;
    QString displayText;
    bool operator==(const ImeComposition&) const = default;
};

class ScrivelController : public QObject {
    Q_OBJECT
public:
    ScrivelController();
    ~ScrivelController() override;

    // --- Text and lines (each includes a dirty typing buffer) ---
    QString text() const;
    void setText(const QString& text);
    qint64 length() const;
    qint64 lineCount() const;
    QString getLineText(qint64 line) const;
    qint64 getLineStartOffset(qint64 line) const;
    qint64 getLineAtOffset(qint64 offset) const;
    // The rope's line cache; the typing buffer is not consulted.
    QStringList getLinesRange(qint64 firstLine, qint64 endLine) const;
    std::optional<qint64> bufferedLine() const { return bufferLineIndex; }
    // The version at which the text was last assembled (-1: never).
    qint64 cachedTextVersion() const { return m_cachedTextVersion; }
    qint64 bufferCursorColumn() const;

    static qint64 scalarToUtf16Offset(QStringView text, qint64 scalarOffset);
    static qint64 utf16ToScalarOffset(QStringView text, qint64 utf16Offset);
    static qint64 scalarToStringIndex(QStringView text, qint64 count);

    // --- Selection ---
    TextSelection selection() const;
    // The selection held to the text: the setter keeps offsets past its end
    // (meant for a longer text, a replaced file's), which read as the end.
    TextSelection selectionInText() const;
    void setSelection(const TextSelection& selection);
    void setSelectionSilently(const TextSelection& selection);
    void setSelectionImmediately(const TextSelection& selection);

    // --- Listeners: the changed() signal, in connection order ---
    void notifyListeners();

    // --- File binding ---
    // Reads the file as UTF-8 and assigns its text. A failed read throws
    // FileSystemException and leaves both the text and the bound path as
    // they were.
    void setOpenedFile(const QString& path);
    void bindOpenedFile(const QString& path);
    bool isBoundToFile(const QString& path) const;

    // --- Render box ---
    QList<LineDecoration> lineDecorations() const { return m_lineDecorations; }
    QList<GutterDecoration> gutterDecorations() const { return m_gutterDecorations; }
    QList<VirtualRemovedBlock> virtualRemovedBlocks() const { return m_virtualRemovedBlocks; }
    void clearDirtyRegion();
    void setViewportScrollHandlers(
        std::function<std::pair<double, double>()> capture, std::function<void(double, double)> restore);
    // Throws std::logic_error without a render box and std::out_of_range for a
    // line outside the document.
    void scrollToLine(qint64 line, bool flashLine = true);

    void dispose();

    // --- Typing buffer (controller_buffer.cpp) ---
    bool hasDirtyBuffer() const { return bufferLineIndex.has_value() && bufferDirty; }

    // --- Edit commands (controller_edit.cpp) ---
    void replaceRange(qint64 start, qint64 end, const QString& text, bool preserveOldCursor = false);
    void insertText(const QString& text, qint64 line, qint64 character);
    void insertAtCurrentCursor(const QString& text, bool replaceTypedChar = false);
    void handleInsertion(qint64 offset, const QString& text, TextSelection selectionAfter);
    void handleReplacement(TextRange range, const QString& text, TextSelection selectionAfter);
    void backspace();
    // The forward delete key (the command's own name is a C++ keyword).
    void deleteForward();
    void insertAtAllCursors(const QString& text);
    void backspaceAtAllCursors();
    void deleteAtAllCursors();
    void copy();
    void cut();
    // Reads the clipboard at once (Qt's clipboard answers synchronously).
    void paste();
    static QString tabSpace();

    // --- Caret movement and secondary carets (controller_caret.cpp) ---
    void pressHomeKey(bool shift);
    void pressEndKey(bool shift);
    void pressLetfArrowKey(bool shift);
    void pressUpArrowKey(bool shift);
    void pressDownArrowKey(bool shift);
    void pressDocumentHomeKey(bool shift);
    void pressDocumentEndKey(bool shift);
    void selectAll();
    void addMultiCursor(qint64 line, qint64 character);
    void clearMultiCursors();
    bool hasMultiCursors() const { return !multiCursorList.isEmpty(); }
    QList<MultiCursor> multiCursors() const { return multiCursorList; }
    void moveMultiCursorsUp(bool shift);
    void moveMultiCursorsDown(bool shift);
    void moveMultiCursorsLeft(bool shift);
    void moveMultiCursorsRight(bool shift);
    // The Alt (Option) key state the vertical moves consult; the keyboard's
    // when unset.
    std::function<bool()> isAltPressed;

    // --- Line and comment commands (controller_lines.cpp) ---
    void indent();
    void unindent();
    void toggleLineComment();
    void duplicateLine();
    void moveLineUp();
    void moveLineDown();

    // --- Completion (controller_completion.cpp) ---
    void closeSuggestions();
    // Replaces the shown list (none closes it); `snippets` are the snippet
    // entries at its head, in order. Emits suggestionsChanged on a change.
    void setSuggestions(std::optional<QStringList> labels, QList<CustomCodeSnippet> snippets = {});
    // The number of leading entries of the shown list that are snippets:
    // those of snippetSuggestions whose triggers still head the list.
    int leadingSnippetCount() const;
    // The rank of a label for the typed prefix: higher first.
    static int scoreMatch(const QString& label, const QString& prefix);
    // Orders the proposals by score, then by label (UTF-16 code units).
    static void sortSuggestions(QList<LspCompletion>& items, const QString& prefix);
    // The identifier prefix that ends at the offset of the text (or in the
    // typing buffer when one is active).
    QString getCurrentWordPrefix(const QString& text, qint64 offset) const;
    // The identifier prefix that ends at the offset, read from its line.
    QString getCurrentWordPrefixAt(qint64 offset) const;
    void requestCompletionsAtCursor();
    // Accepts the proposal at the index (clamped); a shown text without a
    // server proposal behind it replaces the typed word.
    QCoro::Task<void> acceptSuggestion(int selectedIndex = 0);
    QCoro::Task<void> callSignatureHelp();
    void setCurrentlySelectedSuggestion(std::optional<int> index);

    // --- Undo (controller_undo.cpp) ---
    void setUndoController(UndoRedoController* controller);

    // --- Folding (controller_folding.cpp) ---
    const FoldingMap& foldings() const { return m_foldings; }
    void setFoldings(FoldingMap foldings);
    void rebuildFoldSortedCache();
    bool isLineInFoldedRegion(qint64 line) const;
    std::optional<qint64> getFoldStartForLine(qint64 line) const;
    FoldRangePtr getFoldRangeAtCurrentLine(qint64 line) const;

    // --- Platform text input (controller_text_input.cpp) ---
    bool hasActiveComposition() const;
    static constexpr std::chrono::milliseconds connectionSyncDelay{50};
    static constexpr qint64 projectionMaxLength = 4096;
    // The projection as the platform's editing value (UTF-16).
    TextInputValue currentTextEditingValue();
    // The platform's reports: a list of edits, or a whole new value.
    void updateEditingValueWithDeltas(const QList<TextInputDelta>& deltas);
    void updateEditingValue(const TextInputValue& value);
    // The platform closed the connection: an uncommitted composition is
    // dropped.
    void connectionClosed();
    // The value the platform holds: the composition mirror while composing,
    // else the projection.
    TextInputValue platformEditingValue();

    // --- Language-server session (controller_lsp.cpp) ---
    void requestSemanticHighlightingRefresh();
    // Stores the connection (none detaches); with one, finishes the server's
    // handshake when needed and opens the document.
    QCoro::Task<void> attachLanguageServer(std::shared_ptr<LspConfig> connection);
    // Sends what the server has not seen yet and opens the document when the
    // server does not have it; never fails (errors are logged).
    QCoro::Task<void> syncDocumentToLanguageServer();
    // Applies what a code action, a command, a workspace edit or a list of
    // edits holds for this document, keeping the caret's line and column and
    // the scroll position, and runs the command it carries; false when
    // nothing was applied or run.
    QCoro::Task<bool> applyWorkspaceEdit(QVariant params);
    // Text edits in language-server positions (UTF-16), converted against one
    // state of the document and applied from the highest start down (equal
    // starts: the later edit first); false for an empty list.
    bool applyLspTextEdits(const QList<LspTextEdit>& edits);
    // The position of a document offset as the server counts it.
    QVariantMap lspPositionForOffset(qint64 offset) const;
    QVariantMap lspRangeForOffsets(qint64 start, qint64 end) const;
    bool shouldDeferExpensiveLspWork() const;
    QCoro::Task<void> fetchLSPFoldRanges();
    void adjustLspFoldRangesForLineChange(qint64 line, qint64 delta);
    void publishSemanticTokens(const QList<LspSemanticToken>& tokens);
    void clearSemanticHighlighting();

    // --- Decorations and code actions (controller_lsp_decorations.cpp) ---
    void scheduleDocumentHighlightsRefresh(int line, int character);
    QCoro::Task<void> fetchDocumentHighlights(int line, int character);
    void clearDocumentHighlights();
    QCoro::Task<void> fetchDocumentColors();
    QCoro::Task<void> showInlayHints();
    void hideInlayHints();
    QList<DocumentHighlight> documentHighlights() const { return documentHighlightList; }
    QList<InlayHint> inlayHints() const { return inlayHintList; }
    // Semantic tokens from the symbols of a ccls highlight notification.
    QList<LspSemanticToken> convertCclsSymbolsToTokens(const QVariantList& symbols) const;
    bool isSemanticHighlightingEnabled() const { return !semanticHighlightingGate || semanticHighlightingGate(); }
    bool isLspAnalysisReady() const { return !semanticTokensGate || semanticTokensGate(); }
    bool definitionLinksEnabled() const { return goToDefinitionHandler && (!goToDefinitionGate || goToDefinitionGate()); }
    void setDiagnostics(QList<LspErrors> list);
    const QList<LspErrors>& diagnostics() const { return m_diagnostics; }
    // The control's completion request, else nothing (no server to ask).
    void triggerSuggest();
    // The control's code-action request, else nothing.
    void getCodeAction();

    // --- State ---
    Rope rope;
    qint64 documentVersion = 0;
    bool isDisposed = false;
    bool readOnly = false;
    std::optional<QString> openedFilePath;

    // Typing buffer.
    std::optional<qint64> bufferLineIndex;
    QString bufferText;
    qint64 bufferStartOffset = 0;
    qint64 bufferOriginalLength = 0;
    bool bufferDirty = false;
    // bufferText split at "\n", kept until the buffer changes (null = stale).
    mutable std::optional<QStringList> bufferLines;
    std::unique_ptr<AppTimer> bufferFlushTimer;
    bool bufferedEditPending = false;

    // Render-box mailbox: set by changes, read and cleared by the render box.
    std::optional<TextRange> dirtyRange;
    std::optional<qint64> dirtyLine;
    bool lineStructureChanged = false;
    bool selectionChanged = false;
    bool compositionChanged = false;
    bool multiCursorsChanged = false;
    bool searchHighlightsChanged = false;
    bool inlayHintsChanged = false;
    bool documentColorsChanged = false;
    bool documentHighlightsChanged = false;
    bool semanticRefreshRequested = false;
    bool virtualBlocksChanged = false;
    bool revealCaretImmediately = false;
    bool scrollWithoutFlash = false;
    bool viewportHold = false;
    QList<SearchHighlight> searchHighlights;
    QList<DocumentColor> documentColors;
    std::function<void(qint64)> renderScrollToLine;
    std::function<std::pair<double, double>()> captureViewport;
    std::function<void(double, double)> restoreViewport;

    QList<MultiCursor> multiCursorList;
    QList<qint64> sortedFoldStarts;
    QList<qint64> sortedFoldEnds;

    // Platform text input: the window of the document the platform sees
    // (scalar offsets, selection and composing relative to its start).
    bool projectionDirty = true;
    QString projectionText;
    qint64 projectionStart = 0;
    TextSelection projectionSelection;
    TextRange projectionComposing = TextRange::collapsed(-1);
    // UTF-16 of the projection, as last sent.
    std::optional<TextSelection> lastSentSelection;
    bool applyingPlatformUpdate = false;
    TextRange documentComposing = TextRange::collapsed(-1);
    std::optional<TextSelection> preCompositionSelection;
    std::optional<ImeComposition> composition;
    bool lastEditWasDeletion = false;
    std::optional<QString> lastInsertedCharacter;
    std::function<void()> resetImeConnection;
    ScrivelTextInputConnection* inputConnection = nullptr;
    ScrivelInputFocus* focusNode = nullptr;
    std::unique_ptr<AppTimer> connectionSyncTimer;
    // The composition mirror: the platform's value while composing (UTF-16)
    // and its base in the document; committedText is the part of mirrorText
    // already in the document.
    TextInputValue mirror;
    qint64 mirrorBaseOffset = 0;
    QString committedText;
    // A selected text deleted from the document for a composition while the
    // platform still shows it (UTF-16 start in the mirror; -1: none).
    qint64 lingeringDeletionStart = -1;
    qint64 lingeringDeletionLength = 0;
    QString lingeringDeletionText;
    QString compositionDisplayText;
    QString lastComposingText;
    std::optional<CompoundOperationHandle> compositionUndoGroup;

    // Language-server session.
    std::shared_ptr<LspConfig> lspConfig;
    QList<QVariantMap> pendingContentChanges;
    std::optional<QString> pendingSyncText;
    std::unique_ptr<AppTimer> lspSyncTimer;
    // The server's fold ranges by start line; none when it gave none.
    std::optional<FoldingMap> lspFoldRanges;
    bool lspFoldRangesWereAdjusted = false;
    std::unique_ptr<AppTimer> foldRangesTimer;
    // The semantic-token channel: the tokens (none: cleared) and their generation.
    std::pair<std::optional<QList<LspSemanticToken>>, qint64> semanticTokensNotifier{std::nullopt, 0};
    qint64 semanticTokensGeneration = 0;
    bool cclsHighlightReceived = false;
    bool cclsResyncSent = false;
    std::unique_ptr<AppTimer> cclsTimer;
    // Completion.
    QList<LspCompletion> completionItems;
    std::unique_ptr<AppTimer> completionTimer;
    qint64 completionRequestSequence = 0;
    std::optional<QString> lastCompletionKey;
    struct QueuedCompletion {
        int column = 0;
        QString path;
        qint64 line = 0;
        QString prefix;
    };
    std::optional<QueuedCompletion> pendingCompletion;
    bool acceptingSuggestion = false;
    std::optional<int> selectedSuggestionNotifier;
    std::optional<LspSignatureHelps> signatureHelpNotifier;
    // Signature requests made; only the newest one's answer is kept.
    qint64 signatureHelpSequence = 0;
    std::function<void()> completionTrigger;
    // Installed by the control that draws the suggestion list. Unset, no
    // completion is requested or opened: an undrawn list would take the
    // Return and Tab of the user's typing.
    std::function<bool()> suggestionListDisplay;
    // Decorations and code actions.
    QList<DocumentHighlight> documentHighlightList;
    bool highlightsFetchInFlight = false;
    std::unique_ptr<AppTimer> documentHighlightTimer;
    std::unique_ptr<AppTimer> documentColorTimer;
    QList<InlayHint> inlayHintList;
    bool inlayHintsShown = false;
    bool readOnlyBeforeInlayHints = false;
    std::optional<QVariantList> codeActionsNotifier;
    std::unique_ptr<AppTimer> codeActionTimer;
    // Hooks of the editor host (unset: ready) and of the control.
    std::function<bool()> semanticHighlightingGate;
    std::function<bool()> semanticTokensGate;
    std::function<bool()> goToDefinitionGate;
    std::function<void(qint64 offset, QPointF globalPosition)> goToDefinitionHandler;
    std::function<void()> suggestHandler;
    std::function<void()> codeActionHandler;
    bool lspDocumentOpen = false;
    bool incrementalSyncInProgress = false;
    std::unique_ptr<AppTimer> activeEditingTimer;
    bool activelyEditing = false;
    // The completion list shown, or none (closed); when it came from the
    // server, completionItems holds the proposal behind each entry.
    std::optional<QStringList> suggestionsNotifier;
    // The snippet entries the control merged in front of the list.
    QList<CustomCodeSnippet> snippetSuggestions;
    qint64 previousTextVersion = -1;
    QString previousText;
    TextSelection previousSelection;

    QPointer<UndoRedoController> undoController;

Q_SIGNALS:
    // The listener list: every change of text, selection, carets, folds or
    // decorations ends with it.
    void changed();
    void diagnosticsChanged();
    void codeActionsChanged();
    void signatureHelpChanged();
    // The shown completion list changed (opened, replaced or closed).
    void suggestionsChanged();

public:
    // The test seam: the internals the document checks drive directly.
    class Testing;

private:
    // Stores the selection without notifying or clamping to the text.
    void storeSelection(const TextSelection& selection);
    // Typing buffer.
    void initBuffer(qint64 line);
    void scheduleFlush();
    void flushBuffer();
    void markActiveEditing();
    // Edit commands.
    void handleDeletion(TextRange range, TextSelection selectionAfter);
    static bool isAlpha(const QString& text);
    void updateMultiCursorsFromList(const QList<MultiCursor>& cursors);
    // Line commands and completion.
    QString lineCommentPrefix() const;
    TextSelection duplicateLineRange(const TextSelection& selection) const;
    QString duplicateLineInsertPrefix(const TextSelection& range, const QString& text) const;
    // Undo recording and replay.
    void recordInsertion(qint64 offset, const QString& text, TextSelection before, TextSelection after);
    void recordDeletion(qint64 offset, const QString& text, TextSelection before, TextSelection after);
    void recordReplacement(
        qint64 offset, const QString& oldText, const QString& newText, TextSelection before, TextSelection after);
    void recordEdit(EditOperationPtr entry);
    void patchLastCompoundMultiCursors(const QList<MultiCursor>& after, const QList<MultiCursor>& before);
    void applyUndoRedoOperation(const EditOperation& entry);
    void restoreMultiCursorsFromOperation(const EditOperation& entry);
    bool undoApplying() const;
    // Folding.
    FoldRangePtr foldedRangeForOffsets(qint64 start, qint64 end) const;
    qint64 exclusiveFoldEndOffset(const FoldRange& range) const;
    TextSelection selectionExpandedForFoldedHeader(const TextSelection& selection) const;
    bool tryDeleteFoldedRangeAtCaretLine(qint64 offset, TextSelection selectionBefore);
    bool tryDeleteFoldedRangeFromSelection(const TextSelection& selection, TextSelection selectionBefore);
    void deleteEntireFold(const FoldRangePtr& range, TextSelection selectionBefore);
    void removeFoldFromBookkeeping(const FoldRangePtr& range);
    // Platform text input.
    void commitCompositionAndRemapSelection(TextSelection& selection);
    void commitCompositionInPlace();
    void invalidateImeSnapshotAndScheduleSync();
    void syncToConnection();
    void scheduleSyncToConnection();
    void ensureImeProjection();
    qint64 localImeOffsetToGlobal(qint64 utf16) const;
    TextSelection localImeSelectionToGlobal(const TextSelection& selection) const;
    void trackImeComposing(const TextRange& composing, const TextSelection& platformSelection, const QString& text);
    bool platformValueDivergesFromProjection(const QList<TextInputDelta>& deltas) const;
    void maybeAcquireFocusForInput();
    void clearLingeringDeletion();
    // Input-method composition (controller_composition.cpp).
    void processComposition(const QList<TextInputDelta>& deltas, const TextInputValue* value);
    std::optional<TextSelection> selectionToReplaceForComposition() const;
    void seedImeMirrorIfIdle();
    void reconcileCommittedToDocument(const TextInputValue& value);
    void applyLingeringSelectionDeletion(qint64 position, const QString& text);
    void finishImeMirrorUpdate(const TextInputValue& value);
    void updateCompositionOverlayFromMirror();
    void beginImeCompositionUndoGroup(bool hasComposingRange);
    void endImeCompositionUndoGroupIfIdle();
    // Language-server session.
    void scheduleLspFullSync();
    void scheduleLspSyncAfterMutation();
    void scheduleLspIncrementalSync(qint64 start, qint64 end, const QString& text);
    // Whether edits go to the server as whole texts (a server without
    // semantic tokens) rather than as ranged changes.
    bool usesFullTextSync() const;
    void openDocumentInLsp();
    QCoro::Task<void> openDocumentInLspNow();
    QCoro::Task<void> flushLspDocumentSync();
    void scheduleLspFlush();
    void startLspResponseListener();
    void stopLspResponseListener();
    void handleLspMessage(const QVariantMap& message);
    void handleDiagnosticsMessage(const QVariant& params);
    void handleCclsHighlight(const QVariant& params);
    void sendWholeTextAndSave();
    void scheduleFoldRangesRefresh();
    void postEditStep(const QString& capturedText);
    // The one callback of activeEditingTimer: ends active editing and runs
    // the post-edit step when one waits, whichever of the two restarted it.
    void endActiveEditing();
    std::optional<QString> pendingPostEditText;
    void highlightListener();
    // Completion.
    void scheduleCompletionRequest(const QString& text, const TextSelection& selection);
    void requestCompletions(int column, qint64 line, const QString& prefix, bool force = false);
    QCoro::Task<void> fetchCompletions(qint64 id, QString prefix, qint64 line, int column);
    QCoro::Task<void> acceptLspCompletion(LspCompletion item);
    int lspColumnForOffset(qint64 offset) const;
    // Decorations and code actions.
    void scheduleDocumentColorRefresh();
    void scheduleCodeActionRefresh();
    QCoro::Task<void> fetchCodeActions();
    void scheduleCclsRefresh();
    void restoreViewportScrollAfterBulkEdit(std::optional<std::pair<double, double>> snapshot);
    std::shared_ptr<LspWorkspaceEditTarget> m_lspEditTarget;
    QList<QMetaObject::Connection> m_lspSubscriptions;

    enum class MultiCaretEdit { insert, backspace, forwardDelete };
    struct LineBlock {
        qint64 start = 0;
        qint64 end = 0;
        QString text;
    };

    const QStringList& bufferParts() const;
    // The record helpers' common path: the entry is built only when a
    // history keeps it.
    void recordChange(const std::function<EditOperationPtr()>& makeEntry);
    // Buffer-aware reads and cuts of one scalar.
    QString characterAt(qint64 offset) const;
    bool bufferHolds(qint64 offset) const;
    QString cutFromBuffer(qint64 offset);
    bool cutCharacterIntoBuffer(qint64 offset);
    // The common end of a deletion that went into the typing buffer.
    void finishBufferedDeletion(
        qint64 at, const QString& removed, const TextSelection& before, const TextSelection& after);
    QChar firstNonBlankFrom(qint64 offset) const;
    bool removeSelection(const TextSelection& before);
    void removeLineBreakAt(qint64 at, const TextSelection& before, const TextSelection& after);
    void editAtAllCursors(MultiCaretEdit kind, const QString& text);
    std::optional<TextRange> clipboardRange();
    bool altHeld() const;
    qint64 lineLength(qint64 line) const;
    void moveCaret(qint64 target, bool shift);
    qint64 visibleLineAbove(qint64 line) const;
    qint64 visibleLineBelow(qint64 line) const;
    MultiCursor primaryCaretPosition() const;
    void moveMultiCursorsVertically(bool shift, bool up);
    void moveMultiCursorsHorizontally(bool shift, qint64 step);
    LineBlock blockOf(const TextSelection& selection) const;
    void applySelection(TextSelection selection, bool clamp, bool immediately, bool publicSetter);

    FoldingMap m_foldings;
    QList<LspErrors> m_diagnostics;
    mutable std::optional<QString> m_cachedText;
    mutable qint64 m_cachedTextVersion = -1;
    mutable TextSelection m_cachedSelection;
    QList<LineDecoration> m_lineDecorations;
    QList<GutterDecoration> m_gutterDecorations;
    QList<VirtualRemovedBlock> m_virtualRemovedBlocks;
};

// Reaches the controller's internals for the document checks and the editor
// benchmark; production code goes through the public interface.
class ScrivelController::Testing {
public:
    explicit Testing(ScrivelController& controller) : m_controller(controller) {}

    void storeSelection(const TextSelection& selection) { m_controller.storeSelection(selection); }
    void initBuffer(qint64 line) { m_controller.initBuffer(line); }
    void scheduleFlush() { m_controller.scheduleFlush(); }
    static bool isAlpha(const QString& text) { return ScrivelController::isAlpha(text); }
    void recordInsertion(qint64 offset, const QString& text, TextSelection before, TextSelection after)
    {
        m_controller.recordInsertion(offset, text, before, after);
    }
    void recordDeletion(qint64 offset, const QString& text, TextSelection before, TextSelection after)
    {
        m_controller.recordDeletion(offset, text, before, after);
    }
    void patchLastCompoundMultiCursors(const QList<MultiCursor>& after, const QList<MultiCursor>& before)
    {
        m_controller.patchLastCompoundMultiCursors(after, before);
    }
    FoldRangePtr foldedRangeForOffsets(qint64 start, qint64 end) const
    {
        return m_controller.foldedRangeForOffsets(start, end);
    }
    qint64 exclusiveFoldEndOffset(const FoldRange& range) const { return m_controller.exclusiveFoldEndOffset(range); }
    TextSelection selectionExpandedForFoldedHeader(const TextSelection& selection) const
    {
        return m_controller.selectionExpandedForFoldedHeader(selection);
    }
    bool tryDeleteFoldedRangeAtCaretLine(qint64 offset, TextSelection selectionBefore)
    {
        return m_controller.tryDeleteFoldedRangeAtCaretLine(offset, selectionBefore);
    }
    bool tryDeleteFoldedRangeFromSelection(const TextSelection& selection, TextSelection selectionBefore)
    {
        return m_controller.tryDeleteFoldedRangeFromSelection(selection, selectionBefore);
    }
    void deleteEntireFold(const FoldRangePtr& range, TextSelection selectionBefore)
    {
        m_controller.deleteEntireFold(range, selectionBefore);
    }

private:
    ScrivelController& m_controller;
};
