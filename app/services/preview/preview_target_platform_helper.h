#pragma once
// The preview targets and which of them can run here. Xcode exists only on
// macOS: on this platform the check answers false without starting anything.

#include <QString>

#include <QCoro/QCoroTask>

enum class PreviewTargetPlatform { chrome, safari, edge, macos, ios, android, windows };
enum class PreviewTargetAvailability { available, requiresXcode, comingSoon };

class PreviewTargetPlatformHelper {
public:
    static QString displayName(PreviewTargetPlatform target);
    static PreviewTargetAvailability availability(PreviewTargetPlatform target, bool xcodeInstalled);
    static QString blockedSelectionMessage(PreviewTargetPlatform target);
    static QCoro::Task<bool> isXcodeInstalled();
    static PreviewTargetPlatform normalizePlatform(PreviewTargetPlatform target);
    static PreviewTargetPlatform normalizeWebPreviewPlatform(PreviewTargetPlatform target);
};
