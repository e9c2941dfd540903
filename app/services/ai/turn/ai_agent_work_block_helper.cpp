// Readers of the agent work blocks inside assistant message text, shared by every reader of that text.
#include "services/ai/turn/ai_agent_work_block_helper.h"

#include "services/project/ai_line_start.h"
#include "services/ai/core/ai_message_blocks.h"
#include "kernels/js/js_text.h"

namespace {

// Reads agent blocks out of message text along two routes: patterns run over a string, or spans
// that AiMessageBlocks has already located. Both routes share the cut for open bodies, the list of
// hidden kinds and the path normalising, while the framing itself lives in the patterns on one
// side and the spans on the other, so the two must agree for equal results. Status bodies come out
// as raw text, and readStatusLine interprets a single line of them. Answer messages are marked
// plain text rather than fenced blocks and have their own reader. No message state is kept between
// calls.
constexpr auto workBlockMultiline = JsRegex::Multiline;

// The reading patterns (multi-line, case-sensitive): group 1 is the body,
// except for editedPathPattern, whose group 1 is the path.
const JsRegex& closedStatusPattern()
{
    // Only white space may stand between the kind and the line break, so a longer kind name does
    // not match. The lazy body ends at the first three backticks, even in the middle of a line.
    static const JsRegex re(u"```orvane-status\\s*\\n([\\s\\S]*?)```", workBlockMultiline);
    return re;
}

const JsRegex& openStatusPattern()
{
    // The body is greedy, so it reaches the end of the text although "$" also matches at line ends
    // in multiline mode. It does not look for a closer; firstOpenBody cuts the result.
    static const JsRegex re(u"```orvane-status\\s*\\n([\\s\\S]*)$", workBlockMultiline);
    return re;
}

const JsRegex& closedQuestionPattern()
{
    static const JsRegex re(u"```orvane-question\\s*\\n([\\s\\S]*?)```", workBlockMultiline);
    return re;
}

const JsRegex& closedReportPattern()
{
    static const JsRegex re(u"```orvane-report\\s*\\n([\\s\\S]*?)```", workBlockMultiline);
    return re;
}

const JsRegex& openReportPattern()
{
    static const JsRegex re(u"```orvane-report\\s*\\n([\\s\\S]*)$", workBlockMultiline);
    return re;
}

const JsRegex& closedDesignBriefPattern()
{
    static const JsRegex re(u"```orvane-design-brief\\s*\\n([\\s\\S]*?)```", workBlockMultiline);
    return re;
}

const JsRegex& openDesignBriefPattern()
{
    static const JsRegex re(u"```orvane-design-brief\\s*\\n([\\s\\S]*)$", workBlockMultiline);
    return re;
}

const JsRegex& editedPathPattern()
{
    // The path has to be the first attribute and not empty; whatever follows it on the opener line
    // is skipped. A closing fence is required, so a file block that is still arriving yields no
    // path.
    static const JsRegex re(u"```orvane-(?:write|str-replace|file)\\s+path=\"([^\"]+)\"[^\\n]*\\n[\\s\\S]*?```",
                            workBlockMultiline);
    return re;
}

// The body up to the first "\n```" (framing rule for open blocks).
QString cutAtFenceLine(const QString& body)
{
    // The line break before the fence is dropped with it, and backticks in the middle of a line do
    // not cut.
    const qsizetype cut = body.indexOf(QStringLiteral("\n```"));
    return cut < 0 ? body : body.left(cut);
}

// The kinds of blocks never shown as prose.
const QStringList& hiddenKinds()
{
    // Both removal routes take their kinds from this list, so a kind added here disappears from
    // prose in either.
    static const QStringList kinds = {
        QStringLiteral("orvane-thinking"), QStringLiteral("thinking"),           QStringLiteral("orvane-question"),
        QStringLiteral("orvane-status"),   QStringLiteral("orvane-design"),      QStringLiteral("orvane-design-brief"),
        QStringLiteral("orvane-report"),   QStringLiteral("orvane-file"),        QStringLiteral("orvane-write"),
        QStringLiteral("orvane-str-replace"), QStringLiteral("orvane-answer"),   QStringLiteral("orvane-activity"),
        QStringLiteral("orvane-command"),  QStringLiteral("orvane-critic"),
    };
    return kinds;
}

QStringList groupOne(const JsRegex& pattern, const QString& text)
{
    QStringList bodies;
    for (const JsRegexMatch& m : pattern.allMatches(text))
        bodies.append(m.captured(1));
    return bodies;
}

std::optional<QString> firstOpenBody(const JsRegex& pattern, const QString& text)
{
    // Takes the first opener in the text, whether or not a closer follows it.
    const JsRegexMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return cutAtFenceLine(m.captured(1));
}

} // namespace

