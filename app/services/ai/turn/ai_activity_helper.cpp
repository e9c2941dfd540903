// Reads the work log of one assistant message.
#include "services/ai/turn/ai_activity_helper.h"

#include "services/ai/turn/ai_agent_work_block_helper.h"
#include "services/ai/core/ai_block_parse_cache.h"
#include "services/ai/tools/ai_cursor_file_diff_helper.h"
#include "services/ai/tools/ai_cursor_shell_helper.h"
#include "services/ai/tools/ai_cursor_task_helper.h"
#include "services/project/ai_line_start.h"
#include "services/ai/core/ai_message_blocks.h"
#include "services/ai/core/ai_packed_strings.h"
#include "services/ai/core/ai_text_find.h"
#include "services/project/ai_protected_paths_helper.h"
#include "infra/async/task_group.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <QSet>
#include <QUrl>
#include <QVarLengthArray>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

constexpr auto multiline = JsRegex::Multiline;
constexpr auto caseless = JsRegex::CaseInsensitive;

// The cut lengths of the row labels.
constexpr int webQueryLabelLength = 64;
constexpr int patternLabelLength = 52;
constexpr int taskLabelLength = 72;
constexpr int imagePromptDetailLength = 56;

struct BlockMatch {
    qsizetype start = 0;
    AiActivityItem item;
};

QString cut(const QString& text, int length)
{
    return text.size() > length ? text.left(length) + QStringLiteral("\u2026") : text;
}

// `text` as cut() cuts it, appended to `out`.
template <class Out>
void appendCut(Out& out, QStringView text, int length)
{
    if (text.size() > length) {
        out.append(text.first(length));
        out.append(u'\u2026');
    } else {
        out.append(text);
    }
}

