/*
 * Turns the loosely typed JSON of a language server into typed edits for one file, and applies
 * such edits to a text. A workspace edit can arrive in two layouts; editsByUri flattens both into
 * one list of uri and edits, from which parseLspWorkspaceEditAction keeps the entries of the
 * wanted file and lspWorkspaceEditUris the uris. Malformed elements are dropped singly, so the
 * rest of the answer still counts. No function here keeps state between calls.
 */
#include "services/lsp/lsp_workspace_edit.h"

#include "services/lsp/lsp_file_path.h"

#include <QUrl>
#include <QVariantMap>

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;

// Both checks compare the stored type itself, not what it could be converted to: a QStringList or
// a QVariantHash does not count.
bool isEditMap(const QVariant& value) { return value.metaType().id() == QMetaType::QVariantMap; }
bool isEditList(const QVariant& value) { return value.metaType().id() == QMetaType::QVariantList; }

std::optional<QString> localPath(const QString& uri)
{
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    return url.toLocalFile();
}

// A purely textual mapping that needs no existing file: "/var/x" becomes "/private/var/x", while
// "/variable" stays, because a slash must follow the name.
QString withPrivatePrefix(const QString& path)
{
    if (path == u"/var"_s || path.startsWith(u"/var/"_s))
        return u"/private"_s + path;
    return path;
}

struct UriEdits {
    QString uri;
    QList<LspTextEdit> edits;
};

// Entries of "changes" come first, sorted by uri as the map holds them, then "documentChanges" in
// list order. One uri may occur in several entries and an entry's uri may be empty; the callers
// deal with both.
QList<UriEdits> editsByUri(const QVariantMap& workspaceEdit)
{
    QList<UriEdits> all;
    const QVariant changes = workspaceEdit.value(u"changes"_s);
    if (isEditMap(changes)) {
        const QVariantMap map = changes.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            all.append({it.key(), lspTextEditsFromList(it.value())});
    }
    const QVariant documentChanges = workspaceEdit.value(u"documentChanges"_s);
    if (isEditList(documentChanges)) {
        for (const QVariant& entry : documentChanges.toList()) {
            if (!isEditMap(entry))
                continue;
            const QVariantMap change = entry.toMap();
            const QVariant kind = change.value(u"kind"_s);
            // A missing or null kind marks a plain text edit, so just a kind that is present and
            // differs from "edit" is skipped.
            if (kind.isValid() && !kind.isNull() && kind.toString() != u"edit"_s)
                continue; // create, rename and delete change no text here
            const QVariant document = change.value(u"textDocument"_s);
            const QString uri = isEditMap(document) ? document.toMap().value(u"uri"_s).toString()
                                                : change.value(u"uri"_s).toString();
            all.append({uri, lspTextEditsFromList(change.value(u"edits"_s))});
        }
    }
    return all;
}

