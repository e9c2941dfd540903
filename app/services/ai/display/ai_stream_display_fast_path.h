#pragma once
// The streaming refresh of a live assistant message: whether a new text needs
// a full parse, the cheap patches of the cached display that stand in for one
// (the live thinking tip, a re-read of the work log alone), and the short
// fingerprints by which the streaming body rebuilds only the blocks that
// changed. Pure functions of their arguments, called on the UI thread.

#include "model/ai/ai_activity_item.h"
#include "model/ai/ai_live_command_session.h"
#include "model/ai/ai_status_step.h"
#include "model/ai/parsed_ai_chat_display.h"

#include <QHash>
#include <QString>

#include <optional>

enum class AiStreamDisplayRefreshKind {
    noop,            // nothing changed since the last parse
    liveTip,         // patch with applyLiveTip; the text counts as parsed
    processLogPatch, // patch with mergeProcessLogUpdate; a full refresh follows later
    deferFullParse,  // patch with applyLiveTip now; a full refresh follows later
    fullParse,       // parse the whole text on a background worker now
};

class AiStreamDisplayRefreshDecision {
public:
    static AiStreamDisplayRefreshKind decide(const QString& text, qint64 deferralWindowMs, bool hasCachedDisplay,
                                             const std::optional<QString>& lastParsedText, qint64 msSinceFullParse);
    // The least time between two full parses of a text of this length: none
    // up to 20000 characters, then 2, 3, 4.5, 6 and above 200000 8 seconds.
    static qint64 fullParseCadenceMs(qsizetype textLength);
    // Keep showing the cached display although the live text is (still) empty.
    static bool shouldPreserveCachedDisplay(const std::optional<ParsedAiChatDisplay>& cached,
                                            const std::optional<QString>& statusLabel, const QString& liveText,
                                            bool orchestrationActive);
};

class AiStreamDisplayFastPath {
public:
    static constexpr int maxLiveThinkingLength = 32000;
    static constexpr int closedThinkingStep = 48;

    // False only when the text grew by a tail without structure (prose,
    // thinking words).
    static bool requiresFullParse(const QString& text, const std::optional<QString>& lastParsedText);
    static bool isLiveProcessLogDelta(const QString& delta);
    // Whether the work log must be merged before a thinking-only patch: the
    // text shows tool work of a kind the cached display has no row of.
    static bool shouldForceProcessLogMerge(const std::optional<ParsedAiChatDisplay>& cached, const QString& text);

    // The thinking at the end of a streaming text: its cleaned body while a
    // thinking fence is open (empty just after the opener), else nothing.
    struct LiveThinkingTip {
        QString text;
        bool isOpen = false;
        bool operator==(const LiveThinkingTip&) const = default;
    };
    static LiveThinkingTip liveThinkingTip(const QString& text);
    // The cached display with the thinking tip of `text` and, when no
    // thinking block is open and the text is short enough to be parsed at
    // once, the summary of `text` where it reads one.
    static ParsedAiChatDisplay applyLiveTip(const ParsedAiChatDisplay& cached, const QString& text);
    // A cheap parse of the work log merged into the cached display; fills
    // `fileDiffCache`.
    static ParsedAiChatDisplay mergeProcessLogUpdate(const AiFileTextMap& existingFiles,
                                                     const AiFileTextMap& fileBaselines, AiFileDiffCache& fileDiffCache,
                                                     const ParsedAiChatDisplay& cached,
                                                     const std::optional<QString>& projectTypeId, const QString& text);

    // ---- fingerprints (short texts; a block rebuilds when its text changes) ----

    // The visible parts of a whole streaming display: the panel repaints only
    // when this text changes. The summary counts by its length, settled rows
    // by identity, live rows by a coarse measure (command output in steps of
    // 40 lines).
    static QString fingerprint(const ParsedAiChatDisplay& display);
    // False when there is no last fingerprint.
    static bool fingerprintsEqual(const std::optional<QString>& last, const QString& next)
    {
        return last.has_value() && *last == next;
    }

    struct ActivityVisibilityParts {
        QString activityCount;
        QString exploreDigest;
        QString thinkingOpen;
        QString liveDigest;    // streaming file cards and running commands
        QString settledDigest; // the other rows, by identity
        QString thinkingLength;
        QString liveThinkingMeasure;
        QString timelineCount;
    };
    static ActivityVisibilityParts activityVisibilityParts(const ParsedAiChatDisplay& display);
    static QString statusStepsFingerprint(const QList<AiStatusStep>& steps);

    static QString summaryFingerprint(const ParsedAiChatDisplay& display);
    static QString statusChromeFingerprint(const ParsedAiChatDisplay& display, const QList<AiStatusStep>& steps,
                                           const std::optional<QString>& labelOverride);
    static QString activityLogFingerprint(const ParsedAiChatDisplay& display,
                                          const QHash<QString, AiLiveCommandSession>& liveCommandSessions);
    static QString liveCommandSessionsFingerprint(const QHash<QString, AiLiveCommandSession>& sessions);
    static QString structuralArtifactsFingerprint(const ParsedAiChatDisplay& display);

    // Debug forms of the work-log values, such as "AiActivityKind.fileDiff".
    static QString debugText(AiActivityKind kind);
    static QString debugText(AiDiffLineType type);
    static QString debugText(AiExploreKind kind);
};
