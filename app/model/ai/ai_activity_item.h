#pragma once
// One row of a message's work log and its payloads. Every value is immutable
// once the reader has built it; the display model, the timeline and the views
// share payloads through shared pointers, so a cached file-diff card reaches
// the views as the identical object across parses.

#include "kernels/diff/ai_diff_line.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

enum class AiActivityKind { explore, fileDiff, command, codeReference, status };

enum class AiExploreKind {
    fileRead,
    structureMap,
    search,
    glob,
    semanticSearch,
    webSearch,
    browse,
    fetch,
    task,
    generateImage,
    submit,
};

struct AiExploreActivity {
    QString label;
    std::optional<QString> target;
    AiExploreKind kind = AiExploreKind::fileRead;
    std::optional<int> startLine;
    std::optional<int> endLine;
    std::optional<QString> query;
    std::optional<QString> detail;
    std::optional<QString> taskStatus;
    std::optional<QString> taskDescription;
    std::optional<QString> taskDetail;
    std::optional<QString> taskModel;

    bool operator==(const AiExploreActivity&) const = default;
};

struct AiCommandActivity {
    QString title;
    QStringList outputLines;
    QString blockId;
    QStringList commands;
    bool isRunning = false;
    bool isSuccess = false;
    bool isError = false;

    bool operator==(const AiCommandActivity&) const = default;
};

struct AiFileDiffActivity {
    QString path;
    int additions = 0;
    int deletions = 0;
    QList<AiDiffLine> previewLines;
    std::optional<QString> oldContent;
    std::optional<QString> newContent;
    bool isStreaming = false;
    bool isNewFile = false;
    int remainingLineCount = 0;
    int hunkCount = 0;
    // A unified diff, at most maxDiffStringLength characters.
    std::optional<QString> diffString;

    static constexpr int maxDiffStringLength = 16384;

    bool operator==(const AiFileDiffActivity&) const = default;
};

struct AiStatusActivity {
    QString label;
    bool isActive = false;
    bool isDone = false;

    bool operator==(const AiStatusActivity&) const = default;
};

// Exactly one payload is set, the one `kind` names (none for codeReference,
// which no reader produces).
class AiActivityItem {
public:
    static AiActivityItem fromExplore(AiExploreActivity explore);
    // A payload already allocated: a reader builds the row in place.
    static AiActivityItem fromExploreShared(std::shared_ptr<const AiExploreActivity> explore);
    static AiActivityItem fromFileDiff(std::shared_ptr<const AiFileDiffActivity> fileDiff);
    static AiActivityItem fromCommand(AiCommandActivity command);
    static AiActivityItem fromCommandShared(std::shared_ptr<const AiCommandActivity> command);
    static AiActivityItem fromStatus(AiStatusActivity status);

    AiActivityKind kind() const { return m_kind; }
    const AiExploreActivity* explore() const { return payload<AiExploreActivity>(AiActivityKind::explore); }
    const AiFileDiffActivity* fileDiff() const { return payload<AiFileDiffActivity>(AiActivityKind::fileDiff); }
    // The card itself, shared: a cached card is the same object across parses.
    std::shared_ptr<const AiFileDiffActivity> fileDiffShared() const
    {
        if (m_kind != AiActivityKind::fileDiff)
            return nullptr;
        return std::static_pointer_cast<const AiFileDiffActivity>(m_payload);
    }
    const AiCommandActivity* command() const { return payload<AiCommandActivity>(AiActivityKind::command); }
    const AiStatusActivity* status() const { return payload<AiStatusActivity>(AiActivityKind::status); }

    // Names the same row across the parses of a growing message.
    QString sealId() const;

    // Same kind and equal payloads.
    bool operator==(const AiActivityItem& other) const;

private:
    template <class Payload>
    const Payload* payload(AiActivityKind kind) const
    {
        return m_kind == kind ? static_cast<const Payload*>(m_payload.get()) : nullptr;
    }

    AiActivityKind m_kind = AiActivityKind::codeReference;
    // The payload of the type `m_kind` names; one pointer keeps the rows
    // small, for the lists of thousands a long reply holds.
    std::shared_ptr<const void> m_payload;
};
// A long reply holds thousands of rows: its lists move them as bytes when
// they grow (a shared pointer is two plain pointers).
Q_DECLARE_TYPEINFO(AiActivityItem, Q_RELOCATABLE_TYPE);

// An item with the offset, in the message text, of the block it came from.
struct AiActivityPositionedMatch {
    qsizetype start = 0;
    AiActivityItem item;
};
Q_DECLARE_TYPEINFO(AiActivityPositionedMatch, Q_RELOCATABLE_TYPE);

// Project path → file text (current contents or the baselines before the
// assistant's edits), as the message parser's callers supply them.
using AiFileTextMap = QMap<QString, QString>;

// Computed file-diff cards by "path:hash of the new content"; kept by the
// caller across the parses of one turn.
using AiFileDiffCache = QHash<QString, std::shared_ptr<const AiFileDiffActivity>>;
