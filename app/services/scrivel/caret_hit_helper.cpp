// Hit rules on one laid-out line that never put a caret between the two halves of a surrogate pair.
#include "services/scrivel/caret_hit_helper.h"

#include <algorithm>

int ScrivelCaretHitHelper::lastUtf16Start(QStringView s)
{
    const int length = int(s.size());
    if (length == 0)
        return 0;
    if (length >= 2 && s[length - 2].isHighSurrogate() && s[length - 1].isLowSurrogate())
        return length - 2;
    return length - 1;
}

int ScrivelCaretHitHelper::utf16IndexUnderX(int index, QStringView line, double x, double boxLeft, double boxRight)
{
    if (line.isEmpty() || index < 1)
        return 0;
    const int clamped = std::clamp(index, 0, int(line.size()));
    if (boxLeft <= x && x < boxRight)
        return lastUtf16Start(line.first(clamped));
    return clamped;
}

int ScrivelCaretHitHelper::snapUtf16Column(int length, int index, double boxLeft, double boxRight, double x)
{
    if (length < 1)
        return 0;
    if (x >= (boxLeft + boxRight) / 2)
        return length;
    return std::clamp(index, 0, length);
}
