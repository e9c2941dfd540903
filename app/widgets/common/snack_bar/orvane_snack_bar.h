#pragma once
// A snack bar as callers ask for it, and the one form the messenger shows:
// only the identity key, the content and the margin are kept; the behaviour
// is the requested one or floating; the display time is always 5 seconds; no
// action, colours, width, padding or close icon survive.

#include "infra/theme_helper/palette_color.h"

#include <QMarginsF>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

enum class SnackBarBehavior { Fixed, Floating };

struct SnackBarAction {
    QString label;
    std::function<void()> onPressed;
};

struct OrvaneSnackBar {
    QString key;
    QString content;
    std::optional<QMarginsF> margin;
    std::optional<SnackBarBehavior> behavior;
    std::optional<std::chrono::milliseconds> duration;
    std::optional<SnackBarAction> action;
    std::optional<PaletteColor> backgroundColor;
    std::optional<double> width;
    std::optional<QMarginsF> padding;
    bool showCloseIcon = false;
    bool persist = false;
};

namespace OrvaneSnackBars {

inline constexpr std::chrono::milliseconds displayTime{5000};

OrvaneSnackBar normalize(const OrvaneSnackBar& requested);

} // namespace OrvaneSnackBars
