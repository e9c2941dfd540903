// Cards from file-edit tool calls, and the choice among several cards of one
// file.
#include "services/ai/tools/ai_cursor_file_diff_helper.h"

#include "services/ai/conversations/ai_chat_history_slim_helper.h"
#include "services/ai/tools/ai_cursor_edit_paths_helper.h"
#include "model/ai/ai_cursor_tool_payload_helper.h"
#include "model/ai/ai_path_display_helper.h"
#include "kernels/diff/text_diff_helper.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <QHash>

#include <algorithm>

using Payload = AiCursorToolPayloadHelper;

namespace {

// Builds file-change cards from a file-edit tool call and settles which card stands for a file
// when several name it. The call's arguments and result are first reduced to texts, line counts
// and a diff preview, from which one card per path is assembled. Later, card paths are brought to
// a common project-relative form, cards whose paths match are grouped, and a richness score picks
// the survivor of each group. The same score tells empty stubs from cards worth showing, so a
// change to its weights shifts both decisions. Nothing is kept between calls except the compiled
// path patterns.
bool isMergePlaceholder(const QString& text)
{
    return AiChatHistorySlimHelper::isOmittedPlaceholder(text);
}

// Finds the map that holds the result fields. With the status "success" that is the nested value
// when it is a map, else the result map itself; without it, the result map still serves if it
// carries one of the known fields.
std::optional<QVariantMap> readSuccessValue(const QVariant& result)
{
    const auto map = Payload::asMap(result);
    if (!map)
        return std::nullopt;
    const QString status = Payload::textOf(map->value(QStringLiteral("status"))).value_or(QString()).toLower();
    if (status == u"success") {
        const QVariant value = map->value(QStringLiteral("value"));
        if (Payload::isMap(value))
            return Payload::asMap(value);
        return map;
    }
    // One key is enough, whatever the status says: a result with no status but a linesAdded entry
    // is accepted here.
    for (const char* key : {"diffString", "fileContentAfterWrite", "linesAdded"})
        if (map->contains(QLatin1StringView(key)))
            return map;
    return std::nullopt;
}

// Gives (added, removed), with 0 for a count that is absent or unreadable. linesCreated is
// consulted only when linesAdded does not read as an integer, so a reported linesAdded of 0
// stands.
std::pair<int, int> readLineCounts(const std::optional<QVariantMap>& value)
{
    if (!value)
        return {0, 0};
    auto added = Payload::readInteger(value->value(QStringLiteral("linesAdded")));
    if (!added)
        added = Payload::readInteger(value->value(QStringLiteral("linesCreated")));
    const auto removed = Payload::readInteger(value->value(QStringLiteral("linesRemoved")));
    return {int(added.value_or(0)), int(removed.value_or(0))};
}

// The text reported after the write wins over the arguments. Empty texts and the placeholders that
// stand for omitted content are refused, since either would be diffed as if it were the file.
std::optional<QString> resolveNewContent(const std::optional<QVariantMap>& args,
                                         const std::optional<QVariantMap>& value)
{
    if (value) {
        const QVariant after = value->value(QStringLiteral("fileContentAfterWrite"));
        const QString text = Payload::textOf(after).value_or(QString());
        if (!text.isEmpty() && !isMergePlaceholder(text))
            return text;
    }
    if (!args)
        return std::nullopt;
    for (const char* key : {"fileText", "contents", "content", "newText"}) {
        const QVariant field = args->value(QLatin1StringView(key));
        if (!Payload::isPresent(field))
            continue;
        // The first present key decides, even when its text is empty.
        const QString text = Payload::textOf(field).value_or(QString());
        if (!text.isEmpty() && !isMergePlaceholder(text))
            return text;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> resolveOldContent(const std::optional<QVariantMap>& args, const AiFileTextMap& baselines,
                                         const QString& path)
{
    // The empty file map limits this lookup to the baselines, so a current file that may already
    // contain the edit cannot pass for the old text. An empty or placeholder baseline gives way to
    // the oldText argument.
    const auto baseline = AiCursorFileDiffHelper::lookupBaseline(path, baselines, {});
    if (baseline && !baseline->isEmpty() && !isMergePlaceholder(*baseline))
        return baseline;
    if (args) {
        const QVariant oldText = args->value(QStringLiteral("oldText"));
        const QString text = Payload::textOf(oldText).value_or(QString());
        if (!text.isEmpty() && !isMergePlaceholder(text))
            return text;
    }
    return std::nullopt;
}

bool usableOld(const std::optional<QString>& old)
{
    return old && !old->isEmpty() && !isMergePlaceholder(*old);
}

// Starts from the primary card and fills only its gaps from the fallback. A count below 1, an
// empty preview and an empty content text all count as gaps, while diffString is filled only when
// it is unset. Mind the argument order: the fallback comes first.
AiFileDiffActivity mergeMissingFields(const AiFileDiffActivity& fallback, const AiFileDiffActivity& primary)
{
    AiFileDiffActivity out = primary;
    if (primary.additions < 1)
        out.additions = fallback.additions;
    if (primary.deletions < 1)
        out.deletions = fallback.deletions;
    if (primary.remainingLineCount < 1)
        out.remainingLineCount = fallback.remainingLineCount;
    if (primary.hunkCount < 1)
        out.hunkCount = fallback.hunkCount;
    if (primary.previewLines.isEmpty())
        out.previewLines = fallback.previewLines;
    if (!primary.oldContent || primary.oldContent->isEmpty())
        out.oldContent = fallback.oldContent;
    if (!primary.newContent || primary.newContent->isEmpty())
        out.newContent = fallback.newContent;
    if (!primary.diffString)
        out.diffString = fallback.diffString;
    // The mark survives when both cards carry it and stays off when the primary lacks it. If only
    // the primary has it, it is worked out again from the merged counts, because the fallback may
    // bring deletions or an old text.
    if (primary.isNewFile && fallback.isNewFile)
        out.isNewFile = true;
    else if (!primary.isNewFile)
        out.isNewFile = false;
    else
        out.isNewFile = AiCursorFileDiffHelper::isNewFileCard(
            primary.additions < 1 ? fallback.additions : primary.additions,
            primary.deletions < 1 ? fallback.deletions : primary.deletions, primary.isStreaming,
            primary.oldContent ? primary.oldContent : fallback.oldContent);
    return out;
}

// Turns "lib//ui///a.dart" into "lib/ui/a.dart".
QString collapseSlashes(QString text)
{
    // A single slash stays as it is: only repeated ones change.
    if (!text.contains(QLatin1StringView("//")))
        return text;
    static const JsRegex slashes(u"/+");
    return slashes.replaceAll(text, u"/");
}

} // namespace

// Yields no cards for a tool that does not edit files or a call without paths. The texts and the
// line counts prefer what the call reports; a diff is computed only when the report has no usable
// preview and the texts allow an honest comparison.
QList<AiFileDiffActivity> AiCursorFileDiffHelper::activitiesFromToolCall(const QVariant& args,
                                                                         const AiFileTextMap& baselines,
                                                                         const QVariant& result,
                                                                         const QString& toolName,
                                                                         const QString& status)
{
    QList<AiFileDiffActivity> cards;
    if (!AiCursorEditPathsHelper::isFileEditTool(toolName))
        return cards;
    const QStringList paths = AiCursorEditPathsHelper::pathsFromToolCall(args, result, toolName);
    if (paths.isEmpty())
        return cards;
    const QString word = Payload::normalizedWord(status);
    const bool streaming = word == u"running" || word == u"in_progress";
    const bool completed = AiCursorEditPathsHelper::shouldRecordToolStatus(word);
    const auto argsMap = Payload::asMap(args);
    const auto value = readSuccessValue(result);

    for (const QString& path : paths) {
        const auto newContent = resolveNewContent(argsMap, value);
        const auto oldContent = resolveOldContent(argsMap, baselines, path);
        const auto [added, removed] = readLineCounts(value);
        std::optional<QString> diff;
        if (value)
            diff = capDiffString(Payload::textOf(value->value(QStringLiteral("diffString"))));

        AiFileDiffActivity card;
        card.path = path;
        card.previewLines = previewFromDiffString(diff);
        // Changed lines beyond the preview are counted only when there is a preview to continue
        // from.
        card.remainingLineCount =
            card.previewLines.isEmpty() ? 0 : remainingChangedLinesInDiffString(diff, int(card.previewLines.size()));
        card.hunkCount = card.previewLines.isEmpty() ? 0 : 1;
        const bool hasOld = usableOld(oldContent);
        // Decides whether to trust the reported counts or to compute a diff. Without an old text,
        // a diff would paint the whole file as added, so it is computed only if the counts fit a
        // new file. With a 200-line new text and no old text, a report of 3 added keeps 3 and 0
        // with no preview, while 200 added and 0 removed is computed.
        if (!card.previewLines.isEmpty() || !newContent
            || (!hasOld && (removed != 0 || (added != 0 && added < lineCount(*newContent))))) {
            card.additions = added;
            card.deletions = removed;
        } else {
            const TextDiffResult r =
                TextDiffHelper::compute(0, 6, *newContent, hasOld ? *oldContent : QString(), true);
            // A reported count of at least 1 beats the computed one; a reported 0 does not, so 0
            // reported and 4 found gives 4.
            card.additions = added >= 1 ? added : r.additions();
            card.deletions = removed >= 1 ? removed : r.deletions();
            card.hunkCount = r.hunkCount();
            card.remainingLineCount = r.remainingLineCount();
            card.previewLines = r.lines();
        }
        card.isNewFile = isNewFileCard(card.additions, card.deletions, streaming, oldContent);
        // A path is dropped only when the call is neither running nor in a status worth recording
        // and there is no new text, preview or count to show. A running call thus gets its card
        // before any content arrives.
        if (!(streaming || completed || newContent || !card.previewLines.isEmpty() || card.additions != 0
              || card.deletions != 0))
            continue;
        card.oldContent = oldContent;
        card.newContent = newContent;
        card.isStreaming = streaming;
        card.diffString = diff;
        // Runs last because it works on the finished card, with its texts, preview and diff text
        // in place.
        cards.append(ensureDiffCounts(card));
    }
    return cards;
}

// For example, 3 additions, 1 deletion, 5 preview lines, a diff text and a non-blank content score
// 400 + 50 + 50 + 20 = 520. A card with nothing but a path scores 0. The new-file mark adds its 5
// only beside changed lines, so the mark alone cannot lift a card above a stub.
int AiCursorFileDiffHelper::cardRichness(const AiFileDiffActivity& activity)
{
    const int changed = activity.additions + activity.deletions;
    int richness = changed * 100 + int(activity.previewLines.size()) * 10;
    if (activity.diffString && !activity.diffString->isEmpty())
        richness += 50;
    if (activity.isNewFile && changed > 0)
        richness += 5;
    if ((activity.newContent && !jsIsBlank(*activity.newContent))
        || (activity.oldContent && !jsIsBlank(*activity.oldContent)))
        richness += 20;
    return richness;
}

// On a tie the existing card stays, with its gaps filled from the incoming one. A strictly richer
// incoming card is taken whole, and no field of the existing card is carried over.
AiFileDiffActivity AiCursorFileDiffHelper::preferRicher(const AiFileDiffActivity& existing,
                                                        const AiFileDiffActivity& incoming)
{
    if (cardRichness(existing) >= cardRichness(incoming))
        return ensureDiffCounts(mergeMissingFields(incoming, existing));
    return ensureDiffCounts(incoming);
}

// A streaming card is never a stub, even at richness 0, because its content may still be on the
// way.
bool AiCursorFileDiffHelper::isEmptyDiffStub(const AiFileDiffActivity& activity)
{
    return !activity.isStreaming && cardRichness(activity) < 1;
}

QList<AiActivityItem> AiCursorFileDiffHelper::withoutEmptyFileDiffStubs(const QList<AiActivityItem>& items)
{
    const auto isStub = [](const AiActivityItem& item) {
        return item.kind() == AiActivityKind::fileDiff && item.fileDiff() && isEmptyDiffStub(*item.fileDiff());
    };
    // With no stub present the list itself is returned, which Qt shares instead of copying item by
    // item.
    if (std::none_of(items.cbegin(), items.cend(), isStub))
        return items;
    QList<AiActivityItem> kept;
    for (const AiActivityItem& item : items)
        if (!isStub(item))
            kept.append(item);
    return kept;
}

// Tries the project root first, then known folder layouts for absolute paths, then plain slash
// cleanup. The result is empty for a blank path and for the root folder itself.
QString AiCursorFileDiffHelper::resolveWorkspaceRelativePath(const QString& path, const QString& projectRoot)
{
    QString text = jsTrim(path);
    text.replace(u'\\', u'/');
    if (text.isEmpty())
        return {};
    QString root = jsTrim(projectRoot);
    root.replace(u'\\', u'/');
    while (root.endsWith(u'/'))
        root.chop(1);
    if (!root.isEmpty()) {
        if (text == root)
            return {};
        // The slash is part of the prefix so that the root "/w/app" does not claim
        // "/w/application/a.dart".
        if (text.startsWith(root + u'/'))
            return text.sliced(root.size() + 1);
    }
    // An absolute path outside the given root may come from another location of the project, so
    // the relative part is recovered from its shape: "/home/projects/demo/lib/a.dart" gives
    // "lib/a.dart". The order matters, as the top-folder pattern is the loosest and would cut at
    // the first such folder name.
    if (AiPathDisplayHelper::looksLikeAbsolutePath(text)) {
        static const JsRegex managed(u"/projects/[^/]+/(.+)$");
        static const JsRegex exported(u"/OrvaneBuilder/[^/]+/(.+)$", JsRegex::CaseInsensitive);
        static const JsRegex topFolder(u"/(?:app|lib|src|components|pages)/");
        for (const JsRegex* re : {&managed, &exported}) {
            const JsRegexMatch m = re->match(text);
            if (m.hasMatch()) {
                const QString rest = jsTrim(m.capturedView(1));
                if (!rest.isEmpty())
                    return rest;
            }
        }
        const JsRegexMatch m = topFolder.match(text);
        // The match begins at the slash before the folder name; adding 1 drops that slash and
        // keeps the folder, so "/x/src/a.ts" becomes "src/a.ts".
        if (m.hasMatch())
            return text.sliced(m.start() + 1);
    }
    if (text.startsWith(u'/'))
        text.remove(0, 1);
    return collapseSlashes(text);
}

// Falls back to trimming and slash cleanup when there is no root or when resolving gives an empty
// path, so a path equal to the root still keeps a name to compare by.
QString AiCursorFileDiffHelper::normalizeActivityPath(const QString& path, const std::optional<QString>& projectRoot)
{
    if (projectRoot && !jsIsBlank(*projectRoot)) {
        const QString resolved = resolveWorkspaceRelativePath(path, jsTrim(*projectRoot));
        if (!resolved.isEmpty())
            return resolved;
    }
    QString text = jsTrim(path);
    text.replace(u'\\', u'/');
    if (text.startsWith(u'/'))
        text.remove(0, 1);
    return collapseSlashes(text);
}

// Groups the cards with a union-find over their item indexes, then picks one index per group. All
// maps are keyed by the index in the full item list, not by the position among the cards.
QList<int> AiCursorFileDiffHelper::fileDiffDedupeKeepIndexes(const QList<AiActivityItem>& items,
                                                              const std::optional<QString>& projectRoot)
{
    QList<int> indexes;
    QHash<int, QString> paths;
    QHash<int, int> richness;
    for (int i = 0; i < items.size(); ++i) {
        // Items of the kind without a card are passed over here, which is what makes the later
        // dereferences of fileDiff() valid.
        const AiFileDiffActivity* card = items[i].kind() == AiActivityKind::fileDiff ? items[i].fileDiff() : nullptr;
        if (!card)
            continue;
        indexes.append(i);
        paths.insert(i, normalizeActivityPath(card->path, projectRoot));
        richness.insert(i, cardRichness(*card));
    }
    if (indexes.isEmpty())
        return {};

    QHash<int, int> parent;
    for (int i : indexes)
        parent.insert(i, i);
    const auto find = [&parent](int i) {
        int root = i;
        while (parent.value(root) != root)
            root = parent.value(root);
        // Points each index on the walked path straight at the root, which keeps later lookups
        // short.
        while (parent.value(i) != root) {
            const int next = parent.value(i);
            parent.insert(i, root);
            i = next;
        }
        return root;
    };
    // The richer root goes on top, the longer path on equal richness, and the first one on a full
    // tie. The root only identifies the group; the card to keep is chosen further down.
    const auto unite = [&](int a, int b) {
        const int ra = find(a);
        const int rb = find(b);
        if (ra == rb)
            return;
        int top = ra;
        if (richness.value(rb) > richness.value(ra)
            || (richness.value(rb) == richness.value(ra) && paths.value(rb).size() > paths.value(ra).size()))
            top = rb;
        parent.insert(top == ra ? rb : ra, top);
    };

    // A bare file name is a suffix of every path of that name; it joins a
    // longer path only when exactly one distinct path of the message ends with
    // it, so that a.dart never merges lib/a.dart with test/a.dart.
    QStringList distinct;
    for (int i : indexes)
        if (!distinct.contains(paths.value(i)))
            distinct.append(paths.value(i));
    // Every pair is compared, so each path is cleaned once up front.
    QList<QString> cleanDistinct;
    cleanDistinct.reserve(distinct.size());
    for (const QString& path : std::as_const(distinct))
        cleanDistinct.append(cleanFilePath(path));
    const auto sameFile = [&](const QString& a, const QString& cleanA, const QString& b, const QString& cleanB) {
        if (!cleanPathsReferToSameFile(cleanA, cleanB))
            return false;
        // Identical paths join at once, so two cards for a bare "a.dart" merge however many
        // folders hold a file of that name.
        if (a == b)
            return true;
        const bool aBare = !a.contains(u'/');
        const bool bBare = !aBare && !b.contains(u'/');
        // When both paths carry a folder, the match alone is enough and no count of rivals is
        // needed.
        if (!aBare && !bBare)
            return true;
        const QString& bare = aBare ? a : b;
        const QString& cleanBare = aBare ? cleanA : cleanB;
        // The other path of the pair is itself among those counted, so 1 means it has no rival and
        // 2 or more means the bare name is ambiguous.
        int candidates = 0;
        for (qsizetype k = 0; k < distinct.size(); ++k)
            if (distinct[k] != bare && cleanPathsReferToSameFile(cleanBare, cleanDistinct[k]))
                ++candidates;
        return candidates == 1;
    };
    QList<QString> rawByPosition;
    QList<QString> cleanByPosition;
    for (int i : indexes) {
        rawByPosition.append(paths.value(i));
        // The lookup cannot fail, since the path of each card was entered in the distinct list
        // above. Both lists run parallel to indexes.
        cleanByPosition.append(cleanDistinct[distinct.indexOf(rawByPosition.last())]);
    }
    // Matches add up across pairs: if x joins y and y joins z, all three end in one group even
    // when x and z do not match directly.
    for (int x = 0; x < indexes.size(); ++x)
        for (int y = x + 1; y < indexes.size(); ++y)
            if (sameFile(rawByPosition[x], cleanByPosition[x], rawByPosition[y], cleanByPosition[y]))
                unite(indexes[x], indexes[y]);

    QList<int> groupOrder;
    QHash<int, int> chosen;
    for (int i : indexes) {
        const int root = find(i);
        // The first card met fixes the group's place in the order; a later card takes over the
        // group only by being richer, or equally rich with a longer path.
        if (!chosen.contains(root)) {
            chosen.insert(root, i);
            groupOrder.append(root);
            continue;
        }
        const int current = chosen.value(root);
        if (richness.value(i) > richness.value(current)
            || (richness.value(i) == richness.value(current) && paths.value(i).size() > paths.value(current).size()))
            chosen.insert(root, i);
    }
    // The order follows the groups, so the indexes need not ascend: if cards 0 and 2 share a file
    // and 2 is richer, with another file at 1, the answer is 2, 1.
    QList<int> keep;
    for (int root : groupOrder) {
        const int index = chosen.value(root);
        // Checked after the choice, so a group disappears only when its best card is a stub.
        if (!isEmptyDiffStub(*items[index].fileDiff()))
            keep.append(index);
    }
    return keep;
}

// Survivors keep their own positions among the other items, so a file's card appears where its
// richest version stood, not where the file was first mentioned.
QList<AiActivityItem> AiCursorFileDiffHelper::dedupeFileDiffActivityItems(const QList<AiActivityItem>& items,
                                                                          const std::optional<QString>& projectRoot)
{
    const QList<int> keep = fileDiffDedupeKeepIndexes(items, projectRoot);
    // No index to keep means there were no cards or only stubs were chosen, so removing stubs is
    // all that is left to do.
    if (keep.isEmpty())
        return withoutEmptyFileDiffStubs(items);
    QList<AiActivityItem> out;
    for (int i = 0; i < items.size(); ++i)
        if (items[i].kind() != AiActivityKind::fileDiff || keep.contains(i))
            out.append(items[i]);
    return withoutEmptyFileDiffStubs(out);
}
