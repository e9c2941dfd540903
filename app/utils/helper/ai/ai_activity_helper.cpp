/*
 * Turns the fenced orvane blocks of a message into a list of activity items in text order: file
 * diffs, explore steps and commands. Both parsePositioned overloads first gather block spans, the
 * closed ones plus, while streaming, the one still open at the end. They hand them to
 * positionedFrom, which reads the three kinds in separate tasks and merges the results by start
 * position. One overload finds its blocks with patterns on plain text, the other takes them from
 * AiMessageBlocks and uses its parse cache. Bodies travel as views, so the message text and the
 * FoundWorkLog must outlive the reading.
 */
#include "utils/helper/ai/ai_activity_helper.h"

#include "utils/helper/ai/ai_agent_work_block_helper.h"
#include "utils/helper/ai/ai_block_parse_cache.h"
#include "utils/helper/ai/ai_cursor_file_diff_helper.h"
#include "utils/helper/ai/ai_cursor_shell_helper.h"
#include "utils/helper/ai/ai_cursor_task_helper.h"
#include "utils/helper/ai/ai_line_start.h"
#include "utils/helper/ai/ai_message_blocks.h"
#include "utils/helper/ai/ai_protected_paths_helper.h"
#include "utils/helper/async/task_group.h"
#include "utils/helper/js/js_regex.h"
#include "utils/helper/js/js_text.h"

#include <QSet>
#include <QUrl>

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

constexpr auto multiline = JsRegex::Multiline;
constexpr auto caseless = JsRegex::CaseInsensitive;

// The cut lengths of the row labels.
constexpr int webQueryLabelLength = 64;
constexpr int patternLabelLength = 52;
constexpr int taskLabelLength = 72;
constexpr int imagePromptDetailLength = 56;

// One item with the span of the block it came from. Items read from the same explore block share
// one span, which is why the final ordering has to deal with equal starts.
struct BlockMatch {
    qsizetype start = 0;
    qsizetype end = 0;
    AiActivityItem item;
};

// The limit counts UTF-16 units and the ellipsis comes on top of it: a 70-unit query cut at 64
// ends up 65 units long, while one of exactly 64 stays whole.
QString cut(const QString& text, int length)
{
    return text.size() > length ? text.left(length) + QStringLiteral("\u2026") : text;
}

QString normalizePath(QStringView raw)
{
    return AiAgentWorkBlockHelper::normalizeBlockPath(raw);
}

// Whether normalizing leaves `path` as it is (no backslash, no white space at
// either end, no leading slash), so a path normalized once need not be again.
bool isNormalized(QStringView path)
{
    // The empty test comes first because front() and back() need at least one character. An empty
    // path therefore counts as not normalized and takes the slower way through normalizePath.
    return !path.isEmpty() && path.front() != u'/' && !jsIsWhiteSpace(path.front().unicode())
           && !jsIsWhiteSpace(path.back().unicode()) && !path.contains(u'\\');
}

QString basename(QStringView path)
{
    // Without a slash lastIndexOf gives -1, so the slice starts at 0 and the whole path is the
    // name. For `src/ui/main.cpp` the last slash is at 6 and the slice starts at 7.
    if (isNormalized(path))
        return path.sliced(path.lastIndexOf(u'/') + 1).toString();
    const QString normalized = normalizePath(path);
    return normalized.section(u'/', -1);
}

// The protection rules are asked about the normalized path in both branches, so the way a path is
// written in the message does not change which rule it meets.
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
    // With no closed block of the kind, the search has to cover the text from its start.
    return last.hasMatch() ? last.end() : 0;
}

// ---- explore bodies ----

std::optional<AiExploreActivity> structureItem(const QString& value)
{
    // `symbols lib/a.dart` captures `lib/a.dart`, and a bare `symbols` matches with group 1 unset.
    // `symbolsfile` does not match, so exploreLine goes on to read it as a file path.
    static const JsRegex symbols(u"^symbols(?:\\s+(.+))?$", caseless);
    static const JsRegex wiring(u"^wiring(?:\\s+(.+))?$", caseless);
    const QStringView trimmed = jsTrimmedView(value);
    // ASCII text is compared in place without a copy. Other text is lower-cased first, because
    // case mapping beyond ASCII may change characters, and then put to the same two tests.
    const bool isMap = aiIsAsciiLine(trimmed)
                           ? trimmed.compare(u"map", Qt::CaseInsensitive) == 0
                                 || trimmed.startsWith(u"map ", Qt::CaseInsensitive)
                           : [&] {
                                 const QString lower = trimmed.toString().toLower();
                                 return lower == u"map" || lower.startsWith(QStringLiteral("map "));
                             }();
    // Whatever follows `map ` is dropped: `map lib` gives the same label and target as `map`
    // alone.
    if (isMap) {
        AiExploreActivity item;
        item.kind = AiExploreKind::structureMap;
        item.label = QStringLiteral("Project map");
        item.target = QStringLiteral("map");
        return item;
    }
    const struct {
        const JsRegex& pattern;
        QString label;
        QString target;
    } forms[] = {{symbols, QStringLiteral("Symbols"), QStringLiteral("symbols")},
                 {wiring, QStringLiteral("Wiring"), QStringLiteral("wiring")}};
    // This test has to stay below the map form, whose initial is not in the list. It spares both
    // patterns for ordinary file paths.
    if (!aiLineMayStartWith(value, u"sw"))
        return std::nullopt;
    for (const auto& form : forms) {
        const JsRegexMatch m = form.pattern.match(value);
        if (!m.hasMatch())
            continue;
        // An unset group gives an empty view, so a bare keyword ends up with an empty rest and
        // takes the plain label and target.
        const QString rest = jsTrim(m.capturedView(1));
        AiExploreActivity item;
        item.kind = AiExploreKind::structureMap;
        // The label shows just the file name while the target keeps the rest as written: `wiring
        // lib/app/main.dart` becomes the label `Wiring main.dart` with the target `wiring
        // lib/app/main.dart`.
        item.label = rest.isEmpty() ? form.label : form.label + u' ' + basename(rest);
        item.target = rest.isEmpty() ? form.target : form.target + u' ' + rest;
        return item;
    }
    return std::nullopt;
}

