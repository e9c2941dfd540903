// The typing buffer: the line being typed in is held as a string outside the
// rope and written to it in one remove-and-insert once typing rests, so a
// keystroke never calls into the native rope.

#include "services/scrivel/controller.h"

#include "services/scrivel/scalar_offsets.h"
#include "infra/clock/app_clock.h"

namespace {

constexpr std::chrono::milliseconds bufferFlushDelay{100};
constexpr std::chrono::milliseconds activeEditingWindow{450};

} // namespace

void ScrivelController::initBuffer(qint64 line)
{
    // The selection is about to live in the cache only: bring it up to date.
    m_cachedSelection = selection();
    bufferLineIndex = line;
    bufferText = rope.getLineText(line);
    bufferStartOffset = rope.getLineStartOffset(line);
    bufferOriginalLength = ScalarOffsets::scalarLength(bufferText);
    bufferDirty = false;
    bufferLines.reset();
}

void ScrivelController::scheduleFlush()
{
    if (!bufferFlushTimer)
        bufferFlushTimer = AppClock::instance().createTimer();
    bufferFlushTimer->start(bufferFlushDelay, false, [this] { flushBuffer(); });
}

void ScrivelController::flushBuffer()
{
    if (bufferFlushTimer)
        bufferFlushTimer->stop();
    if (!hasDirtyBuffer())
        return;
    const TextSelection selection = m_cachedSelection;
    if (bufferOriginalLength > 0)
        rope.deleteRange(bufferStartOffset, bufferStartOffset + bufferOriginalLength);
    if (!bufferText.isEmpty())
        rope.insert(bufferStartOffset, bufferText);
    const qint64 line = *bufferLineIndex;
    bufferLineIndex.reset();
    bufferText.clear();
    bufferLines.reset();
    bufferDirty = false;
    rope.setSelection(selection);
    invalidateImeSnapshotAndScheduleSync();
    dirtyLine = line;
    scheduleLspSyncAfterMutation();
    notifyListeners();
}

void ScrivelController::markActiveEditing()
{
    activelyEditing = true;
    if (!activeEditingTimer)
        activeEditingTimer = AppClock::instance().createTimer();
    activeEditingTimer->start(activeEditingWindow, false, [this] { endActiveEditing(); });
}