// QString::number(number) appended to `out`, without the copy.
template <class Out, class Number>
void appendNumber(Out& out, Number number)
{
    using Unsigned = std::make_unsigned_t<Number>;
    constexpr int room = 24;
    char16_t digits[room];
    int at = room;
    bool negative = false;
    Unsigned magnitude = Unsigned(number);
    if constexpr (std::is_signed_v<Number>) {
        negative = number < 0;
        if (negative)
            magnitude = Unsigned(0) - magnitude;
    }
    do {
        digits[--at] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        digits[--at] = u'-';
    out.append(QStringView(digits + at, room - at));
}

// `parts` joined into one string of the exact length.
QString joined(std::initializer_list<QStringView> parts)
{
    qsizetype length = 0;
    for (const QStringView part : parts)
        length += part.size();
    QString out;
    out.reserve(length);
    for (const QStringView part : parts)
        out += part;
    return out;
}

QString normalizePath(QStringView raw)
{
    return AiAgentWorkBlockHelper::normalizeBlockPath(raw);
}

// Whether normalizing leaves `path` as it is (no backslash, no white space at
// either end, no leading slash), so a path normalized once need not be again.
bool isNormalized(QStringView path)
{
    const auto isSpace = [](QChar c) {
        return c.unicode() < 0x80 ? aiIsAsciiSpace(c) : jsIsWhiteSpace(c.unicode());
    };
    return !path.isEmpty() && path.front() != u'/' && !isSpace(path.front()) && !isSpace(path.back())
           && aiIndexOfChar(path, u'\\') < 0;
}

QString basename(QStringView path)
{
    if (isNormalized(path))
        return path.sliced(aiLastIndexOfChar(path, u'/') + 1).toString();
    const QString normalized = normalizePath(path);
    return normalized.section(u'/', -1);
}

bool isProtectedPath(QStringView path)
{
    if (isNormalized(path))
        return AiProtectedPathsHelper::isProtectedFromAi(path);
    return AiProtectedPathsHelper::isProtectedFromAi(normalizePath(path));
}

// Where a search for the block still open at the end of the text may start:
// past the last closed block of the kind. The open patterns match at the
// first opener of their kind, which would read a closed block (and all text
// after it) a second time.
qsizetype openSearchStart(const JsRegex& closed, const QString& text)
{
    const JsRegexMatch last = closed.lastMatch(text);
    return last.hasMatch() ? last.end() : 0;
}

// ---- explore bodies ----

// An explore row, built in place in the allocation the work-log row then
// shares: a row is large, and moving it into its row cost more than reading it.
using ExploreRow = std::shared_ptr<AiExploreActivity>;

ExploreRow newRow(AiExploreKind kind)
{
    // Default-initialized: every member starts as its initializer says,
    // without a pass zeroing the row first.
    auto row = std::make_shared_for_overwrite<AiExploreActivity>();
    row->kind = kind;
    return row;
}

// `value`: trimmed, not empty.
ExploreRow structureItem(QStringView value)
{
    static const JsRegex symbols(u"^symbols(?:\\s+(.+))?$", caseless);
    static const JsRegex wiring(u"^wiring(?:\\s+(.+))?$", caseless);
    const QStringView trimmed = jsTrimmedView(value);
    const bool isMap = aiIsAsciiLine(trimmed)
                           ? (trimmed.size() == 3 && aiStartsWithCaseless(trimmed, aiLiteral(u"map")))
                                 || aiStartsWithCaseless(trimmed, aiLiteral(u"map "))
                           : [&] {
                                 const QString lower = trimmed.toString().toLower();
                                 return lower == u"map" || lower.startsWith(QStringLiteral("map "));
                             }();
    if (isMap) {
        ExploreRow item = newRow(AiExploreKind::structureMap);
        item->label = QStringLiteral("Project map");
        item->target = QStringLiteral("map");
        return item;
    }
    if (!aiLineMayStartWith(value, aiLiteral(u"sw")))
        return nullptr;
    const struct {
        const JsRegex& pattern;
        QString label;
        QString target;
    } forms[] = {{symbols, QStringLiteral("Symbols"), QStringLiteral("symbols")},
                 {wiring, QStringLiteral("Wiring"), QStringLiteral("wiring")}};
    const QString subject = value.toString();
    for (const auto& form : forms) {
        const JsRegexMatch m = form.pattern.match(subject);
        if (!m.hasMatch())
            continue;
        const QString rest = jsTrim(m.capturedView(1));
        ExploreRow item = newRow(AiExploreKind::structureMap);
        item->label = rest.isEmpty() ? form.label : form.label + u' ' + basename(rest);
        item->target = rest.isEmpty() ? form.target : form.target + u' ' + rest;
        return item;
    }
    return nullptr;
}

ExploreRow fileReadItem(QStringView value, AiPackedStringRun& run)
{
    static const JsRegex ranged(u"^(.+?)(?::|#L?)(\\d+)-(\\d+)$");
    QStringView rawPath = value;
    QString capturedPath;
    std::optional<int> startLine;
    std::optional<int> endLine;
    // Both readers give runs of ASCII digits: read as toInt reads them,
    // none past the int's range.
    const auto digitsValue = [](QStringView digits) -> std::optional<int> {
        if (digits.isEmpty())
            return std::nullopt;
        qint64 value = 0;
        for (const QChar c : digits) {
            value = value * 10 + (c.unicode() - u'0');
            if (value > std::numeric_limits<int>::max())
                return std::nullopt;
        }
        return int(value);
    };
    const auto setRange = [&](QStringView startText, QStringView endText) {
        const std::optional<int> start = digitsValue(startText);
        const std::optional<int> end = digitsValue(endText);
        if (start && end) {
            startLine = start;
            endLine = end;
        }
    };
    if (aiIsAsciiLine(value)) {
        if (const auto range = aiLineRange(value)) {
            rawPath = range->path;
            setRange(range->start, range->end);
        }
    } else if (value.contains(u'-')) {
        if (const JsRegexMatch m = ranged.match(value.toString()); m.hasMatch()) {
            capturedPath = m.captured(1);
            rawPath = capturedPath;
            setRange(m.capturedView(2), m.capturedView(3));
        }
    }
    // The path as normalizing gives it: the raw one viewed where normalizing
    // would leave it so.
    QString normalizedCopy;
    const QStringView path = isNormalized(rawPath) ? rawPath : QStringView(normalizedCopy = normalizePath(rawPath));
    const bool normalized = isNormalized(path);
    if (path.isEmpty() || (normalized ? AiProtectedPathsHelper::isProtectedFromAi(path) : isProtectedPath(path)))
        return nullptr;
    ExploreRow item = newRow(AiExploreKind::fileRead);
    const QString name = normalized ? QString() : basename(path);
    const QStringView shown = normalized ? path.sliced(aiLastIndexOfChar(path, u'/') + 1) : QStringView(name);
    // The label and the target in one allocation.
    AiPackedStrings& texts = run.room(5 + shown.size() + (startLine && endLine ? 24 : 0) + path.size(), 2);
    texts.append(aiLiteral(u"Read "));
    texts.append(shown);
    if (startLine && endLine) {
        texts.append(aiLiteral(u" L"));
        appendNumber(texts, *startLine);
        texts.append(u'-');
        appendNumber(texts, *endLine);
    }
    item->label = texts.take();
    item->target = texts.add(path);
    item->startLine = startLine;
    item->endLine = endLine;
    return item;
}

// `value`: trimmed, not empty.
ExploreRow searchItem(QStringView value, AiPackedStringRun& run)
{
    static const JsRegex scoped(u"^(.+?)\\s+in\\s+(.+)$", caseless);
    QStringView pattern = value;
    QStringView scope;
    // The match the views of a non-ASCII value point into.
    std::optional<JsRegexMatch> m;
    if (aiIsAsciiLine(value)) {
        if (const auto search = aiScopedSearch(value)) {
            pattern = jsTrimmedView(search->first);
            scope = jsTrimmedView(search->second);
        }
    } else if (m = scoped.match(value.toString()); m->hasMatch()) {
        pattern = jsTrimmedView(m->capturedView(1));
        scope = jsTrimmedView(m->capturedView(2));
    }
    ExploreRow item = newRow(AiExploreKind::search);
    constexpr QStringView grepped = u"Grepped ";
    constexpr QStringView in = u" in ";
    // The label, the scope and the pattern in one allocation.
    AiPackedStrings& texts = run.room(grepped.size() + std::min<qsizetype>(pattern.size(), patternLabelLength + 1)
                                          + (scope.isEmpty() ? 0 : in.size() + 2 * scope.size()) + pattern.size(),
                                      3);
    texts.append(grepped);
    appendCut(texts, pattern, patternLabelLength);
    if (!scope.isEmpty()) {
        texts.append(in);
        texts.append(scope);
    }
    item->label = texts.take();
    if (!scope.isEmpty())
        item->detail = texts.add(scope);
    item->query = texts.add(pattern);
    return item;
}

QString hostOrCut(const QString& value)
{
    const QString host = QUrl(value).host();
    return host.isEmpty() ? cut(value, webQueryLabelLength) : host;
}

ExploreRow taskItem(const QString& value)
{
    const auto task = AiCursorTaskHelper::parseActivityPayload(value);
    if (!task)
        return nullptr;
    ExploreRow item = newRow(AiExploreKind::task);
    item->label = QStringLiteral("Task [") + task->status + QStringLiteral("] \u2014 ")
                 + cut(task->description, taskLabelLength);
    item->query = task->description;
    item->taskDescription = task->description;
    item->taskStatus = task->status;
    item->taskDetail = task->detail;
    item->taskModel = task->model;
    return item;
}

ExploreRow generateImageItem(QStringView value)
{
    const qsizetype bar = value.indexOf(u'|');
    if (bar < 1)
        return nullptr;
    const QString name = jsTrim(value.first(bar));
    const QString prompt = jsTrim(value.sliced(bar + 1));
    if (name.isEmpty() || prompt.isEmpty())
        return nullptr;
    ExploreRow item = newRow(AiExploreKind::generateImage);
    item->label = QStringLiteral("Generate image \u2014 ") + name;
    item->target = name;
    item->query = prompt;
    item->detail = cut(prompt, imagePromptDetailLength);
    return item;
}

// An item whose label is `label` and the query cut, and whose query is the
// query as written.
ExploreRow queryItem(AiExploreKind kind, QStringView label, QStringView query, int length,
                            AiPackedStringRun& run)
{
    ExploreRow item = newRow(kind);
    // The label and the query in one allocation.
    AiPackedStrings& texts = run.room(label.size() + std::min<qsizetype>(query.size(), length + 1) + query.size(), 2);
    texts.append(label);
    appendCut(texts, query, length);
    item->label = texts.take();
    item->query = texts.add(query);
    return item;
}

// The value after a case-insensitive prefix, trimmed; none when the line does
// not start with the prefix.
std::optional<QStringView> valueAfterPrefix(QStringView line, QStringView prefix)
{
    if (!aiStartsWithCaseless(line, prefix))
        return std::nullopt;
    return jsTrimmedView(line.sliced(prefix.size()));
}

// The test of the first character stays inline: a line is tried against
// every prefix in turn, and most part at once.
Q_ALWAYS_INLINE std::optional<QStringView> valueAfter(QStringView line, QStringView prefix)
{
    // `prefix` is ASCII, starting with a lower-case letter: an ASCII first
    // character matches it only in either case.
    const char16_t first = line.isEmpty() ? 0 : line.front().unicode();
    if (first < 0x80 && (first | 0x20) != prefix.front().unicode())
        return std::nullopt;
    return valueAfterPrefix(line, prefix);
}

// `line`: trimmed, not empty.
// `run`: where the rows of the line's block keep their texts.
ExploreRow exploreLine(QStringView line, AiPackedStringRun& run)
{
    static const JsRegex semantic(u"^semantic(?:_search)?:\\s*(.+)$", caseless);

    // The initials of every prefix below.
    if (!aiLineMayStartWith(line, aiLiteral(u"ewbftgsrc")))
        return nullptr;

    if (const auto value = valueAfter(line, aiLiteral(u"explore:"))) {
        if (value->isEmpty())
            return nullptr;
        if (auto structure = structureItem(*value))
            return structure;
        return fileReadItem(*value, run);
    }
    if (const auto value = valueAfter(line, aiLiteral(u"web_search:"))) {
        if (value->isEmpty())
            return nullptr;
        return queryItem(AiExploreKind::webSearch, aiLiteral(u"Searched web \u2014 "), *value, webQueryLabelLength,
                         run);
    }
    const struct {
        QStringView prefix;
        AiExploreKind kind;
        QStringView label;
    } pages[] = {{aiLiteral(u"browse:"), AiExploreKind::browse, aiLiteral(u"Browsed \u2014 ")},
                 {aiLiteral(u"fetch:"), AiExploreKind::fetch, aiLiteral(u"Fetched page \u2014 ")}};
    for (const auto& page : pages) {
        if (const auto value = valueAfter(line, page.prefix)) {
            if (value->isEmpty())
                return nullptr;
            ExploreRow item = newRow(page.kind);
            item->target = value->toString();
            item->label = joined({page.label, hostOrCut(*item->target)});
            return item;
        }
    }
    if (const auto value = valueAfter(line, aiLiteral(u"task:")))
        return value->isEmpty() ? nullptr : taskItem(value->toString());
    if (const auto value = valueAfter(line, aiLiteral(u"grep:")))
        return value->isEmpty() ? nullptr : searchItem(*value, run);
    if (const auto value = valueAfter(line, aiLiteral(u"glob:"))) {
        if (value->isEmpty())
            return nullptr;
        return queryItem(AiExploreKind::glob, aiLiteral(u"Globbed "), *value, patternLabelLength, run);
    }
    if (const JsRegexMatch m =
            aiLineMayStartWith(line, aiLiteral(u"s")) ? semantic.match(line.toString()) : JsRegexMatch();
        m.hasMatch()) {
        const QStringView value = jsTrimmedView(m.capturedView(1));
        if (value.isEmpty())
            return nullptr;
        return queryItem(AiExploreKind::semanticSearch, aiLiteral(u"Semantic search "), value, patternLabelLength,
                         run);
    }
    if (const auto value = valueAfter(line, aiLiteral(u"generate_image:")))
        return value->isEmpty() ? nullptr : generateImageItem(*value);
    if (const auto value = valueAfter(line, aiLiteral(u"search:")))
        return value->isEmpty() ? nullptr : searchItem(*value, run);
    // Lower-casing folds only ASCII letters onto ASCII ones on an ASCII line.
    const bool readsFile = aiIsAsciiLine(line)
                               ? aiStartsWithAny(line, {aiLiteral(u"read:"), aiLiteral(u"checked:")})
                               : [&] {
                                     const QString lower = line.toString().toLower();
                                     return lower.startsWith(QStringLiteral("read:"))
                                            || lower.startsWith(QStringLiteral("checked:"));
                                 }();
    if (readsFile) {
        const QStringView value = jsTrimmedView(line.sliced(line.indexOf(u':') + 1));
        return value.isEmpty() ? nullptr : fileReadItem(value, run);
    }
    return nullptr;
}

// The room of the buffers the rows of explore blocks keep their texts in: a
// few lines' worth each.
constexpr qsizetype explorePackedRoom = aiPackedRunRoom;

// Calls `add` with each item of an explore body, in body order. `run`: where
// the rows keep their texts.
template <class Add>
void readActivityBody(QStringView body, AiPackedStringRun& run, Add&& add)
{
    static const JsRegex statusLine(u"^(active|done|pending)\\s*[:|]\\s*(.+)$", caseless);
    for (qsizetype from = 0; from <= body.size();) {
        qsizetype lineEnd = aiIndexOfChar(body, u'\n', from);
        if (lineEnd < 0)
            lineEnd = body.size();
        const QStringView line = jsTrimmedView(body.sliced(from, lineEnd - from));
        from = lineEnd + 1;
        if (line.isEmpty())
            continue;
        if (auto explore = exploreLine(line, run)) {
            add(AiActivityItem::fromExploreShared(std::move(explore)));
            continue;
        }
        if (!aiLineMayStartWith(line, aiLiteral(u"adp")))
            continue;
        const JsRegexMatch m = statusLine.match(line.toString());
        if (!m.hasMatch())
            continue;
        const QString label = jsTrim(m.capturedView(2));
        if (label.isEmpty())
            continue;
        const QString word = m.captured(1).toLower();
        add(AiActivityItem::fromStatus(AiStatusActivity{label, word == u"active", word == u"done"}));
    }
}

QList<AiActivityItem> parseActivityBody(QStringView body)
{
    // Kept by the block cache: the rows keep texts of their own block only.
    AiPackedStringRun run(std::min(explorePackedRoom, 2 * body.size() + 32));
    QList<AiActivityItem> items;
    readActivityBody(body, run, [&](AiActivityItem item) { items.append(std::move(item)); });
    return items;
}

// ---- command bodies ----

constexpr QStringView shellMarkerName = u"orvane-cursor-shell";

// Calls `visit` with each line of `body` (split at line feeds) until it
// returns false.
template <class Visit>
void forEachLine(QStringView body, Visit&& visit)
{
    for (qsizetype from = 0; from <= body.size();) {
        qsizetype lineEnd = aiIndexOfChar(body, u'\n', from);
        if (lineEnd < 0)
            lineEnd = body.size();
        if (!visit(body.sliced(from, lineEnd - from)))
            return;
        from = lineEnd + 1;
    }
}

// The block's id, trimmed: a view of `body`, or of `held` where a pattern
// read it.
QStringView commandBlockId(QStringView body, QString& held)
{
    static const JsRegex idLine(u"^id:\\s*(.+)$", caseless);
    QStringView id;
    forEachLine(body, [&](QStringView line) {
        const QStringView trimmed = jsTrimmedView(line);
        if (!aiLineMayStartWith(trimmed, aiLiteral(u"i")))
            return true;
        if (aiIsAsciiLine(trimmed)) {
            if (const auto value = aiPrefixedValue(trimmed, aiLiteral(u"id:"))) {
                id = jsTrimmedView(*value);
                return false;
            }
            return true;
        }
        const JsRegexMatch m = idLine.match(trimmed.toString());
        if (m.hasMatch()) {
            held = jsTrim(m.capturedView(1));
            id = held;
            return false;
        }
        return true;
    });
    return id;
}

// `run`: where the command keeps its texts. `command`: a fresh command, read
// in place (a work-log row shares the allocation it is built in).
void readCommandBody(QStringView body, bool open, AiPackedStringRun& run, AiCommandActivity& command)
{
    static const JsRegex titleLine(u"^title:\\s*(.+)$", caseless);
    static const JsRegex idLine(u"^id:\\s*(.+)$", caseless);
    static const JsRegex statusLine(u"^status:\\s*(\\w+)$", caseless);
    static const JsRegex runLine(u"^run:\\s*(.+)$", caseless);

    // The texts are read as views first, of the body or of `held` (the
    // texts a pattern read, whose characters stay where they are as the list
    // grows), and written into one allocation at the end.
    QStringList held;
    const auto hold = [&](QString text) -> QStringView {
        held.append(std::move(text));
        return held.constLast();
    };
    // The first id line names the block. Every line that may be one comes to
    // the id tests below, in order, until a line of echoed instructions ends
    // the reading: the rest of the body is then searched for it.
    QString heldId;
    QStringView blockId;
    bool idFound = false;
    qsizetype unread = -1;
    QStringView title;
    QVarLengthArray<QStringView, 8> outputs;
    QVarLengthArray<QStringView, 4> runs;
    const auto addOutput = [&](QStringView line) { outputs.append(line); };
    for (qsizetype from = 0, lineEnd = 0; from <= body.size(); from = lineEnd + 1) {
        lineEnd = aiIndexOfChar(body, u'\n', from);
        if (lineEnd < 0)
            lineEnd = body.size();
        const QStringView rawLine = body.sliced(from, lineEnd - from);
        const QStringView view = jsTrimmedView(rawLine);
        if (view.isEmpty())
            continue;
        // Most lines are output: the prefix tests skip the patterns (and the
        // copies they take) for them.
        if (aiLineMayStartWith(view, aiLiteral(u"ufpwin"))
            && AiActivityHelper::isPromptEchoLine(view)) {
            unread = from;
            break;
        }
        const bool isOutput = !aiLineMayStartWith(view, aiLiteral(u"tisr"));
        if (isOutput && aiIndexOf(view, shellMarkerName) >= 0)
            continue;
        if (isOutput) {
            addOutput(view.startsWith(u'$') ? jsTrimmedView(view.sliced(1)) : jsTrimmedEndView(rawLine));
            continue;
        }
        if (aiIsAsciiLine(view)) {
            // The patterns below, read by hand.
            if (const auto value = aiPrefixedValue(view, aiLiteral(u"title:"))) {
                title = jsTrimmedView(*value);
                continue;
            }
            if (const auto value = aiPrefixedValue(view, aiLiteral(u"id:"))) {
                if (!idFound) {
                    blockId = jsTrimmedView(*value);
                    idFound = true;
                }
                continue;
            }
            if (aiIndexOf(view, shellMarkerName) >= 0)
                continue;
            if (const auto word = aiPrefixedWord(view, aiLiteral(u"status:"))) {
                // An ASCII word: lower-casing it folds as a caseless comparison does.
                const auto is = [&](QStringView known) {
                    return word->size() == known.size() && aiStartsWithCaseless(*word, known);
                };
                command.isSuccess = is(aiLiteral(u"success")) || is(aiLiteral(u"done"));
                command.isError = is(aiLiteral(u"error")) || is(aiLiteral(u"failed"));
                continue;
            }
            if (const auto value = aiPrefixedValue(view, aiLiteral(u"run:"))) {
                const QStringView run = jsTrimmedView(*value);
                if (!run.isEmpty())
                    runs.append(run);
                continue;
            }
            addOutput(view.startsWith(u'$') ? jsTrimmedView(view.sliced(1)) : jsTrimmedEndView(rawLine));
            continue;
        }
        const QString line = view.toString();
        if (const JsRegexMatch m = titleLine.match(line); m.hasMatch()) {
            title = hold(jsTrim(m.capturedView(1)));
            continue;
        }
        if (const JsRegexMatch m = idLine.match(line); m.hasMatch()) {
            if (!idFound) {
                heldId = jsTrim(m.capturedView(1));
                blockId = heldId;
                idFound = true;
            }
            continue;
        }
        if (line.contains(QStringLiteral("orvane-cursor-shell")))
            continue;
        if (const JsRegexMatch m = statusLine.match(line); m.hasMatch()) {
            const QString word = m.captured(1).toLower();
            command.isSuccess = word == u"success" || word == u"done";
            command.isError = word == u"error" || word == u"failed";
            continue;
        }
        if (const JsRegexMatch m = runLine.match(line); m.hasMatch()) {
            const QString run = jsTrim(m.capturedView(1));
            if (!run.isEmpty())
                runs.append(hold(run));
            continue;
        }
        if (line.startsWith(u'$'))
            addOutput(jsTrimmedView(view.sliced(1)));
        else
            addOutput(jsTrimmedEndView(rawLine));
    }
    if (!idFound && unread >= 0)
        blockId = commandBlockId(body.sliced(unread), heldId);
    qsizetype length = blockId.size() + title.size();
    for (const QStringView text : outputs)
        length += text.size();
    for (const QStringView text : runs)
        length += text.size();
    AiPackedStrings& texts = run.room(length, 2 + outputs.size() + runs.size());
    command.blockId = texts.add(blockId);
    if (!outputs.isEmpty()) {
        command.outputLines.reserve(outputs.size());
        for (const QStringView text : outputs)
            command.outputLines.append(texts.add(text));
    }
    if (!runs.isEmpty()) {
        command.commands.reserve(runs.size());
        for (const QStringView text : runs)
            command.commands.append(texts.add(text));
    }
    // resolveExitCode without a result: the output lines alone.
    if (const auto exitCode = AiCursorShellHelper::exitCodeFromOutputLines(command.outputLines)) {
        const auto flags = AiCursorShellHelper::shellOutcomeFlags(exitCode, QString());
        command.isSuccess = flags.completed;
        command.isError = flags.failed;
    }
    command.isRunning = open && !command.isSuccess && !command.isError;
    command.title = title.isEmpty() ? QStringLiteral("Running command") : texts.add(title);
}

AiCommandActivity parseCommandBody(QStringView body, bool open, AiPackedStringRun& run)
{
    AiCommandActivity command;
    readCommandBody(body, open, run, command);
    return command;
}

// Keyed commands: the last block of an id wins and keeps the first one's place.
struct ShellMatches {
    // In the order the ids were first met.
    QList<BlockMatch> keyed;
    QHash<QString, qsizetype> byId; // index in `keyed` plus one
    QList<BlockMatch> unkeyed;

    void upsert(BlockMatch match)
    {
        const QString& id = match.item.command()->blockId;
        if (id.isEmpty()) {
            unkeyed.append(std::move(match));
            return;
        }
        // One look-up: an id met for the first time finds its slot at 0.
        qsizetype& place = byId[id];
        if (place == 0) {
            place = keyed.size() + 1;
            keyed.append(std::move(match));
        } else if (BlockMatch& kept = keyed[place - 1]; match.start >= kept.start) {
            kept = std::move(match);
        }
    }
};

// ---- file diffs ----

// `texts`: where the key is written, when given.
std::shared_ptr<const AiFileDiffActivity> cacheFileDiff(std::shared_ptr<const AiFileDiffActivity> shared,
                                                        bool caching, AiFileDiffCache* cache,
                                                        AiPackedStrings* texts = nullptr)
{
    if (!caching || !cache)
        return shared;
    const size_t contentHash = shared->newContent ? qHash(*shared->newContent, 0) : 0;
    QString key;
    if (texts) {
        texts->append(shared->path);
        texts->append(u':');
        appendNumber(*texts, contentHash);
        key = texts->take();
    } else {
        key.reserve(shared->path.size() + 21);
        key += shared->path;
        key += u':';
        appendNumber(key, contentHash);
    }
    // One look-up: a new key's slot starts empty.
    std::shared_ptr<const AiFileDiffActivity>& slot = (*cache)[key];
    if (slot && slot->isStreaming == shared->isStreaming)
        return slot;
    slot = shared;
    return shared;
}

} // namespace

