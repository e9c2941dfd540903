#pragma once
// The kit's window-scaled text sizes for the message views, with the size
// the design had in mind where no window height is known yet (a view built
// before the main window, or offscreen).

#include "infra/custom_text_size/custom_text_size.h"

enum class AiMessageTextSize { size10, size11, size12, size13 };

inline double aiMessageTextSize(AiMessageTextSize size)
{
    double scaled = 0;
    double design = 0;
    switch (size) {
    case AiMessageTextSize::size10: scaled = CustomTextSize::size10(); design = 10; break;
    case AiMessageTextSize::size11: scaled = CustomTextSize::size11(); design = 11; break;
    case AiMessageTextSize::size12: scaled = CustomTextSize::size12(); design = 12; break;
    case AiMessageTextSize::size13: scaled = CustomTextSize::size13(); design = 13; break;
    }
    return scaled >= 6 ? scaled : design;
}
