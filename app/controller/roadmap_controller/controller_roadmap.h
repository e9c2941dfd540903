#pragma once
// The feedback and roadmap controller (the provider `feedbackController`):
// the product changelog the feedback screen lists, narrowed by its search, and
// the feedback badge, on while one of the user's own feedback items has an
// answer they have not read. Both come from live queries.

#include "controller/support_controller/support_neighbours.h"
#include "infra/async/generation.h"
#include "model/support/changelog_entry_model.h"

#include <QObject>

#include <optional>

class ControllerRoadmap : public QObject {
    Q_OBJECT
public:
    static inline const QString changelogCollection = QStringLiteral("Product/roadmap/changelog");
    static inline const QString feedbackCollection = QStringLiteral("Product/roadmap/feedback");

    explicit ControllerRoadmap(SupportNeighbours neighbours);
    ~ControllerRoadmap() override;

    void watchFeedbackUnreadBadge(const QString& uid);
    void cancelFeedbackUnreadBadgeWatch();
    const QString& watchedBadgeUid() const { return m_badgeUid; }
    bool hasFeedbackUnread() const { return m_badge; }

    // The changelog, newest first, while a screen watches it.
    void watchChangelog();
    void cancelChangelog();
    bool changelogLoaded() const { return m_changelogLoaded; }
    // The entries whose title, body or version hold the search text (all of
    // them without one).
    const QList<ChangelogEntryModel>& filteredChangelog() const { return m_filtered; }
    const QString& searchQuery() const { return m_query; }
    void setSearchQuery(const QString& query);

    // The first entry of the filtered list whose trimmed version is the
    // trimmed `version`; none for an empty one. Reads memory only.
    std::optional<ChangelogEntryModel> changelogEntryForVersion(const QString& version) const;

Q_SIGNALS:
    void changed();

private:
    void refilter();

    SupportNeighbours m_neighbours;
    QString m_badgeUid;
    Generation m_badgeRun;
    SupportDocumentStore::Subscription m_badgeStream;
    bool m_badge = false;

    Generation m_changelogRun;
    SupportDocumentStore::Subscription m_changelogStream;
    bool m_changelogLoaded = false;
    QList<ChangelogEntryModel> m_changelog;
    QList<ChangelogEntryModel> m_filtered;
    QString m_query;
};