const JsRegex& AiActivityHelper::cursorShellClosed()
{
    // The fence may be longer than three; the closer is as long (group 1).
    static const JsRegex re(u"(`{3,})orvane-command\\s*\\n\\s*<!-- orvane-cursor-shell -->\\s*\\n([\\s\\S]*?)\\1",
                            multiline);
    return re;
}

const JsRegex& AiActivityHelper::cursorShellOpen()
{
    static const JsRegex re(u"(`{3,})orvane-command\\s*\\n\\s*<!-- orvane-cursor-shell -->\\s*\\n([\\s\\S]*)$",
                            multiline);
    return re;
}

const JsRegex& AiActivityHelper::cursorExploreClosed()
{
    static const JsRegex re(u"```orvane-activity\\s*\\n\\s*<!-- orvane-cursor-explore -->\\s*\\n([\\s\\S]*?)```",
                            multiline);
    return re;
}

const JsRegex& AiActivityHelper::cursorExploreOpen()
{
    static const JsRegex re(u"```orvane-activity\\s*\\n\\s*<!-- orvane-cursor-explore -->\\s*\\n([\\s\\S]*)$",
                            multiline);
    return re;
}

const JsRegex& AiActivityHelper::cursorFileDiffClosed()
{
    static const JsRegex re(
        u"```orvane-file\\s+path=\"([^\"]+)\"[^\\n]*\\n\\s*<!-- orvane-cursor-file-diff -->\\s*\\n([\\s\\S]*?)```",
        multiline);
    return re;
}

