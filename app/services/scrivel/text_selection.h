#pragma once
// The editor's selection value: a base offset (the anchor), an extent offset
// (the moving end, which is the caret), an affinity and a directional flag.
// Offsets are document offsets in scalar values (text_position.h).

#include "services/scrivel/text_position.h"

#include <QtGlobal>

#include <algorithm>

enum class TextAffinity { upstream, downstream };

struct TextSelection {
    ScalarOffset baseOffset;
    ScalarOffset extentOffset;
    TextAffinity affinity = TextAffinity::downstream;
    bool isDirectional = false;

    static TextSelection collapsed(ScalarOffset offset) { return {offset, offset}; }

    ScalarOffset start() const { return std::min(baseOffset, extentOffset); }
    ScalarOffset end() const { return std::max(baseOffset, extentOffset); }
    bool isCollapsed() const { return baseOffset == extentOffset; }
    bool operator==(const TextSelection&) const = default;
};

// A range of document offsets, [start, end). The empty range at an offset has
// start == end.
struct TextRange {
    ScalarOffset start;
    ScalarOffset end;

    static TextRange collapsed(ScalarOffset offset) { return {offset, offset}; }
    bool isEmpty() const { return start == end; }
    bool operator==(const TextRange&) const = default;
};

// A secondary caret, and the editor's line-and-column position: a 0-based
// line and a column in scalar values from the line's start.
struct MultiCursor {
    qint64 character = 0;
    qint64 line = 0;
    bool operator==(const MultiCursor&) const = default;
};
