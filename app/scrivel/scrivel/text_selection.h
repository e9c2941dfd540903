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
