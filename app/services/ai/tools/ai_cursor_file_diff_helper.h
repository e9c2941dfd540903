#pragma once
// File-change cards of the agent's work log. A card travels in the message text
// as an "orvane-file" block whose body is a JSON payload; this class writes and
// reads that block, places it in the message text, and completes cards whose
// counts or preview are missing. Pure functions, safe on worker threads.

#include "model/ai/ai_activity_item.h"
#include "model/ai/ai_chat_timeline_item.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>

class AiPackedStringRun;

class AiCursorFileDiffHelper {
public:
    static constexpr int maxPreviewLines = 64;
    static constexpr int maxStreamingContentLength = 2048;

    // None when the path is not an editable file path or the body is not a
    // JSON object. Missing contents are looked up in the baselines and the
    // current files.
    static std::optional<AiFileDiffActivity> activityFromFenceBody(const QString& body,
                                                                  const AiFileTextMap& existingFiles,
                                                                  const AiFileTextMap& fileBaselines,
                                                                  bool isStreaming, const QString& path);
    // `texts`: where the card's preview lines keep their texts (the cards of
    // one reply share buffers so); none for buffers of the card's own.
    static std::optional<AiFileDiffActivity> activityFromFenceBody(QStringView body, const AiFileTextMap& existingFiles,
                                                                  const AiFileTextMap& fileBaselines,
                                                                  bool isStreaming, const QString& path,
                                                                  AiPackedStringRun* texts = nullptr);
    // The same card, built in the allocation it is then shared from.
    static std::shared_ptr<AiFileDiffActivity> sharedFromFenceBody(QStringView body, const AiFileTextMap& existingFiles,
                                                                   const AiFileTextMap& fileBaselines, bool isStreaming,
                                                                   const QString& path, AiPackedStringRun* texts);
    static std::optional<QString> fileDiffFenceFromActivity(const AiFileDiffActivity& activity);
    // Replaces the marked block of the same file in place, else appends.
    static QString upsertSynthesizedFence(const QString& text, const QString& block, const QString& path);
    static bool pathsReferToSameFile(const QString& a, const QString& b);
    // The form pathsReferToSameFile compares (trimmed, forward slashes, no
    // repeated slash), so a caller comparing many pairs cleans each path once.
    static QString cleanFilePath(const QString& path);
    static bool cleanPathsReferToSameFile(QStringView left, QStringView right);
    static AiFileDiffActivity ensureDiffCounts(const AiFileDiffActivity& activity);
    // Whether an all-additions preview may come from a missing baseline.
    static bool looksLikeMissingBaselineDump(const AiFileDiffActivity& activity);
    // (added lines, removed lines).
    static std::pair<int, int> countsFromPreviewLines(const QList<AiDiffLine>& lines);

    // Cards built from a file-edit tool call, one per edited file.
    static QList<AiFileDiffActivity> activitiesFromToolCall(const QVariant& args, const AiFileTextMap& baselines,
                                                            const QVariant& result, const QString& toolName,
                                                            const QString& status);
    // How much a card shows: changed lines weigh most, then preview, diff
    // text, contents and the new-file mark.
    static int cardRichness(const AiFileDiffActivity& activity);
    static AiFileDiffActivity preferRicher(const AiFileDiffActivity& existing, const AiFileDiffActivity& incoming);
    static bool isEmptyDiffStub(const AiFileDiffActivity& activity);
    static QList<AiActivityItem> withoutEmptyFileDiffStubs(const QList<AiActivityItem>& items);
    // One index per file among the file-diff items, in the order the files
    // were first met, without empty stubs.
    static QList<int> fileDiffDedupeKeepIndexes(const QList<AiActivityItem>& items,
                                               const std::optional<QString>& projectRoot);
    static QList<AiActivityItem> dedupeFileDiffActivityItems(const QList<AiActivityItem>& items,
                                                            const std::optional<QString>& projectRoot = std::nullopt);
    // The same across the activity groups of a message's timeline (with at
    // least two file changes among them): one card per file, groups left
    // empty dropped; empty stubs always go.
    static QList<AiChatTimelineItem> dedupeTimelineFileDiffs(const QList<AiChatTimelineItem>& timeline,
                                                            const std::optional<QString>& projectRoot);
    static QList<AiChatTimelineItem> withoutEmptyFileDiffsInTimeline(const QList<AiChatTimelineItem>& timeline);
    static QString normalizeActivityPath(const QString& path, const std::optional<QString>& projectRoot);
    static QString resolveWorkspaceRelativePath(const QString& path, const QString& projectRoot);

    static QString encodePayload(const AiFileDiffActivity& activity);
    static QList<AiDiffLine> previewFromDiffString(const std::optional<QString>& diff);
    static int remainingChangedLinesInDiffString(const std::optional<QString>& diff, int shownLines);
    static std::optional<QString> capDiffString(const std::optional<QString>& diff);
    static int lineCount(const QString& text);
    static bool isNewFileCard(int additions, int deletions, bool isStreaming, const std::optional<QString>& oldContent);
    static std::optional<QString> lookupExisting(const QString& path, const AiFileTextMap& files);
    static std::optional<QString> lookupBaseline(const QString& path, const AiFileTextMap& baselines,
                                                 const AiFileTextMap& files);