std::optional<AiExploreActivity> fileReadItem(const QString& value)
{
    // Accepts `lib/a.dart:10-20`, `lib/a.dart#10-20` and `lib/a.dart#L10-20`. It serves non-ASCII
    // values; ASCII ones go through aiLineRange, so a change to the accepted forms concerns both.
    static const JsRegex ranged(u"^(.+?)(?::|#L?)(\\d+)-(\\d+)$");
    QStringView rawPath = value;
    // Owns the characters that rawPath views after a pattern match. It is declared out here
    // because the match object is gone by the time the path is normalized.
    QString capturedPath;
    std::optional<int> startLine;
    std::optional<int> endLine;
    if (aiIsAsciiLine(value)) {
        if (const auto range = aiLineRange(value)) {
            bool startOk = false;
            bool endOk = false;
            const int start = range->start.toInt(&startOk);
            const int end = range->end.toInt(&endOk);
            rawPath = range->path;
            // Digits too large for an int make toInt fail. The range is then left out, but the
            // path has already been cut before it, so the item still names the right file.
            if (startOk && endOk) {
                startLine = start;
                endLine = end;
            }
        }
    } else if (const JsRegexMatch m = value.contains(u'-') ? ranged.match(value) : JsRegexMatch(); m.hasMatch()) {
        bool startOk = false;
        bool endOk = false;
        const int start = m.capturedView(2).toInt(&startOk);
        const int end = m.capturedView(3).toInt(&endOk);
        capturedPath = m.captured(1);
        rawPath = capturedPath;
        if (startOk && endOk) {
            startLine = start;
            endLine = end;
        }
    }
    const QString path = normalizePath(rawPath);
    // Returning none here makes parseActivityBody drop the line, so a protected file is not
    // mentioned in the list by an explore or read line.
    if (path.isEmpty() || isProtectedPath(path))
        return std::nullopt;
    AiExploreActivity item;
    item.kind = AiExploreKind::fileRead;
    // `shown` below is a view, so a name that basename had to build needs an owner that lives
    // until the label is put together. For a normalized path the view points straight into `path`
    // and no copy is made.
    const QString name = isNormalized(path) ? QString() : basename(path);
    const QStringView shown = isNormalized(path) ? QStringView(path).sliced(path.lastIndexOf(u'/') + 1) : name;
    // 5 is the length of `Read `. 24 leaves room for the range: ` L`, two numbers of up to ten
    // digits and the dash come to 23 characters.
    item.label.reserve(5 + shown.size() + (startLine && endLine ? 24 : 0));
    item.label += u"Read ";
    item.label += shown;
    if (startLine && endLine) {
        item.label += u" L";
        item.label += QString::number(*startLine);
        item.label += u'-';
        item.label += QString::number(*endLine);
    }
    item.target = path;
    item.startLine = startLine;
    item.endLine = endLine;
    return item;
}

AiExploreActivity searchItem(const QString& value)
{
    // Group 1 is lazy, so the first ` in ` splits the value: `foo in bar in lib` gives the pattern
    // `foo` and the scope `bar in lib`. The pattern serves non-ASCII values, aiScopedSearch the
    // ASCII ones.
    static const JsRegex scoped(u"^(.+?)\\s+in\\s+(.+)$", caseless);
    // A value without a scope is the search pattern as a whole, which is why this starts out as
    // the full value.
    QString pattern = value;
    QString scope;
    if (aiIsAsciiLine(value)) {
        if (const auto search = aiScopedSearch(value)) {
            pattern = jsTrim(search->first);
            scope = jsTrim(search->second);
        }
    } else if (const JsRegexMatch m = scoped.match(value); m.hasMatch()) {
        pattern = jsTrim(m.capturedView(1));
        scope = jsTrim(m.capturedView(2));
    }
    AiExploreActivity item;
    item.kind = AiExploreKind::search;
    item.label = QStringLiteral("Grepped ") + cut(pattern, patternLabelLength);
    if (!scope.isEmpty()) {
        item.label += QStringLiteral(" in ") + scope;
        item.detail = scope;
    }
    // The label may have been cut for display; the query keeps the full pattern.
    item.query = pattern;
    return item;
}

QString hostOrCut(const QString& value)
{
    // Text without a scheme, such as `docs/page`, has no host for QUrl and is shown itself, cut to
    // the query length.
    const QString host = QUrl(value).host();
    return host.isEmpty() ? cut(value, webQueryLabelLength) : host;
}

