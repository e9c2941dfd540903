#pragma once
// What the editor's popups show and ask for, apart from their widgets: the
// code-action request for a line, the diagnostic under the pointer, the
// signature line's highlighted parameter, the context menu's entries and the
// live-template snippets merged into the completion list.

#include "services/lsp/lsp_completion.h"
#include "services/lsp/lsp_errors.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

struct LspSignatureHelps;

namespace ScrivelPopupContent {

// --- Code actions ---

// The diagnostics whose range covers the line, in order, in their JSON form.
QVariantList coveringDiagnostics(const QList<LspErrors>& diagnostics, int line);

struct RequestRange {
    int startLine = 0;
    int startCharacter = 0;
    int endLine = 0;
    int endCharacter = 0;
    bool operator==(const RequestRange&) const = default;
};
// The whole line, widened to every covering diagnostic's range. A range
// member that is missing or not an integral number reads as: start line the
// current start line, start character 0, end line the diagnostic's start
// line, end character 0.
RequestRange codeActionRequestRange(int line, int lineLength, const QVariantList& covering);
// The diagnostics holding the caret (both ends of a range included), the
// innermost (latest start) first, and the request range of the first: a
// server finds a diagnostic's fixes at the start of the range it is asked
// for, so the caret on a squiggle asks for that squiggle's range. Empty with
// no diagnostic at the caret.
QVariantList diagnosticsAtCaret(const QList<LspErrors>& diagnostics, int line, int character);
RequestRange diagnosticRequestRange(const QVariant& diagnostic);

// The row text of an entry: its "title", or "Fix" for an entry that is not
// a map or has no title.
QString codeActionTitle(const QVariant& action);

// --- Hover ---

struct HoverDiagnostic {
    QString message;
    int severity = 0; // 0: none
};
// The first diagnostic whose range contains the position (end exclusive on
// its last line); an empty message counts as none.
HoverDiagnostic diagnosticAt(const QList<LspErrors>& diagnostics, int line, int character);

// --- Signature help ---

struct SignatureLine {
    QString before;
    QString active;
    QString after;
    bool highlighted = false; // false: `before` holds the whole label
    bool styled = true;       // false: the label without the base style
};
// The label cut at the active parameter: a parameter label of two or more
// offsets is [start, end) into the label, a text is its first occurrence.
SignatureLine signatureLine(const LspSignatureHelps& help);

// --- Context menu ---

enum class ContextMenuAction { showContextActions, cut, copy, paste, selectAll };
struct ContextMenuEntry {
    QString label;
    QString shortcutLabel;
    ContextMenuAction action;
    bool operator==(const ContextMenuEntry&) const = default;
};
QList<ContextMenuEntry> contextMenuEntries(bool hasLanguageServer, bool hasSelection, bool readOnly,
                                           const QString& quickFixLabel);

// --- Live-template snippets in the completion list ---

// A write of the completion list: the labels (none closes it) and the
// snippet entries at their head.
struct SuggestionWrite {
    std::optional<QStringList> labels;
    QList<CustomCodeSnippet> snippets;
};
// Whether the list already starts with exactly the matches and holds
// `otherCount` entries behind them.
bool alreadyMergedSnippets(const std::optional<QStringList>& current, int currentSnippetCount,
                           const QList<CustomCodeSnippet>& matches, int otherCount);
// The merge of the matching snippets into the current list (whose first
// currentSnippetCount entries are snippets): none when nothing is to be
// written.
std::optional<SuggestionWrite> mergeSnippets(const std::optional<QStringList>& current, int currentSnippetCount,
                                             const QList<CustomCodeSnippet>& matches, bool force);
// The list with its snippet entries removed; none when it holds none.
std::optional<SuggestionWrite> withoutSnippets(const std::optional<QStringList>& current, int currentSnippetCount);

struct SnippetText {
    QString text;
    QList<int> cursorOffsets;
};
// The body with `indent` after every line break (when the indent is not
// empty and the body has more than one line) and its cursor offsets moved
// along.
SnippetText indentedSnippet(const CustomCodeSnippet& snippet, const QString& indent);

} // namespace ScrivelPopupContent
