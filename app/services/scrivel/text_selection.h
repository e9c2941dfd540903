#pragma once
// The editor's selection value: a base offset (the anchor), an extent offset
// (the moving end, which is the caret), an affinity and a directional flag.
// Offsets are document offsets in scalar values.

#include <QtGlobal>

#include <algorithm>

enum class TextAffinity { upstream, downstream };

struct TextSelection {
    qint64 baseOffset = 0;
    qint64 extentOffset = 0;
    TextAffinity affinity = TextAffinity::downstream;
    bool isDirectional = false;

    static TextSelection collapsed(qint64 offset) { return {offset, offset}; }

    qint64 start() const { return std::min(baseOffset, extentOffset); }
    qint64 end() const { return std::max(baseOffset, extentOffset); }
    bool isCollapsed() const { return baseOffset == extentOffset; }
    bool operator==(const TextSelection&) const = default;
};

// A range of document offsets, [start, end). The empty range at an offset has
// start == end.
struct TextRange {
    qint64 start = 0;
    qint64 end = 0;

    static TextRange collapsed(qint64 offset) { return {offset, offset}; }
    bool isEmpty() const { return start == end; }
    bool operator==(const TextRange&) const = default;
};

// A secondary caret: a 0-based line and a column in scalar values.
struct MultiCursor {
    qint64 character = 0;
    qint64 line = 0;
    bool operator==(const MultiCursor&) const = default;
};