std::optional<AiExploreActivity> taskItem(const QString& value)
{
    // A payload the task helper cannot read yields no item. The caller has already ruled out an
    // empty value.
    const auto task = AiCursorTaskHelper::parseActivityPayload(value);
    if (!task)
        return std::nullopt;
    AiExploreActivity item;
    item.kind = AiExploreKind::task;
    item.label = QStringLiteral("Task [") + task->status + QStringLiteral("] \u2014 ")
                 + cut(task->description, taskLabelLength);
    // The description is stored uncut, both as query and as taskDescription; the cut applies to
    // the label alone.
    item.query = task->description;
    item.taskDescription = task->description;
    item.taskStatus = task->status;
    item.taskDetail = task->detail;
    item.taskModel = task->model;
    return item;
}

std::optional<AiExploreActivity> generateImageItem(const QString& value)
{
    const qsizetype bar = value.indexOf(u'|');
    // Rejects a missing bar (-1) as well as one at position 0, which would leave no name. Just the
    // first bar splits: `logo | red | blue` gives the name `logo` and the prompt `red | blue`.
    if (bar < 1)
        return std::nullopt;
    const QString name = jsTrim(QStringView(value).first(bar));
    const QString prompt = jsTrim(QStringView(value).sliced(bar + 1));
    // Trimming can empty either half, as in ` | prompt`, so both are checked again after the
    // split.
    if (name.isEmpty() || prompt.isEmpty())
        return std::nullopt;
    AiExploreActivity item;
    item.kind = AiExploreKind::generateImage;
    item.label = QStringLiteral("Generate image \u2014 ") + name;
    item.target = name;
    item.query = prompt;
    item.detail = cut(prompt, imagePromptDetailLength);
    return item;
}

// The value after a case-insensitive prefix, trimmed; none when the line does
// not start with the prefix.
std::optional<QString> valueAfter(QStringView line, QStringView prefix)
{
    // `prefix` is ASCII, starting with a lower-case letter: an ASCII first
    // character matches it only in either case.
    const char16_t first = line.isEmpty() ? 0 : line.front().unicode();
    // Setting bit 0x20 lower-cases an ASCII letter: `G` (0x47) becomes `g` (0x67). An empty line
    // has first = 0, which turns into 0x20, a space, and so equals no letter. Non-ASCII characters
    // go on to the full comparison, since some of them, such as U+017F, fold to an ASCII letter.
    if (first < 0x80 && (first | 0x20) != prefix.front().unicode())
        return std::nullopt;
    if (!line.startsWith(prefix, Qt::CaseInsensitive))
        return std::nullopt;
    return jsTrim(line.sliced(prefix.size()));
}

// `line`: trimmed, not empty.
std::optional<AiExploreActivity> exploreLine(QStringView line)
{
    // Covers both `semantic:` and `semantic_search:`. A new prefix in this method also needs its
    // initial in the list below, or its lines are turned away before they are compared.
    static const JsRegex semantic(u"^semantic(?:_search)?:\\s*(.+)$", caseless);

    // The initials of every prefix below.
    if (!aiLineMayStartWith(line, u"ewbftgsrc"))
        return std::nullopt;

    if (const auto value = valueAfter(line, u"explore:")) {
        if (value->isEmpty())
            return std::nullopt;
        // The map forms are tried before the file path, so `explore: symbols` means the symbol
        // list and not a file of that name.
        if (auto structure = structureItem(*value))
            return structure;
        return fileReadItem(*value);
    }
    // In this and the following branches a known prefix with nothing after it ends the method with
    // none instead of falling through to later prefixes.
    if (const auto value = valueAfter(line, u"web_search:")) {
        if (value->isEmpty())
            return std::nullopt;
        AiExploreActivity item;
        item.kind = AiExploreKind::webSearch;
        item.label = QStringLiteral("Searched web \u2014 ") + cut(*value, webQueryLabelLength);
        item.query = *value;
        return item;
    }
    // The two prefixes differ just in kind and label text. Deduction in std::tuple turns the
    // literals into pointers, so both entries have one type, as the braced list requires.
    for (const auto& [prefix, kind, label] :
         {std::tuple{u"browse:", AiExploreKind::browse, QStringLiteral("Browsed \u2014 ")},
          std::tuple{u"fetch:", AiExploreKind::fetch, QStringLiteral("Fetched page \u2014 ")}}) {
        if (const auto value = valueAfter(line, prefix)) {
            if (value->isEmpty())
                return std::nullopt;
            AiExploreActivity item;
            item.kind = kind;
            item.label = label + hostOrCut(*value);
            // The target keeps the full address even though the label shows its host.
            item.target = *value;
            return item;
        }
    }
    if (const auto value = valueAfter(line, u"task:"))
        return value->isEmpty() ? std::nullopt : taskItem(*value);
    // searchItem returns a bare item, so it is wrapped in std::optional to give both arms of the
    // conditional a common type with nullopt.
    if (const auto value = valueAfter(line, u"grep:"))
        return value->isEmpty() ? std::nullopt : std::optional(searchItem(*value));
    if (const auto value = valueAfter(line, u"glob:")) {
        if (value->isEmpty())
            return std::nullopt;
        AiExploreActivity item;
        item.kind = AiExploreKind::glob;
        item.label = QStringLiteral("Globbed ") + cut(*value, patternLabelLength);
        item.query = *value;
        return item;
    }
    // The line is copied into a string for the pattern just when it may begin with `s`; other
    // lines get an empty match and move on.
    if (const JsRegexMatch m = aiLineMayStartWith(line, u"s") ? semantic.match(line.toString()) : JsRegexMatch();
        m.hasMatch()) {
        const QString value = jsTrim(m.capturedView(1));
        if (value.isEmpty())
            return std::nullopt;
        AiExploreActivity item;
        item.kind = AiExploreKind::semanticSearch;
        item.label = QStringLiteral("Semantic search ") + cut(value, patternLabelLength);
        item.query = value;
        return item;
    }
    if (const auto value = valueAfter(line, u"generate_image:"))
        return value->isEmpty() ? std::nullopt : generateImageItem(*value);
    if (const auto value = valueAfter(line, u"search:"))
        return value->isEmpty() ? std::nullopt : std::optional(searchItem(*value));
    // Lower-casing folds only ASCII letters onto ASCII ones on an ASCII line.
    const bool readsFile = aiIsAsciiLine(line)
                               ? aiStartsWithAny(line, {u"read:", u"checked:"})
                               : [&] {
                                     const QString lower = line.toString().toLower();
                                     return lower.startsWith(QStringLiteral("read:"))
                                            || lower.startsWith(QStringLiteral("checked:"));
                                 }();
    if (readsFile) {
        // Cuts at the first colon, which belongs to the prefix. In `read: lib/a.dart:3-9` the
        // second colon stays in the value and fileReadItem takes the range from it.
        const QString value = jsTrim(line.sliced(line.indexOf(u':') + 1));
        return value.isEmpty() ? std::nullopt : fileReadItem(value);
    }
    return std::nullopt;
}

