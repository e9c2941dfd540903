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
// undo recording and replay (controller_undo.cpp), folding
// (controller_folding.cpp), the platform text input
// (controller_text_input.cpp) and the language-server session
// (controller_lsp.cpp).

#include "scrivel/scrivel/fold_range.h"
#include "scrivel/scrivel/rope.h"
#include "scrivel/scrivel/text_selection.h"
#include "scrivel/scrivel/undo_redo.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AppTimer;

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

// One search match to paint (document offsets, end exclusive).
struct SearchHighlight {
    qint64 start = 0;
    qint64 end = 0;
    bool isCurrent = false;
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
    TextSelection selection() const { return _selection(); }
    TextSelection _selection() const;
    void _setSelection(const TextSelection& selection);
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
    void _initBuffer(qint64 line);
    void _scheduleFlush();
    void _flushBuffer();
    bool hasDirtyBuffer() const { return bufferLineIndex.has_value() && bufferDirty; }
    void _markActiveEditing();

    // --- Undo (controller_undo.cpp) ---
    void setUndoController(UndoRedoController* controller);
    void _recordInsertion(qint64 offset, const QString& text, TextSelection before, TextSelection after);
    void _recordDeletion(qint64 offset, const QString& text, TextSelection before, TextSelection after);
    void _recordReplacement(
        qint64 offset, const QString& oldText, const QString& newText, TextSelection before, TextSelection after);
    void _recordEdit(EditOperationPtr entry);
    void _patchLastCompoundMultiCursors(const QList<MultiCursor>& after, const QList<MultiCursor>& before);
    void _applyUndoRedoOperation(const EditOperation& entry);
    void _restoreMultiCursorsFromOperation(const EditOperation& entry);
    bool undoApplying() const;

    // --- Folding (controller_folding.cpp) ---
    const FoldingMap& foldings() const { return m_foldings; }
    void setFoldings(FoldingMap foldings);
    void _rebuildFoldSortedCache();
    bool isLineInFoldedRegion(qint64 line) const;
    std::optional<qint64> getFoldStartForLine(qint64 line) const;
    FoldRangePtr getFoldRangeAtCurrentLine(qint64 line) const;
    FoldRangePtr _foldedRangeForOffsets(qint64 start, qint64 end) const;
    qint64 _exclusiveFoldEndOffset(const FoldRange& range) const;
    TextSelection _selectionExpandedForFoldedHeader(const TextSelection& selection) const;
    bool _tryDeleteFoldedRangeAtCaretLine(qint64 offset, TextSelection selectionBefore);
    bool _tryDeleteFoldedRangeFromSelection(const TextSelection& selection, TextSelection selectionBefore);
    void _deleteEntireFold(const FoldRangePtr& range, TextSelection selectionBefore);
    void _removeFoldFromBookkeeping(const FoldRangePtr& range);

    // --- Platform text input (controller_text_input.cpp) ---
    bool hasActiveComposition() const;
    void _commitCompositionAndRemapSelection(TextSelection& selection);
    void _invalidateImeSnapshotAndScheduleSync();
    void _syncToConnection();

    // --- Language-server session (controller_lsp.cpp) ---
    void _scheduleLspFullSync();
    void _scheduleLspSyncAfterMutation();
    void _openDocumentInLsp();
    void requestSemanticHighlightingRefresh();
    void _highlightListener();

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
    std::function<void(qint64)> renderScrollToLine;
    std::function<std::pair<double, double>()> captureViewport;
    std::function<void(double, double)> restoreViewport;

    QList<MultiCursor> multiCursorList;
    QList<qint64> sortedFoldStarts;
    QList<qint64> sortedFoldEnds;

    // Platform text input.
    bool projectionDirty = true;
    std::optional<TextSelection> lastSentSelection;
    bool applyingPlatformUpdate = false;
    TextRange documentComposing = TextRange::collapsed(-1);
    std::optional<TextSelection> preCompositionSelection;
    bool lastEditWasDeletion = false;
    std::function<void()> resetImeConnection;

    // Language-server session.
    bool lspDocumentOpen = false;
    bool incrementalSyncInProgress = false;
    std::unique_ptr<AppTimer> activeEditingTimer;
    bool activelyEditing = false;
    qint64 previousTextVersion = -1;
    QString previousText;
    TextSelection previousSelection;

    QPointer<UndoRedoController> undoController;

Q_SIGNALS:
    // The listener list: every change of text, selection, carets, folds or
    // decorations ends with it.
    void changed();

private:
    const QStringList& bufferParts() const;
    void applySelection(TextSelection selection, bool clamp, bool immediately, bool publicSetter);

    FoldingMap m_foldings;
    mutable std::optional<QString> m_cachedText;
    mutable qint64 m_cachedTextVersion = -1;
    mutable TextSelection m_cachedSelection;
    QList<LineDecoration> m_lineDecorations;
    QList<GutterDecoration> m_gutterDecorations;
    QList<VirtualRemovedBlock> m_virtualRemovedBlocks;
};
