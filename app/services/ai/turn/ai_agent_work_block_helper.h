#pragma once
// Readers of the agent work blocks inside assistant message text, shared by
// every reader of that text (the display parser, the work-log reader, the prose
// clean-up, the history sanitiser, the answer lookup).
//
// Framing: "```" + info string opens a block wherever it stands; the body is
// the shortest text up to the next "```"; blocks do not nest. A block without
// a closer runs to the end of the text: its content is read only while the
// message streams, and an open status, report or design-brief body is cut at
// the first "\n```". Answer messages ("[Answer] prompt\n→ answer" parts) are
// read here too.

#include "kernels/js/js_regex.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

class AiMessageBlocks;

class AiAgentWorkBlockHelper {
public:
    struct Block {
        qsizetype start = 0; // offset of the opener
        qsizetype end = 0;   // offset just past the closer, or the text length
        QString body;
    };

    struct OpenThinking {
        bool isOpen = false;
        qsizetype openerStart = -1; // -1 when only the bare opener has arrived
        QString body;               // the raw text behind the opener
    };

    enum class StatusState { pending, active, done, skipped };
    struct StatusLine {
        StatusState state = StatusState::pending;
        QString label; // trimmed, before any label rewriting
    };

    // The pattern of a JSON fence (```, ```json or ```JSON), body in group 1.
    static const JsRegex& jsonFencePattern();

    // Status bodies: every closed block in text order, then, while streaming,
    // the body after the first opener (cut at "\n```").
    static QStringList statusBodies(const QString& text, bool isStreaming);
    // One status line by the first form that matches; none for lines that fit
    // no form or whose label is empty.
    static std::optional<StatusLine> readStatusLine(QStringView line);

    // Closed question blocks only: an open one is never shown.
    static QStringList questionBodies(const QString& text);

    static QStringList closedReportBodies(const QString& text);
    static QStringList closedDesignBriefBodies(const QString& text);
    // The body after the first opener, cut at "\n```"; none without an opener.
    static std::optional<QString> openReportBody(const QString& text);
    static std::optional<QString> openDesignBriefBody(const QString& text);

    // Paths of write, replace and legacy file blocks, normalised ("/",
    // trimmed, one leading "/" removed), empty ones left out, in text order.
    static QStringList editedPaths(const QString& text);
    // A path as blocks carry it, for comparison: trimmed, "/" for "\", one
    // leading "/" removed.
    static QString normalizeBlockPath(QStringView raw);

    // The text without every block of a hidden kind: from an opener whose info
    // string begins with a hidden kind's name through the next "```", or to
    // the end of the text.
    static QString removeHiddenBlocks(const QString& text);

    static bool isAnswerMessage(QStringView text);
    // (question prompt, answer) pairs of an answer message, in order.
    static QList<QPair<QString, QString>> answerPairs(const QString& text);
    // The form in which answers are matched to questions: trimmed, white-space
    // runs collapsed to one space.
    static QString questionMatchKey(QStringView prompt);

    // The same readings from the blocks found once for a whole message (same
    // results as the forms that search the text). Thinking is read only from
    // the blocks: every closed block in text order with its raw body, and the
    // block still open at the end of a streaming text.
    static QList<Block> closedThinkingBlocks(const AiMessageBlocks& blocks);
    static OpenThinking openThinking(const AiMessageBlocks& blocks);
    static QStringList statusBodies(const AiMessageBlocks& blocks, bool isStreaming);
    static QStringList questionBodies(const AiMessageBlocks& blocks);
    static QStringList closedReportBodies(const AiMessageBlocks& blocks);
    static QStringList closedDesignBriefBodies(const AiMessageBlocks& blocks);
    static std::optional<QString> openReportBody(const AiMessageBlocks& blocks);
    static std::optional<QString> openDesignBriefBody(const AiMessageBlocks& blocks);
    static QStringList editedPaths(const AiMessageBlocks& blocks);
    static QString removeHiddenBlocks(const AiMessageBlocks& blocks);
    // The pieces of text around the hidden blocks, in order, empty ones
    // included: before the first block, between each two, after the last.
    // Joined, they are removeHiddenBlocks. Views into the blocks' text.
    static QList<QStringView> proseAroundHiddenBlocks(const AiMessageBlocks& blocks);
};