QList<AiActivityItem> parseActivityBody(QStringView body)
{
    // Accepts a colon or a bar after the word: `active: Build` and `done | Tests` both match.
    // `build: x` does not and is dropped.
    static const JsRegex statusLine(u"^(active|done|pending)\\s*[:|]\\s*(.+)$", caseless);
    QList<AiActivityItem> items;
    // The last line has lineEnd equal to body.size(), which moves `from` to size + 1 and ends the
    // loop. The `<=` allows an empty line after a trailing line feed, which is then skipped.
    for (qsizetype from = 0; from <= body.size();) {
        qsizetype lineEnd = body.indexOf(u'\n', from);
        if (lineEnd < 0)
            lineEnd = body.size();
        const QStringView line = jsTrimmedView(body.sliced(from, lineEnd - from));
        // Moves on before the first `continue`, so a skipped line cannot hold the loop in place.
        from = lineEnd + 1;
        if (line.isEmpty())
            continue;
        // Explore forms come first; a line they do not recognise, or reject, is then tried as a
        // status line.
        if (auto explore = exploreLine(line)) {
            items.append(AiActivityItem::fromExplore(std::move(*explore)));
            continue;
        }
        if (!aiLineMayStartWith(line, u"adp"))
            continue;
        const JsRegexMatch m = statusLine.match(line.toString());
        if (!m.hasMatch())
            continue;
        const QString label = jsTrim(m.capturedView(2));
        if (label.isEmpty())
            continue;
        const QString word = m.captured(1).toLower();
        // `pending` sets neither flag, so it is the state in which both are false.
        items.append(AiActivityItem::fromStatus(AiStatusActivity{label, word == u"active", word == u"done"}));
    }
    return items;
}

// ---- command bodies ----

// Calls `visit` with each line of `body` (split at line feeds) until it
// returns false.
template <class Visit>
void forEachLine(QStringView body, Visit&& visit)
{
    // An empty body still gets one visit, with an empty line, so a visitor has to cope with that.
    for (qsizetype from = 0; from <= body.size();) {
        qsizetype lineEnd = body.indexOf(u'\n', from);
        if (lineEnd < 0)
            lineEnd = body.size();
        if (!visit(body.sliced(from, lineEnd - from)))
            return;
        from = lineEnd + 1;
    }
}

// The first id line found decides, and reading stops there. Without one the id stays empty, and
// ShellMatches then keeps the command unkeyed, so it neither replaces another nor is replaced.
QString commandBlockId(QStringView body)
{
    static const JsRegex idLine(u"^id:\\s*(.+)$", caseless);
    QString id;
    forEachLine(body, [&](QStringView line) {
        const QStringView trimmed = jsTrimmedView(line);
        if (!aiLineMayStartWith(trimmed, u"i"))
            return true;
        // ASCII lines are settled here without the pattern, whether or not they hold an id; the
        // pattern below sees non-ASCII lines alone.
        if (aiIsAsciiLine(trimmed)) {
            if (const auto value = aiPrefixedValue(trimmed, u"id:")) {
                id = jsTrim(*value);
                return false;
            }
            return true;
        }
        const JsRegexMatch m = idLine.match(trimmed.toString());
        if (m.hasMatch()) {
            id = jsTrim(m.capturedView(1));
            return false;
        }
        return true;
    });
    return id;
}

