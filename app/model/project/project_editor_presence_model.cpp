#include "model/project/project_editor_presence_model.h"

#include "infra/app_constant/app_constant.h"
#include "infra/clock/app_clock.h"

#include <QDebug>

namespace {

const QString uidKey = QStringLiteral("uid");

// A stored timestamp or a date-time; anything else (missing, or a server
// timestamp the local snapshot has not resolved yet) is none.
std::optional<QDateTime> timestampToDate(const QVariant& value)
{
    if (value.metaType().id() != QMetaType::QDateTime)
        return std::nullopt;
    const QDateTime date = value.toDateTime();
    if (!date.isValid())
        return std::nullopt;
    return date.toLocalTime();
}

} // namespace

QString projectEditorPresenceModeName(ProjectEditorPresenceMode mode)
{
    return mode == ProjectEditorPresenceMode::edit ? QStringLiteral("edit") : QStringLiteral("view");
}

ProjectEditorPresenceModel ProjectEditorPresenceModel::fromMap(const QVariantMap& map)
{
    ProjectEditorPresenceModel model;
    model.uid = map.value(uidKey).toString();
    model.displayName = map.value(AppConstant::fieldDisplayName).toString();
    const QVariant support = map.value(AppConstant::fieldIsSupport);
    model.isSupport = support.metaType().id() == QMetaType::Bool && support.toBool();
    const QVariant mode = map.value(AppConstant::fieldMode);
    model.mode = mode.metaType().id() == QMetaType::QString && mode.toString() == QStringLiteral("edit")
        ? ProjectEditorPresenceMode::edit
        : ProjectEditorPresenceMode::view;
    model.heartbeatAt = timestampToDate(map.value(AppConstant::fieldHeartbeatAt));
    return model;
}

QVariantMap ProjectEditorPresenceModel::toMap() const
{
    QVariantMap map;
    map.insert(uidKey, uid);
    map.insert(AppConstant::fieldDisplayName, displayName);
    map.insert(AppConstant::fieldIsSupport, isSupport);
    map.insert(AppConstant::fieldMode, projectEditorPresenceModeName(mode));
    if (heartbeatAt)
        map.insert(AppConstant::fieldHeartbeatAt, heartbeatAt->toUTC());
    return map;
}

QString ProjectEditorPresenceModel::toString() const
{
    QString text;
    QDebug(&text).nospace().noquote() << toMap();
    return text;
}

bool ProjectEditorPresenceModel::isExpired(const QDateTime& now) const
{
    if (!heartbeatAt)
        return true;
    return heartbeatAt->msecsTo(now) > qint64(std::chrono::milliseconds(expiry).count());
}

bool ProjectEditorPresenceModel::isExpired() const
{
    return isExpired(AppClock::instance().nowUtc());
}

ProjectEditorPresenceModel
ProjectEditorPresenceModel::mergeIncomingSnapshot(const ProjectEditorPresenceModel& incoming) const
{
    if (incoming.uid != uid || incoming.uid.isEmpty() || incoming.heartbeatAt || !heartbeatAt)
        return incoming;
    ProjectEditorPresenceModel merged = incoming;
    merged.heartbeatAt = heartbeatAt;
    if (merged.displayName.isEmpty())
        merged.displayName = displayName;
    return merged;
}