const JsRegex& AiActivityHelper::cursorFileDiffOpen()
{
    static const JsRegex re(
        u"```orvane-file\\s+path=\"([^\"]+)\"[^\\n]*\\n\\s*<!-- orvane-cursor-file-diff -->\\s*\\n([\\s\\S]*)$",
        multiline);
    return re;
}

const QList<const JsRegex*>& AiActivityHelper::proseBlockPatterns()
{
    static const JsRegex activityClosed(u"```orvane-activity\\s*\\n([\\s\\S]*?)```", multiline);
    static const JsRegex activityOpen(u"```orvane-activity\\s*\\n([\\s\\S]*)$", multiline);
    static const JsRegex commandClosed(u"(`{3,})orvane-command\\s*\\n([\\s\\S]*?)\\1", multiline);
    static const JsRegex commandOpen(u"`{3,}orvane-command\\s*\\n([\\s\\S]*)$", multiline);
    static const JsRegex untaggedCommandClosed(u"```(?!orvane-)(\\w*)\\s*\\n((?:title:\\s*.+\\n)[\\s\\S]*?)```",
                                               multiline);
    static const JsRegex untaggedCommandOpen(u"```(?!orvane-)(\\w*)\\s*\\n((?:title:\\s*.+\\n)[\\s\\S]*)$",
                                             multiline);
    static const JsRegex plainCodeFenceClosed(u"```(?!orvane-)(\\w*)\\s*\\n([\\s\\S]*?)```", multiline);
    static const JsRegex plainCodeFenceOpen(u"```(?!orvane-)(\\w*)\\s*\\n([\\s\\S]*)$", multiline);
    static const JsRegex fencedWithPathClosed(
        u"```(\\w+)?\\s+((?:lib|assets|functions|src|public)/[^\\s\\n]+|index\\.html|[^\\s\\n]+\\.(?:html?|css|js|mjs))"
        u"\\s*\\n([\\s\\S]*?)```",
        multiline);
    static const JsRegex fencedWithPathOpen(
        u"```(\\w+)?\\s+((?:lib|assets|functions|src|public)/[^\\s\\n]+|index\\.html|[^\\s\\n]+\\.(?:html?|css|js|mjs))"
        u"\\s*\\n([\\s\\S]*)$",
        multiline);
    static const JsRegex fileClosed(u"```orvane-(?:write|str-replace)\\s+path=\"([^\"]+)\"[^\\n]*\\n([\\s\\S]*?)```",
                                    multiline);
    static const JsRegex fileOpen(u"```orvane-(?:write|str-replace)\\s+path=\"([^\"]+)\"[^\\n]*\\n([\\s\\S]*)$",
                                  multiline);
    static const JsRegex legacyFileClosed(
        u"```orvane-file\\s+path=\"([^\"]+)\"(?:\\s+language=\"([^\"]*)\")?\\s*\\n([\\s\\S]*?)```", multiline);
    static const QList<const JsRegex*> patterns = {
        &activityClosed,       &activityOpen,       &commandClosed,        &commandOpen,
        &untaggedCommandClosed, &untaggedCommandOpen, &plainCodeFenceClosed, &plainCodeFenceOpen,
        &fencedWithPathClosed, &fencedWithPathOpen, &fileClosed,           &legacyFileClosed,
        &fileOpen,
    };
    return patterns;
}