// Sorts the lines of one command block into title, commands, status and output, then lets an exit
// code found in the output decide the outcome. `open` plays a part at the very end alone, in
// isRunning.
AiCommandActivity parseCommandBody(QStringView body, const QString& blockId, bool open)
{
    static const JsRegex titleLine(u"^title:\\s*(.+)$", caseless);
    static const JsRegex idLine(u"^id:\\s*.+$", caseless);
    static const JsRegex statusLine(u"^status:\\s*(\\w+)$", caseless);
    static const JsRegex runLine(u"^run:\\s*(.+)$", caseless);

    AiCommandActivity command;
    command.blockId = blockId;
    QString title;
    // lineEnd is declared in the loop header so that the step expression can use it: `from` then
    // moves past the line after each `continue` too.
    for (qsizetype from = 0, lineEnd = 0; from <= body.size(); from = lineEnd + 1) {
        lineEnd = body.indexOf(u'\n', from);
        if (lineEnd < 0)
            lineEnd = body.size();
        // Two forms of the line are kept: the trimmed view is used for the tests, the raw line for
        // output, whose indentation must survive.
        const QStringView rawLine = body.sliced(from, lineEnd - from);
        const QStringView view = jsTrimmedView(rawLine);
        if (view.isEmpty())
            continue;
        // Most lines are output: the prefix tests skip the patterns (and the
        // copies they take) for them.
        const bool ascii = aiIsAsciiLine(view);
        // A line that echoes the prompt ends the reading, and what follows it in the block is left
        // out. The letters are the initials of the phrases in isPromptEchoLine (Use, File, plain,
        // When, Interleave, NEVER), so a new phrase there may need its initial here.
        if (aiLineMayStartWith(view, u"ufpwin")
            && AiActivityHelper::isPromptEchoLine(view))
            break;
        // The initials of title, id, status and run. A line beginning with none of these cannot be
        // a keyed line, so it is taken as output without further tests.
        const bool isOutput = !aiLineMayStartWith(view, u"tisr");
        // The marker that tags the block is not part of the command's output.
        if (isOutput && view.contains(u"orvane-cursor-shell"))
            continue;
        if (isOutput) {
            // `$ ls -l` is stored as `ls -l`. Other output is taken from the raw line with just
            // its end trimmed, so `    at main` keeps its four leading spaces.
            command.outputLines.append(view.startsWith(u'$') ? jsTrim(view.sliced(1))
                                                              : jsTrimmedEndView(rawLine).toString());
            continue;
        }
        if (ascii) {
            // The patterns below, read by hand.
            if (const auto value = aiPrefixedValue(view, u"title:")) {
                title = jsTrim(*value);
                continue;
            }
            // The id is already known from commandBlockId; its line is skipped here so that it
            // does not show up as output.
            if (aiPrefixedValue(view, u"id:") || view.contains(u"orvane-cursor-shell"))
                continue;
            // A later status line replaces an earlier one. Both flags are assigned together, so a
            // word outside the four, such as `running`, clears them.
            if (const auto word = aiPrefixedWord(view, u"status:")) {
                const QString lower = word->toString().toLower();
                command.isSuccess = lower == u"success" || lower == u"done";
                command.isError = lower == u"error" || lower == u"failed";
                continue;
            }
            // Several run lines add up to several commands. An empty one is swallowed here rather
            // than becoming output.
            if (const auto value = aiPrefixedValue(view, u"run:")) {
                const QString run = jsTrim(*value);
                if (!run.isEmpty())
                    command.commands.append(run);
                continue;
            }
            // Reached by lines that share an initial with a keyword but hold none, such as `tests
            // passed`; they are output after all.
            command.outputLines.append(view.startsWith(u'$') ? jsTrim(view.sliced(1))
                                                              : jsTrimmedEndView(rawLine).toString());
            continue;
        }
        // Non-ASCII lines go through the patterns, with the same tests in the same order as the
        // ASCII branch above. The two branches have to be changed together, or a title with an
        // accent would be read differently from one without.
        const QString line = view.toString();
        if (const JsRegexMatch m = titleLine.match(line); m.hasMatch()) {
            title = jsTrim(m.capturedView(1));
            continue;
        }
        if (idLine.hasMatch(line) || line.contains(QStringLiteral("orvane-cursor-shell")))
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
                command.commands.append(run);
            continue;
        }
        if (line.startsWith(u'$'))
            command.outputLines.append(jsTrim(QStringView(line).sliced(1)));
        else
            command.outputLines.append(jsTrimmedEndView(rawLine).toString());
    }
    // Runs after the loop because it needs the complete output. An exit code outranks the status
    // line: both flags are overwritten, so `status: success` followed by a failing code ends as an
    // error.
    if (const auto exitCode = AiCursorShellHelper::resolveExitCode(command.outputLines)) {
        const auto flags = AiCursorShellHelper::shellOutcomeFlags(exitCode, QString());
        command.isSuccess = flags.completed;
        command.isError = flags.failed;
    }
    // A block still open counts as running until a status or an exit code settles it. A closed
    // block with neither ends with all three flags false.
    command.isRunning = open && !command.isSuccess && !command.isError;
    command.title = title.isEmpty() ? QStringLiteral("Running command") : title;
    return command;
}

// Keyed commands: the last block of an id wins and keeps the first one's place.
struct ShellMatches {
    QStringList order;
    QHash<QString, BlockMatch> byId;
    QList<BlockMatch> unkeyed;

