#pragma once
// The editor of one open file: the document (its text, undo history and
// folds), the view of it (selection, carets, search matches, viewport
// requests) and the session with its language server, and the commands that
// edit through them: typing, deleting, caret moves, line commands, the
// clipboard, accepted completions, the platform's text input and the edits a
// language server asks for.
//
// Every command ends with one notification, `changed`, which carries what
// changed since the previous one (ScrivelChange): the document's edits, the
// view's changes and the session's decorations, gathered as they happen.
// Listeners read it; nothing is left for them to clear.
//
// Invariants:
//  - every position is a scalar offset; UTF-16 appears only at the platform
//    text input, language-server positions and laid-out text, converted there
//    with the ScalarOffsets functions;
//  - while the typing buffer is dirty, the selection lives in the view only.
//
// The commands are split by concern: selection and the whole text here
// (controller.cpp), edit commands (controller_edit.cpp), caret movement and
// extra carets (controller_caret.cpp), line commands (controller_lines.cpp),
// the platform text input (controller_text_input.cpp) and its input-method
// composition (controller_composition.cpp), accepting completions
// (controller_completion.cpp) and a language server's edits
// (controller_lsp_edits.cpp).

#include "services/lsp/lsp_completion.h"
#include "services/lsp/lsp_workspace_edit.h"
#include "services/scrivel/document.h"
#include "services/scrivel/language_session.h"
#include "services/scrivel/scrivel_change.h"
#include "services/scrivel/text_input_value.h"
#include "services/scrivel/text_selection.h"
#include "services/scrivel/view.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppTimer;
namespace QCoro {
template <typename T>
class Task;
}

class ScrivelController : public QObject {
    Q_OBJECT
public:
    ScrivelController();
    ~ScrivelController() override;

    ScrivelDocument& document() { return m_document; }
    const ScrivelDocument& document() const { return m_document; }
    ScrivelView& view() { return m_view; }
    const ScrivelView& view() const { return m_view; }
    ScrivelLanguageSession& language() { return m_language; }
    const ScrivelLanguageSession& language() const { return m_language; }

    // --- The whole text and the file ---
    // Replaces the text; the caret goes to its end and nothing of a pending
    // typing buffer or the platform's value survives.
    void setText(const TextSnapshot& text);
    // Reads the file as UTF-8 and assigns its text. A failed read throws
    // FileSystemException and leaves both the text and the bound path as
    // they were.
    void setOpenedFile(const QString& path);

    // --- Selection (each setter commits a composition first) ---
    TextSelection selection() const { return m_view.selection(); }
    TextSelection selectionInText() const { return m_view.selectionInText(); }
    void setSelection(const TextSelection& selection);
    void setSelectionSilently(const TextSelection& selection);
    void setSelectionImmediately(const TextSelection& selection);

    // --- Notification ---
    // Sends what changed since the last notification (nothing once
    // disposed).
    void notifyListeners();
    // Sends a notification of these kinds (ScrivelChange) with whatever else
    // changed since the last one.
    void announce(quint32 kinds);
    // Something changed that no notification has carried yet.
    bool hasPendingChange() const { return !m_pending.isEmpty(); }
    // Sets the search matches and announces them.
    void setSearchHighlights(QList<SearchHighlight> highlights);
    // Throws std::logic_error without a render box and std::out_of_range for a
    // line outside the document.
    void scrollToLine(qint64 line, bool flashLine = true);
    void dispose();
    bool isDisposed() const { return m_disposed; }

