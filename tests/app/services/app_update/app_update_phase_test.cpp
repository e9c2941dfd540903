/*
 * Pins down what the user reads while an app update runs or after it fails. Failures are built by
 * hand and given to the mapping function, so no download is started. One without a kind is judged
 * by its text, one with a kind by that kind. The label checks compare exact strings and bar
 * positions, so a change of wording or rounding shows up here.
 */
#include "services/app_update/app_update_phase.h"

#include "infra/process/safe_process_helper.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

using Kind = AppUpdateFailure::Kind;

TEST(AppUpdateUserFacingError, TextRulesDecideInOrderForUnclassifiedFailures)
{
    struct Row {
        const char* text;
        QString shown;
    };
    // An upper-case TIMEOUT counts as a time-out too. The last four rows match no rule: outer
    // spaces and a leading "Exception:" or "StateError:" are dropped and the rest is shown. The
    // prefix counts only at the very start and in that exact case.
    const Row rows[] = {
        {"Connection timed out", AppUpdateTexts::stalled},
        {"socket TIMEOUT", AppUpdateTexts::stalled},
        {"Failed host lookup: 'updates.test'", AppUpdateTexts::unreachable},
        {"Network is unreachable", AppUpdateTexts::unreachable},
        {"No address associated with hostname", AppUpdateTexts::unreachable},
        {"SocketException: reset", AppUpdateTexts::unreachable},
        {"TLS handshake failed", AppUpdateTexts::secureChannel},
        {"bad certificate", AppUpdateTexts::secureChannel},
        {"HTTP 404", AppUpdateTexts::notFound},
        {"HTTP 403", AppUpdateTexts::refused},
        {"HTTP 401", AppUpdateTexts::refused},
        {"file too small", AppUpdateTexts::invalidInstaller},
        // An earlier rule wins: a time-out that also names 404.
        {"404 timed out", AppUpdateTexts::stalled},
        {"  Exception: disk full  ", QStringLiteral("disk full")},
        {"StateError:\tbroken", QStringLiteral("broken")},
        {"Problem: Exception: x", QStringLiteral("Problem: Exception: x")},
        {"exception: lower case stays", QStringLiteral("exception: lower case stays")},
        {"Secure connection to the update server failed.", QStringLiteral("Secure connection to the update server failed.")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(appUpdateUserFacingError(AppUpdateFailure(QString::fromUtf8(row.text))), row.shown) << row.text;
}

TEST(AppUpdateUserFacingError, ClassifiedFailuresGoByTheirKindNotTheirDigits)
{
    EXPECT_EQ(appUpdateUserFacingError(AppUpdateFailure(QStringLiteral("x"), Kind::httpStatus, 404)),
              AppUpdateTexts::notFound);
    EXPECT_EQ(appUpdateUserFacingError(AppUpdateFailure(QStringLiteral("x"), Kind::httpStatus, 403)),
              AppUpdateTexts::refused);
    // A status without a sentence of its own, such as 502, lets the failure's message through
    // unchanged.
    EXPECT_EQ(appUpdateUserFacingError(AppUpdateFailure(QStringLiteral("Download failed (502)."), Kind::httpStatus, 502)),
              "Download failed (502).");
    // A byte count holding the digits 404 is no missing installer.
    EXPECT_EQ(appUpdateUserFacingError(AppUpdateFailure(QStringLiteral("Download incomplete (140404 / 200000 bytes)."))),
              AppUpdateTexts::notFound); // unclassified: the text rules apply
    // The same text as above, but the kind keeps the digits in 140404 from being read as a 404, so
    // the byte counts reach the user.
    EXPECT_EQ(appUpdateUserFacingError(AppUpdateFailure(QStringLiteral("Download incomplete (140404 / 200000 bytes)."),
                                                        Kind::incomplete)),
              "Download incomplete (140404 / 200000 bytes).");
    EXPECT_EQ(appUpdateUserFacingError(AppUpdateFailure(QStringLiteral("Download failed (500)."), Kind::timeout)),
              AppUpdateTexts::stalled);
    EXPECT_EQ(appUpdateUserFacingError(AppUpdateFailure(QStringLiteral("tiny (12 bytes)."), Kind::tooSmall)),
              AppUpdateTexts::invalidInstaller);
    EXPECT_EQ(appUpdateUserFacingError(ProcessTimeoutException(QStringLiteral("tar timed out after 600s"),
                                                               std::chrono::seconds(600))),
              AppUpdateTexts::stalled);
}

TEST(AppUpdateLabels, MegabytesFractionsDetailsAndPercent)
{
    EXPECT_EQ(appUpdateFormatMegabytes(qint64(5.5 * 1048576)), "5.5 MB");
    EXPECT_EQ(appUpdateFormatMegabytes(150LL * 1048576), "150 MB");
    // 65536 bytes are 0.0625 MB, which rounds up to one decimal.
    EXPECT_EQ(appUpdateFormatMegabytes(65536), "0.1 MB");

    // A total of zero or less means the size is unknown: the bar starts at 0.08, stands at 0.39
    // after 8 MB and stays at or below 0.7 even after a terabyte.
    EXPECT_DOUBLE_EQ(appUpdateDownloadFraction(0, 0), 0.08);
    EXPECT_NEAR(appUpdateDownloadFraction(8388608, 0), 0.39, 1e-9);
    EXPECT_LE(appUpdateDownloadFraction(1LL << 40, -1), 0.7);
    // With a known total the values lie on 0.05 + 0.8 * received / total: 50 of 100 gives 0.05 +
    // 0.4 = 0.45, while -5 and 500 are held at the ends.
    EXPECT_DOUBLE_EQ(appUpdateDownloadFraction(-5, 100), 0.05);
    EXPECT_DOUBLE_EQ(appUpdateDownloadFraction(50, 100), 0.45);
    EXPECT_DOUBLE_EQ(appUpdateDownloadFraction(500, 100), 0.85);

    EXPECT_EQ(appUpdateDownloadDetail(1048576, 0), "Downloading 1.0 MB…");
    EXPECT_EQ(appUpdateDownloadDetail(1048576, 20LL * 1048576), "Downloading 1.0 MB / 20 MB");

    // At 0.04 there is no value to show yet, and 1.4 is cut to a full bar.
    EXPECT_EQ(appUpdateProgressIndicatorValue(0.04), std::nullopt);
    EXPECT_EQ(appUpdateProgressIndicatorValue(1.4), 1.0);
    EXPECT_EQ(appUpdatePercentLabel(AppUpdatePhase::downloading, 0.04), std::nullopt);
    EXPECT_EQ(appUpdatePercentLabel(AppUpdatePhase::downloading, 0.05), QStringLiteral("5%"));
    EXPECT_EQ(appUpdatePercentLabel(AppUpdatePhase::installing, 0.856), QStringLiteral("86%"));
    // Failed and idle carry no percentage, even at a progress that would give one while
    // downloading.
    EXPECT_EQ(appUpdatePercentLabel(AppUpdatePhase::failed, 0.5), std::nullopt);
    EXPECT_EQ(appUpdatePercentLabel(AppUpdatePhase::idle, 0.5), std::nullopt);
}

} // namespace
