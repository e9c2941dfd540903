#include "services/runtime/orvane_runtime_bootstrap_state.h"

#include "infra/value/value_changes.h"
#include "services/runtime/orvane_runtime_disk_usage_helper.h"

#include <algorithm>
#include <cmath>

OrvaneRuntimeTaskItem::OrvaneRuntimeTaskItem(OrvaneRuntimeComponent component, OrvaneRuntimeTaskStatus status,
                                             QString requiredVersion, std::optional<QString> installedVersion,
                                             double progress, std::optional<QString> detail,
                                             std::optional<qint64> installedSizeBytes)
    : component(component)
    , status(status)
    , requiredVersion(std::move(requiredVersion))
    , installedVersion(std::move(installedVersion))
    , progress(progress)
    , detail(std::move(detail))
    , installedSizeBytes(installedSizeBytes)
{
}

OrvaneRuntimeTaskItem OrvaneRuntimeTaskItem::copyWith(const Changes& changes) const
{
    OrvaneRuntimeTaskItem next = *this;
    takeChange(next.status, changes.status);
    takeChange(next.installedVersion, changes.installedVersion);
    takeChange(next.progress, changes.progress);
    takeChange(next.detail, changes.detail);
    takeChange(next.installedSizeBytes, changes.installedSizeBytes);
    if (changes.clearDetail)
        next.detail.reset();
    return next;
}

QString OrvaneRuntimeTaskItem::percentLabel() const
{
    return QString::number(static_cast<qint64>(std::round(progress * 100))) + QLatin1Char('%');
}

QString OrvaneRuntimeTaskItem::statusLabel() const
{
    switch (status) {
    case OrvaneRuntimeTaskStatus::pending:
    case OrvaneRuntimeTaskStatus::checking:
        return QStringLiteral("Checking…");
    case OrvaneRuntimeTaskStatus::running:
        return progress > 0 ? percentLabel() : QStringLiteral("Installing…");
    case OrvaneRuntimeTaskStatus::ready:
        return {};
    case OrvaneRuntimeTaskStatus::failed:
        return QStringLiteral("Failed");
    }
    return {};
}

QString OrvaneRuntimeTaskItem::versionLabel() const
{
    const QString installed = installedVersion ? installedVersion->trimmed() : QString();
    if (installed.isEmpty())
        return QStringLiteral("Target: ") + requiredVersion;
    // A component the audit skipped has no version of its own to show.
    if (installed == QLatin1String("skipped"))
        return QStringLiteral("Skipped");
    if (installed == requiredVersion || status == OrvaneRuntimeTaskStatus::ready)
        return QStringLiteral("v") + installed;
    return QStringLiteral("v") + installed + QStringLiteral(" → ") + requiredVersion;
}

QString OrvaneRuntimeTaskItem::sizeLabel() const
{
    return OrvaneRuntimeDiskUsageHelper::formatBytes(installedSizeBytes);
}

bool OrvaneRuntimeTaskItem::needsWork() const
{
    if (component == OrvaneRuntimeComponent::flutterDoctor)
        return status != OrvaneRuntimeTaskStatus::ready;
    return status == OrvaneRuntimeTaskStatus::pending || status == OrvaneRuntimeTaskStatus::failed;
}

OrvaneRuntimeBootstrapState OrvaneRuntimeBootstrapState::copyWith(const Changes& changes) const
{
    OrvaneRuntimeBootstrapState next = *this;
    takeChange(next.items, changes.items);
    takeChange(next.activeComponent, changes.activeComponent);
    takeChange(next.overallProgress, changes.overallProgress);
    takeChange(next.detail, changes.detail);
    if (changes.clearActive)
        next.activeComponent.reset();
    return next;
}

const OrvaneRuntimeTaskItem* OrvaneRuntimeBootstrapState::itemFor(OrvaneRuntimeComponent component) const
{
    for (const OrvaneRuntimeTaskItem& item : items)
        if (item.component == component)
            return &item;
    return nullptr;
}

OrvaneRuntimeBootstrapState OrvaneRuntimeBootstrapState::updateItem(
    OrvaneRuntimeComponent component, const std::function<OrvaneRuntimeTaskItem(const OrvaneRuntimeTaskItem&)>& change) const
{
    OrvaneRuntimeBootstrapState next = *this;
    for (OrvaneRuntimeTaskItem& item : next.items)
        if (item.component == component)
            item = change(item);
    return next;
}

bool OrvaneRuntimeBootstrapState::needsWork() const
{
    return std::any_of(items.begin(), items.end(), [](const OrvaneRuntimeTaskItem& item) { return item.needsWork(); });
}

bool OrvaneRuntimeBootstrapState::isDownloading() const
{
    return std::any_of(items.begin(), items.end(), [](const OrvaneRuntimeTaskItem& item) {
        return item.status == OrvaneRuntimeTaskStatus::running && item.progress > 0;
    });
}

QString OrvaneRuntimeBootstrapState::overallStatusLabel() const
{
    auto any = [this](OrvaneRuntimeTaskStatus status) {
        return std::any_of(items.begin(), items.end(), [status](const auto& item) { return item.status == status; });
    };
    if (items.isEmpty())
        return {};
    if (std::all_of(items.begin(), items.end(), [](const auto& item) { return item.status == OrvaneRuntimeTaskStatus::ready; }))
        return QStringLiteral("100% overall");
    if (any(OrvaneRuntimeTaskStatus::checking))
        return QStringLiteral("Checking…");
    if (isDownloading())
        return QString::number(static_cast<qint64>(std::round(overallProgress * 100))) + QStringLiteral("% overall");
    if (any(OrvaneRuntimeTaskStatus::running))
        return QStringLiteral("Installing…");
    return QStringLiteral("Checking…");
}

double OrvaneRuntimeBootstrapState::overallProgressOf(const QList<OrvaneRuntimeTaskItem>& items)
{
    if (items.isEmpty())
        return 1.0;
    double sum = 0;
    for (const OrvaneRuntimeTaskItem& item : items)
        sum += item.progress;
    return std::clamp(sum / items.size(), 0.0, 1.0);
}

QString runtimeTaskStatusTextForm(OrvaneRuntimeTaskStatus status)
{
    static const char* names[] = {"pending", "checking", "running", "ready", "failed"};
    return QStringLiteral("OrvaneRuntimeTaskStatus.") + QString::fromLatin1(names[static_cast<int>(status)]);
}
