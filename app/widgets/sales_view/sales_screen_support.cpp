/*
 * Defers rebuilds to a later turn and runs an e-mail search; both check a QPointer to the owner
 * before calling back after the wait.
 */
#include "widgets/sales_view/sales_screen_support.h"

#include "infra/crash/guarded_scope.h"

PostedRebuild::PostedRebuild(QObject* owner, std::function<void()> rebuild)
    : m_owner(owner), m_rebuild(std::move(rebuild))
{
}

void PostedRebuild::request()
{
    if (*m_posted || !m_owner)
        return;
    *m_posted = true;
    // The closure shares the flag and so may outlive this object; the flag is cleared first, so a
    // request made during the rebuild posts another.
    GuardedScope::post(m_owner, [owner = m_owner, posted = m_posted, rebuild = m_rebuild] {
        *posted = false;
        if (owner && rebuild)
            rebuild();
    });
}

QCoro::Task<void> SalesUserSearch::run(QString text, QPointer<QObject> owner, Search search,
                                       std::function<void()> changed)
{
    text = text.trimmed();
    if (!text.contains(QLatin1Char('@')) || !search)
        co_return;
    m_searching = true;
    m_hits.clear();
    changed();
    auto searching = search(text);
    const QList<SalesUserSearchHit> found = co_await searching;
    if (!owner)
        co_return;
    m_searching = false;
    m_hits = found;
    changed();
}
