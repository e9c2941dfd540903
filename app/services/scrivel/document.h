#pragma once
// The text of one open file: the native rope, the typing buffer in front of
// it, the file it is bound to, the folded ranges and the undo history it
// reports to. Every change of the text is announced with what changed and
// where (`changed`); the document knows nothing of selections, carets or the
// language server.
//
// Invariants:
//  - every offset is a scalar offset (code points), every line 0-based;
//  - version() rises with every change of the text, and the whole text is
//    assembled at most once per version;
//  - while the typing buffer is dirty, the rope still holds the old line and
//    every reader presents the buffered one in its place; an edit of the rope
//    first writes the buffer into it;
//  - the sorted fold caches always describe exactly the folded ranges of
//    foldings().
//
// Parts: text, lines and edits here (document.cpp), the typing buffer
// (document_buffer.cpp), folds (document_folds.cpp, the foldable ranges in
// fold_ranges.cpp) and the undo history (document_undo.cpp).

#include "services/scrivel/document_edit.h"
#include "services/scrivel/fold_range.h"
#include "services/scrivel/rope.h"
#include "services/scrivel/text_selection.h"
#include "services/scrivel/undo_redo.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AppTimer;
class ScrivelFoldRanges;

// What one change of the text did.
struct DocumentChange {
    // The edited range of the new text: what replaced the removed text (end
    // exclusive); none when no text moved (the typing buffer was written to
    // the rope, or only opened).
    std::optional<TextRange> range;
    // The line the change is on (its first line).
    std::optional<qint64> line;
    // A line break was removed or inserted: lines came or went.
    bool linesChanged = false;
    // The change went into the typing buffer: only its line changed.
    bool typing = false;
    // The typing buffer was written to the rope; the text is unchanged.
    bool flushed = false;
    // The whole text was replaced.
    bool reset = false;
    // The edit itself, for every change that moved text (typing included);
    // none for a flush, an opened buffer or a replacement of the whole text.
    std::optional<DocumentEdit> edit;
};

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

class ScrivelDocument : public QObject {
    Q_OBJECT
public:
    ScrivelDocument();
    ~ScrivelDocument() override;

    // --- Reading (each includes a dirty typing buffer) ---
    QString text() const;
    // The whole text as it is now, in O(log n) and without copying it: the
    // same snapshot for every call at one version.
    TextSnapshot snapshot() const;
    // The number of scalars, and the offset after the last.
    qint64 length() const;
    ScalarOffset end() const { return ScalarOffset(length()); }
    qint64 lineCount() const;
    QString getLineText(qint64 line) const;
    ScalarOffset getLineStartOffset(qint64 line) const;
    qint64 getLineAtOffset(ScalarOffset offset) const;
    // The scalar at the offset (empty at the end).
    QString characterAt(ScalarOffset offset) const;
    // The text of [start, end).
    QString substring(ScalarOffset start, ScalarOffset end) const;
    // The rope's line cache; the typing buffer is not consulted.
    QStringList getLinesRange(qint64 firstLine, qint64 endLine) const;
    // Their UTF-16 lengths, from the rope as getLinesRange reads it.
    std::vector<std::uint64_t> getLineLengths(qint64 firstLine, qint64 endLine) const;
    qint64 version() const { return m_version; }
    // The native rope, for the core's analyses of the text (folds, guides,
    // brackets); the typing buffer is not in it.
    const RopeBridge& nativeText() const { return m_rope.bridge(); }
    // The version at which the text was last assembled (-1: never).
    qint64 cachedTextVersion() const { return m_cachedTextVersion; }