    // `match.item` must hold a command, since its pointer is used unchecked.
    void upsert(BlockMatch match)
    {
        const QString id = match.item.command()->blockId;
        if (id.isEmpty()) {
            unkeyed.append(std::move(match));
            return;
        }
        // An id enters `order` at its first sight alone, so it is listed once however often it
        // recurs. Blocks a, b, a leave the order a, b, with the third block's content and span
        // stored under a, as its start is not below the first one's.
        const auto it = byId.find(id);
        if (it == byId.end()) {
            order.append(id);
            byId.insert(id, std::move(match));
        } else if (match.start >= it->start) {
            *it = std::move(match);
        }
    }
};

// ---- file diffs ----

std::shared_ptr<const AiFileDiffActivity> cacheFileDiff(std::shared_ptr<const AiFileDiffActivity> shared,
                                                        bool caching, AiFileDiffCache* cache)
{
    // Hands back the card stored for the same path and new content, so that repeated parses share
    // one object. `shared` must not be null once caching is on, as it is read right below.
    if (!caching || !cache)
        return shared;
    // A card without new content counts as hash 0. The seed is fixed at 0 as well, so the same
    // text gives the same key on the next parse.
    const QString hash = QString::number(shared->newContent ? qHash(*shared->newContent, 0) : 0);
    QString key;
    key.reserve(shared->path.size() + 1 + hash.size());
    key += shared->path;
    key += u':';
    key += hash;
    const auto it = cache->constFind(key);
    // A stored card is reused only when its streaming state agrees with the new one; otherwise the
    // new card takes over the key.
    if (it != cache->cend() && it.value() && it.value()->isStreaming == shared->isStreaming)
        return it.value();
    cache->insert(key, shared);
    return shared;
}

} // namespace

const JsRegex& AiActivityHelper::cursorShellClosed()
{
    // Group 1 is the body. It is lazy, so it ends at the first three backticks after the marker,
    // even in the middle of a line.
    static const JsRegex re(u"```orvane-command\\s*\\n\\s*<!-- orvane-cursor-shell -->\\s*\\n([\\s\\S]*?)```",
                            multiline);
    return re;
}

const JsRegex& AiActivityHelper::cursorShellOpen()
{
    // Group 1 is greedy and has no closer. Multiline lets `$` match at line ends too, but the
    // greedy body reaches the end of the text first, so the match takes in everything from the
    // opener on.
    static const JsRegex re(u"```orvane-command\\s*\\n\\s*<!-- orvane-cursor-shell -->\\s*\\n([\\s\\S]*)$",
                            multiline);
    return re;
}

const JsRegex& AiActivityHelper::cursorExploreClosed()
{
    // Without the marker comment after the fence an activity block is not matched here; the
    // untagged form is among proseBlockPatterns.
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
    // Group 1 is the path and group 2 the body, unlike the shell and explore patterns, so
    // parsePositioned has to be told which group to read. `[^\n]*` lets further attributes follow
    // the path.
    static const JsRegex re(
        u"```orvane-file\\s+path=\"([^\"]+)\"[^\\n]*\\n\\s*<!-- orvane-cursor-file-diff -->\\s*\\n([\\s\\S]*?)```",
        multiline);
    return re;
}

const JsRegex& AiActivityHelper::cursorFileDiffOpen()
{
    // Keeps the group numbers of the closed pattern, because one bodyGroup value serves both.
    static const JsRegex re(
        u"```orvane-file\\s+path=\"([^\"]+)\"[^\\n]*\\n\\s*<!-- orvane-cursor-file-diff -->\\s*\\n([\\s\\S]*)$",
        multiline);
    return re;
}

