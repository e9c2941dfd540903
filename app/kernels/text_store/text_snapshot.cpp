/*
 * Keeps a text either as a rope or as a string in one state that all copies of a snapshot share. A
 * rope's string and its unit count are worked out on demand and kept there, which is why const
 * methods write to the state and have to synchronize. Comparison picks the cheapest form at hand
 * and does not assemble a string for it.
 */
#include "kernels/text_store/text_snapshot.h"

#include "kernels/text_store/scalar_rope.h"
#include "kernels/text_store/scalar_text.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>

struct TextSnapshot::State {
    // Exactly one of the two is the source; the string of a rope is filled
    // in by the first toString().
    std::optional<scrivel_native::ScalarRope> rope;
    QString text;
    std::once_flag assembled;
    // Set with release after text is written and read with acquire, so a thread that sees true
    // also sees the finished string.
    std::atomic<bool> hasText{false};
    // Length of a rope's text in UTF-16 units; -1 until size() has counted it.
    std::atomic<qsizetype> units{-1};
};

TextSnapshot::TextSnapshot() : TextSnapshot(QString()) {}

TextSnapshot::TextSnapshot(const QString& text) : m_state(std::make_shared<State>())
{
    m_state->text = text;
    m_state->hasText.store(true, std::memory_order_release);
}

TextSnapshot::TextSnapshot(QString&& text) : m_state(std::make_shared<State>())
{
    m_state->text = std::move(text);
    m_state->hasText.store(true, std::memory_order_release);
}

TextSnapshot::TextSnapshot(std::shared_ptr<State> state) : m_state(std::move(state)) {}

TextSnapshot TextSnapshot::ofRope(const scrivel_native::ScalarRope& rope)
{
    auto state = std::make_shared<State>();
    // hasText stays false, so holdsString() reports false until the first toString().
    state->rope = rope;
    return TextSnapshot(std::move(state));
}

bool TextSnapshot::holdsString() const
{
    return m_state->hasText.load(std::memory_order_acquire);
}

const scrivel_native::ScalarRope* TextSnapshot::rope() const
{
    return m_state->rope ? &*m_state->rope : nullptr;
}

QString TextSnapshot::toString() const
{
    State& state = *m_state;
    if (!holdsString()) {
        // Threads that arrive together wait here until one has built the string. If building
        // throws, the flag stays unset and the next caller tries again.
        std::call_once(state.assembled, [&state] {
            state.text = scrivel_native::textOf(*state.rope, 0, state.rope->length());
            state.hasText.store(true, std::memory_order_release);
        });
    }
    return state.text;
}

bool TextSnapshot::isEmpty() const
{
    return m_state->rope ? m_state->rope->length() == 0 : m_state->text.isEmpty();
}

qsizetype TextSnapshot::size() const
{
    State& state = *m_state;
    if (!state.rope)
        return state.text.size();
    // Relaxed order is enough because the number stands alone: threads that race here each count
    // the same immutable rope and store the same value.
    qsizetype units = state.units.load(std::memory_order_relaxed);
    if (units >= 0)
        return units;
    // Only a leaf four bytes a scalar wide can hold a scalar that takes two
    // units; the others count as they are long.
    units = 0;
    state.rope->forEachStoredChunk(0, state.rope->length(), [&units](const void* data, unsigned width, std::size_t size) {
        units += static_cast<qsizetype>(size);
        if (width == 4) {
            const auto* scalars = static_cast<const char32_t*>(data);
            for (std::size_t i = 0; i < size; ++i)
                units += scalars[i] > 0xFFFF;
        }
        return true;
    });
    state.units.store(units, std::memory_order_relaxed);
    return units;
}

bool TextSnapshot::sameText(const TextSnapshot& other) const
{
    if (m_state == other.m_state)
        return true;
    const State& a = *m_state;
    const State& b = *other.m_state;
    if (a.rope && b.rope)
        return a.rope->sameText(*b.rope);
    // A rope's text may be read only once holdsString() is true, since another thread could still
    // be filling it.
    if (holdsString() && other.holdsString())
        return a.text == b.text;
    // Two ropes, and two texts held as strings, have returned by now. What remains is one rope not
    // yet assembled and one plain string, whose text is always set.
    return a.rope ? sameText(QStringView(b.text)) : other.sameText(QStringView(a.text));
}

bool TextSnapshot::sameText(QStringView other) const
{
    const State& state = *m_state;
    if (!state.rope || holdsString())
        return QStringView(state.text) == other;
    // A scalar takes one or two units: a string outside that range of lengths
    // differs without a leaf read.
    const auto scalars = static_cast<qsizetype>(state.rope->length());
    // A rope of 10 scalars can only match a string of 10 to 20 units.
    if (other.size() < scalars || other.size() > 2 * scalars)
        return false;
    // Equal lengths also keep the walk below within bounds: at advances by each chunk's units,
    // which add up to exactly other.size(). That covers the slices, the memcmp and the read of
    // units[at + 1].
    if (size() != other.size())
        return false;
    const char16_t* units = other.utf16();
    qsizetype at = 0;
    return state.rope->forEachStoredChunk(0, state.rope->length(), [&](const void* data, unsigned width, std::size_t size) {
        const auto count = static_cast<qsizetype>(size);
        if (width == 1) {
            if (QLatin1StringView(static_cast<const char*>(data), count) != other.sliced(at, count))
                return false;
            at += count;
            return true;
        }
        if (width == 2) {
            // Both sides are 16-bit units in the same byte order, and only equality matters, so
            // raw bytes can be compared.
            if (std::memcmp(data, units + at, static_cast<std::size_t>(count) * sizeof(char16_t)) != 0)
                return false;
            at += count;
            return true;
        }
        for (const char32_t scalar : std::u32string_view(static_cast<const char32_t*>(data), size)) {
            if (scalar <= 0xFFFF) {
                if (units[at++] != scalar)
                    return false;
            } else if (units[at] != char16_t(0xD800 + ((scalar - 0x10000) >> 10))
                       || units[at + 1] != char16_t(0xDC00 + ((scalar - 0x10000) & 0x3FF))) {
                return false;
            } else {
                at += 2;
            }
        }
        return true;
    });
}