bool AiActivityHelper::isPromptEchoLine(QStringView line)
{
    if (!aiIsAsciiLine(line))
        return promptEchoLine().hasMatch(line.toString());
    if (aiStartsWithAny(line, {aiLiteral(u"File edits are shown automatically"), aiLiteral(u"plain lines for output"),
                               aiLiteral(u"When describing terminal"), aiLiteral(u"Interleave these with"),
                               aiLiteral(u"NEVER explain the block format")}))
        return true;
    if (!aiStartsWithCaseless(line, aiLiteral(u"Use ")))
        return false;
    // `.{0,2}`: up to two characters other than line ends.
    const QStringView rest = line.sliced(4);
    for (qsizetype skipped = 0; skipped <= 2 && skipped <= rest.size(); ++skipped) {
        if (skipped > 0 && (rest[skipped - 1] == u'\r' || rest[skipped - 1] == u'\n'))
            break;
        if (aiStartsWithAny(rest.sliced(skipped), {aiLiteral(u"title"), aiLiteral(u"explore"), aiLiteral(u"done"),
                                                   aiLiteral(u"active"), aiLiteral(u"status")}))
            return true;
    }
    return false;
}

const JsRegex& AiActivityHelper::promptEchoLine()
{
    static const JsRegex re(u"^(?:Use .{0,2}(?:title|explore|done|active|status)|File edits are shown automatically|"
                            u"plain lines for output|When describing terminal|Interleave these with|"
                            u"NEVER explain the block format)",
                            caseless);
    return re;
}

