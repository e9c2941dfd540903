#pragma once
// The immutable state of one setup run, which every setup view renders: one
// item per requested component, the component being worked on, the overall
// progress and the run's headline.

#include "services/runtime/orvane_runtime_profile.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

enum class OrvaneRuntimeTaskStatus { pending, checking, running, ready, failed };

class OrvaneRuntimeTaskItem {
public:
    OrvaneRuntimeTaskItem(OrvaneRuntimeComponent component, OrvaneRuntimeTaskStatus status, QString requiredVersion,
                          std::optional<QString> installedVersion = std::nullopt, double progress = 0,
                          std::optional<QString> detail = std::nullopt,
                          std::optional<qint64> installedSizeBytes = std::nullopt);

    OrvaneRuntimeComponent component;
    OrvaneRuntimeTaskStatus status;
    QString requiredVersion;
    std::optional<QString> installedVersion;
    double progress;
    std::optional<QString> detail;
    std::optional<qint64> installedSizeBytes;

    struct Changes {
        std::optional<OrvaneRuntimeTaskStatus> status;
        std::optional<QString> installedVersion;
        std::optional<double> progress;
        std::optional<QString> detail;
        std::optional<qint64> installedSizeBytes;
        bool clearDetail = false;
    };
    OrvaneRuntimeTaskItem copyWith(const Changes& changes) const;

    QString percentLabel() const;
    QString statusLabel() const;
    QString versionLabel() const;
    // Size on disk: "—", "<0.1 MB", "12.3 MB", "100 MB".
    QString sizeLabel() const;
    // This item still needs work (a doctor item needs it until it is ready).
    bool needsWork() const;
};

class OrvaneRuntimeBootstrapState {
public:
    QList<OrvaneRuntimeTaskItem> items;
    std::optional<OrvaneRuntimeComponent> activeComponent;
    double overallProgress = 0;
    std::optional<QString> detail;

    struct Changes {
        std::optional<QList<OrvaneRuntimeTaskItem>> items;
        std::optional<OrvaneRuntimeComponent> activeComponent;
        std::optional<double> overallProgress;
        std::optional<QString> detail;
        bool clearActive = false;
    };
    OrvaneRuntimeBootstrapState copyWith(const Changes& changes) const;

    const OrvaneRuntimeTaskItem* itemFor(OrvaneRuntimeComponent component) const;
    OrvaneRuntimeBootstrapState updateItem(OrvaneRuntimeComponent component,
                                           const std::function<OrvaneRuntimeTaskItem(const OrvaneRuntimeTaskItem&)>& change) const;
    bool needsWork() const;
    bool isDownloading() const;
    QString overallStatusLabel() const;

    // The plain mean of the items' progress, clamped; 1 with no items.
    static double overallProgressOf(const QList<OrvaneRuntimeTaskItem>& items);
};

QString runtimeTaskStatusTextForm(OrvaneRuntimeTaskStatus status);
