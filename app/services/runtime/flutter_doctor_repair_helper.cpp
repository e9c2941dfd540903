// Reading `flutter doctor -v`: its checks, and whether anything in them blocks a web preview.
#include "services/runtime/flutter_doctor_repair_helper.h"

#include <QRegularExpression>

bool FlutterDoctorCheck::isWebRelated() const
{
    const QString lower = title.toLower();
    return lower.contains(QLatin1String("chrome")) || lower.contains(QLatin1String("web"))
        || lower.startsWith(QLatin1String("flutter"));
}

bool FlutterDoctorCheck::isOptionalForWebServer() const
{
    static const char* const optional[] = {"android",           "xcode",        "ios",   "connected device",
                                           "network resources", "visual studio", "linux", "windows",
                                           "chrome"};
    const QString lower = title.toLower();
    for (const char* piece : optional) {
        if (lower.contains(QLatin1String(piece)))
            return true;
    }
    return false;
}

std::optional<FlutterDoctorCheck> FlutterDoctorReport::flutterCheck() const
{
    for (const FlutterDoctorCheck& check : checks) {
        if (check.title.toLower().startsWith(QLatin1String("flutter")))
            return check;
    }
    return std::nullopt;
}

QList<FlutterDoctorCheck> FlutterDoctorReport::webRelatedErrors() const
{
    QList<FlutterDoctorCheck> errors;
    for (const FlutterDoctorCheck& check : checks) {
        if (check.status == FlutterDoctorCheckStatus::error && check.isWebRelated() && !check.isOptionalForWebServer())
            errors << check;
    }
    return errors;
}

bool FlutterDoctorReport::isReadyForWebPreview() const
{
    if (noIssuesFound)
        return true;
    const std::optional<FlutterDoctorCheck> flutter = flutterCheck();
    if (!flutter || flutter->status == FlutterDoctorCheckStatus::error || !webRelatedErrors().isEmpty())
        return false;
    for (const FlutterDoctorCheck& check : checks) {
        if (check.status == FlutterDoctorCheckStatus::error && !check.isOptionalForWebServer())
            return false;
    }
    return true;
}

FlutterDoctorReport FlutterDoctorRepairHelper::parseVerboseOutput(const QString& output)
{
    static const QRegularExpression line(QStringLiteral("^\\[([✓!✗xX])\\]\\s+(.+)$"),
                                         QRegularExpression::MultilineOption);
    FlutterDoctorReport report;
    report.rawOutput = output;
    report.noIssuesFound = output.contains(QLatin1String("No issues found!"), Qt::CaseInsensitive);
    for (auto it = line.globalMatch(output); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString title = match.captured(2).trimmed();
        if (title.isEmpty())
            continue;
        const QString marker = match.captured(1);
        const FlutterDoctorCheckStatus status = marker == QStringLiteral("✓") ? FlutterDoctorCheckStatus::ok
            : marker == QLatin1String("!")                                     ? FlutterDoctorCheckStatus::warning
                                                                               : FlutterDoctorCheckStatus::error;
        report.checks << FlutterDoctorCheck{title, status};
    }
    return report;
}

QStringList FlutterDoctorRepairHelper::summarizeBlockingIssues(const FlutterDoctorReport& report)
{
    QStringList issues;
    const std::optional<FlutterDoctorCheck> flutter = report.flutterCheck();
    if (flutter && flutter->status == FlutterDoctorCheckStatus::error)
        issues << flutter->title;
    for (const FlutterDoctorCheck& check : report.webRelatedErrors()) {
        if (!issues.contains(check.title))
            issues << check.title;
    }
    if (!issues.isEmpty())
        return issues;
    if (!report.isReadyForWebPreview())
        return {QStringLiteral("Web preview toolchain is not ready.")};
    return {};
}