namespace {

// One block of the work log as a reader found it: closed ones end past their
// closer, the open one (read while streaming) at the text's end.
// Path and body view the message text, or the texts a pattern captured
// (kept in FoundWorkLog::captured).
struct FoundBlock {
    qsizetype start = 0;
    qsizetype end = 0;
    QStringView path; // file diffs only, as written
    QStringView body;
    bool open = false;
};

struct FoundWorkLog {
    QList<FoundBlock> fileDiffs;
    QList<FoundBlock> explores;
    QList<FoundBlock> shells;
    QStringList captured;

    // A view of `text` that lives as long as this object.
    QStringView keep(QString text)
    {
        captured.append(std::move(text));
        return captured.constLast();
    }
};

// The matches of the lists in text order, taken out of the lists. Ties keep
// the order the lists are given in and, within one list, its own order.
QList<AiActivityPositionedMatch> inTextOrder(std::initializer_list<QList<BlockMatch>*> lists)
{
    qsizetype total = 0;
    for (QList<BlockMatch>* list : lists) {
        total += list->size();
        // Each reader records its blocks in text order, but for the commands
        // of an id, which keep the first block's place with the last one's
        // offset.
        const auto byStart = [](const BlockMatch& a, const BlockMatch& b) { return a.start < b.start; };
        if (!std::is_sorted(list->cbegin(), list->cend(), byStart))
            std::stable_sort(list->begin(), list->end(), byStart);
    }
    // Sized at once and written in place: an append is a call for each row.
    QList<AiActivityPositionedMatch> result(total);
    AiActivityPositionedMatch* out = total > 0 ? result.data() : nullptr;
    std::vector<std::pair<QList<BlockMatch>*, qsizetype>> heads;
    for (QList<BlockMatch>* list : lists)
        heads.emplace_back(list, 0);
    for (;;) {
        BlockMatch* next = nullptr;
        qsizetype* nextAt = nullptr;
        for (auto& [list, at] : heads) {
            if (at == list->size())
                continue;
            BlockMatch& head = (*list)[at];
            if (!next || head.start < next->start) {
                next = &head;
                nextAt = &at;
            }
        }
        if (!next)
            return result;
        out->start = next->start;
        out->item = std::move(next->item);
        ++out;
        ++*nextAt;
    }
}

// `blockCache`: readings of unchanged blocks kept from earlier parses; none
// to read every block. `concurrent`: read the kinds on worker threads.
QList<AiActivityPositionedMatch> positionedFrom(const FoundWorkLog& found, const AiFileTextMap& existingFiles,
                                                const AiFileTextMap& fileBaselines, AiFileDiffCache* fileDiffCache,
                                                AiBlockParseCache* blockCache, bool concurrent)
{
    using Reading = AiBlockParseCache::Reading;

    // Each kind's task fills a list of its own and moves it out when done:
    // the outer lists sit side by side, and tasks appending to them at once
    // would pass their shared cache line back and forth.

    // 1. File diffs: the first block of a path counts.
    QList<BlockMatch> fileDiffs;
    const auto readFileDiffs = [&] {
        QList<BlockMatch> out;
        out.reserve(found.fileDiffs.size());
        // Room for a card of every block: the cache then grows once.
        if (fileDiffCache)
            fileDiffCache->reserve(fileDiffCache->size() + found.fileDiffs.size());
        QSet<QString> readPaths;
        readPaths.reserve(found.fileDiffs.size());
        // The paths as they stand and the card cache's keys for them share
        // buffers of a few lines' room each.
        AiPackedStringRun paths(aiPackedRunRoom);
        // The cards' preview lines likewise.
        AiPackedStringRun previews(aiPackedRunRoom);
        for (const FoundBlock& block : found.fileDiffs) {
            // Room for the path and then the key, which nothing else takes
            // in between.
            AiPackedStrings* texts = isNormalized(block.path) ? &paths.room(2 * block.path.size() + 22, 2) : nullptr;
            const QString path = texts ? texts->add(block.path) : normalizePath(block.path);
            if (path.isEmpty())
                continue;
            // The path is entered at once, hashed once: a path already read
            // leaves the set as it was, and a path that yields no card leaves it.
            const qsizetype pathsBefore = readPaths.size();
            const auto entered = readPaths.insert(path);
            if (readPaths.size() == pathsBefore)
                continue;
            if (AiProtectedPathsHelper::isProtectedFromAi(path)) {
                readPaths.erase(entered);
                continue;
            }
            const auto read = [&]() -> std::shared_ptr<const AiFileDiffActivity> {
                return AiCursorFileDiffHelper::sharedFromFenceBody(block.body, existingFiles, fileBaselines,
                                                                   block.open, path, &previews);
            };
            // The card carries its path: the path is part of the key, its length
            // keeping the key's two parts apart.
            std::shared_ptr<const AiFileDiffActivity> activity;
            if (blockCache) {
                QString key;
                key.reserve(21 + path.size() + block.body.size());
                appendNumber(key, path.size());
                key += u':';
                key += path;
                key += block.body;
                activity = blockCache->get<std::shared_ptr<const AiFileDiffActivity>>(
                    block.open ? Reading::openFileDiff : Reading::fileDiff, key, read);
            } else {
                activity = read();
            }
            if (!activity) {
                readPaths.erase(entered);
                continue;
            }
            out.append(BlockMatch{block.start,
                                  AiActivityItem::fromFileDiff(cacheFileDiff(std::move(activity), !block.open,
                                                                             fileDiffCache, texts))});
        }
        fileDiffs = std::move(out);
    };

    // 2. Explore blocks: every item with its block's offset.
    QList<BlockMatch> explores;
    const auto readExplores = [&] {
        QList<BlockMatch> out;
        out.reserve(3 * found.explores.size());
        // The rows of the blocks read one after another share buffers of a
        // few lines' room each, as the commands' do.
        AiPackedStringRun texts(explorePackedRoom);
        for (const FoundBlock& block : found.explores) {
            if (!blockCache) {
                readActivityBody(block.body, texts,
                                 [&](AiActivityItem item) { out.append(BlockMatch{block.start, std::move(item)}); });
                continue;
            }
            const auto read = [&] { return parseActivityBody(block.body); };
            const QList<AiActivityItem>& items =
                blockCache->get<QList<AiActivityItem>>(Reading::exploreItems, block.body.toString(), read);
            for (const AiActivityItem& item : items)
                out.append(BlockMatch{block.start, item});
        }
        explores = std::move(out);
    };

    // 3. Commands, keyed by block id.
    ShellMatches shells;
    const auto readShells = [&] {
        ShellMatches out;
        out.keyed.reserve(found.shells.size());
        out.byId.reserve(found.shells.size());
        // The commands' texts share buffers of a few lines' room each (more
        // for a long output).
        AiPackedStringRun texts(aiPackedRunRoom);
        for (const FoundBlock& block : found.shells) {
            const auto read = [&] { return parseCommandBody(block.body, block.open, texts); };
            AiActivityItem item;
            if (blockCache) {
                const AiCommandActivity& command = blockCache->get<AiCommandActivity>(
                    block.open ? Reading::openCommand : Reading::command, block.body.toString(), read);
                if (command.commands.isEmpty() && command.outputLines.isEmpty())
                    continue;
                item = AiActivityItem::fromCommand(command);
            } else {
                auto command = std::make_shared_for_overwrite<AiCommandActivity>();
                readCommandBody(block.body, block.open, texts, *command);
                if (command->commands.isEmpty() && command->outputLines.isEmpty())
                    continue;
                item = AiActivityItem::fromCommandShared(std::move(command));
            }
            out.upsert(BlockMatch{block.start, std::move(item)});
        }
        shells = std::move(out);
    };

    // The kinds read nothing of each other: a long reply reads them at once.
    runTaskGroup(concurrent, {readFileDiffs, readExplores, readShells});
    return inTextOrder({&fileDiffs, &explores, &shells.keyed, &shells.unkeyed});
}

} // namespace

