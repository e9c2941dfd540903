#pragma once
// Exploration tool calls of the agent (reads, searches, listings, fetches) as
// one line each in the explore activity block of the message text.

#include <QStringList>
#include <QVariant>

#include <optional>

class AiCursorExploreHelper {
public:
    static bool isExploreTool(QStringView toolName);
    static bool shouldRecordStatus(QStringView status);
    static std::optional<QString> exploreLineFromToolCall(const QVariant& args, const QString& argsSummary,
                                                          const QString& toolName);
    static QString dedupeKey(const QVariant& args, const QString& argsSummary, const QString& toolName);
    static std::optional<QString> activityFenceFromLines(const QStringList& lines);
    static QString upsertSynthesizedFence(const QString& text, const QString& block);

    // The upsert shared by the marked activity and status blocks: the block
    // holding the first marker is replaced in place (up to the end of the text
    // when it is unterminated); without one the block is appended.
    static QString upsertMarkedFence(const QString& text, const QString& block, QStringView marker,
                                     QStringView opening);

    // The same upsert as an edit of the text: `text[start, end)` becomes
    // `replacement` (start == end == the text's length: an append). A long
    // stream text is edited in place with it, not copied whole.
    struct FenceEdit {
        qsizetype start = 0;
        qsizetype end = 0;
        QString replacement;
    };
    static FenceEdit markedFenceEdit(const QString& text, const QString& block, QStringView marker,
                                     QStringView opening);
    static FenceEdit synthesizedFenceEdit(const QString& text, const QString& block);
};
