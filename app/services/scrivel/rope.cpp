/*
 * Puts signed offsets and line numbers in front of RopeBridge, which holds the text and the
 * selection. Arguments are checked here only for being negative; positions and counts coming back
 * are capped to the signed range. Nothing is cached at this level, so each call goes straight to
 * the bridge.
 */
#include "services/scrivel/rope.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace {

// Throws before the bridge is called. A bare cast would turn -1 into 18446744073709551615, a huge
// but valid-looking offset.
std::uint64_t toUnsigned(qint64 value)
{
    if (value < 0)
        throw std::out_of_range("negative offset or line " + std::to_string(value));
    return static_cast<std::uint64_t>(value);
}

// Results beyond the signed range saturate at its largest value.
qint64 toSigned(std::uint64_t value)
{
    // Without the cap, a value of 2^63 would come out negative.
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<qint64>::max());
    return static_cast<qint64>(value > largest ? largest : value);
}

} // namespace

Rope::Rope(const TextSnapshot& text) : m_bridge(RopeBridge::ofSnapshot(text)) {}

QString Rope::getText() const
{
    return m_bridge.getText();
}

qint64 Rope::length() const
{
    return toSigned(m_bridge.lenChars());
}

qint64 Rope::lineCount() const
{
    return toSigned(m_bridge.lenLines());
}

QString Rope::getLineText(qint64 line) const
{
    return m_bridge.line(toUnsigned(line));
}

qint64 Rope::getLineStartOffset(qint64 line) const
{
    return toSigned(m_bridge.lineToChar(toUnsigned(line)));
}

qint64 Rope::getLineAtOffset(qint64 offset) const
{
    return toSigned(m_bridge.charToLine(toUnsigned(offset)));
}

QString Rope::charAt(qint64 offset) const
{
    return m_bridge.charAt(toUnsigned(offset));
}

QString Rope::substring(qint64 start, qint64 end) const
{
    return m_bridge.slice(toUnsigned(start), toUnsigned(end));
}

void Rope::insert(qint64 offset, const QString& text)
{
    m_bridge.insert(toUnsigned(offset), text);
}

void Rope::deleteRange(qint64 start, qint64 end)
{
    // Both ends are converted before remove runs, so a negative one throws and leaves the text
    // unchanged.
    m_bridge.remove(toUnsigned(start), toUnsigned(end));
}

TextSelection Rope::selection() const
{
    const SelectionState state = m_bridge.selection();
    // Base and extent are not sorted: a selection made backwards, with base 8 and extent 3, keeps
    // its direction.
    return {ScalarOffset(toSigned(state.base)), ScalarOffset(toSigned(state.extent))};
}

void Rope::setSelection(const TextSelection& selection)
{
    // An offset of -1 throws here, so a selection that uses it to mean "none" can't be stored.
    m_bridge.setSelection(toUnsigned(selection.baseOffset.value()), toUnsigned(selection.extentOffset.value()));
}

QStringList Rope::cachedLinesRange(qint64 startLine, qint64 endLine) const
{
    return m_bridge.cachedLinesRange(toUnsigned(startLine), toUnsigned(endLine));
}

std::vector<std::uint64_t> Rope::lineLengthsUtf16(qint64 startLine, qint64 endLine) const
{
    // The lengths are returned unsigned, just as the bridge gives them, without the cap.
    return m_bridge.lineLengthsUtf16(toUnsigned(startLine), toUnsigned(endLine));
}