QList<AiActivityPositionedMatch> AiActivityHelper::parsePositioned(const QString& text,
                                                                   const AiFileTextMap& existingFiles,
                                                                   const AiFileTextMap& fileBaselines,
                                                                   AiFileDiffCache* fileDiffCache, bool isStreaming)
{
    if (jsIsBlank(text))
        return {};
    FoundWorkLog found;
    // The body group of each pattern: 2 for file diffs (1 is the path), 1 otherwise.
    // `pathGroup` 0: the pattern captures no path.
    const auto collect = [&](const JsRegex& closed, const JsRegex& open, int pathGroup, int bodyGroup,
                             QList<FoundBlock>& into) {
        const auto add = [&](const JsRegexMatch& m, qsizetype end, bool isOpen) {
            const QStringView path = pathGroup > 0 ? found.keep(m.captured(pathGroup)) : QStringView();
            into.append(FoundBlock{m.start(), end, path, found.keep(m.captured(bodyGroup)), isOpen});
        };
        for (const JsRegexMatch& m : closed.allMatches(text))
            add(m, m.end(), false);
        if (!isStreaming)
            return;
        const JsRegexMatch m = open.match(text, openSearchStart(closed, text));
        if (m.hasMatch())
            add(m, text.size(), true);
    };
    collect(cursorFileDiffClosed(), cursorFileDiffOpen(), 1, 2, found.fileDiffs);
    collect(cursorExploreClosed(), cursorExploreOpen(), 0, 1, found.explores);
    collect(cursorShellClosed(), cursorShellOpen(), 0, 2, found.shells);
    return positionedFrom(found, existingFiles, fileBaselines, fileDiffCache, nullptr, false);
}