    // --- Completing a card from the project folder (ai_cursor_file_diff_workspace.cpp)
    // Preview lines with additions, deletions or the new-file mark.
    static bool hasUsefulPreview(const AiFileDiffActivity& activity);
    static bool isUsableBaseline(const std::optional<QString>& text);
    // Added plus removed lines of the full diff of the two texts.
    static int changedLineCount(const QString& newText, const QString& oldText);
    // Whether `changedLines` lines of difference between the new text and the
    // baseline are really the whole file painted as new.
    static bool looksLikeWholeFileBaselinePaint(const QString& newText, const std::optional<QString>& baseline,
                                                int changedLines);
    // The usable candidate (not equal to the new text) with the fewest changed
    // lines against it, above 0 and at most `maxScale` when given; the earlier
    // one on a tie; none for a blank new text or when none qualifies.
    static std::optional<QString> preferSurgicalBaseline(const QList<std::optional<QString>>& candidates,
                                                         const QString& newText,
                                                         std::optional<int> maxScale = std::nullopt);
    // `from` laid over `into`: its entries win.
    static void overlayTexts(AiFileTextMap& into, const AiFileTextMap& from);
    static constexpr int collapsedPreviewLineLimit = 8;
    // The first 8 preview lines when there are more, else all.
    static QList<AiDiffLine> collapsedPreviewLines(const QList<AiDiffLine>& lines);
    // The preview lines beyond 8 plus the remaining count (a negative one as 0).
    static int collapsedHiddenLineCount(const QList<AiDiffLine>& lines, int remainingLineCount);
    // The folder search looks at no more entries than this; a larger tree
    // answers none.
    static constexpr int diskSearchEntryLimit = 20000;
    // The project-relative path of the one file below `projectFolder` whose
    // path is `path` or ends in "/" + `path` (hidden entries, links and the
    // folders node_modules, build, .next and dist skipped); none when there
    // is no match, two different ones, no folder, or too many entries.
    static std::optional<QString> recoverRelativePathFromDisk(const QString& path, const QString& projectFolder);
    // A project file's text at git HEAD, "" when there is none; without one,
    // no committed text is looked at.
    using HeadText = std::function<QString(const QString& projectFolder, const QString& path)>;
    // The card completed from the file in the project folder (read through
    // the project's path guard) against the most surgical known baseline: its
    // own old text, the baselines under its resolved and its own path, the
    // synced clean text, the committed text, or one reversed out of its diff
    // text. A complete card reads nothing. Reads files and may walk the
    // folder (with `force`): call it off the UI thread (the Async form).
    static AiFileDiffActivity enrichFromWorkspace(const AiFileDiffActivity& activity, bool force,
                                                  const AiFileTextMap& baselines,
                                                  const std::optional<QString>& projectFolder,
                                                  const std::optional<QString>& syncedCleanContent = std::nullopt,
                                                  const HeadText& headText = {});
    static QCoro::Task<AiFileDiffActivity> enrichFromWorkspaceAsync(AiFileDiffActivity activity, bool force,
                                                                   AiFileTextMap baselines,
                                                                   std::optional<QString> projectFolder,
                                                                   std::optional<QString> syncedCleanContent,
                                                                   HeadText headText);
    // A card whose file cannot be read: its own new text as a new file, else
    // the card under `relativePath`.
    static AiFileDiffActivity enrichFromActivityContentOnly(const AiFileDiffActivity& activity,
                                                            const QString& relativePath);
    // The old text rebuilt by putting back, in the new text, each removed
    // line paired with the addition after it; none when nothing was put back.
    static std::optional<QString> revertUsingPreviewLines(const QString& newText,
                                                          const QList<AiDiffLine>& previewLines);
    // (new text, old text) for a review whose changed lines stay within the
    // card's counts plus 8.
    static std::pair<QString, QString> resolveIdeReviewTextPair(const AiFileDiffActivity& activity,
                                                                const QString& preferredNewText,
                                                                const AiFileTextMap& baselines,
                                                                const QString& fallbackNewText,
                                                                const std::optional<QString>& projectFolder,
                                                                const QString& path,
                                                                const std::optional<QString>& syncedCleanContent,
                                                                const HeadText& headText = {});
    // (new text, old text) for a review: an old text that makes the diff far
    // larger than the card's counts is replaced by one whose changed lines
    // lie within 2 under to 8 over them.
    static std::pair<QString, QString> repairInflatedReviewPair(const AiFileDiffActivity& activity,
                                                                const AiFileTextMap& baselines,
                                                                const std::optional<QString>& projectFolder,
                                                                const QString& newText, const QString& oldText,
                                                                const QString& path,
                                                                const std::optional<QString>& syncedCleanContent,
                                                                const HeadText& headText = {});

    // Test seam: activityFromFenceBody with the payload read by the JSON
    // reader that serves the payloads the hand reader leaves, whatever its
    // shape, so that tests can hold the hand reader to it.
    struct Testing {
        static std::optional<AiFileDiffActivity> activityFromFenceBodyByJson(QStringView body,
                                                                            const AiFileTextMap& existingFiles,
                                                                            const AiFileTextMap& fileBaselines,
                                                                            bool isStreaming, const QString& path);
    };
};