    // --- Whole text and file (document.cpp) ---
    // A snapshot of a rope (a large file as it was read) becomes the text
    // with its nodes shared, so the text is not held twice.
    void setText(const TextSnapshot& text);
    // The file's text as UTF-8; a failed read throws FileSystemException.
    static QString readFile(const QString& path);
    // Binds the path as it is (none unbinds); bindOpenedFile binds its
    // canonical form.
    void setOpenedFilePath(std::optional<QString> path) { m_openedFilePath = std::move(path); }
    void bindOpenedFile(const QString& path);
    bool isBoundToFile(const QString& path) const;
    const std::optional<QString>& openedFilePath() const { return m_openedFilePath; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // --- Edits of the rope (each writes a dirty typing buffer first) ---
    void insert(ScalarOffset offset, const QString& text);
    // Removes [start, end) and returns what was there.
    QString remove(ScalarOffset start, ScalarOffset end);
    // Replaces [start, end) and returns what was there.
    QString replace(ScalarOffset start, ScalarOffset end, const QString& text);
    // Replaces [start, end) and returns the selection the native core makes
    // of `before` across the edit (kept where it was with preserveOldCursor).
    TextSelection replaceMappingSelection(ScalarOffset start, ScalarOffset end, const QString& text,
        bool preserveOldCursor, const TextSelection& before);

    // --- The typing buffer (document_buffer.cpp): the line being typed in,
    // held as a string and written to the rope once typing rests ---
    bool hasDirtyBuffer() const { return m_bufferLine.has_value() && m_bufferDirty; }
    std::optional<qint64> bufferedLine() const { return m_bufferLine; }
    ScalarOffset bufferStartOffset() const { return ScalarOffset(m_bufferStart); }
    // The offset lies in the dirty buffer's line (end exclusive).
    bool bufferHolds(ScalarOffset offset) const;
    // [start, end) lies in the dirty buffer's line (end inclusive).
    bool bufferCovers(ScalarOffset start, ScalarOffset end) const;
    // Types the text at the offset into the buffer, opening it on the
    // offset's line when the offset is outside the dirty buffer.
    void typeIntoBuffer(ScalarOffset offset, const QString& text);
    // Opens the buffer on the line of the scalar at `at` to delete it: false
    // when `at` is not in a line's text (a line break, the end).
    bool openBufferForDeletion(ScalarOffset at);
    // Removes [start, end) of the dirty buffer and returns it.
    QString removeFromBuffer(ScalarOffset start, ScalarOffset end);
    // Writes a dirty buffer to the rope.
    void flushBuffer();

    // --- Folds (document_folds.cpp): the folded ranges by start line ---
    // Every foldable range of the text, computed as the lines are asked for.
    ScrivelFoldRanges& foldRanges() { return *m_foldRanges; }
    const FoldingMap& foldings() const { return m_foldings; }
    void setFoldings(FoldingMap foldings);
    void rebuildFoldSortedCache();
    bool isLineInFoldedRegion(qint64 line) const;
    std::optional<qint64> getFoldStartForLine(qint64 line) const;
    FoldRangePtr getFoldRangeAtCurrentLine(qint64 line) const;
    // The folded range an edit of [start, end) takes whole: one whose header
    // line the range covers.
    FoldRangePtr foldedRangeForOffsets(ScalarOffset start, ScalarOffset end) const;
    // The offset after the range's last line (with its line break).
    ScalarOffset exclusiveFoldEndOffset(const FoldRange& range) const;
    TextSelection selectionExpandedForFoldedHeader(const TextSelection& selection) const;
    // Forgets a range whose text went (also as another range's child).
    void removeFold(const FoldRangePtr& range);

    // --- Undo history (document_undo.cpp) ---
    void setUndoController(UndoRedoController* controller);
    UndoRedoController* undoController() const { return m_undoController; }
    // The history is handing an entry back: edits must not be recorded.
    bool undoApplying() const;
    // Records an edit; the entry is built only when a history keeps it.
    void recordInsertion(ScalarOffset offset, const QString& text, TextSelection before, TextSelection after);
    void recordDeletion(ScalarOffset offset, const QString& text, TextSelection before, TextSelection after);
    void recordReplacement(ScalarOffset offset, const QString& oldText, const QString& newText, TextSelection before,
        TextSelection after);
    // Gives the newest group the extra carets from before and after it.
    void patchLastCompoundMultiCursors(const QList<MultiCursor>& after, const QList<MultiCursor>& before);
    std::optional<CompoundOperationHandle> beginCompoundOperation();

    QList<LineDecoration> lineDecorations() const { return {}; }
    QList<GutterDecoration> gutterDecorations() const { return {}; }
    QList<VirtualRemovedBlock> virtualRemovedBlocks() const { return {}; }

    // The test seam: the internals the document checks drive directly.
    class Testing;

Q_SIGNALS:
    void changed(const DocumentChange& change);
    // The history handed back an entry and its text is applied; the
    // selection and carets it recorded are the editor's to restore.
    void historyApplied(const EditOperation& entry);

private:
    const QStringList& bufferParts() const;
    void initBuffer(qint64 line);
    void scheduleFlush();
    void announce(ScalarOffset start, const QString& removed, const QString& inserted);
    // The edit at `start` on `line` just made, at the current version.
    DocumentEdit editAt(qint64 start, qint64 line, qint64 lineStart, const QString& removed, const QString& inserted) const;
    void recordChange(const std::function<EditOperationPtr()>& makeEntry);
    void applyHistoryEntry(const EditOperation& entry);
    void applyHistoryText(const EditOperation& entry); // the text alone, no signal

    Rope m_rope;
    qint64 m_version = 0;
    mutable std::optional<QString> m_cachedText;
    mutable qint64 m_cachedTextVersion = -1;
    mutable std::optional<TextSnapshot> m_cachedSnapshot;
    mutable qint64 m_cachedSnapshotVersion = -1;
    std::optional<QString> m_openedFilePath;
    bool m_readOnly = false;

    // Typing buffer: the line, its text, where it starts and how long it was
    // in the rope (scalars).
    std::optional<qint64> m_bufferLine;
    QString m_bufferText;
    qint64 m_bufferStart = 0;
    qint64 m_bufferOriginalLength = 0;
    bool m_bufferDirty = false;
    // m_bufferText split at "\n", kept until the buffer changes.
    mutable std::optional<QStringList> m_bufferLines;
    std::unique_ptr<AppTimer> m_flushTimer;

    FoldingMap m_foldings;
    std::unique_ptr<ScrivelFoldRanges> m_foldRanges;
    QList<qint64> m_sortedFoldStarts;
    QList<qint64> m_sortedFoldEnds;

    QPointer<UndoRedoController> m_undoController;
};

// Reaches the document's internals for the document checks and the editor
// benchmark; production code goes through the public interface.
class ScrivelDocument::Testing {
public:
    explicit Testing(ScrivelDocument& document) : m_document(document) {}

    Rope& rope() { return m_document.m_rope; }
    void initBuffer(qint64 line) { m_document.initBuffer(line); }
    void scheduleFlush() { m_document.scheduleFlush(); }
    const QString& bufferText() const { return m_document.m_bufferText; }
    void setBufferText(const QString& text)
    {
        m_document.m_bufferText = text;
        m_document.m_bufferLines.reset();
    }
    void setBufferDirty(bool dirty) { m_document.m_bufferDirty = dirty; }
    const QList<qint64>& sortedFoldStarts() const { return m_document.m_sortedFoldStarts; }
    const QList<qint64>& sortedFoldEnds() const { return m_document.m_sortedFoldEnds; }

private:
    ScrivelDocument& m_document;
};
