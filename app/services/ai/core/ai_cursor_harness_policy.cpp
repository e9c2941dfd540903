/*
 * Judges a turn by pattern matches on its text and by plain flags. The functions share no state
 * and none calls another, so the caller gathers the flags that the two decisions on ending and
 * failure take.
 */
#include "services/ai/core/ai_cursor_harness_policy.h"

#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <QSet>

bool AiCursorHarnessPolicy::hasDesignBrief(const QString& text)
{
    const QString trimmed = jsTrim(text);
    if (trimmed.isEmpty())
        return false;
    static const JsRegex block(QStringLiteral("```orvane-design-brief\\b"), JsRegex::CaseInsensitive);
    // Anchored to a line start by Multiline: "## Design brief" counts, "### Design brief" and "##
    // Design briefing" do not.
    static const JsRegex heading(QStringLiteral("^##\\s*Design brief\\b"),
                                 JsRegex::CaseInsensitive | JsRegex::Multiline);
    return block.hasMatch(trimmed) || heading.hasMatch(trimmed);
}

bool AiCursorHarnessPolicy::hasUserFacingSummary(const QString& text)
{
    // The heading alone is not enough: some text must follow on a later line.
    static const JsRegex summary(QStringLiteral("###\\s*User-facing summary\\s*\\n+\\S"), JsRegex::CaseInsensitive);
    return summary.hasMatch(text);
}

QStringList AiCursorHarnessPolicy::openTodosFromStatusSteps(const QList<AiStatusStep>& steps)
{
    QStringList labels;
    QSet<QString> seen;
    for (const AiStatusStep& step : steps) {
        if (step.done || step.skipped)
            continue;
        const QString label = jsTrim(step.label);
        // Compared after trimming and case-sensitively, so " Run tests" and "Run tests" give one
        // entry.
        if (label.isEmpty() || seen.contains(label))
            continue;
        seen.insert(label);
        labels.append(label);
    }
    return labels;
}

bool AiCursorHarnessPolicy::shouldSoftEarlyExit(const SoftExitInputs& inputs)
{
    if (inputs.openTodosPresent || inputs.fallbackSummaryUsed)
        return false;
    if (inputs.designBriefRequired && !inputs.designBriefPresent)
        return false;
    // Default inputs stop here, as workDone starts out false.
    if (!inputs.workDone || !inputs.userFacingSummaryPresent)
        return false;
    return inputs.enabled;
}

bool AiCursorHarnessPolicy::shouldFailCursorSendAfterError(bool errorPresent, bool editedFilesPresent,
                                                           bool lastTouchesPresent, bool toolsUsed,
                                                           const QString& visibleText)
{
    if (!errorPresent)
        return false;
    // Without visible text the error decides, even if files were edited.
    if (jsIsBlank(visibleText))
        return true;
    // Once text is visible, a tool run, an edit or a last touch each suffices to avoid failure.
    if (!toolsUsed && !editedFilesPresent)
        return !lastTouchesPresent;
    return false;
}

bool AiCursorHarnessPolicy::shouldRunPreVerify(bool, bool, bool, bool)
{
    return false;
}