// The "command" value has two shapes: a text with its "arguments" beside it, when the action is
// itself a command, or a map that holds both. Arguments that are no list become an empty list, and
// the command still runs.
std::optional<LspCommandInvocation> commandOf(const QVariantMap& action)
{
    const QVariant command = action.value(u"command"_s);
    if (command.metaType().id() == QMetaType::QString && lspCommandAppliesWorkspaceEdit(command.toString())) {
        const QVariant arguments = action.value(u"arguments"_s);
        return LspCommandInvocation{command.toString(), isEditList(arguments) ? arguments.toList() : QVariantList{}};
    }
    if (isEditMap(command)) {
        const QVariantMap inner = command.toMap();
        const QVariant name = inner.value(u"command"_s);
        if (name.metaType().id() == QMetaType::QString && lspCommandAppliesWorkspaceEdit(name.toString())) {
            const QVariant arguments = inner.value(u"arguments"_s);
            return LspCommandInvocation{name.toString(), isEditList(arguments) ? arguments.toList() : QVariantList{}};
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<int> lspMapInt(const QVariant& value)
{
    // Switching on the stored type keeps out a bool, which QVariant's own toInt would read as 0 or
    // 1.
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return int(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return int(value.toDouble());
    default:
        return std::nullopt;
    }
}

bool lspFileUrisEqual(const QString& a, const QString& b)
{
    // Comparing the texts first lets two equal uris match even when they name no local file, such
    // as "untitled:1".
    if (a == b)
        return true;
    const std::optional<QString> left = localPath(a);
    const std::optional<QString> right = localPath(b);
    if (!left || !right)
        return false;
    // Both sides get the prefix, so it does not matter which of the two is the short form.
    return *left == *right || withPrivatePrefix(*left) == withPrivatePrefix(*right);
}

bool lspWorkspaceEditTargetsFile(const QString& uri, const QString& fileUri)
{
    if (lspFileUrisEqual(uri, fileUri))
        return true;
    // Links are resolved just for uris that differ as text and as plain paths; a uri without a
    // local path cannot match here.
    const std::optional<QString> left = localPath(uri);
    const std::optional<QString> right = localPath(fileUri);
    return left && right && lspCanonicalFilePath(*left) == lspCanonicalFilePath(*right);
}

QList<LspTextEdit> lspTextEditsFromList(const QVariant& value)
{
    QList<LspTextEdit> edits;
    if (!isEditList(value))
        return edits;
    for (const QVariant& element : value.toList()) {
        if (!isEditMap(element))
            continue;
        const QVariantMap edit = element.toMap();
        const QVariant range = edit.value(u"range"_s);
        if (!isEditMap(range))
            continue;
        const QVariant start = range.toMap().value(u"start"_s);
        const QVariant end = range.toMap().value(u"end"_s);
        if (!isEditMap(start) || !isEditMap(end))
            continue;
        const auto startLine = lspMapInt(start.toMap().value(u"line"_s));
        const auto startCharacter = lspMapInt(start.toMap().value(u"character"_s));
        const auto endLine = lspMapInt(end.toMap().value(u"line"_s));
        const auto endCharacter = lspMapInt(end.toMap().value(u"character"_s));
        if (!startLine || !startCharacter || !endLine || !endCharacter)
            continue;
        // A missing "newText" reads as an empty string, which turns the edit into a deletion of
        // its range.
        edits.append({*startLine, *startCharacter, *endLine, *endCharacter, edit.value(u"newText"_s).toString()});
    }
    return edits;
}

bool lspCommandAppliesWorkspaceEdit(const QString& command)
{
    return !command.isEmpty() && command != u"dart.logAction"_s;
}

LspWorkspaceEditPlan parseLspWorkspaceEditAction(const QVariant& action, const QString& fileUri)
{
    // A bare list carries no uri to check, so its edits are taken as edits of this file.
    if (isEditList(action))
        return {lspTextEditsFromList(action), std::nullopt};
    if (!isEditMap(action))
        return {};
    const QVariantMap map = action.toMap();
    const QVariant edit = map.value(u"edit"_s);
    // Without an "edit" map the action itself is read as the workspace edit. A plain command has
    // neither "changes" nor "documentChanges" and so yields no edits.
    const QVariantMap workspaceEdit = isEditMap(edit) ? edit.toMap() : map;
    LspWorkspaceEditPlan plan;
    // Only edits whose uri names this file are taken: a workspace edit for
    // other files is never applied here, not even when it names one file.
    for (const UriEdits& entry : editsByUri(workspaceEdit)) {
        if (!entry.uri.isEmpty() && lspWorkspaceEditTargetsFile(entry.uri, fileUri))
            plan.edits.append(entry.edits);
    }
    // Read from the outer map, not from the edit inside it, so one action can give both edits and
    // a command.
    plan.command = commandOf(map);
    return plan;
}

QStringList lspWorkspaceEditUris(const QVariantMap& workspaceEdit)
{
    QStringList uris;
    for (const UriEdits& entry : editsByUri(workspaceEdit)) {
        // Uris are compared as text here, so two spellings of one file stay two entries.
        if (!entry.uri.isEmpty() && !uris.contains(entry.uri))
            uris.append(entry.uri);
    }
    return uris;
}

QString lspApplyTextEdits(const QString& text, const QList<LspTextEdit>& edits)
{
    QList<qsizetype> lineStarts{0};
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\n')
            lineStarts.append(i + 1);
    }
    auto offsetOf = [&](int line, int character) -> qsizetype {
        if (line >= lineStarts.size())
            return text.size();
        const qsizetype l = std::max(line, 0);
        const qsizetype start = lineStarts.at(l);
        qsizetype end = l + 1 < lineStarts.size() ? lineStarts.at(l + 1) - 1 : text.size();
        if (end > start && text.at(end - 1) == u'\r' && l + 1 < lineStarts.size())
            --end;
        return start + std::clamp<qsizetype>(character, 0, end - start);
    };
    struct Converted {
        qsizetype start;
        qsizetype end;
        qsizetype order;
    };
    QList<Converted> converted;
    for (qsizetype i = 0; i < edits.size(); ++i) {
        const LspTextEdit& edit = edits.at(i);
        const qsizetype start = offsetOf(edit.startLine, edit.startCharacter);
        // An end before its start is raised to the start, which makes the edit an insertion there
        // and keeps the replaced length from being negative.
        converted.append({start, std::max(start, offsetOf(edit.endLine, edit.endCharacter)), i});
    }
    // From the end backwards; of two insertions at one place the later
    // first, so they end up in the order given.
    std::sort(converted.begin(), converted.end(), [](const Converted& a, const Converted& b) {
        return a.start != b.start ? a.start > b.start : a.order > b.order;
    });
    QString result = text;
    // Working backwards keeps the offsets of the remaining edits valid. With "abcd", inserting "!"
    // at 3 gives "abc!d", and replacing offsets 1 to 2 with "XY" then gives "aXYc!d".
    for (const Converted& c : converted)
        result.replace(c.start, c.end - c.start, edits.at(c.order).newText);
    return result;
}