    // --- Edit commands (controller_edit.cpp) ---
    void replaceRange(ScalarOffset start, ScalarOffset end, const QString& text, bool preserveOldCursor = false);
    // Several replacements, applied in the order given (each in offsets of
    // the text the ones before it left, so a list from the highest start
    // down needs no shifting), as one step of the history and with one
    // notification for all of them.
    struct RangeEdit {
        ScalarOffset start;
        ScalarOffset end;
        QString text;
    };
    void replaceRanges(QList<RangeEdit> edits);
    // Inserts at a line and column (each clamped to the text).
    void insertText(const QString& text, MultiCursor at);
    void insertAtCurrentCursor(const QString& text, bool replaceTypedChar = false);
    void handleInsertion(ScalarOffset offset, const QString& text, TextSelection selectionAfter);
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
    // The text one level of indentation adds in this document: a tab, or
    // the file's own run of spaces when its indented lines start with spaces.
    QString indentUnit() const;
    // The last character typed through the platform input or the keys.
    void setLastInsertedCharacter(const QString& character) { m_lastInsertedCharacter = character; }
    std::optional<QString> takeLastInsertedCharacter() { return std::exchange(m_lastInsertedCharacter, std::nullopt); }

    // --- Caret movement and extra carets (controller_caret.cpp) ---
    void pressHomeKey(bool shift);
    void pressEndKey(bool shift);
    void pressLetfArrowKey(bool shift);
    void pressUpArrowKey(bool shift);
    void pressDownArrowKey(bool shift);
    void pressDocumentHomeKey(bool shift);
    void pressDocumentEndKey(bool shift);
    void selectAll();
    // Selects the word at a caret; with a selection, moves it to the next
    // place that holds the same text (round from the start).
    void selectNextOccurrence();
    void addMultiCursor(MultiCursor at);
    void clearMultiCursors();
    bool hasMultiCursors() const { return m_view.hasMultiCursors(); }
    const QList<MultiCursor>& multiCursors() const { return m_view.multiCursors(); }
    void moveMultiCursorsUp(bool shift);
    void moveMultiCursorsDown(bool shift);
    void moveMultiCursorsLeft(bool shift);
    void moveMultiCursorsRight(bool shift);
    // The Alt (Option) key state the vertical moves consult; the keyboard's
    // when unset.
    void setAltKeyState(std::function<bool()> isAltPressed) { m_isAltPressed = std::move(isAltPressed); }

    // --- Line and comment commands (controller_lines.cpp) ---
    void indent();
    void unindent();
    void toggleLineComment();
    void duplicateLine();
    void moveLineUp();
    void moveLineDown();

    // --- Completion (controller_completion.cpp) ---
    // Accepts the proposal at the index (clamped); a shown text without a
    // server proposal behind it replaces the typed word.
    QCoro::Task<void> acceptSuggestion(int selectedIndex = 0);
    bool acceptingSuggestion() const { return m_acceptingSuggestion; }

    // --- Platform text input (controller_text_input.cpp) ---
    bool hasActiveComposition() const { return m_view.composition().has_value(); }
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
    // The platform's connection while one is attached, and the editor's
    // focus; the control installs both.
    void setTextInputConnection(ScrivelTextInputConnection* connection) { m_inputConnection = connection; }
    ScrivelTextInputConnection* textInputConnection() const { return m_inputConnection; }
    void setInputFocus(ScrivelInputFocus* focus) { m_focusNode = focus; }
    // Replaces the platform connection when a selection is set while a
    // composition is open (the control's).
    void setImeResetHandler(std::function<void()> handler) { m_resetImeConnection = std::move(handler); }
    // The UTF-16 selection last sent to the platform, if it still stands.
    const std::optional<Utf16Selection>& lastSentSelection() const { return m_lastSentSelection; }
    void setLastSentSelection(const Utf16Selection& selection) { m_lastSentSelection = selection; }
    // The window of the document the platform sees starts here.
    ScalarOffset projectionStart() const { return m_projectionStart; }

    // --- A language server's edits (controller_lsp_edits.cpp) ---
    // Applies what a code action, a command, a workspace edit or a list of
    // edits holds for this document, keeping the caret's line and column and
    // the scroll position, and runs the command it carries; false when
    // nothing was applied or run.
    QCoro::Task<bool> applyWorkspaceEdit(QVariant params);
    // Text edits in language-server positions (UTF-16), converted against one
    // state of the document and applied from the highest start down (equal
    // starts: the later edit first); false for an empty list.
    bool applyLspTextEdits(const QList<LspTextEdit>& edits);

