#pragma once
// The self-update's phases and the texts that the update screens derive from
// the controller's state: the user-facing failure text, megabyte sizes, the
// download's progress fraction and detail line, and the progress bar's value
// and percent label.

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

// In this order; the update dialog's default texts follow it.
enum class AppUpdatePhase { idle, updateRequired, waitingForAi, downloading, installing, relaunching, failed };

// A failure of the download, the installation or the relaunch. The kind says
// what is known of it; only unclassified failures are read by their text.
class AppUpdateFailure : public std::runtime_error {
public:
    enum class Kind {
        unclassified,
        timeout,      // a time limit of the transfer or of a command
        httpStatus,   // the server answered with a status outside 200..299
        network,      // host lookup, refused or broken connection
        secureChannel,// the TLS handshake or the certificate failed
        tooSmall,     // fewer bytes than an installer has
        incomplete,   // fewer bytes than the server announced
        integrity,    // the installer does not match its published digest
    };

    explicit AppUpdateFailure(const QString& message, Kind kind = Kind::unclassified, int statusCode = 0);

    const QString& message() const { return m_message; }
    Kind kind() const { return m_kind; }
    int statusCode() const { return m_statusCode; }

private:
    QString m_message;
    Kind m_kind;
    int m_statusCode;
};

namespace AppUpdateTexts {
inline const QString stalled =
    QStringLiteral("The update download stalled. Check that the update server is reachable, then retry.");
inline const QString unreachable =
    QStringLiteral("Could not reach the update server. Your device may still be online — retry the download.");
inline const QString secureChannel = QStringLiteral("Secure connection to the update server failed. Retry the download.");
inline const QString notFound =
    QStringLiteral("Installer not found on the server (404). Publish a desktop release before forcing an update.");
inline const QString refused = QStringLiteral("The update server refused the download. Retry in a few minutes.");
inline const QString invalidInstaller = QStringLiteral("The downloaded file is not a valid installer. Retry the update.");
} // namespace AppUpdateTexts

// The text shown for a failure: classified failures by their kind and status
// code, the rest by the text rules (time-out, unreachable, secure channel,
// 404, 403/401, too small), else the text itself without a leading
// "Exception:"-style word.
QString appUpdateUserFacingError(const std::exception& failure);
QString appUpdateUserFacingErrorText(const QString& text);

// bytes / 1048576 with one decimal below 10, none from 10 up, then " MB".
QString appUpdateFormatMegabytes(qint64 bytes);
// total <= 0: 0.08 rising towards 0.7; else 0.05 + 0.8 x share, within 0.05..0.85.
double appUpdateDownloadFraction(qint64 received, qint64 total);
QString appUpdateDownloadDetail(qint64 received, qint64 total);
// None (an indeterminate bar) below 0.05.
std::optional<double> appUpdateProgressIndicatorValue(double progress);
// "37%", or none in idle and failed and for an indeterminate bar.
std::optional<QString> appUpdatePercentLabel(AppUpdatePhase phase, double progress);
