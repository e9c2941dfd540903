#pragma once
// Shell tool calls of the agent as command cards of the work log: recognition,
// the command entry, its exit code and outcome, and the command block that
// carries it in the message text.

#include "model/ai/ai_activity_item.h"

#include <QStringList>
#include <QVariant>

#include <optional>

class AiCursorShellHelper {
public:
    struct OutcomeFlags {
        bool failed = false;
        bool running = false;
        bool completed = false;
    };

    static bool isShellTool(QStringView toolName);
    static bool shouldRecordStatus(QStringView status);
    // None for a tool that is not a shell, an empty call id or no command.
    static std::optional<AiCommandActivity> activityFromToolCall(const QVariant& args, const QString& argsSummary,
                                                                 const QVariant& result, const QString& callId,
                                                                 const QString& toolName, const QString& status);
    static std::optional<QString> commandFenceFromActivity(const AiCommandActivity& activity);
    // Removes every earlier block of the id, then appends the new block.
    static QString upsertSynthesizedFence(const QString& blockId, const QString& text, const QString& block);

    // The result's exit code when it has one, else the first output line that
    // carries "exit code: N".
    static std::optional<int> resolveExitCode(const QStringList& outputLines, const QVariant& result = QVariant());
    static std::optional<int> exitCodeFromResult(const QVariant& result);
    static std::optional<int> exitCodeFromOutputText(const QString& text);
    static std::optional<int> exitCodeFromOutputLines(const QStringList& lines);
    // An exit code decides; then failure lines in the output; then the status.
    static OutcomeFlags shellOutcomeFlags(std::optional<int> exitCode, const QString& status,
                                          const QStringList& outputLines = {});
    static bool outputLooksLikeFailure(const QStringList& lines);
    // A curl to the local verify bridge.
    static bool isVerifyBridgeCurl(const QStringList& commands);

    // The output text of a tool result, none when it has none.
    static std::optional<QString> outputTextFromResult(const QVariant& result);

private:
    static QString stripShellFencesForKey(const QString& text, const QString& blockId);
};
