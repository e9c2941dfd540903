#pragma once
// Reading of one assistant message for display: the questions it asks, its
// thinking prose and the summary shown for it. Stateless text operations;
// every pattern is compiled once and may be used from any thread.

#include "model/ai/ai_activity_item.h"
#include "model/ai/ai_design_brief.h"
#include "model/ai/ai_question_prompt.h"
#include "model/ai/ai_report.h"
#include "model/ai/ai_status_step.h"
#include "model/ai/parsed_ai_chat_display.h"

#include <nlohmann/json_fwd.hpp>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class AiBlockParseCache;
class AiMessageBlocks;
struct MessageModel;

class AiPackedStringRun;

class AiChatDisplayHelper {
public:
    // ---- the display of a message ----

    struct ParseOptions {
        AiFileTextMap existingFiles;
        // Files as they were before the assistant's edits.
        AiFileTextMap fileBaselines;
        // Computed file cards, read and filled; kept by the caller across parses.
        AiFileDiffCache* fileDiffCache = nullptr;
        // What earlier parses of the same message read from its blocks; kept
        // by the caller across the parses of one message, none to read every
        // block afresh.
        AiBlockParseCache* blockCache = nullptr;
        bool includeDeliveryFallback = true;
        bool isStreaming = false;
        // Only the work log: thinking, status steps, activities and timeline.
        bool processLogOnly = false;
        std::optional<QString> projectTypeId;
    };
    // A long text's independent stages run at once on the shared thread pool
    // (see AiMessageBlocks::concurrentFrom); the caches of `options` are then
    // used from several threads, so keep one parse of a message at a time.
    static ParsedAiChatDisplay parse(const QString& text, const ParseOptions& options);
    static ParsedAiChatDisplay parse(const QString& text) { return parse(text, ParseOptions()); }
    // The last non-empty closed report; while streaming the open one.
    static std::optional<AiReport> parseReport(const QString& text, bool isStreaming);
    static std::optional<AiReport> parseReport(const AiMessageBlocks& blocks, bool isStreaming);
    // "Design brief" sections, then closed blocks (each last first), then
    // while streaming the open block.
    static std::optional<AiDesignBrief> parseDesignBrief(const QString& text, bool isStreaming);
    static std::optional<AiDesignBrief> parseDesignBrief(const AiMessageBlocks& blocks, bool isStreaming);

    // ---- questions ----

    // Question blocks, then JSON fences, then bare question objects; the first
    // question of each id counts.
    static QList<AiQuestionPrompt> extractQuestions(const QString& text);
    static QList<AiQuestionPrompt> extractQuestions(const AiMessageBlocks& blocks);
    // None for anything that is not a question object.
    static std::optional<AiQuestionPrompt> parseQuestion(const QString& text);
    // A decoded JSON value: an object is read as its JSON text, a string
    // directly, anything else gives none.
    static std::optional<AiQuestionPrompt> questionFromJson(const nlohmann::ordered_json& value);
    struct OptionLabel {
        QString label;
        bool recommended = false;
    };
    static OptionLabel questionOptionLabel(const QString& label, bool recommendedFlag);
    static bool readTruthy(const nlohmann::ordered_json& value);
    static bool isMostlyQuestionJson(const QString& text);
    static QString stripQuestionPayloads(const QString& text);
    // The balanced objects that may be questions, in text order.
    static QStringList jsonObjectCandidates(const QString& text);

    // ---- thinking ----

    // A thinking body without fences, work-log lines and code, reflowed; the
    // empty text when nothing presentable is left.
    static QString sanitizeThinkingProse(const QString& body);
    // `texts`: where the prose is written (the blocks of one reply share
    // buffers so); none for a string of its own.
    static QString sanitizeThinkingProse(QStringView body, AiPackedStringRun* texts = nullptr);
    static bool isThinkingCodeLine(const QString& trimmedLine);
    static QString stripCodeFences(const QString& text);
    // Joins wrapped lines into paragraphs separated by empty lines.
    static QString flowThinkingProseForDisplay(const QString& text);
    static bool proseLineLooksStructured(const QString& line);

    // ---- visible summary ----

    // `activities` without status entries.
    static QString buildSummaryText(const QList<AiActivityItem>& activities, bool hasQuestions,
                                    bool includeDeliveryFallback, bool isStreaming, const QString& text);
    static QString buildSummaryText(const QList<AiActivityItem>& activities, bool hasQuestions,
                                    bool includeDeliveryFallback, bool isStreaming, const AiMessageBlocks& blocks);
    // The summary in two steps, for a parse that reads the text while the
    // work log is still being read: the prose drawn from the text alone, then
    // the summary that the activities make of it.
    static QString summaryProse(const QString& text, bool isStreaming);
    static QString summaryProse(const AiMessageBlocks& blocks, bool isStreaming);
    static QString buildSummaryText(const QList<AiActivityItem>& activities, bool hasQuestions,
                                    bool includeDeliveryFallback, bool isStreaming, const QString& text,
                                    const QString& prose);
    static QString extractUserFacingSummary(const QString& text);
    static bool isMetaParagraph(const QString& paragraph);
    static QString collapseRepeatedParagraphs(const QString& text);
    // A reply emitted twice in a row, shown once. Linear in the text length.
    static QString collapseRepeatedExactCopy(const QString& text);
    static QString collapseRepeatedHarnessProse(const QString& text);
    static bool looksLikeCodeBlock(const QString& text);
    static bool streamingSummaryIsPresentable(const QString& wholeText, const QString& candidate);