const JsRegex& AiAgentWorkBlockHelper::jsonFencePattern()
{
    // A fence with another language name does not match, because only white space may follow the
    // optional "json" before the line break.
    static const JsRegex re(u"```(?:json|JSON)?\\s*\\n([\\s\\S]*?)```", workBlockMultiline);
    return re;
}

QStringList AiAgentWorkBlockHelper::statusBodies(const QString& text, bool isStreaming)
{
    QStringList bodies = groupOne(closedStatusPattern(), text);
    if (isStreaming) {
        if (const auto open = firstOpenBody(openStatusPattern(), text))
            bodies.append(*open);
    }
    return bodies;
}

namespace {

// `^(active|done|pending|skipped)\s*[:|]\s*(.+)$` (caseless) on an ASCII
// line trimmed at both ends: the state and the label.
std::optional<std::pair<AiAgentWorkBlockHelper::StatusState, QStringView>> stateWordLine(QStringView line)
{
    using State = AiAgentWorkBlockHelper::StatusState;
    // Example: in "Done | Ship it" the word matches in any case, the space is skipped, "|" is
    // accepted, and aiSpacedValue reads the value from the rest.
    static constexpr std::pair<QStringView, State> words[] = {
        {u"active", State::active}, {u"done", State::done}, {u"pending", State::pending}, {u"skipped", State::skipped}};
    // Setting bit 0x20 lower-cases an ASCII letter: "D" (0x44) becomes "d" (0x64). Taking the
    // first character needs a non-empty line, which readStatusLine ensures by returning early on
    // an empty one.
    for (const auto& [word, state] : words) {
        // The words differ in their first letter: one caseless comparison at
        // most.
        if ((line.front().unicode() | 0x20) != word.front().unicode() || !aiStartsWithCaseless(line, word))
            continue;
        QStringView rest = line.sliced(word.size());
        while (!rest.isEmpty() && aiIsAsciiSpace(rest.front()))
            rest = rest.sliced(1);
        // Gives up at once, since no other word starts with this letter: "donething: x" leaves
        // "thing" here and is no state line.
        if (rest.isEmpty() || (rest.front() != u':' && rest.front() != u'|'))
            return std::nullopt;
        const auto value = aiSpacedValue(rest.sliced(1));
        if (!value)
            return std::nullopt;
        return std::pair{state, *value};
    }
    return std::nullopt;
}

} // namespace

