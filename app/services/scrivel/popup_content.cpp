/*
 * Computes popup contents and request ranges from plain values and returns them as data, keeping
 * no state between calls. Code-action requests read diagnostics in JSON form through integral()
 * and order positions with before(), while the hover lookup reads the diagnostic's range directly.
 * The snippet functions view the completion list as a head of currentSnippetCount snippet entries
 * followed by the other labels. For them an empty result means "write nothing", which differs from
 * a write without labels.
 */
#include "services/scrivel/popup_content.h"

#include "services/lsp/lsp_code_actions.h"
#include "services/lsp/lsp_feature_types.h"
#include "services/scrivel/shortcut_label.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace ScrivelPopupContent {

namespace {

// An integral number of the map, else none.
std::optional<int> integral(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    // Switching on the stored type keeps toInt() from converting text: a string "3" reads as none,
    // as does a missing key, whose variant is invalid.
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toInt();
    case QMetaType::Double: {
        const double d = value.toDouble();
        // JSON numbers may arrive as doubles, so 3.0 is accepted as 3 while 3.5 is refused.
        if (d == double(qint64(d)))
            return int(d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Strict order by line, then character. Equal positions are not before each other, which the
// callers use to include range ends and which the sort below needs.
bool before(int lineA, int charA, int lineB, int charB)
{
    return lineA < lineB || (lineA == lineB && charA < charB);
}

} // namespace

QVariantList coveringDiagnostics(const QList<LspErrors>& diagnostics, int line)
{
    QVariantList out;
    for (const LspErrors& diagnostic : diagnostics) {
        if (lspRangeCoversLine(diagnostic.range, line))
            out.append(diagnostic.toJson());
    }
    return out;
}

RequestRange codeActionRequestRange(int line, int lineLength, const QVariantList& covering)
{
    RequestRange r{line, 0, line, lineLength};
    for (const QVariant& entry : covering) {
        const QVariantMap range = entry.toMap().value(u"range"_s).toMap();
        const QVariantMap start = range.value(u"start"_s).toMap();
        const QVariantMap end = range.value(u"end"_s).toMap();
        // The fallback is the start line as widened so far, so earlier entries can influence how
        // an incomplete one is read.
        const int startLine = integral(start, u"line"_s).value_or(r.startLine);
        const int startCharacter = integral(start, u"character"_s).value_or(0);
        const int endLine = integral(end, u"line"_s).value_or(startLine);
        const int endCharacter = integral(end, u"character"_s).value_or(0);
        if (before(startLine, startCharacter, r.startLine, r.startCharacter)) {
            r.startLine = startLine;
            r.startCharacter = startCharacter;
        }
        if (before(r.endLine, r.endCharacter, endLine, endCharacter)) {
            r.endLine = endLine;
            r.endCharacter = endCharacter;
        }
    }
    return r;
}

// Unlike the widening above, there is no line to fall back on: a missing start reads as 0:0, and a
// missing end collapses onto the start, giving an empty range there.
RequestRange diagnosticRequestRange(const QVariant& diagnostic)
{
    const QVariantMap range = diagnostic.toMap().value(u"range"_s).toMap();
    const QVariantMap start = range.value(u"start"_s).toMap();
    const QVariantMap end = range.value(u"end"_s).toMap();
    const int startLine = integral(start, u"line"_s).value_or(0);
    const int startCharacter = integral(start, u"character"_s).value_or(0);
    return RequestRange{startLine, startCharacter, integral(end, u"line"_s).value_or(startLine),
                        integral(end, u"character"_s).value_or(startCharacter)};
}

QVariantList diagnosticsAtCaret(const QList<LspErrors>& diagnostics, int line, int character)
{
    QList<std::pair<RequestRange, QVariant>> found;
    for (const LspErrors& diagnostic : diagnostics) {
        const QVariantMap json = diagnostic.toJson();
        const RequestRange r = diagnosticRequestRange(json);
        // Negating both strict tests includes both ends: a caret at 2:10 belongs to a diagnostic
        // from 2:4 to 2:10, and an empty range still holds a caret placed exactly on it.
        if (!before(line, character, r.startLine, r.startCharacter) && !before(r.endLine, r.endCharacter, line, character))
            found.append({r, json});
    }
    // The arguments are swapped to sort by descending start. With the caret at 2:6, a range from
    // 2:4 comes ahead of one from 2:0; equal starts keep their incoming order because the sort is
    // stable.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return before(b.first.startLine, b.first.startCharacter, a.first.startLine, a.first.startCharacter);
    });
    QVariantList out;
    for (const auto& [range, json] : found)
        out.append(json);
    return out;
}

QString codeActionTitle(const QVariant& action)
{
    if (action.metaType().id() != QMetaType::QVariantMap)
        return u"Fix"_s;
    const QVariant title = action.toMap().value(u"title"_s);
    // A variant holding nullptr, as a JSON null converts to, is valid yet null, so both tests are
    // needed. A title that is present but empty is returned as it is.
    if (!title.isValid() || title.isNull())
        return u"Fix"_s;
    return title.toString();
}

HoverDiagnostic diagnosticAt(const QList<LspErrors>& diagnostics, int line, int character)
{
    for (const LspErrors& diagnostic : diagnostics) {
        const QVariantMap start = diagnostic.range.value(u"start"_s).toMap();
        const QVariantMap end = diagnostic.range.value(u"end"_s).toMap();
        const int startLine = start.value(u"line"_s).toInt();
        const int startCharacter = start.value(u"character"_s).toInt();
        const int endLine = end.value(u"line"_s).toInt();
        const int endCharacter = end.value(u"character"_s).toInt();
        if (line < startLine || line > endLine)
            continue;
        // Characters matter only on the first and last lines of a range; lines strictly between
        // them are inside at any character. On a single line the range is half-open, so one with
        // equal ends contains nothing.
        bool inside;
        if (startLine == endLine)
            inside = character >= startCharacter && character < endCharacter;
        else if (line == startLine)
            inside = character >= startCharacter;
        else if (line == endLine)
            inside = character < endCharacter;
        else
            inside = true;
        if (!inside)
            continue;
        // An empty message ends the search: later diagnostics at the same position are not
        // consulted.
        if (diagnostic.message.isEmpty())
            return {};
        return {diagnostic.message, diagnostic.severity};
    }
    return {};
}

SignatureLine signatureLine(const LspSignatureHelps& help)
{
    SignatureLine line;
    line.before = help.label;
    // Without a valid active parameter the label goes out whole and unstyled. Unusable offsets
    // further down also leave it whole, but with styled still true.
    if (help.activeParameter < 0 || help.activeParameter >= help.parameters.size()) {
        line.styled = false;
        return line;
    }
    const QVariant label = help.parameters.at(help.activeParameter).value(u"label"_s);
    qsizetype start = -1;
    qsizetype end = -1;
    if (label.metaType().id() == QMetaType::QVariantList || label.metaType().id() == QMetaType::QStringList) {
        const QVariantList offsets = label.toList();
        // In "f(int a, int b)" the offsets 9 and 14 cut out "int b", leaving "f(int a, " before it
        // and ")" after it.
        if (offsets.size() > 1) {
            start = offsets.at(0).toLongLong();
            end = offsets.at(1).toLongLong();
        }
    } else if (label.metaType().id() == QMetaType::QString) {
        const QString text = label.toString();
        // indexOf() finds an empty text at 0, so that case is ruled out by hand; otherwise it
        // would pass as an empty highlight at the start.
        start = text.isEmpty() ? -1 : help.label.indexOf(text);
        end = start < 0 ? -1 : start + text.size();
    }
    // Offsets outside the label, or reversed, highlight nothing.
    if (start < 0 || end < start || end > help.label.size())
        return line;
    line.before = help.label.left(start);
    line.active = help.label.mid(start, end - start);
    line.after = help.label.mid(end);
    line.highlighted = true;
    return line;
}

QList<ContextMenuEntry> contextMenuEntries(bool hasLanguageServer, bool hasSelection, bool readOnly,
                                           const QString& quickFixLabel)
{
    QList<ContextMenuEntry> entries;
    if (hasLanguageServer)
        entries.append({u"Show context actions"_s, quickFixLabel, ContextMenuAction::showContextActions});
    // Cut changes the text and needs a selection, so it takes both conditions; Copy needs only the
    // selection and stays available in a read-only editor.
    if (hasSelection && !readOnly)
        entries.append({u"Cut"_s, formatPrimaryModifierShortcut(Qt::Key_X), ContextMenuAction::cut});
    if (hasSelection)
        entries.append({u"Copy"_s, formatPrimaryModifierShortcut(Qt::Key_C), ContextMenuAction::copy});
    if (!readOnly)
        entries.append({u"Paste"_s, formatPrimaryModifierShortcut(Qt::Key_V), ContextMenuAction::paste});
    // Added unconditionally, so the menu has at least this entry.
    entries.append({u"Select All"_s, formatPrimaryModifierShortcut(Qt::Key_A), ContextMenuAction::selectAll});
    return entries;
}

bool alreadyMergedSnippets(const std::optional<QStringList>& current, int currentSnippetCount,
                           const QList<CustomCodeSnippet>& matches, int otherCount)
{
    // The size test comes first because it keeps at(i) below within the list. The snippet count
    // must reach the matches too, so that ordinary labels which happen to equal the triggers are
    // not taken for merged snippets.
    if (!current || current->size() != otherCount + matches.size() || currentSnippetCount < matches.size())
        return false;
    for (qsizetype i = 0; i < matches.size(); ++i) {
        // Compared by position: the same triggers in another order count as not merged.
        if (current->at(i) != matches.at(i).trigger)
            return false;
    }
    return true;
}

std::optional<SuggestionWrite> mergeSnippets(const std::optional<QStringList>& current, int currentSnippetCount,
                                             const QList<CustomCodeSnippet>& matches, bool force)
{
    // Dropping the old snippet head makes a repeated merge replace it rather than stack up. For
    // {for, foreach, format} with two snippets and the single match "for", the result is {for,
    // format}.
    const QStringList others = current ? current->mid(currentSnippetCount) : QStringList{};
    if (matches.isEmpty())
        return withoutSnippets(current, currentSnippetCount);
    // force permits opening a list where none exists; it does not cause a rewrite of a list that
    // is already merged. Skipping that case avoids writing the same content again.
    if ((!current && !force) || alreadyMergedSnippets(current, currentSnippetCount, matches, int(others.size())))
        return std::nullopt;
    SuggestionWrite write;
    write.labels = QStringList{};
    for (const CustomCodeSnippet& snippet : matches)
        write.labels->append(snippet.trigger);
    write.labels->append(others);
    write.snippets = matches;
    return write;
}

std::optional<SuggestionWrite> withoutSnippets(const std::optional<QStringList>& current, int currentSnippetCount)
{
    if (!current || currentSnippetCount == 0)
        return std::nullopt;
    SuggestionWrite write;
    const QStringList others = current->mid(currentSnippetCount);
    // When snippets were all the list held, labels stays unset and the write closes the list
    // instead of leaving an empty one.
    if (!others.isEmpty())
        write.labels = others;
    return write;
}

SnippetText indentedSnippet(const CustomCodeSnippet& snippet, const QString& indent)
{
    const QString& body = snippet.body;
    if (indent.isEmpty() || !body.contains(u'\n'))
        return {body, snippet.placeholderOffsets};
    SnippetText out;
    // breaksBefore[i]: line breaks in body[0, i).
    QList<int> breaksBefore(body.size() + 1, 0);
    for (qsizetype i = 0; i < body.size(); ++i) {
        breaksBefore[i + 1] = breaksBefore[i] + (body.at(i) == u'\n' ? 1 : 0);
        out.text.append(body.at(i));
        if (body.at(i) == u'\n')
            out.text.append(indent);
    }
    for (int offset : snippet.placeholderOffsets) {
        const int c = std::clamp<int>(offset, 0, int(body.size()));
        // Each break ahead of the offset shifts it by one indent. In "a\nb" with an indent of
        // four, offset 2 becomes 6, still in front of b, while offset 1, ahead of the break, stays
        // 1. The clamp keeps c a valid index into breaksBefore.
        out.cursorOffsets.append(c + breaksBefore[c] * int(indent.size()));
    }
    return out;
}

} // namespace ScrivelPopupContent