    // The test seam: the internals the document checks drive directly.
    class Testing;

Q_SIGNALS:
    // The listener list: every change of text, selection, carets, folds or
    // decorations ends with it.
    void changed(const ScrivelChange& change);

private:
    // replaceRange without its notification.
    void replaceRangeQuietly(ScalarOffset start, ScalarOffset end, const QString& text, bool preserveOldCursor);
    void documentChanged(const DocumentChange& change);
    void historyApplied(const EditOperation& entry);
    void applySelection(TextSelection selection, bool clamp, bool immediately, bool publicSetter);
    // Edit commands.
    void handleDeletion(TextRange range, TextSelection selectionAfter);
    static bool isAlpha(const QString& text);
    void finishBufferedDeletion(
        ScalarOffset at, const QString& removed, const TextSelection& before, const TextSelection& after);
    QChar firstNonBlankFrom(ScalarOffset offset) const;
    // Auto-closed quotes: the typed edit that replaced start … end with
    // `inserted` characters moves the closers it was typed before; an edit
    // outside them, or any other change of the text since the last typed
    // edit (versionBefore), lets them go.
    void trackAutoClosedQuotes(qint64 versionBefore, ScalarOffset start, ScalarOffset end, qint64 inserted);
    bool typeOverAutoClosedQuote(ScalarOffset offset, QChar typed);
    bool removeSelection(const TextSelection& before);
    void removeLineBreakAt(ScalarOffset at, const TextSelection& before, const TextSelection& after);
    enum class MultiCaretEdit { insert, backspace, forwardDelete };
    void editAtAllCursors(MultiCaretEdit kind, const QString& text);
    std::optional<TextRange> clipboardRange();
    // Folds.
    bool tryDeleteFoldedRangeAtCaretLine(ScalarOffset offset, TextSelection selectionBefore);
    bool tryDeleteFoldedRangeFromSelection(const TextSelection& selection, TextSelection selectionBefore);
    void deleteEntireFold(const FoldRangePtr& range, TextSelection selectionBefore);
    void restoreMultiCursorsFromOperation(const EditOperation& entry);
    // Carets.
    bool altHeld() const;
    qint64 lineLength(qint64 line) const;
    void moveCaret(ScalarOffset target, bool shift);
    qint64 visibleLineAbove(qint64 line) const;
    qint64 visibleLineBelow(qint64 line) const;
    void moveMultiCursorsVertically(bool shift, bool up);
    void moveMultiCursorsHorizontally(bool shift, qint64 step);
    void updateMultiCursorsFromList(const QList<MultiCursor>& cursors);
    // Line commands.
    struct LineBlock {
        ScalarOffset start;
        ScalarOffset end;
        QString text;
    };
    LineBlock blockOf(const TextSelection& selection) const;
    QString lineCommentPrefix() const;
    TextSelection duplicateLineRange(const TextSelection& selection) const;
    QString duplicateLineInsertPrefix(const TextSelection& range, const QString& text) const;
    // Completion.
    QCoro::Task<void> acceptLspCompletion(LspCompletion item);
    // Platform text input.
    void commitCompositionAndRemapSelection(TextSelection& selection);
    void commitCompositionInPlace();
    void invalidateImeSnapshotAndScheduleSync();
    void syncToConnection();
    void scheduleSyncToConnection();
    void ensureImeProjection();
    ScalarOffset localImeOffsetToGlobal(Utf16Offset offset) const;
    TextSelection localImeSelectionToGlobal(const Utf16Selection& selection) const;
    void trackImeComposing(const Utf16Range& composing, const Utf16Selection& platformSelection, const QString& text);
    bool platformValueDivergesFromProjection(const QList<TextInputDelta>& deltas) const;
    void maybeAcquireFocusForInput();
    void clearLingeringDeletion();
    // Input-method composition (controller_composition.cpp).
    void processComposition(const QList<TextInputDelta>& deltas, const TextInputValue* value);
    std::optional<TextSelection> selectionToReplaceForComposition() const;
    void seedImeMirrorIfIdle();
    void reconcileCommittedToDocument(const TextInputValue& value);
    void applyLingeringSelectionDeletion(Utf16Offset position, const QString& text);
    void finishImeMirrorUpdate(const TextInputValue& value);
    void updateCompositionOverlayFromMirror();
    void beginImeCompositionUndoGroup(bool hasComposingRange);
    void endImeCompositionUndoGroupIfIdle();
    // A language server's edits.
    void restoreViewportScrollAfterBulkEdit(std::optional<ViewportOffsets> snapshot);

