// The typing buffer: the line being typed in is held as a string outside the
// rope and written to it in one remove-and-insert once typing rests, so a
// keystroke never calls into the native rope.

#include "services/scrivel/document.h"

#include "infra/clock/app_clock.h"
#include "services/scrivel/scalar_offsets.h"

namespace {

// The wait between the last buffered edit and its writing to the rope, handed to the timer by
// scheduleFlush.
constexpr std::chrono::milliseconds bufferFlushDelay{100};

} // namespace

// Splits on first use and keeps the result, so whoever alters m_bufferText must reset
// m_bufferLines. Empty text still gives one empty part.
const QStringList& ScrivelDocument::bufferParts() const
{
    if (!m_bufferLines)
        m_bufferLines = m_bufferText.split(u'\n');
    return *m_bufferLines;
}

// Overwrites the buffer without writing it back, so pending text must be flushed first. The buffer
// starts clean; the callers mark it dirty.
void ScrivelDocument::initBuffer(qint64 line)
{
    m_bufferLine = line;
    m_bufferText = m_rope.getLineText(line);
    m_bufferStart = m_rope.getLineStartOffset(line);
    // Counted before any typing: flushBuffer deletes this many scalars from the rope, however long
    // the buffer has grown since.
    m_bufferOriginalLength = ScalarOffsets::scalarLength(m_bufferText);
    m_bufferDirty = false;
    m_bufferLines.reset();
}

void ScrivelDocument::scheduleFlush()
{
    if (!m_flushTimer)
        m_flushTimer = AppClock::instance().createTimer();
    m_flushTimer->start(bufferFlushDelay, false, [this] { flushBuffer(); });
}

// The end is exclusive here but inclusive in bufferCovers. With a start of 10 and five scalars, 14
// is held and 15 is not, yet text can still be typed in at 15.
bool ScrivelDocument::bufferHolds(ScalarOffset at) const
{
    const qint64 offset = at.value();
    return hasDirtyBuffer() && offset >= m_bufferStart
        && offset < m_bufferStart + ScalarOffsets::scalarLength(m_bufferText);
}

bool ScrivelDocument::bufferCovers(ScalarOffset start, ScalarOffset end) const
{
    return hasDirtyBuffer() && start.value() >= m_bufferStart
        && end.value() <= m_bufferStart + ScalarOffsets::scalarLength(m_bufferText);
}

void ScrivelDocument::typeIntoBuffer(ScalarOffset at, const QString& text)
{
    const qint64 offset = at.value();
    DocumentChange change;
    change.typing = true;
    if (!bufferCovers(at, at)) {
        // The offset counts the pending text, so the rope must have it before the line is looked
        // up.
        flushBuffer();
        const qint64 line = m_rope.getLineAtOffset(offset);
        initBuffer(line);
        m_bufferDirty = true;
        change.line = line;
    }
    // Offsets count scalars, the string counts UTF-16 units: after one leading emoji, scalar 1 is
    // index 2.
    m_bufferText.insert(ScalarOffsets::scalarToStringIndex(m_bufferText, offset - m_bufferStart), text);
    m_bufferLines.reset();
    ++m_version;
    scheduleFlush();
    change.edit = editAt(offset, *m_bufferLine, m_bufferStart, QString(), text);
    Q_EMIT changed(change);
}

bool ScrivelDocument::openBufferForDeletion(ScalarOffset offset)
{
    if (bufferHolds(offset))
        return true;
    if (hasDirtyBuffer())
        flushBuffer();
    const qint64 at = offset.value();
    const qint64 line = m_rope.getLineAtOffset(at);
    initBuffer(line);
    if (!(at >= m_bufferStart && at < m_bufferStart + m_bufferOriginalLength)) {
        // The offset lies past the line's text, so the buffer is given up; it was never dirty and
        // nothing needs writing back.
        m_bufferLine.reset();
        return false;
    }
    m_bufferDirty = true;
    DocumentChange change;
    change.line = line;
    Q_EMIT changed(change);
    return true;
}

QString ScrivelDocument::removeFromBuffer(ScalarOffset start, ScalarOffset end)
{
    const qint64 from = ScalarOffsets::scalarToStringIndex(m_bufferText, start.value() - m_bufferStart);
    // Both positions are worked out before the removal, while they still refer to the same text.
    const qint64 to = ScalarOffsets::scalarToStringIndex(m_bufferText, end.value() - m_bufferStart);
    const QString removed = m_bufferText.mid(from, to - from);
    m_bufferText.remove(from, to - from);
    m_bufferLines.reset();
    ++m_version;
    scheduleFlush();
    DocumentChange change;
    change.typing = true;
    change.edit = editAt(start.value(), *m_bufferLine, m_bufferStart, removed, QString());
    Q_EMIT changed(change);
    return removed;
}

void ScrivelDocument::flushBuffer()
{
    if (m_flushTimer)
        m_flushTimer->stop();
    if (!hasDirtyBuffer())
        return;
    if (m_bufferOriginalLength > 0)
        m_rope.deleteRange(m_bufferStart, m_bufferStart + m_bufferOriginalLength);
    if (!m_bufferText.isEmpty())
        m_rope.insert(m_bufferStart, m_bufferText);
    const qint64 line = *m_bufferLine;
    // The buffer is closed before the signal goes out, so a listener that calls flushBuffer again
    // finds nothing to write. The version stays, as each buffered edit has already raised it.
    m_bufferLine.reset();
    m_bufferText.clear();
    m_bufferLines.reset();
    m_bufferDirty = false;
    DocumentChange change;
    change.line = line;
    change.flushed = true;
    Q_EMIT changed(change);
}
