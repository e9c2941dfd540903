/*
 * Keeps the assistant's review state in memory, keyed by path; nothing here reads the disk or
 * tells a listener. Baselines, displays, open reviews and seeds are separate stores: dismissing a
 * path leaves its open entry and its seed in place. When paths move, rekey and remap carry only
 * the baselines along.
 */
#include "controller/ide_session_controller/ide_ai_reviews.h"

bool IdeAiReviews::dismiss(const QString& path)
{
    // Two statements on purpose: calls joined directly by `||` would skip the second removal once
    // the first succeeded.
    const bool removedDisplay = m_displays.remove(path);
    const bool removedBaseline = m_baselines.remove(path);
    return removedDisplay || removedBaseline;
}

bool IdeAiReviews::setDisplay(const QString& path, const AiDiffReviewDisplay& display)
{
    if (display.newText.isEmpty())
        return false;
    m_displays.insert(path, display);
    return true;
}

void IdeAiReviews::open(const QString& path)
{
    if (!m_open.contains(path))
        m_open.append(path);
}

bool IdeAiReviews::closeAll()
{
    if (m_open.isEmpty())
        return false;
    m_open.clear();
    return true;
}

bool IdeAiReviews::seed(const QString& path, const QString& content)
{
    if (content.isEmpty())
        return false;
    m_seeds.insert(path, content);
    return true;
}

void IdeAiReviews::rekey(const Resolve& resolve)
{
    // A copy of the keys, because the loop takes from and inserts into the map.
    const QStringList keys = m_baselines.keys();
    for (const QString& key : keys) {
        const QString resolved = resolve(key);
        if (resolved == key)
            continue;
        std::optional<QString> value = m_baselines.take(key);
        if (!m_baselines.contains(resolved))
            m_baselines.insert(resolved, std::move(*value));
    }
}

void IdeAiReviews::remap(const Resolve& map)
{
    // Filled apart from the old map, so with a to b and b to c, the text moved to b is not moved
    // on to c.
    IdeSessionPathMap<QString> moved;
    for (const QString& key : m_baselines.keys())
        moved.insert(map(key), *m_baselines.value(key));
    m_baselines = moved;
}

void IdeAiReviews::reset()
{
    m_baselines.clear();
    m_displays.clear();
    m_open.clear();
    m_seeds.clear();
}
