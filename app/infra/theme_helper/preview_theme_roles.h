#pragma once
// The roles of the colours the previews paint: the build performance view
// and its chart cards, and the media preview. Kept apart from theme_roles.h so
// the few previews that use them are all that a change here touches.

#include "infra/theme_helper/orvane_palette.h"

struct PreviewThemeRole {
    // The chart cards.
    static constexpr PaletteColor sparklineCardFill = OrvanePalette::panel;
    static constexpr PaletteColor sparklineCardBorder = OrvanePalette::panel.at(0.45);
    static constexpr PaletteColor sparklineCardShadow = OrvanePalette::black.at(0.12);
    static constexpr PaletteColor sparklineInsetFill = OrvanePalette::surface;
    static constexpr PaletteColor sparklineInsetBorder = OrvanePalette::panel.at(0.20);
    static constexpr PaletteColor sparklineGrid = OrvanePalette::panel.at(0.28);
    static constexpr PaletteColor sparklineEmptyGuide = OrvanePalette::panel.at(0.35);
    static constexpr PaletteColor sparklineAxisLabel = OrvanePalette::textSecondary.at(0.75);
    static constexpr PaletteColor sparklineUnit = OrvanePalette::neutralGrey;
    static constexpr PaletteColor sparklineTitle = OrvanePalette::textSecondary;
    static constexpr PaletteColor sparklineSubtitle = OrvanePalette::textMuted;

    // One colour per series of the build performance view.
    static constexpr PaletteColor chartFrameTime = OrvanePalette::secondary;
    static constexpr PaletteColor chartFps = OrvanePalette::done;
    static constexpr PaletteColor chartJank{0xFFE8A87Cu};
    static constexpr PaletteColor chartBuildRam = OrvanePalette::primary;
    static constexpr PaletteColor chartRamDelta{0xFF9B8CFFu};
    static constexpr PaletteColor chartLatency{0xFF6EA8FEu};
    static constexpr PaletteColor chartCompileTime{0xFFF4D35Eu};
    static constexpr PaletteColor chartCpu{0xFF7FDBCAu};

    // The phase badge.
    static constexpr PaletteColor phaseRunning = OrvanePalette::done;
    static constexpr PaletteColor phaseAttention = OrvanePalette::primary; // preparing and failed
    static constexpr PaletteColor phaseBuilding = OrvanePalette::secondary;
    static constexpr PaletteColor phaseQuiet = OrvanePalette::textSecondary.at(0.6); // idle and stopped

    // The media preview.
    static constexpr PaletteColor mediaAccent = OrvanePalette::primary; // sound slider, video progress, the note
    static constexpr PaletteColor mediaTrack = OrvanePalette::panel;    // the unplayed parts, at an alpha
    static constexpr PaletteColor mediaChip = OrvanePalette::black.at(0.55); // the file badge and the video controls
    static constexpr PaletteColor mediaChipText = OrvanePalette::textSecondary.at(0.8);
    static constexpr PaletteColor mediaMessageIcon = OrvanePalette::neutralGrey;
};
