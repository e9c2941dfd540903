/*
 * Decides which code actions concern a line and in what order a menu shows them. Ranges are
 * gathered from the places where an action can carry them, each is tested against the line, and
 * the kept actions are sorted. The data stays in QVariant maps as the server sent it, so each step
 * checks the type of a value or falls back to an empty map or list.
 */
#include "services/lsp/lsp_code_actions.h"

#include "services/lsp/lsp_workspace_edit.h"

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;

// Bounds the recursion through nested arguments, whose shape the server decides.
constexpr int commandDepthLimit = 7;

bool isMap(const QVariant& value) { return value.metaType().id() == QMetaType::QVariantMap; }
bool isList(const QVariant& value) { return value.metaType().id() == QMetaType::QVariantList; }

// A range without a start map is dropped here; a missing end is accepted, since the line test can
// do without it.
void addRange(const QVariant& range, QVariantList& ranges)
{
    if (isMap(range) && isMap(range.toMap().value(u"start"_s)))
        ranges.append(range);
}

// Without a file to filter by, or without a URI on the entry, the edit counts as a match.
bool uriMatches(const QVariant& uri, const std::optional<QString>& fileUri)
{
    if (!fileUri || !uri.isValid() || uri.isNull())
        return true;
    return lspFileUrisEqual(uri.toString(), *fileUri);
}

void addEditRanges(const QVariant& edits, QVariantList& ranges)
{
    for (const QVariant& edit : edits.toList())
        addRange(edit.toMap().value(u"range"_s), ranges);
}

// The edits of a workspace edit ("documentChanges" and "changes") to the file.
void addWorkspaceEditRanges(const QVariantMap& edit, const std::optional<QString>& fileUri, QVariantList& ranges)
{
    for (const QVariant& change : edit.value(u"documentChanges"_s).toList()) {
        const QVariantMap map = change.toMap();
        if (uriMatches(map.value(u"textDocument"_s).toMap().value(u"uri"_s), fileUri))
            addEditRanges(map.value(u"edits"_s), ranges);
    }
    const QVariantMap changes = edit.value(u"changes"_s).toMap();
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (uriMatches(it.key(), fileUri))
            addEditRanges(it.value(), ranges);
    }
}

// Ranges in a command and its arguments, a workspace edit among them (a
// server's quick fix may come as a command that applies one).
void collectFromCommandLike(const QVariant& value, const std::optional<QString>& fileUri, QVariantList& ranges, int depth)
{
    // The command itself is depth 0, its arguments list depth 1 and a map in that list depth 2,
    // which leaves room for a few more layers of nesting.
    if (!value.isValid() || value.isNull() || depth >= commandDepthLimit)
        return;
    if (isList(value)) {
        for (const QVariant& element : value.toList())
            collectFromCommandLike(element, fileUri, ranges, depth + 1);
    } else if (isMap(value)) {
        const QVariantMap map = value.toMap();
        addRange(map.value(u"range"_s), ranges);
        for (const QVariant& edit : map.value(u"edits"_s).toList())
            collectFromCommandLike(edit, fileUri, ranges, depth + 1);
        // The map may itself be a workspace edit, so it is read as one too; a map without those
        // keys adds nothing.
        addWorkspaceEditRanges(map, fileUri, ranges);
        collectFromCommandLike(map.value(u"arguments"_s), fileUri, ranges, depth + 1);
    }
}

QString lowerTitle(const QVariant& action)
{
    return action.toMap().value(u"title"_s).toString().toLower();
}

} // namespace

bool lspRangeCoversLine(const QVariant& range, int line)
{
    if (!isMap(range))
        return false;
    const QVariant start = range.toMap().value(u"start"_s);
    if (!isMap(start))
        return false;
    const std::optional<int> startLine = lspMapInt(start.toMap().value(u"line"_s));
    if (!startLine)
        return false;
    const QVariant end = range.toMap().value(u"end"_s);
    // A range without a usable end covers its start line alone.
    int endLine = *startLine;
    int endCharacter = 0;
    if (isMap(end)) {
        endLine = lspMapInt(end.toMap().value(u"line"_s)).value_or(*startLine);
        endCharacter = lspMapInt(end.toMap().value(u"character"_s)).value_or(0);
    }
    if (endLine > *startLine && endCharacter == 0)
        --endLine;
    // Both ends are included, and the line must be counted from the same base as the lines in the
    // range.
    return line >= *startLine && line <= endLine;
}

QVariantList codeActionRanges(const QVariantMap& action, const std::optional<QString>& fileUri)
{
    QVariantList ranges;
    for (const QVariant& diagnostic : action.value(u"diagnostics"_s).toList())
        addRange(diagnostic.toMap().value(u"range"_s), ranges);
    addRange(action.value(u"range"_s), ranges);
    addWorkspaceEditRanges(action.value(u"edit"_s).toMap(), fileUri, ranges);
    // The command may be a map or a plain string; a string is neither list nor map and adds no
    // range. Arguments beside it are searched separately.
    collectFromCommandLike(action.value(u"command"_s), fileUri, ranges, 0);
    collectFromCommandLike(action.value(u"arguments"_s), fileUri, ranges, 0);
    return ranges;
}

bool codeActionCoversLine(const QVariantMap& action, const std::optional<QString>& fileUri, int line)
{
    const QVariantList ranges = codeActionRanges(action, fileUri);
    // One covering range is enough; an action without ranges covers no line.
    return std::any_of(ranges.cbegin(), ranges.cend(), [line](const QVariant& r) { return lspRangeCoversLine(r, line); });
}

QVariantList codeActionsForLine(const QVariantList& actions, const std::optional<QString>& fileUri, int line)
{
    QVariantList kept;
    for (const QVariant& action : actions) {
        if (isMap(action) && codeActionCoversLine(action.toMap(), fileUri, line))
            kept.append(action);
    }
    return kept;
}

bool isImportLibraryCodeAction(const QVariant& action)
{
    const QString title = lowerTitle(action);
    return title.startsWith(u"import library"_s) || title.startsWith(u"import '"_s) || title.startsWith(u"import \""_s);
}

QVariantList sortCodeActionsForDisplay(const QVariantList& actions)
{
    QVariantList sorted = actions;
    // The sort is stable, so actions equal in all three keys keep the server's order. A missing
    // isPreferred reads as false.
    std::stable_sort(sorted.begin(), sorted.end(), [](const QVariant& a, const QVariant& b) {
        const bool preferredA = a.toMap().value(u"isPreferred"_s).toBool();
        const bool preferredB = b.toMap().value(u"isPreferred"_s).toBool();
        if (preferredA != preferredB)
            return preferredA;
        const bool importA = isImportLibraryCodeAction(a);
        const bool importB = isImportLibraryCodeAction(b);
        if (importA != importB)
            return importA;
        return lowerTitle(a) < lowerTitle(b);
    });
    return sorted;
}

QVariantList codeActionsForDisplay(const QVariantList& actions, const std::optional<QString>& fileUri, int line,
                                   bool keepLineScopedImports)
{
    QVariantList shown = codeActionsForLine(actions, fileUri, line);
    if (keepLineScopedImports) {
        for (const QVariant& action : actions) {
            // The comparison is by value, so an import action already kept for the line is not
            // added a second time.
            if (isMap(action) && isImportLibraryCodeAction(action) && !shown.contains(action))
                shown.append(action);
        }
    }
    // This comes after the imports are added, so a single import action is enough to keep the full
    // list from being shown.
    if (shown.isEmpty())
        shown = actions;
    return sortCodeActionsForDisplay(shown);
}
