/*
 * Keeps per-path edit state in separate maps and lists that share the path as their key. Edits
 * enter through setText and markDirty, and a save waits in m_saves while its timer runs in
 * m_timers; either one alone counts as pending. Code that changes m_dirty must call publishDirty
 * afterwards, because views read only the published copy. When files move, rekey or remap carries
 * the keys over, and the two differ in which value survives a collision.
 */
#include "controller/ide_session_controller/ide_unsaved_edits.h"

#include "infra/async/serial_queue.h"
#include "infra/clock/app_clock.h"
#include "infra/list_reorder/list_reorder_helper.h"
#include "services/project/project_disk_sync_helper.h"

#include <algorithm>

namespace {

// Moves every value whose key resolves elsewhere onto the resolved key; a
// value already under that key wins.
template <class V, class Resolve>
void rekeyResolved(IdeSessionPathMap<V>& map, const Resolve& resolve)
{
    // The keys are listed first because the loop takes entries out and inserts others. If a
    // resolves to b and b has a value already, a's value is taken out and dropped.
    const QStringList keys = map.keys();
    for (const QString& key : keys) {
        const QString resolved = resolve(key);
        if (resolved == key)
            continue;
        std::optional<V> value = map.take(key);
        if (!map.contains(resolved))
            map.insert(resolved, std::move(*value));
    }
}

// Every key through `map`; a later value overwrites an earlier one under the
// same new key.
template <class V, class Map>
void remapKeys(IdeSessionPathMap<V>& map, const Map& remap)
{
    // Filling a second map lets two paths trade names: with a to b and b to a, changing the map in
    // place would overwrite one value before it was read.
    IdeSessionPathMap<V> moved;
    for (const QString& key : map.keys())
        moved.insert(remap(key), *map.value(key));
    map = moved;
}

} // namespace

IdeUnsavedEdits::IdeUnsavedEdits()
{
    publishDirty();
}

IdeUnsavedEdits::~IdeUnsavedEdits() = default;

void IdeUnsavedEdits::publishDirty()
{
    // Building from iterators gives the list a buffer of its own. Plain assignment would share
    // m_dirty's data, and views could not tell a new publication by identity.
    m_publishedDirty = QStringList(m_dirty.cbegin(), m_dirty.cend());
}

bool IdeUnsavedEdits::markDirty(const QString& path)
{
    if (m_dirty.contains(path))
        return false;
    m_dirty.append(path);
    publishDirty();
    return true;
}

void IdeUnsavedEdits::unmarkDirty(const QString& path)
{
    // The unconfirmed mark belongs to a dirty edit, so it goes even when the path turns out not to
    // be dirty; publishing happens only when something was removed.
    m_unconfirmed.removeAll(path);
    if (m_dirty.removeAll(path) > 0)
        publishDirty();
}

void IdeUnsavedEdits::markUnconfirmed(const QString& path)
{
    if (!m_unconfirmed.contains(path))
        m_unconfirmed.append(path);
}

std::optional<TextSnapshot> IdeUnsavedEdits::editedText(const QString& path) const
{
    if (!m_dirty.contains(path))
        return std::nullopt;
    // Still none when the path is dirty but no text is held for it.
    return m_texts.value(path);
}

bool IdeUnsavedEdits::hasVisibleDirtyPath() const
{
    return std::any_of(m_dirty.cbegin(), m_dirty.cend(),
                       [](const QString& path) { return ProjectDiskSyncHelper::shouldIncludeInCloudSync(path); });
}

QStringList IdeUnsavedEdits::pendingSavePaths() const
{
    QStringList paths = m_timers.keys();
    // A path usually has both a timer and a save, so it is listed once, at its timer's place.
    for (const QString& path : m_saves.keys())
        if (!paths.contains(path))
            paths.append(path);
    return paths;
}

void IdeUnsavedEdits::startTimer(const QString& path, std::chrono::milliseconds delay, std::function<void()> due)
{
    // Stopping the earlier timer makes this a debounce: of several calls within `delay`, only the
    // last one's `due` runs.
    cancelTimer(path);
    std::shared_ptr<AppTimer> timer = AppClock::instance().createTimer();
    m_timers.insert(path, timer);
    // Firing does not take the timer out of m_timers. Until forgetTimer or cancelTimer is called
    // for the path, hasPendingSaves stays true.
    timer->start(delay, false, std::move(due));
}

void IdeUnsavedEdits::cancelTimer(const QString& path)
{
    if (auto timer = m_timers.take(path))
        (*timer)->stop();
}

void IdeUnsavedEdits::cancelAllTimers()
{
    for (const QString& path : m_timers.keys())
        cancelTimer(path);
}

void IdeUnsavedEdits::dropAllSaves()
{
    cancelAllTimers();
    m_timers.clear();
    m_saves.clear();
}

