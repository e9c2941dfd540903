#pragma once
// Hit rules on one laid-out line, in UTF-16 code units, that never put a
// caret between the two halves of a surrogate pair.

#include <QString>

class ScrivelCaretHitHelper {
public:
    // Where the last character of s starts.
    static int lastUtf16Start(QStringView s);
    // A point inside the glyph that ends at index selects that glyph's start.
    static int utf16IndexUnderX(int index, QStringView line, double x, double boxLeft, double boxRight);
    // A point at or right of the middle of the last glyph gives the end.
    static int snapUtf16Column(int length, int index, double boxLeft, double boxRight, double x);

    ScrivelCaretHitHelper() = delete;
};
