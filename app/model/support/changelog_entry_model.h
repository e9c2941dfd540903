#pragma once
// One entry of the product changelog ("Product/roadmap/changelog"): what a
// release brought, shown once per installed version in the changelog popup.

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

enum class ChangelogEntryKind { feature, bug, announcement };

// "bug" and "announcement" in any case; anything else, or none, is a feature.
ChangelogEntryKind changelogEntryKindFromString(const std::optional<QString>& text);

struct ChangelogEntryModel {
    QString uid;
    QString title;
    QString body;
    ChangelogEntryKind kind = ChangelogEntryKind::feature;
    QString authorUid;
    QString authorDisplayName = QStringLiteral("Member");
    QString authorPhotoUrl;
    QString sourceFeedbackId;
    std::optional<QString> version;
    std::optional<QDateTime> publishedAt;

    // Missing texts read as empty, a missing author name as "Member".
    static ChangelogEntryModel fromMap(const QVariantMap& map);
};