std::optional<AiAgentWorkBlockHelper::StatusLine> AiAgentWorkBlockHelper::readStatusLine(QStringView rawLine)
{
    static const JsRegex stateWord(u"^(active|done|pending|skipped)\\s*[:|]\\s*(.+)$", JsRegex::CaseInsensitive);
    static const JsRegex bracketed(
        u"^(?:[-*•]\\s+|\\d+[.)]\\s+)?(?:\\*\\*)?\\[(done|todo|in progress|working)\\](?:\\*\\*)?\\s*(.*)$",
        JsRegex::CaseInsensitive);
    static const JsRegex checkBox(u"^[-*]\\s*\\[(x| )\\]\\s*(.+)$", JsRegex::CaseInsensitive);
    // The most general form, so it is tried last; any earlier it would read "- [x] Ship" as a
    // pending item labelled "[x] Ship".
    static const JsRegex bullet(u"^[-*•]\\s+(.+)$");

    const QStringView trimmed = jsTrimmedView(rawLine);
    if (trimmed.isEmpty())
        return std::nullopt;
    StatusLine status;
    // Each form starts with a state word, a list mark, a number or a bracket.
    const bool mayBeWord = aiLineMayStartWith(trimmed, u"adps");
    // Gets ordinary prose out of the way before any pattern runs. The "*" admits bullets as well
    // as a bold mark such as "**[done]**".
    if (!mayBeWord && !aiLineMayStartWith(trimmed, u"-*[0123456789"))
        return std::nullopt;
    const bool ascii = aiIsAsciiLine(trimmed);
    // The usual form is read without copying the line.
    if (const auto read = mayBeWord && ascii ? stateWordLine(trimmed) : std::nullopt) {
        status.state = read->first;
        status.label = jsTrim(read->second);
        if (status.label.isEmpty())
            return std::nullopt;
        return status;
    }
    const QString line = trimmed.toString();
    QString label;
    // ASCII lines were already decided by stateWordLine, so the pattern is left for lines with
    // other characters. An ASCII line such as "done it" gets an empty match here, fits none of the
    // forms below and ends as no status.
    if (const JsRegexMatch m = mayBeWord && !ascii ? stateWord.match(line) : JsRegexMatch(); m.hasMatch()) {
        const QString word = m.captured(1).toLower();
        status.state = word == u"active" ? StatusState::active
                       : word == u"done" ? StatusState::done
                       : word == u"skipped" ? StatusState::skipped
                                            : StatusState::pending;
        label = m.captured(2);
    } else if (const JsRegexMatch b = bracketed.match(line); b.hasMatch()) {
        const QString word = b.captured(1).toLower();
        status.state = (word == u"in progress" || word == u"working") ? StatusState::active
                       : word == u"done"                              ? StatusState::done
                                                                      : StatusState::pending;
        label = b.captured(2);
    } else if (const JsRegexMatch c = checkBox.match(line); c.hasMatch()) {
        // "- [x] Ship" is done and "- [ ] Ship" is pending, both labelled "Ship".
        status.state = c.captured(1).compare(u"x", Qt::CaseInsensitive) == 0 ? StatusState::done
                                                                              : StatusState::pending;
        label = c.captured(2);
    } else if (const JsRegexMatch p = bullet.match(line); p.hasMatch()) {
        // A plain bullet says nothing about progress, so the state keeps its default, pending.
        label = p.captured(1);
    } else {
        return std::nullopt;
    }
    status.label = jsTrim(label);
    // The bracketed form can match with nothing behind it: "[done]" alone ends here instead of
    // giving an entry without a label.
    if (status.label.isEmpty())
        return std::nullopt;
    return status;
}

QStringList AiAgentWorkBlockHelper::questionBodies(const QString& text)
{
    return groupOne(closedQuestionPattern(), text);
}

QStringList AiAgentWorkBlockHelper::closedReportBodies(const QString& text)
{
    return groupOne(closedReportPattern(), text);
}

QStringList AiAgentWorkBlockHelper::closedDesignBriefBodies(const QString& text)
{
    return groupOne(closedDesignBriefPattern(), text);
}

std::optional<QString> AiAgentWorkBlockHelper::openReportBody(const QString& text)
{
    return firstOpenBody(openReportPattern(), text);
}

std::optional<QString> AiAgentWorkBlockHelper::openDesignBriefBody(const QString& text)
{
    return firstOpenBody(openDesignBriefPattern(), text);
}

