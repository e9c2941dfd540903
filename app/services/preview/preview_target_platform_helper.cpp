#include "services/preview/preview_target_platform_helper.h"

QString PreviewTargetPlatformHelper::displayName(PreviewTargetPlatform target)
{
    switch (target) {
    case PreviewTargetPlatform::chrome:
        return QStringLiteral("Chrome");
    case PreviewTargetPlatform::safari:
        return QStringLiteral("Safari");
    case PreviewTargetPlatform::edge:
        return QStringLiteral("Edge");
    case PreviewTargetPlatform::macos:
        return QStringLiteral("macOS");
    case PreviewTargetPlatform::ios:
        return QStringLiteral("iOS");
    case PreviewTargetPlatform::android:
        return QStringLiteral("Android");
    case PreviewTargetPlatform::windows:
        return QStringLiteral("Windows");
    }
    return {};
}

PreviewTargetAvailability PreviewTargetPlatformHelper::availability(PreviewTargetPlatform target, bool xcodeInstalled)
{
    switch (target) {
    case PreviewTargetPlatform::macos:
    case PreviewTargetPlatform::ios:
        return xcodeInstalled ? PreviewTargetAvailability::available : PreviewTargetAvailability::requiresXcode;
    case PreviewTargetPlatform::android:
    case PreviewTargetPlatform::windows:
        return PreviewTargetAvailability::comingSoon;
    default:
        return PreviewTargetAvailability::available;
    }
}

QString PreviewTargetPlatformHelper::blockedSelectionMessage(PreviewTargetPlatform target)
{
    switch (target) {
    case PreviewTargetPlatform::macos:
    case PreviewTargetPlatform::ios:
        return QStringLiteral("Install Xcode from the Mac App Store to preview on macOS and iOS.");
    case PreviewTargetPlatform::android:
    case PreviewTargetPlatform::windows:
        return displayName(target) + QStringLiteral(" preview is coming soon.");
    default:
        return {};
    }
}

QCoro::Task<bool> PreviewTargetPlatformHelper::isXcodeInstalled()
{
    co_return false;
}

PreviewTargetPlatform PreviewTargetPlatformHelper::normalizePlatform(PreviewTargetPlatform target)
{
    switch (target) {
    case PreviewTargetPlatform::chrome:
    case PreviewTargetPlatform::safari:
    case PreviewTargetPlatform::macos:
    case PreviewTargetPlatform::ios:
    case PreviewTargetPlatform::android:
        return target;
    default:
        return PreviewTargetPlatform::chrome;
    }
}

PreviewTargetPlatform PreviewTargetPlatformHelper::normalizeWebPreviewPlatform(PreviewTargetPlatform target)
{
    return target == PreviewTargetPlatform::safari ? target : PreviewTargetPlatform::chrome;
}