const QList<const JsRegex*>& AiActivityHelper::proseBlockPatterns()
{
    // The patterns are function statics, so the pointers in the returned list stay valid between
    // calls.
    static const JsRegex activityClosed(u"```orvane-activity\\s*\\n([\\s\\S]*?)```", multiline);
    static const JsRegex activityOpen(u"```orvane-activity\\s*\\n([\\s\\S]*)$", multiline);
    static const JsRegex commandClosed(u"```orvane-command\\s*\\n([\\s\\S]*?)```", multiline);
    static const JsRegex commandOpen(u"```orvane-command\\s*\\n([\\s\\S]*)$", multiline);
    // `(?!orvane-)` keeps the tagged fences out. The body must begin with a title line, which
    // tells a command in an untagged fence from ordinary code; the plain code patterns below lack
    // that condition.
    static const JsRegex untaggedCommandClosed(u"```(?!orvane-)(\\w*)\\s*\\n((?:title:\\s*.+\\n)[\\s\\S]*?)```",
                                               multiline);
    static const JsRegex untaggedCommandOpen(u"```(?!orvane-)(\\w*)\\s*\\n((?:title:\\s*.+\\n)[\\s\\S]*)$",
                                             multiline);
    static const JsRegex plainCodeFenceClosed(u"```(?!orvane-)(\\w*)\\s*\\n([\\s\\S]*?)```", multiline);
    static const JsRegex plainCodeFenceOpen(u"```(?!orvane-)(\\w*)\\s*\\n([\\s\\S]*)$", multiline);
    // Matches a fence that names a file after an optional language, such as `dart lib/main.dart`:
    // a path under one of the listed folders, index.html, or a name with one of the listed web
    // extensions.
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
    // Allows just a language attribute after the path and requires no marker comment. With that
    // optional group in between, the body is group 3 here.
    static const JsRegex legacyFileClosed(
        u"```orvane-file\\s+path=\"([^\"]+)\"(?:\\s+language=\"([^\"]*)\")?\\s*\\n([\\s\\S]*?)```", multiline);
    // An open pattern stands after the closed one of its kind. It matches from the first opener to
    // the end of the text, so if it were applied first it would take the closed blocks and the
    // prose after them as well.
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
    // The rest of the method reads promptEchoLine by hand for ASCII lines, so a phrase added to
    // one has to be added to the other.
    if (!aiIsAsciiLine(line))
        return promptEchoLine().hasMatch(line.toString());
    if (aiStartsWithAny(line, {u"File edits are shown automatically", u"plain lines for output",
                               u"When describing terminal", u"Interleave these with",
                               u"NEVER explain the block format"}))
        return true;
    if (!line.startsWith(u"Use ", Qt::CaseInsensitive))
        return false;
    // `.{0,2}`: up to two characters other than line ends.
    const QStringView rest = line.sliced(4);
    // Lets up to two characters stand between `Use ` and the keyword. For `Use "status"` the first
    // round sees the quote and fails, the second skips it and finds `status`. The size test keeps
    // the slice inside a short line.
    for (qsizetype skipped = 0; skipped <= 2 && skipped <= rest.size(); ++skipped) {
        // Looks at the character this round has just stepped over. `.` does not match a line end,
        // so the loop must not pass one either.
        if (skipped > 0 && (rest[skipped - 1] == u'\r' || rest[skipped - 1] == u'\n'))
            break;
        if (aiStartsWithAny(rest.sliced(skipped), {u"title", u"explore", u"done", u"active", u"status"}))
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
        // QString keeps its characters on the heap, so views given out earlier stay valid when the
        // list grows and moves its strings. A kept string must not be changed afterwards.
        captured.append(std::move(text));
        return captured.constLast();
    }
};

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
        QSet<QString> readPaths;
        for (const FoundBlock& block : found.fileDiffs) {
            const QString path = normalizePath(block.path);
            // The path has just been normalized, so the protection rules can be asked directly
            // instead of through isProtectedPath.
            if (path.isEmpty() || readPaths.contains(path) || AiProtectedPathsHelper::isProtectedFromAi(path))
                continue;
            // Gives null when the body yields no card. The cache entry for path `a/b` and body
            // `xy` has the key `3:a/bxy`; open blocks have a Reading kind of their own, because
            // `block.open` changes how the same text is read.
            const auto read = [&]() -> std::shared_ptr<const AiFileDiffActivity> {
                auto activity = AiCursorFileDiffHelper::activityFromFenceBody(block.body, existingFiles, fileBaselines,
                                                                              block.open, path);
                if (!activity)
                    return nullptr;
                return std::make_shared<const AiFileDiffActivity>(std::move(*activity));
            };
            // The card carries its path: the path is part of the key, its length
            // keeping the key's two parts apart.
            const std::shared_ptr<const AiFileDiffActivity> activity =
                blockCache ? blockCache->get<std::shared_ptr<const AiFileDiffActivity>>(
                                 block.open ? Reading::openFileDiff : Reading::fileDiff,
                                 QString::number(path.size()) + u':' + path + block.body.toString(), read)
                           : read();
            if (!activity)
                continue;
            // Added after a successful reading alone, so when the first block of a path yields no
            // card, a later one for that path still gets its turn.
            readPaths.insert(path);
            // An open block bypasses this cache, since its content is still growing and each step
            // would leave another entry behind.
            auto shared = cacheFileDiff(activity, !block.open, fileDiffCache);
            out.append(BlockMatch{block.start, block.end, AiActivityItem::fromFileDiff(shared)});
        }
        fileDiffs = std::move(out);
    };

    // 2. Explore blocks: every item with its block's span.
    QList<BlockMatch> explores;
    const auto readExplores = [&] {
        QList<BlockMatch> out;
        // Three items per block is a mere reservation; a longer block just makes the list grow.
        out.reserve(3 * found.explores.size());
        for (const FoundBlock& block : found.explores) {
            if (!blockCache) {
                for (AiActivityItem& item : parseActivityBody(block.body))
                    out.append(BlockMatch{block.start, block.end, std::move(item)});
                continue;
            }
            // One Reading kind is enough here, because parseActivityBody does not depend on
            // whether the block is open.
            const auto read = [&] { return parseActivityBody(block.body); };
            const QList<AiActivityItem>& items =
                blockCache->get<QList<AiActivityItem>>(Reading::exploreItems, block.body.toString(), read);
            // The items are copied, in contrast to the branch above: that list is a temporary that
            // can be emptied, this one is bound as const.
            for (const AiActivityItem& item : items)
                out.append(BlockMatch{block.start, block.end, item});
        }
        explores = std::move(out);
    };

    // 3. Commands, keyed by block id.
    ShellMatches shells;
    const auto readShells = [&] {
        ShellMatches out;
        for (const FoundBlock& block : found.shells) {
            // The id is taken from the body too, so the body text alone is a sufficient cache key.
            const auto read = [&] { return parseCommandBody(block.body, commandBlockId(block.body), block.open); };
            const AiCommandActivity command =
                blockCache ? blockCache->get<AiCommandActivity>(block.open ? Reading::openCommand : Reading::command,
                                                                block.body.toString(), read)
                           : read();
            // A block with neither a command nor output is left out, for instance one that has
            // streamed in no further than its title.
            if (command.commands.isEmpty() && command.outputLines.isEmpty())
                continue;
            out.upsert(BlockMatch{block.start, block.end, AiActivityItem::fromCommand(command)});
        }
        shells = std::move(out);
    };

    // The kinds read nothing of each other: a long reply reads them at once.
    runTaskGroup(concurrent, {readFileDiffs, readExplores, readShells});
    // The lists are read without locks from here on, which relies on runTaskGroup returning after
    // its tasks have finished.
    QList<BlockMatch> recorded = std::move(fileDiffs);
    recorded.reserve(recorded.size() + explores.size() + shells.order.size() + shells.unkeyed.size());
    recorded.append(std::move(explores));
    // Goes through `order` rather than the hash, whose iteration order is not defined, so that
    // equal input gives an equal list.
    for (const QString& id : std::as_const(shells.order))
        recorded.append(shells.byId.value(id));
    recorded.append(shells.unkeyed);

    // 4. Text order; ties keep their recorded order (one block's items in
    // body order). Sorting places instead of the matches moves no item.
    std::vector<std::pair<qsizetype, qsizetype>> order;
    order.reserve(std::size_t(recorded.size()));
    for (qsizetype i = 0; i < recorded.size(); ++i)
        order.emplace_back(recorded[i].start, i);
    // Pairs compare by start and then by place, so a plain sort keeps ties in order: starts 40,
    // 10, 40 at places 0, 1, 2 come out as (10, 1), (40, 0), (40, 2). A command that replaced an
    // earlier one of its id sorts by its own, later start.
    std::sort(order.begin(), order.end());
    QList<AiActivityPositionedMatch> result;
    result.reserve(recorded.size());
    // Each place occurs once in `order`, so moving the item out is fine; `recorded` is not read
    // again.
    for (const auto& [start, index] : order)
        result.append(AiActivityPositionedMatch{start, std::move(recorded[index].item)});
    return result;
}

} // namespace