QStringList AiAgentWorkBlockHelper::editedPaths(const QString& text)
{
    QStringList paths;
    for (const JsRegexMatch& m : editedPathPattern().allMatches(text)) {
        // Repeats are kept: a file edited by two blocks is listed twice.
        const QString path = normalizeBlockPath(m.capturedView(1));
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

QString AiAgentWorkBlockHelper::removeHiddenBlocks(const QString& text)
{
    // An opener counts when its info string begins with a hidden kind's name,
    // so "orvane-design" also covers "orvane-design-brief".
    static const JsRegex hidden([] {
        // The longer-fence form has to come first and close by back-reference, so that three
        // backticks inside the command do not end the block and leave its tail in the prose.
        QStringList names;
        for (const QString& kind : hiddenKinds())
            names.append(kind);
        // A command card opened by a longer fence closes at a run as long.
        return QStringLiteral("(`{4,})orvane-command[\\s\\S]*?\\1|```(?:") + names.join(u'|')
               + QStringLiteral(")[\\s\\S]*?(?:```|$)");
    }());
    return hidden.replaceAll(text, u"");
}

QString AiAgentWorkBlockHelper::normalizeBlockPath(QStringView raw)
{
    QString path = jsTrim(raw);
    // Done before the slash test, so a leading backslash is removed as well: "\lib\a.dart" becomes
    // "lib/a.dart". Of several leading slashes just one goes.
    path.replace(u'\\', u'/');
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    return path;
}

bool AiAgentWorkBlockHelper::isAnswerMessage(QStringView text)
{
    return jsTrimStart(text).startsWith(QStringLiteral("[Answer]"));
}

namespace {

// Reads one part: "[Answer] Which colour?" followed by the line "→ Blue" gives ("Which colour?",
// "Blue"). Text that does not start with the marker, or whose answer is empty, gives none.
std::optional<QPair<QString, QString>> answerPairOfPart(const QString& rawPart)
{
    const QString part = jsTrimStart(rawPart);
    if (!part.startsWith(QStringLiteral("[Answer]")))
        return std::nullopt;
    const QStringList lines = part.split(u'\n');
    const QString firstLine = lines.first();
    // 8 is the length of "[Answer]"; the prefix test above guarantees that the first line has that
    // many characters.
    const QString prompt = jsTrim(QStringView(firstLine).sliced(8));
    std::optional<QString> answer;
    for (const QString& line : lines) {
        const QString trimmed = jsTrim(line);
        // The line is trimmed first, so an arrow with nothing behind it has lost its space and is
        // passed over. The first arrow line with text wins, and later lines are not read.
        if (trimmed.startsWith(QStringLiteral("\u2192 "))) {
            answer = jsTrim(QStringView(trimmed).sliced(2));
            break;
        }
    }
    // Without an arrow line the first line serves as both halves: "[Answer] Yes" gives ("Yes",
    // "Yes").
    if (!answer) {
        QString first = firstLine;
        const qsizetype marker = first.indexOf(QStringLiteral("[Answer] "));
        if (marker >= 0)
            first.remove(marker, 9);
        answer = jsTrim(first);
    }
    if (answer->isEmpty())
        return std::nullopt;
    return qMakePair(prompt, *answer);
}

} // namespace

QList<QPair<QString, QString>> AiAgentWorkBlockHelper::answerPairs(const QString& text)
{
    // The lookahead splits in front of a marker without consuming it, because answerPairOfPart
    // needs it at the start of its part. Text before the first marker becomes a part of its own
    // and yields no pair.
    static const JsRegex partBreak(u"\\n?(?=\\[Answer\\])");
    QList<QPair<QString, QString>> pairs;
    for (const QString& part : partBreak.split(text)) {
        if (const auto pair = answerPairOfPart(part))
            pairs.append(*pair);
    }
    if (pairs.isEmpty()) {
        if (const auto pair = answerPairOfPart(text))
            pairs.append(*pair);
    }
    return pairs;
}

// Both sides of a comparison have to pass through here: a prompt broken over two lines then equals
// the same prompt on one line. Case is not changed, so it still counts.
QString AiAgentWorkBlockHelper::questionMatchKey(QStringView prompt)
{
    static const JsRegex spaces(u"\\s+");
    return spaces.replaceAll(jsTrim(prompt), u" ");
}

// ---- the same readings from the blocks found once ----

namespace {

using Kind = AiMessageBlocks::Kind;

QStringList closedBodies(const AiMessageBlocks& blocks, Kind kind)
{
    QStringList bodies;
    for (const AiMessageBlocks::Span& span : blocks.closed(kind))
        bodies.append(blocks.body(span));
    return bodies;
}

std::optional<QString> firstOpenBody(const AiMessageBlocks& blocks, Kind kind)
{
    const auto span = blocks.firstOpen(kind);
    if (!span)
        return std::nullopt;
    // The same cut as in the text route, which keeps the two forms of an open body equal.
    return cutAtFenceLine(blocks.body(*span));
}

} // namespace

QList<AiAgentWorkBlockHelper::Block> AiAgentWorkBlockHelper::closedThinkingBlocks(const AiMessageBlocks& blocks)
{
    const QList<AiMessageBlocks::Span>& spans = blocks.closed(Kind::thinking);
    QList<Block> result;
    result.reserve(spans.size());
    // The offsets travel with the body, so a caller can tell where in the message the block stood.
    for (const AiMessageBlocks::Span& span : spans)
        result.append(Block{span.start, span.end, blocks.body(span)});
    return result;
}

// Looks at the last opener, unlike the open status, report and brief readers, which take the
// first. There are three outcomes: a bare opener at the very end of the text, a last block that is
// already closed, and an open block with its raw body.
AiAgentWorkBlockHelper::OpenThinking AiAgentWorkBlockHelper::openThinking(const AiMessageBlocks& blocks)
{
    OpenThinking result;
    const QString& text = blocks.text();
    const auto last = blocks.lastOpener(Kind::thinking);
    if (!last) {
        // The opener may have arrived without its line break yet.
        const QStringView trimmed = QStringView(text).first(jsTrimEnd(text).size());
        // For a text ending in a bare thinking opener the result is open with an empty body, and
        // openerStart stays -1. Trailing white space is ignored, so the test also holds when some
        // has arrived behind the opener.
        result.isOpen = trimmed.endsWith(u"```orvane-thinking") || trimmed.endsWith(u"```thinking");
        return result;
    }
    // Only a fence that starts a line closes the block here; backticks within a line of thinking
    // leave it open.
    if (QStringView(text).sliced(last->bodyStart).contains(u"\n```"))
        return result;
    result.isOpen = true;
    result.openerStart = last->start;
    // Handed over uncut: the test above has shown that there is no fence line to cut at.
    result.body = blocks.body(*last);
    return result;
}

QStringList AiAgentWorkBlockHelper::statusBodies(const AiMessageBlocks& blocks, bool isStreaming)
{
    QStringList bodies = closedBodies(blocks, Kind::status);
    if (isStreaming) {
        if (const auto open = firstOpenBody(blocks, Kind::status))
            bodies.append(*open);
    }
    return bodies;
}

QStringList AiAgentWorkBlockHelper::questionBodies(const AiMessageBlocks& blocks)
{
    return closedBodies(blocks, Kind::question);
}

QStringList AiAgentWorkBlockHelper::closedReportBodies(const AiMessageBlocks& blocks)
{
    return closedBodies(blocks, Kind::report);
}

QStringList AiAgentWorkBlockHelper::closedDesignBriefBodies(const AiMessageBlocks& blocks)
{
    return closedBodies(blocks, Kind::designBrief);
}

std::optional<QString> AiAgentWorkBlockHelper::openReportBody(const AiMessageBlocks& blocks)
{
    return firstOpenBody(blocks, Kind::report);
}

std::optional<QString> AiAgentWorkBlockHelper::openDesignBriefBody(const AiMessageBlocks& blocks)
{
    return firstOpenBody(blocks, Kind::designBrief);
}

QStringList AiAgentWorkBlockHelper::editedPaths(const AiMessageBlocks& blocks)
{
    QStringList paths;
    for (const AiMessageBlocks::Span& span : blocks.closed(Kind::editedFile)) {
        const QString path = normalizeBlockPath(blocks.pathView(span));
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

QString AiAgentWorkBlockHelper::removeHiddenBlocks(const AiMessageBlocks& blocks)
{
    return blocks.withoutBlocks(hiddenKinds());
}

QList<QStringView> AiAgentWorkBlockHelper::proseAroundHiddenBlocks(const AiMessageBlocks& blocks)
{
    const QStringView text = blocks.text();
    // The loop needs the extents ascending and without overlap, since a block starting before the
    // previous end would give a negative length to slice.
    const QList<AiMessageBlocks::Extent> extents = blocks.blockExtents(hiddenKinds());
    QList<QStringView> pieces;
    // One piece more than there are blocks: two adjacent blocks between "a" and "b" give "a", an
    // empty piece and "b".
    pieces.reserve(extents.size() + 1);
    qsizetype from = 0;
    for (const AiMessageBlocks::Extent& block : extents) {
        pieces.append(text.sliced(from, block.start - from));
        from = block.end;
    }
    // Appended even when a block ends the text, as an empty piece, so the count stays blocks plus
    // one. The pieces are views and must not outlive the text they point into.
    pieces.append(text.sliced(from));
    return pieces;
}
