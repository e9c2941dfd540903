#include "infra/theme_helper/style_specs.h"

namespace {
// The toolkit's default minimum button size and the amount compact density takes off.
constexpr double defaultMinimumWidth = 64.0;
constexpr double defaultMinimumHeight = 40.0;
constexpr double compactAdjustment = 8.0;
} // namespace

QSizeF ButtonStyle::effectiveMinimumSize() const
{
    QSizeF size = minimumSize.value_or(QSizeF(defaultMinimumWidth, defaultMinimumHeight));
    if (density == Density::Compact)
        size = QSizeF(qMax(0.0, size.width() - compactAdjustment), qMax(0.0, size.height() - compactAdjustment));
    if (maximumSize)
        size = size.boundedTo(*maximumSize);
    return size;
}

WidgetStates FieldDecoration::effectiveStates(WidgetStates states) const
{
    if (!errorText.isEmpty())
        states |= WidgetState::Error;
    return states;
}

BorderSide FieldDecoration::resolveOutline(WidgetStates states) const
{
    states = effectiveStates(states);
    const bool error = states.testFlag(WidgetState::Error);
    std::optional<BorderSide> chosen;
    if (states.testFlag(WidgetState::Disabled))
        chosen = error ? errorBorder : disabledBorder;
    else if (states.testFlag(WidgetState::Focused))
        chosen = error ? focusedErrorBorder : focusedBorder;
    else
        chosen = error ? errorBorder : enabledBorder;
    return chosen ? *chosen : border.resolve(states);
}