    ScrivelDocument m_document;
    ScrivelView m_view;
    ScrivelLanguageSession m_language;
    // What changed since the last notification.
    ScrivelChange m_pending;
    bool m_disposed = false;

    std::function<bool()> m_isAltPressed;
    bool m_lastEditWasDeletion = false;
    std::optional<QString> m_lastInsertedCharacter;
    bool m_acceptingSuggestion = false;
    // The closing quotes that auto-pairing inserted and the typing since has
    // kept: a quote typed right before one moves over it. Each covers the
    // text typed between its opener and it (contentStart … closer). They
    // hold for the document version in m_autoClosedQuotesVersion only.
    struct AutoClosedQuote {
        ScalarOffset contentStart;
        ScalarOffset closer;
    };
    QList<AutoClosedQuote> m_autoClosedQuotes;
    qint64 m_autoClosedQuotesVersion = -1;

    // Platform text input: the window of the document the platform sees
    // (scalar offsets, selection and composing relative to its start).
    bool m_projectionDirty = true;
    QString m_projectionText;
    ScalarOffset m_projectionStart;
    // The selection and the composing range in the projection, relative to
    // its start (scalars; the composing range collapsed at -1 when none).
    TextSelection m_projectionSelection;
    TextRange m_projectionComposing = TextRange::collapsed(ScalarOffset(-1));
    // UTF-16 of the projection, as last sent.
    std::optional<Utf16Selection> m_lastSentSelection;
    bool m_applyingPlatformUpdate = false;
    // The composing range in the document (collapsed at -1 when none).
    TextRange m_documentComposing = TextRange::collapsed(ScalarOffset(-1));
    std::optional<TextSelection> m_preCompositionSelection;
    std::function<void()> m_resetImeConnection;
    ScrivelTextInputConnection* m_inputConnection = nullptr;
    ScrivelInputFocus* m_focusNode = nullptr;
    std::unique_ptr<AppTimer> m_connectionSyncTimer;
    // The composition mirror: the platform's value while composing (UTF-16)
    // and its base in the document; committedText is the part of mirrorText
    // already in the document.
    TextInputValue m_mirror;
    ScalarOffset m_mirrorBaseOffset;
    QString m_committedText;
    // A selected text deleted from the document for a composition while the
    // platform still shows it (UTF-16 start in the mirror; -1: none).
    qint64 m_lingeringDeletionStart = -1;
    qint64 m_lingeringDeletionLength = 0;
    QString m_lingeringDeletionText;
    QString m_compositionDisplayText;
    QString m_lastComposingText;
    std::optional<CompoundOperationHandle> m_compositionUndoGroup;
};

// Reaches the controller's internals for the document checks and the editor
// benchmark; production code goes through the public interface.
class ScrivelController::Testing {
public:
    explicit Testing(ScrivelController& controller) : m_controller(controller) {}

    static bool isAlpha(const QString& text) { return ScrivelController::isAlpha(text); }
    bool tryDeleteFoldedRangeAtCaretLine(ScalarOffset offset, TextSelection selectionBefore)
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
    // The change the next notification will carry.
    const ScrivelChange& pendingChange() const { return m_controller.m_pending; }
    const std::optional<CompoundOperationHandle>& compositionUndoGroup() const
    {
        return m_controller.m_compositionUndoGroup;
    }

private:
    ScrivelController& m_controller;
};
