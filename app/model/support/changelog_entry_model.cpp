/*
 * Reads a changelog entry from a stored map without failing: a member of the wrong type counts as
 * missing. Two small readers decide what missing means, an empty text or no value, and the kind
 * and the publishing date are then converted from what was read.
 */
#include "model/support/changelog_entry_model.h"

namespace {

QString text(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QLatin1String(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Keeps a missing text apart from an empty one, which text() cannot do.
std::optional<QString> optionalText(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QLatin1String(key));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace

ChangelogEntryKind changelogEntryKindFromString(const std::optional<QString>& text)
{
    // Case is ignored, so "BUG" is a bug. A missing or unknown kind becomes a feature.
    const QString lower = text.value_or(QString()).toLower();
    if (lower == QLatin1String("bug"))
        return ChangelogEntryKind::bug;
    if (lower == QLatin1String("announcement"))
        return ChangelogEntryKind::announcement;
    return ChangelogEntryKind::feature;
}

ChangelogEntryModel ChangelogEntryModel::fromMap(const QVariantMap& map)
{
    ChangelogEntryModel entry;
    entry.uid = text(map, "uid");
    entry.title = text(map, "title");
    entry.body = text(map, "body");
    entry.kind = changelogEntryKindFromString(optionalText(map, "kind"));
    entry.authorUid = text(map, "authorUid");
    // Assigned just when present, so the struct's default name survives.
    if (const auto name = optionalText(map, "authorDisplayName"))
        entry.authorDisplayName = *name;
    entry.authorPhotoUrl = text(map, "authorPhotoUrl");
    entry.sourceFeedbackId = text(map, "sourceFeedbackId");
    entry.version = optionalText(map, "version");
    const QVariant published = map.value(QStringLiteral("publishedAt"));
    if (published.typeId() == QMetaType::QDateTime && published.toDateTime().isValid())
        entry.publishedAt = published.toDateTime().toUTC();
    else if (published.typeId() == QMetaType::QString) {
        // The text's offset is honoured: 12:00+02:00 is stored as 10:00 UTC. A text without an
        // offset is read as local time. If parsing fails, publishedAt keeps its default.
        const QDateTime parsed = QDateTime::fromString(published.toString(), Qt::ISODateWithMs);
        if (parsed.isValid())
            entry.publishedAt = parsed.toUTC();
    }
    return entry;
}
