#pragma once
// Reading `flutter doctor -v`: its checks, and whether anything in them blocks
// a web preview. Pure.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

enum class FlutterDoctorCheckStatus { ok, warning, error };

struct FlutterDoctorCheck {
    QString title;
    FlutterDoctorCheckStatus status;
    bool isWebRelated() const;
    bool isOptionalForWebServer() const;
};

struct FlutterDoctorReport {
    QString rawOutput;
    QList<FlutterDoctorCheck> checks;
    bool noIssuesFound = false;

    std::optional<FlutterDoctorCheck> flutterCheck() const;
    QList<FlutterDoctorCheck> webRelatedErrors() const;
    bool isReadyForWebPreview() const;
};

namespace FlutterDoctorRepairHelper {
FlutterDoctorReport parseVerboseOutput(const QString& output);
QStringList summarizeBlockingIssues(const FlutterDoctorReport& report);
} // namespace FlutterDoctorRepairHelper