QList<AiActivityPositionedMatch> AiActivityHelper::parsePositioned(const AiMessageBlocks& blocks,
                                                                   const AiFileTextMap& existingFiles,
                                                                   const AiFileTextMap& fileBaselines,
                                                                   AiFileDiffCache* fileDiffCache, bool isStreaming)
{
    const QString& text = blocks.text();
    if (jsIsBlank(text))
        return {};
    FoundWorkLog found;
    // Into a list of its own first, as the readers below.
    const auto collect = [&](AiMessageBlocks::Kind kind, QList<FoundBlock>& into) {
        const QList<AiMessageBlocks::Span>& spans = blocks.closed(kind);
        QList<FoundBlock> read;
        read.reserve(spans.size() + 1);
        for (const AiMessageBlocks::Span& span : spans)
            read.append(FoundBlock{span.start, span.end, blocks.pathView(span), blocks.bodyView(span), false});
        if (isStreaming) {
            if (const auto span = blocks.openAfterClosed(kind))
                read.append(FoundBlock{span->start, text.size(), blocks.pathView(*span), blocks.bodyView(*span), true});
        }
        into = std::move(read);
    };
    // A long reply's kinds are found at once as well: each kind's blocks are
    // found by the first reader that asks for them.
    const bool concurrent = text.size() >= AiMessageBlocks::concurrentFrom;
    runTaskGroup(concurrent, {[&] { collect(AiMessageBlocks::Kind::fileDiff, found.fileDiffs); },
                              [&] { collect(AiMessageBlocks::Kind::explore, found.explores); },
                              [&] { collect(AiMessageBlocks::Kind::shell, found.shells); }});
    return positionedFrom(found, existingFiles, fileBaselines, fileDiffCache, blocks.cache(), concurrent);
}

QList<AiActivityItem> AiActivityHelper::parse(const QString& text, const AiFileTextMap& existingFiles,
                                              const AiFileTextMap& fileBaselines, AiFileDiffCache* fileDiffCache,
                                              bool isStreaming)
{
    QList<AiActivityItem> items;
    for (AiActivityPositionedMatch& match : parsePositioned(text, existingFiles, fileBaselines, fileDiffCache,
                                                            isStreaming))
        items.append(std::move(match.item));
    return items;
}
