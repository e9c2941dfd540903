/*
 * Runs two live queries, one behind the unread badge and one behind the changelog, and announces
 * what they change through changed(). Each query has its own run counter beside its subscription:
 * starting takes a new number, cancelling invalidates it, and an answer carrying an old number is
 * ignored. A changelog answer is parsed, sorted and stored whole, then refilter() derives the
 * filtered list from it and the search text. The version lookup reads that filtered list, so
 * refilter() has to follow each change of the entries or of the query.
 */
#include "controller/roadmap_controller/controller_roadmap.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>

ControllerRoadmap::ControllerRoadmap(SupportNeighbours neighbours)
    : m_neighbours(std::move(neighbours))
{
}

ControllerRoadmap::~ControllerRoadmap() = default;

void ControllerRoadmap::watchFeedbackUnreadBadge(const QString& uid)
{
    // An empty uid does not stop a running watch; only cancelFeedbackUnreadBadgeWatch() does.
    // Asking again for the same uid keeps the subscription it has.
    if (uid.isEmpty() || uid == m_badgeUid)
        return;
    m_badgeRun.invalidate();
    m_badgeStream.reset();
    m_badgeUid = uid;
    const quint64 run = m_badgeRun.next();
    QPointer<ControllerRoadmap> self(this);
    m_badgeStream = m_neighbours.documents->stream(
        feedbackCollection,
        {QueryCondition{QStringLiteral("authorUid"), uid},
         QueryCondition{QStringLiteral("authorUnreadCount"), 1, QueryType::isGreaterThanOrEqualTo}},
        1,
        [self, run](const QList<QVariantMap>& documents) {
            // The pointer turns null once the controller is destroyed, and the run check drops an
            // answer that belongs to an earlier uid.
            if (!self || !self->m_badgeRun.isCurrent(run))
                return;
            // One matching document is enough: an item with authorUnreadCount 1 lights the badge,
            // one with 0 does not match the query.
            const bool on = !documents.isEmpty();
            if (on == self->m_badge)
                return;
            self->m_badge = on;
            Q_EMIT self->changed();
        },
        [](const QString& error) {
            qWarning().noquote() << QStringLiteral("ControllerRoadmap.watchFeedbackUnreadBadge: ") + error;
        });
}

void ControllerRoadmap::cancelFeedbackUnreadBadgeWatch()
{
    m_badgeRun.invalidate();
    m_badgeStream.reset();
    // Forgetting the uid lets a later watch for the same user start again instead of returning
    // early.
    m_badgeUid.clear();
    if (!m_badge)
        return;
    m_badge = false;
    Q_EMIT changed();
}

void ControllerRoadmap::watchChangelog()
{
    if (m_changelogStream)
        return;
    const quint64 run = m_changelogRun.next();
    QPointer<ControllerRoadmap> self(this);
    m_changelogStream = m_neighbours.documents->stream(
        changelogCollection, {}, std::nullopt,
        [self, run](const QList<QVariantMap>& documents) {
            if (!self || !self->m_changelogRun.isCurrent(run))
                return;
            QList<ChangelogEntryModel> entries;
            for (const QVariantMap& document : documents)
                entries.append(ChangelogEntryModel::fromMap(document));
            // Newest first; entries not yet published after the published ones.
            std::stable_sort(entries.begin(), entries.end(),
                             [](const ChangelogEntryModel& a, const ChangelogEntryModel& b) {
                                 // The stable sort keeps entries with equal or missing dates in
                                 // the order the query gave them.
                                 return a.publishedAt.value_or(QDateTime()) > b.publishedAt.value_or(QDateTime());
                             });
            self->m_changelog = std::move(entries);
            self->m_changelogLoaded = true;
            // Must run before the signal, or listeners would read a filtered list made from the
            // previous entries.
            self->refilter();
            Q_EMIT self->changed();
        },
        [self, run](const QString& error) {
            qWarning().noquote() << QStringLiteral("ControllerRoadmap.watchChangelog: ") + error;
            if (!self || !self->m_changelogRun.isCurrent(run))
                return;
            // A failed query counts as loaded too, so a screen can stop waiting; entries from an
            // earlier answer stay.
            self->m_changelogLoaded = true;
            Q_EMIT self->changed();
        });
}

void ControllerRoadmap::cancelChangelog()
{
    // Only the watching ends here: the entries, the filtered list and the loaded flag stay
    // readable.
    m_changelogRun.invalidate();
    m_changelogStream.reset();
}

void ControllerRoadmap::setSearchQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    refilter();
    Q_EMIT changed();
}

void ControllerRoadmap::refilter()
{
    const QString needle = m_query.trimmed();
    if (needle.isEmpty()) {
        m_filtered = m_changelog;
        return;
    }
    m_filtered.clear();
    for (const ChangelogEntryModel& entry : m_changelog)
        if (entry.title.contains(needle, Qt::CaseInsensitive) || entry.body.contains(needle, Qt::CaseInsensitive)
            || entry.version.value_or(QString()).contains(needle, Qt::CaseInsensitive))
            m_filtered.append(entry);
}

std::optional<ChangelogEntryModel> ControllerRoadmap::changelogEntryForVersion(const QString& version) const
{
    const QString wanted = version.trimmed();
    if (wanted.isEmpty())
        return std::nullopt;
    for (const ChangelogEntryModel& entry : m_filtered)
        if (entry.version && entry.version->trimmed() == wanted)
            return entry;
    return std::nullopt;
}
