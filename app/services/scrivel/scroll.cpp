/*
 * Keeps a scroll offset within its limits and passes changes on from the positions to their
 * controller. A viewport must report its dimensions before a jump has an effect, because the
 * extent starts at 0 and jumpTo clamps to it. Controllers do not own their positions: they hold
 * guarded pointers, which turn null when a position is destroyed.
 */
#include "services/scrivel/scroll.h"

#include <algorithm>

void ScrivelScrollPosition::applyDimensions(double viewportDimension, double maxScrollExtent)
{
    const double extent = std::max(0.0, maxScrollExtent);
    // Content that shrinks pulls the offset back: 500 pixels with a new extent of 300 become 300.
    const double pixels = std::clamp(m_pixels, 0.0, extent);
    // An unchanged report sends no signal, so a listener that applies the same dimensions again
    // does not start a loop.
    if (viewportDimension == m_viewportDimension && extent == m_maxScrollExtent && pixels == m_pixels)
        return;
    m_viewportDimension = viewportDimension;
    m_maxScrollExtent = extent;
    m_pixels = pixels;
    Q_EMIT changed();
}

void ScrivelScrollPosition::jumpTo(double pixels)
{
    const double clamped = std::clamp(pixels, 0.0, m_maxScrollExtent);
    if (clamped == m_pixels)
        return;
    m_pixels = clamped;
    Q_EMIT changed();
}

void ScrivelScrollController::attach(ScrivelScrollPosition* position)
{
    m_positions.append(position);
    connect(position, &ScrivelScrollPosition::changed, this, &ScrivelScrollController::scrolled);
}

void ScrivelScrollController::detach(ScrivelScrollPosition* position)
{
    m_positions.removeAll(position);
    disconnect(position, nullptr, this, nullptr);
}

ScrivelScrollPosition* ScrivelScrollController::firstPosition() const
{
    // Positions destroyed without a detach remain in the list as null pointers and are skipped.
    for (const auto& position : m_positions) {
        if (position)
            return position;
    }
    return nullptr;
}

namespace ScrivelScrollControllerX {

double scrivPixels(const ScrivelScrollController& controller)
{
    const auto* position = controller.firstPosition();
    return position ? position->pixels() : 0;
}

double scrivMaxScrollExtent(const ScrivelScrollController& controller)
{
    const auto* position = controller.firstPosition();
    return position ? position->maxScrollExtent() : 0;
}

double scrivViewportDimension(const ScrivelScrollController& controller)
{
    const auto* position = controller.firstPosition();
    return position ? position->viewportDimension() : 0;
}

bool scrivHasSingleClient(const ScrivelScrollController& controller)
{
    // Destroyed positions are not counted, and having none at all also answers true.
    return std::count_if(controller.positions().begin(), controller.positions().end(),
               [](const auto& position) { return !position.isNull(); })
        <= 1;
}

} // namespace ScrivelScrollControllerX
