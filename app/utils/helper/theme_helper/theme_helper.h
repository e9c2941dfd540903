#pragma once
// The application's look. Stand-in until the theme issue lands: the palette,
// the typeface's name and a font preload that completes at once.

#include "utils/helper/theme_helper/palette_color.h"

#include <QString>

#include <QCoro/QCoroTask>

class ThemeHelper {
public:
    static constexpr PaletteColor primary{0xFFF26623u};
    static constexpr PaletteColor secondary{0xFFF7951Fu};
    static constexpr PaletteColor danger{0xFFEF4444u};
    static constexpr PaletteColor surface{0xFF1A1A26u};
    static constexpr PaletteColor panel{0xFF242736u};
    static constexpr PaletteColor text{0xFFF2F2F2u};
    static constexpr PaletteColor textSecondary{0xCCD5D2D0u};
    static constexpr PaletteColor textMuted{0x99D5D2D0u};
    static constexpr PaletteColor hairline{0x59242736u};
    static constexpr PaletteColor outline{0x2BD5D2D0u};
    static constexpr PaletteColor barrier{0x731A1A26u};
    static constexpr PaletteColor selection{0x33A8C0D8u};

    static inline const QString fontFamily = QStringLiteral("Inter");

    static ThemeHelper& instance();

    QCoro::Task<void> preloadFonts();

private:
    ThemeHelper() = default;
};