std::shared_ptr<SerialQueue> IdeUnsavedEdits::writeQueue(const QString& path)
{
    // operator[] adds an empty slot for an unknown path, and the reference lets the new queue be
    // stored in it directly. Later callers get the same queue, which keeps the writes of one path
    // in order.
    std::shared_ptr<SerialQueue>& slot = m_writeQueues[path];
    if (!slot)
        slot = std::make_shared<SerialQueue>();
    return slot;
}

void IdeUnsavedEdits::releaseWriteQueue(const QString& path, const std::shared_ptr<SerialQueue>& queue)
{
    // The identity check protects a newer queue filed under the same path, and a busy queue stays
    // so that the next write lines up behind the running one.
    if (queue->isIdle() && m_writeQueues.value(path) == queue)
        m_writeQueues.remove(path);
}

void IdeUnsavedEdits::rememberCleanText(const QString& path, const QString& text)
{
    // The first text seen while the path is clean stays the baseline; only setCleanText replaces
    // it.
    if (m_dirty.contains(path) || m_cleanTexts.contains(path))
        return;
    m_cleanTexts.insert(path, text);
}

bool IdeUnsavedEdits::matchesCleanText(const QString& path, const TextSnapshot& text) const
{
    const auto clean = m_cleanTexts.value(path);
    // Without a clean text nothing matches, so the answer is false.
    return clean && *clean == text;
}

bool IdeUnsavedEdits::markChangedOnDisk(const QString& path)
{
    if (m_changedOnDisk.contains(path))
        return false;
    m_changedOnDisk.append(path);
    return true;
}

void IdeUnsavedEdits::rekey(const Resolve& resolve, bool republishDirty)
{
    rekeyResolved(m_texts, resolve);
    rekeyResolved(m_cleanTexts, resolve);
    rekeyResolved(m_fingerprints, resolve);

    QStringList dirty;
    // Paths that resolve to the same file merge at the first one's place: [a, b] with a resolving
    // to b becomes [b].
    for (const QString& path : std::as_const(m_dirty)) {
        const QString resolved = resolve(path);
        if (!dirty.contains(resolved))
            dirty.append(resolved);
    }
    // Compared before the assignment, since the result decides whether views get a new list below.
    const bool dirtyChanged = dirty != m_dirty;
    m_dirty = dirty;
    for (QString& entry : m_unconfirmed)
        entry = resolve(entry);
    ListReorderHelper::dedupePreservingOrderInPlace(m_unconfirmed);

    // A moved save loses its timer: it runs with the next flush.
    const QStringList saveKeys = m_saves.keys();
    for (const QString& key : saveKeys) {
        const QString resolved = resolve(key);
        if (resolved == key)
            continue;
        IdeSaveMode save = *m_saves.take(key);
        // The timer is filed under the old path, so it has to be stopped there.
        cancelTimer(key);
        if (!m_saves.contains(resolved))
            m_saves.insert(resolved, std::move(save));
    }
    if (dirtyChanged || republishDirty)
        publishDirty();
}

QStringList IdeUnsavedEdits::remap(const Resolve& map)
{
    remapKeys(m_texts, map);
    for (QString& entry : m_dirty)
        entry = map(entry);
    ListReorderHelper::dedupePreservingOrderInPlace(m_dirty);
    remapKeys(m_cleanTexts, map);
    remapKeys(m_errors, map);
    remapKeys(m_fingerprints, map);
    for (QString& entry : m_changedOnDisk)
        entry = map(entry);
    ListReorderHelper::dedupePreservingOrderInPlace(m_changedOnDisk);
    for (QString& entry : m_unconfirmed)
        entry = map(entry);
    ListReorderHelper::dedupePreservingOrderInPlace(m_unconfirmed);

    QStringList moved;
    const QStringList saveKeys = m_saves.keys();
    for (const QString& key : saveKeys) {
        const QString target = map(key);
        if (target == key)
            continue;
        IdeSaveMode save = *m_saves.take(key);
        cancelTimer(key);
        // Unlike in rekey, the moved save replaces one already waiting under the target.
        m_saves.insert(target, std::move(save));
        // The save has no timer any more, so the caller needs its new path to run or schedule it.
        moved.append(target);
    }
    publishDirty();
    return moved;
}

void IdeUnsavedEdits::discardTexts()
{
    // Only the timers stop. m_saves, the clean texts and the errors are kept.
    cancelAllTimers();
    m_dirty.clear();
    m_changedOnDisk.clear();
    m_unconfirmed.clear();
    m_fingerprints.clear();
    publishDirty();
    m_texts.clear();
}

void IdeUnsavedEdits::reset()
{
    // m_writeQueues is left alone: a write may still be running in one, and a fresh queue for that
    // path would let the next write overlap it.
    dropAllSaves();
    m_texts.clear();
    m_dirty.clear();
    m_changedOnDisk.clear();
    m_unconfirmed.clear();
    m_errors.clear();
    m_cleanTexts.clear();
    m_fingerprints.clear();
    publishDirty();
}
