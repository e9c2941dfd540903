#pragma once
// The text sizes of the message views, named as the design names them. They
// are the design's pixel sizes, as in the work log the views sit beside, so a
// message reads the same in every block whatever the window's height.

enum class AiMessageTextSize { size10, size11, size12, size13 };

inline double aiMessageTextSize(AiMessageTextSize size)
{
    switch (size) {
    case AiMessageTextSize::size10: return 10;
    case AiMessageTextSize::size11: return 11;
    case AiMessageTextSize::size12: return 12;
    case AiMessageTextSize::size13: return 13;
    }
    return 13;
}
