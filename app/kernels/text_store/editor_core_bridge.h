#pragma once
// The editor's native core as the application sees it: the rope and layout-map
// handles, the value types they return, the document analyses and the
// once-per-process start-up.
//
// Units: offsets and counts are Unicode scalar values, lines are 0-based and
// never include their line feed; a text with n line feeds has n + 1 lines.
// Handles are shared references: copying one gives another reference to the
// same native object, which lives until the last reference is gone.
//
// Every operation throws EditorCoreStateError until EditorCoreBridge::init()
// has created the core's process-wide state. Arguments outside the text throw
// std::out_of_range; callers are expected to clamp, so no operation reports an
// error of its own beyond these.

#include "kernels/text_store/text_snapshot.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace scrivel_native {
struct NativeRope;
struct NativeLayout;
} // namespace scrivel_native

struct SelectionState {
    std::uint64_t base = 0;   // anchor
    std::uint64_t extent = 0; // moving end (caret)
    bool operator==(const SelectionState&) const = default;
};

struct LineSummary {
    std::uint64_t lineIndex = 0;
    float height = 0; // the space the line takes in the frame
    std::uint64_t length = 0; // as given to the layout map
};

struct ViewportFrame {
    std::int32_t firstLine = 0;
    std::int32_t lastLine = -1; // inclusive; -1 only for an empty map
    double firstLineTop = 0;
    QList<LineSummary> lines; // one per line from firstLine to lastLine
};

struct GuideBlock {
    std::int32_t startLine = 0;
    std::int32_t endLine = 0; // exclusive
    std::int32_t indentLevel = 0;
    std::int32_t leadingColumns = 0;
    bool operator==(const GuideBlock&) const = default;
};

struct NativeFoldRange {
    std::int32_t startLine = 0; // header line
    std::int32_t endLine = 0;   // last hidden line, inclusive
    bool operator==(const NativeFoldRange&) const = default;
};

// An operation made before the core exists. what() reads "Bad state: ...".
class EditorCoreStateError : public std::logic_error {
public:
    explicit EditorCoreStateError(const std::string& message);
};

// EditorCoreBridge::init() called after an earlier call already created the
// core; the editor's start-up counts this as success.
class EditorCoreAlreadyInitializedError : public std::runtime_error {
public:
    EditorCoreAlreadyInitializedError();
};

class RopeBridge {
public:
    // A rope holding exactly the text, its selection collapsed at 0.
    static RopeBridge create(const QString& text);
    // The same for a snapshot: one of a rope shares its nodes (no scalar is
    // copied), one of a string is read as create() reads it.
    static RopeBridge ofSnapshot(const TextSnapshot& text);

    QString getText() const;
    // The text as it is now, in O(1): later edits of the rope do not reach it.
    TextSnapshot snapshot() const;
    // The text with [start, end) replaced, in O(log n) plus the new text; the
    // rope itself stays as it is.
    TextSnapshot snapshotReplacing(std::uint64_t start, std::uint64_t end, const QString& text) const;
    std::uint64_t lenChars() const;
    std::uint64_t lenLines() const;
    QString line(std::uint64_t lineIndex) const;
    std::uint64_t lineToChar(std::uint64_t lineIndex) const;
    std::uint64_t charToLine(std::uint64_t offset) const;
    QString charAt(std::uint64_t offset) const;
    QString slice(std::uint64_t start, std::uint64_t end) const;
    void insert(std::uint64_t offset, const QString& text);
    void remove(std::uint64_t start, std::uint64_t end);
    SelectionState selection() const;
    void setSelection(std::uint64_t base, std::uint64_t extent);
    // Replaces [start, end) and returns (and stores) the new selection: the
    // caret after the new text, or with preserveOldCursor the old base and
    // extent carried across the edit (an offset inside the replaced range keeps
    // its distance from start, at most up to the end of the new text).
    SelectionState replaceRangeAndUpdateSelection(std::uint64_t start, std::uint64_t end, const QString& text,
        bool preserveOldCursor, std::uint64_t oldBase, std::uint64_t oldExtent);
    // The lines from startLine up to endLine (exclusive), cut short at the end
    // of the text.
    QStringList cachedLinesRange(std::uint64_t startLine, std::uint64_t endLine) const;
    // The UTF-16 length of each of those lines, without making their strings.
    std::vector<std::uint64_t> lineLengthsUtf16(std::uint64_t startLine, std::uint64_t endLine) const;

private:
    explicit RopeBridge(std::shared_ptr<scrivel_native::NativeRope> native);
    std::shared_ptr<scrivel_native::NativeRope> m_native;

    friend QFuture<QList<NativeFoldRange>> foldsComputeAll(const RopeBridge& rope);
    friend std::int64_t foldsFindMatchingBracket(const RopeBridge& rope, std::int32_t offset);
    friend QList<GuideBlock> guidesComputeViewport(
        const RopeBridge& rope, std::uint64_t firstLine, std::uint64_t lastLine, std::uint64_t tabWidth);
};

class LayoutMap {
public:
    LayoutMap(); // an empty map

    void clear();
    void pushLine(std::uint64_t length, float height, bool hidden);
    // Every line at once, in place of the ones held (one pass, where
    // pushLine per line is O(log n) each).
    struct Line {
        std::uint64_t length = 0;
        float height = 0;
        bool hidden = false;
    };
    void assignLines(const std::vector<Line>& lines);
    void insertLine(std::uint64_t lineIndex, std::uint64_t length, float height, bool hidden);
    void updateLine(std::uint64_t lineIndex, std::uint64_t length, float height, bool hidden);
    void removeLine(std::uint64_t lineIndex);
    // Hidden lines take no space; a line whose height is not a positive finite
    // number takes lineHeight. A viewport past the end gives the last line.
    ViewportFrame buildViewportFrame(double viewportTop, double viewportBottom, double lineHeight) const;

private:
    std::shared_ptr<scrivel_native::NativeLayout> m_native;
};

// Foldable regions of the whole document, computed on the core's worker over
// the text as it was at the call; edits made meanwhile do not reach it.
QFuture<QList<NativeFoldRange>> foldsComputeAll(const RopeBridge& rope);
// The partner of the bracket at the offset, or -1.
std::int64_t foldsFindMatchingBracket(const RopeBridge& rope, std::int32_t offset);
// Indentation blocks overlapping firstLine to lastLine (inclusive).
QList<GuideBlock> guidesComputeViewport(
    const RopeBridge& rope, std::uint64_t firstLine, std::uint64_t lastLine, std::uint64_t tabWidth);
// The core's own start-up on its worker; EditorCoreBridge::init() calls it.
QFuture<void> initApp();

class EditorCoreBridge {
public:
    enum class State {
        notInitialized, // no operation works yet
        initializing,   // operations work; initApp has not completed (or failed)
        initialized,
    };

    // Creates the process-wide state and runs initApp. Fails with
    // EditorCoreAlreadyInitializedError on every call after the first that got
    // that far; a failure of initApp leaves the state in place.
    static QFuture<void> init();
    static State state();
};