QList<AiActivityPositionedMatch> AiActivityHelper::parsePositioned(const QString& text,
                                                                   const AiFileTextMap& existingFiles,
                                                                   const AiFileTextMap& fileBaselines,
                                                                   AiFileDiffCache* fileDiffCache, bool isStreaming)
{
    if (jsIsBlank(text))
        return {};
    // Owns the captured texts that the found blocks view, so it has to live until positionedFrom
    // returns.
    FoundWorkLog found;
    // The body group of each pattern: 2 for file diffs (1 is the path), 1 otherwise.
    const auto collect = [&](const JsRegex& closed, const JsRegex& open, int bodyGroup, QList<FoundBlock>& into) {
        const auto add = [&](const JsRegexMatch& m, qsizetype end, bool isOpen) {
            const QStringView path = bodyGroup == 2 ? found.keep(m.captured(1)) : QStringView();
            into.append(FoundBlock{m.start(), end, path, found.keep(m.captured(bodyGroup)), isOpen});
        };
        for (const JsRegexMatch& m : closed.allMatches(text))
            add(m, m.end(), false);
        // Without streaming, a block that lacks its closer is left out altogether.
        if (!isStreaming)
            return;
        // The open block is looked for behind the last closed one, and it ends at the end of the
        // text by definition.
        const JsRegexMatch m = open.match(text, openSearchStart(closed, text));
        if (m.hasMatch())
            add(m, text.size(), true);
    };
    collect(cursorFileDiffClosed(), cursorFileDiffOpen(), 2, found.fileDiffs);
    collect(cursorExploreClosed(), cursorExploreOpen(), 1, found.explores);
    collect(cursorShellClosed(), cursorShellOpen(), 1, found.shells);
    // No block cache and no worker threads on this way: each block is read afresh.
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
        // The spans refer to the text held by `blocks`, and so do the path and body views made
        // from them; nothing goes through FoundWorkLog::keep here.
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
    // The three tasks write to separate members of `found` and need no lock. Calling keep from
    // them would break that, since it appends to the one list they share.
    runTaskGroup(concurrent, {[&] { collect(AiMessageBlocks::Kind::fileDiff, found.fileDiffs); },
                              [&] { collect(AiMessageBlocks::Kind::explore, found.explores); },
                              [&] { collect(AiMessageBlocks::Kind::shell, found.shells); }});
    // `found` is complete at this point and is just read from here on, also by the worker threads.
    return positionedFrom(found, existingFiles, fileBaselines, fileDiffCache, blocks.cache(), concurrent);
}

QList<AiActivityItem> AiActivityHelper::parse(const QString& text, const AiFileTextMap& existingFiles,
                                              const AiFileTextMap& fileBaselines, AiFileDiffCache* fileDiffCache,
                                              bool isStreaming)
{
    // Drops the positions but keeps the text order. It goes through the plain text overload, so it
    // does not use the block cache.
    QList<AiActivityItem> items;
    for (AiActivityPositionedMatch& match : parsePositioned(text, existingFiles, fileBaselines, fileDiffCache,
                                                            isStreaming))
        items.append(std::move(match.item));
    return items;
}