    // The lines of a text, each trimmed, empty ones left out.
    static QStringList nonBlankTrimmedLines(const QString& text);

    // ---- status steps ----

    enum class StepKind { explore, update, verify, other };

    // Status blocks, then the status rows of the work log, merged by label,
    // reconciled with the work, closed when the reply has ended, without
    // steps that only repeat a file card. `activities` include status rows.
    static QList<AiStatusStep> resolveStatusSteps(const QList<AiActivityItem>& activities, bool isStreaming,
                                                  const std::optional<QString>& projectTypeId, const QString& text);
    static QList<AiStatusStep> resolveStatusSteps(const QList<AiActivityItem>& activities, bool isStreaming,
                                                  const std::optional<QString>& projectTypeId,
                                                  const AiMessageBlocks& blocks);
    static QList<AiStatusStep> parseStatusLines(const QString& body, const std::optional<QString>& projectTypeId);
    // One step per label at its first position, with the flags of its last.
    static QList<AiStatusStep> dedupeStatusSteps(const QList<AiStatusStep>& steps);
    // Steps the work satisfies become done; while streaming the first
    // unfinished step is the one active step.
    static QList<AiStatusStep> reconcileStatusWithActivities(const QList<AiStatusStep>& steps,
                                                             const QList<AiActivityItem>& activities,
                                                             bool isStreaming,
                                                             const QStringList& editedPaths = {});
    static QList<AiStatusStep> finalizeStatusSteps(const QList<AiStatusStep>& steps, bool isStreaming);
    static QList<AiStatusStep> hideFileDiffDuplicateStatusSteps(const QList<AiStatusStep>& steps,
                                                                const QList<AiActivityItem>& activities);
    static QString streamingStatusLabel(const QList<AiStatusStep>& steps, bool isStreaming);
    static StepKind inferStepKind(const QString& label);
    // The item list of an "Explore — …" / "Update: …" label, as
    // `^(?:explore|update)\s*[—\-:]\s*(.+)$` (caseless) captures it; read by
    // hand on labels of ASCII and em dashes.
    static std::optional<QString> listStepItems(const QString& label);
    static QStringList pathsInLabel(const QString& label);
    static bool activityPathMatches(const QString& a, const QString& b);

    // ---- diagrams ----

    // The diagrams of the text that the visible summary does not already show.
    static QStringList resolveMermaidDiagrams(const QString& text, const QString& visibleSummary);
    // The same from the diagrams already extracted from the text.
    static QStringList resolveMermaidDiagrams(QStringList diagrams, const QString& visibleSummary);

    // ---- chat titles and answered questions ----

    // The title of a new chat from its first message (for an answer message,
    // the answer): cleaned of Markdown marks, at most 50 characters and "…".
    static QString chatTitleFromMessage(const QString& text);
    static QString defaultChatTitleForIndex(int index);
    static QString forkChatTitleFrom(const QString& title);
    static QString displayTabTitle(const QString& title);
    static bool isDefaultChatTitle(const QString& title);

    // An answer message: "[Answer] <prompt>" segments, each with a later
    // line "→ <answer>".
    struct AnswerPair {
        QString answer;
        QString prompt;
        bool operator==(const AnswerPair&) const = default;
    };
    static bool isUserAnswerMessage(const QString& text);
    static QList<AnswerPair> userAnswerPairs(const QString& text);
    static std::optional<QString> userAnswerPreview(const QString& text);
    static std::optional<QString> userAnswerQuestionPrompt(const QString& text);
    // The answers of question cards found in the last 24 messages, keyed by
    // "<asking message id>:<question id>".
    static QHash<QString, QString> questionAnswersFromHistory(const QList<MessageModel>& messages);
    // The questions of the closed question fences, the first of each id.
    static QList<AiQuestionPrompt> extractQuestionFencesOnly(const QString& text);

    static QString copyableAssistantText(const QString& text);
    static QString chatSummary(const QString& text);

    static constexpr int questionHistoryWindow = 24;
    static constexpr int chatTitleLength = 50;
    static constexpr int forkTitleLength = 40;
    static constexpr int tabTitleLength = 36;
    static constexpr int chatSummaryLength = 280;

    static constexpr int questionWindowLength = 2500;
};
