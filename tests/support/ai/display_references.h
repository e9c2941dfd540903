#pragma once
// The display rules read through their patterns: the references that the
// program's hand readers are held to in the tests. Each gives the answer the
// program's reader must give, by the plainest reading of the rule.

#include "services/ai/turn/ai_agent_work_block_helper.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "model/ai/parsed_ai_chat_display.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace DisplayReference {
// The display of a message with each stage searching the whole text with its
// own patterns, one stage after another: the reference for the one-pass parse.
ParsedAiChatDisplay parseBySearching(const QString& text, const AiChatDisplayHelper::ParseOptions& options);

// Every closed thinking block of the text, in text order, by its pattern.
QList<AiAgentWorkBlockHelper::Block> closedThinkingBlocks(const QString& text);
// The thinking block still open at the end of a streaming text: after the
// last opener no "\n```" follows (or only a bare opener has arrived).
AiAgentWorkBlockHelper::OpenThinking openThinking(const QString& text);

// A thinking body without fences, work-log lines and code, reflowed.
QString sanitizeThinkingProse(const QString& body);
// Wrapped lines joined into paragraphs separated by empty lines.
QString flowThinkingProseForDisplay(const QString& text);
// The text after a "User-facing summary" heading found by its pattern over
// the whole text, else the paragraphs that are not about the work.
QString extractUserFacingSummary(const QString& text);
// Credentials, skill material and Markdown documents other than the README
// and docs pages, by their path patterns.
bool isProtectedFromAi(QStringView path);
// The text without its fenced blocks other than mermaid ones, by one pattern.
QString preserveMermaidFencesOnly(const QString& text);
// Whether a line opens a mermaid diagram, by the first-line pattern.
bool isDiagramFirstLine(const QString& line);
// A to-do label trimmed, "()" removed, white-space runs of two or more as one space, no
// blank before "," or ".".
QString normalizeTodoLabel(const QString& label);
// The kind of a status step by the words of its label (script word bounds).
AiChatDisplayHelper::StepKind inferStepKind(const QString& label);
// The item list of an "Explore — …" / "Update: …" label.
std::optional<QString> listStepItems(const QString& label);
// The project paths a label names, in the form blocks carry them.
QStringList pathsInLabel(const QString& label);
// Where each "design brief" heading ends, in order.
QList<qsizetype> designBriefHeadingEnds(const QString& text);
// Where the section from `from` ends: before the next heading (or fence).
qsizetype sectionEnd(const QString& text, qsizetype from, bool fenceEnds);
// Where the first "Design" / "Design brief" heading line ends; -1 for none.
qsizetype designHeadingEnd(const QString& text);
// The checklist rules read plainly, one step and one activity at a time: one
// step per label at its first place with its last flags; steps the work
// answers done and, while streaming, the first unfinished one active; every
// step done once a finished reply has any progress (skipped ones stay).
QList<AiStatusStep> dedupeStatusSteps(const QList<AiStatusStep>& steps);
QList<AiStatusStep> reconcileStatusWithActivities(const QList<AiStatusStep>& steps,
                                                  const QList<AiActivityItem>& activities, bool isStreaming,
                                                  const QStringList& editedPaths);
QList<AiStatusStep> finalizeStatusSteps(const QList<AiStatusStep>& steps, bool isStreaming);
// The work log of a message, built plainly: every block found by its
// pattern, read on its own, then laid out one block after another in text
// order, a path's first card counting and a command id's last block winning
// at its own place.
QList<AiActivityPositionedMatch> workLogPositioned(const QString& text, const AiFileTextMap& existingFiles,
                                                   const AiFileTextMap& fileBaselines, bool isStreaming);
} // namespace DisplayReference
