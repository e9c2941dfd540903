#pragma once
// The state of the one preview run, replaced (never changed in place) on every
// change and read by the run toolbar, the target selector, the performance
// session and the editor's bottom panel.

#include <QString>
#include <QStringList>

#include <optional>

enum class DebugSessionState { idle, starting, running, paused, stopped, failed };

// "DebugSessionState." and the value's name.
QString debugSessionStateText(DebugSessionState state);
// Starting, running or paused.
bool isActiveDebugSessionState(DebugSessionState state);

struct DebugSessionModel {
    DebugSessionState state = DebugSessionState::idle;
    std::optional<QString> vmServiceUrl;
    std::optional<QString> previewUrl;
    std::optional<QString> deviceId;
    QStringList logLines; // oldest first, at most maxLogLines
    std::optional<QString> errorMessage;
    std::optional<QString> pausedFilePath; // project-relative, with "/"
    std::optional<int> pausedLine;         // 1-based

    static constexpr int maxLogLines = 200;

    bool isActive() const { return isActiveDebugSessionState(state); }

    // A given value replaces its field; a clear flag empties it whatever is
    // given (clearPaused empties both paused fields). The device never changes.
    struct Changes {
        std::optional<DebugSessionState> state;
        std::optional<QString> vmServiceUrl;
        std::optional<QString> previewUrl;
        std::optional<QStringList> logLines;
        std::optional<QString> errorMessage;
        std::optional<QString> pausedFilePath;
        std::optional<int> pausedLine;
        bool clearVmService = false;
        bool clearPreviewUrl = false;
        bool clearError = false;
        bool clearPaused = false;
    };
    DebugSessionModel copyWith(const Changes& changes) const;

    bool operator==(const DebugSessionModel&) const = default;
};
