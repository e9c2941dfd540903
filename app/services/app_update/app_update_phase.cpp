#include "services/app_update/app_update_phase.h"

#include "infra/process/safe_process_helper.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

AppUpdateFailure::AppUpdateFailure(const QString& message, Kind kind, int statusCode)
    : std::runtime_error(message.toStdString()), m_message(message), m_kind(kind), m_statusCode(statusCode)
{
}

namespace {

QString withoutErrorWord(const QString& text)
{
    static const QRegularExpression leading(QStringLiteral("^(Exception|StateError|ArgumentError|UnsupportedError):\\s*"));
    QString result = text;
    return result.replace(leading, QString());
}

} // namespace

QString appUpdateUserFacingErrorText(const QString& raw)
{
    const QString text = raw.trimmed();
    const QString lower = text.toLower();
    const auto has = [&lower](const char* part) { return lower.contains(QLatin1String(part)); };
    if (has("timed out") || has("timeout"))
        return AppUpdateTexts::stalled;
    if (has("failed host lookup") || has("network is unreachable") || has("no address associated")
        || has("socketexception"))
        return AppUpdateTexts::unreachable;
    if (has("handshake") || has("certificate"))
        return AppUpdateTexts::secureChannel;
    if (has("404"))
        return AppUpdateTexts::notFound;
    if (has("403") || has("401"))
        return AppUpdateTexts::refused;
    if (has("too small"))
        return AppUpdateTexts::invalidInstaller;
    return withoutErrorWord(text);
}

QString appUpdateUserFacingError(const std::exception& failure)
{
    if (dynamic_cast<const ProcessTimeoutException*>(&failure))
        return AppUpdateTexts::stalled;
    const auto* update = dynamic_cast<const AppUpdateFailure*>(&failure);
    if (!update)
        return appUpdateUserFacingErrorText(QString::fromStdString(failure.what()));
    switch (update->kind()) {
    case AppUpdateFailure::Kind::timeout:
        return AppUpdateTexts::stalled;
    case AppUpdateFailure::Kind::tooSmall:
        return AppUpdateTexts::invalidInstaller;
    case AppUpdateFailure::Kind::httpStatus:
        if (update->statusCode() == 404)
            return AppUpdateTexts::notFound;
        if (update->statusCode() == 401 || update->statusCode() == 403)
            return AppUpdateTexts::refused;
        return withoutErrorWord(update->message().trimmed());
    case AppUpdateFailure::Kind::network:
    case AppUpdateFailure::Kind::secureChannel:
    case AppUpdateFailure::Kind::incomplete:
    case AppUpdateFailure::Kind::integrity:
        // Already written for the user, with the reason in it.
        return withoutErrorWord(update->message().trimmed());
    case AppUpdateFailure::Kind::unclassified:
        break;
    }
    return appUpdateUserFacingErrorText(update->message());
}

QString appUpdateFormatMegabytes(qint64 bytes)
{
    const double megabytes = double(bytes) / 1048576.0;
    return QString::number(megabytes, 'f', megabytes < 10 ? 1 : 0) + QStringLiteral(" MB");
}

double appUpdateDownloadFraction(qint64 received, qint64 total)
{
    const double r = double(std::max<qint64>(received, 0));
    if (total <= 0)
        return std::clamp(0.08 + 0.62 * (1.0 - 1.0 / (r / 8388608.0 + 1.0)), 0.08, 0.7);
    return std::clamp(0.05 + 0.8 * std::clamp(r / double(total), 0.0, 1.0), 0.05, 0.85);
}

QString appUpdateDownloadDetail(qint64 received, qint64 total)
{
    if (total <= 0)
        return QStringLiteral("Downloading ") + appUpdateFormatMegabytes(received) + QStringLiteral("…");
    return QStringLiteral("Downloading ") + appUpdateFormatMegabytes(received) + QStringLiteral(" / ")
        + appUpdateFormatMegabytes(total);
}

std::optional<double> appUpdateProgressIndicatorValue(double progress)
{
    if (!(progress >= 0.05))
        return std::nullopt;
    return std::clamp(progress, 0.0, 1.0);
}

std::optional<QString> appUpdatePercentLabel(AppUpdatePhase phase, double progress)
{
    if (phase == AppUpdatePhase::idle || phase == AppUpdatePhase::failed)
        return std::nullopt;
    const std::optional<double> value = appUpdateProgressIndicatorValue(progress);
    if (!value)
        return std::nullopt;
    return QString::number(qint64(std::round(*value * 100.0))) + QStringLiteral("%");
}
