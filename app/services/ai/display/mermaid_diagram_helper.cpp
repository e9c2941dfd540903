// Mermaid diagrams in assistant replies, user messages and documents.
#include "services/ai/display/mermaid_diagram_helper.h"

#include "services/project/ai_line_start.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr auto caseless = JsRegex::CaseInsensitive;
// Each line loses at most this many glued prose tails.
constexpr int maxProseTrims = 4;

const JsRegex& fencedMermaid()
{
    static const JsRegex re(u"```mermaid\\s*\\n([\\s\\S]*?)```", JsRegex::Multiline | caseless);
    return re;
}

const JsRegex& openFencedMermaid()
{
    static const JsRegex re(u"```mermaid\\s*\\n([\\s\\S]*)$", JsRegex::Multiline | caseless);
    return re;
}

const JsRegex& diagramFirstLine()
{
    static const JsRegex re(
        u"^\\s*(?:(?:flowchart|graph)\\s+(?:TD|TB|BT|RL|LR)\\b|sequenceDiagram|classDiagram|stateDiagram(?:-v2)?|"
        u"erDiagram|journey|gantt|pie|gitGraph|mindmap|timeline|quadrantChart|requirementDiagram|kanban|"
        u"architecture-beta|C4Context|C4Container|C4Component|C4Dynamic|C4Deployment|sankey-beta|xychart-beta|"
        u"block-beta)\\b",
        caseless);
    return re;
}

const JsRegex& flowchartConnector()
{
    static const JsRegex re(u"(-->|---|==>|-\\.->|--o|--x|o--|x--|->>|-->>|\\}o|\\}x)");
    return re;
}

const JsRegex& sequenceArrow()
{
    static const JsRegex re(u"(-?>>|--x|--o)");
    return re;
}

bool isBlank(QStringView line)
{
    return jsIsBlank(line);
}

QString stripCodeFenceSuffix(const QString& line)
{
    qsizetype cut = line.indexOf(QStringLiteral("```"));
    if (cut < 0)
        cut = line.indexOf(QStringLiteral("'''"));
    return cut < 0 ? line : jsTrimEnd(QStringView(line).first(cut));
}

bool containsMermaidSyntax(const QString& text)
{
    for (const char16_t* token : {u"-->", u"|", u"[", u"]", u"{", u"}"}) {
        if (text.contains(QStringView(token)))
            return true;
    }
    return false;
}

bool looksLikeAttachedProse(const QString& raw)
{
    static const JsRegex markup(u"^[\"\\*\\-#>]");
    static const JsRegex sentence(u"^[A-Z][a-z]+\\s+(is|are|was|were|now|you|can|the|this|everything|there)\\b");
    static const JsRegex edges(u"(-->|---|==>|-\\.->|--o|--x)");
    static const JsRegex shapes(u"[\\[\\(\\{]");
    const QString text = jsTrimStart(raw);
    if (text.isEmpty())
        return false;
    if (text.startsWith(QStringLiteral("```")) || text.startsWith(QStringLiteral("'''")))
        return true;
    if (text.startsWith(QStringLiteral("-->")))
        return false;
    if (markup.hasMatch(text))
        return true;
    if (text.startsWith(u'|'))
        return false;
    if (sentence.hasMatch(text))
        return true;
    if (!text.contains(u' '))
        return false;
    return !edges.hasMatch(text) && !shapes.hasMatch(text);
}

QString trimOneAttachedProseSuffix(const QString& line)
{
    static const JsRegex afterBracket(u"^(.*\\])(?![\\[\\(\"])(\\S.*)$");
    static const JsRegex afterParen(u"^(.*\\))(?!\\s*[\\(\\[])(\\S.*)$");
    static const JsRegex afterBrace(u"^(.*\\})(?!\\s*[\\[\\(])(\\S.*)$");
    static const JsRegex sentenceAfterArrow(u"^(.*[a-z0-9/\\)])([A-Z][a-z]+\\s+(?:is|are|was|were|the|there|no)\\b.*)$");
    static const JsRegex afterEdgeLabel(u"^(.*-->\\|[^|]+\\|\\s*)([A-Za-z0-9_]*?)([A-Z][a-z].+)$");
    static const JsRegex afterEdge(u"^(.*(?:-->|---|==>|-\\.->)\\s*)([A-Za-z0-9_]*?)([A-Z][a-z].+)$");
    static const JsRegex afterTarget(
        u"^(.*?(?:-->\\|[^|]+\\||-->|---|==>|-\\.->)\\s*[A-Za-z0-9_\\[\\](){}.\"`:\\-|]*?)([A-Z][a-z].*)$");

    const auto kept = [](QStringView head) { return jsTrimEnd(head); };
    // A cut inside a quoted label would unbalance the line: `A["Open (beta)"]`
    // must not lose `"]` as glued prose.
    const auto outsideQuotes = [](QStringView head) { return head.count(u'"') % 2 == 0; };
    for (const JsRegex* closing : {&afterBracket, &afterParen, &afterBrace}) {
        const JsRegexMatch m = closing->match(line);
        if (m.hasMatch() && outsideQuotes(m.capturedView(1)) && looksLikeAttachedProse(m.captured(2))
            && MermaidDiagramHelper::isLikelyMermaidLine(kept(m.capturedView(1))))
            return kept(m.capturedView(1));
    }
    if (const JsRegexMatch m = sentenceAfterArrow.match(line); m.hasMatch() && outsideQuotes(m.capturedView(1))) {
        if (sequenceArrow().hasMatch(m.captured(1)) && looksLikeAttachedProse(m.captured(2))
            && MermaidDiagramHelper::isLikelyMermaidLine(kept(m.capturedView(1))))
            return kept(m.capturedView(1));
    }
    for (const JsRegex* edge : {&afterEdgeLabel, &afterEdge}) {
        const JsRegexMatch m = edge->match(line);
        if (!m.hasMatch())
            continue;
        const QString head = jsTrimEnd(m.captured(1) + m.captured(2));
        if (outsideQuotes(head) && looksLikeAttachedProse(m.captured(3))
            && MermaidDiagramHelper::isLikelyMermaidLine(head))
            return head;
    }
    if (const JsRegexMatch m = afterTarget.match(line); m.hasMatch()) {
        const QString tail = m.captured(2);
        if (outsideQuotes(m.capturedView(1)) && looksLikeAttachedProse(tail) && !containsMermaidSyntax(tail)
            && MermaidDiagramHelper::isLikelyMermaidLine(kept(m.capturedView(1))))
            return kept(m.capturedView(1));
    }
    return line;
}

QString trimInlineTrailingProse(const QString& line)
{
    QString current = stripCodeFenceSuffix(line);
    for (int i = 0; i < maxProseTrims; ++i) {
        const QString next = trimOneAttachedProseSuffix(current);
        if (next == current)
            break;
        current = next;
    }
    return current;
}

bool labelNeedsQuoting(QStringView label)
{
    for (const QChar c : label) {
        if (c == u'[' || c == u']' || c == u'(' || c == u')' || c == u'{' || c == u'}')
            return true;
    }
    return false;
}

QString quotedLabel(QStringView label)
{
    QString text = label.toString();
    text.replace(u'"', QStringLiteral("#quot;"));
    return u'"' + text + u'"';
}

QString quoteEdgePipeLabels(const QString& line)
{
    if (!flowchartConnector().hasMatch(line) || !line.contains(QStringLiteral("-->|")))
        return line;
    QString out;
    qsizetype stop = 0;
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i] != u'|' || !QStringView(line).sliced(stop, i - stop).contains(QStringLiteral("-->"))) {
            out += line[i++];
            continue;
        }
        const qsizetype close = line.indexOf(u'|', i + 1);
        if (close < 0) {
            out += QStringView(line).sliced(i);
            return out;
        }
        const QStringView label = QStringView(line).sliced(i + 1, close - i - 1);
        out += u'|';
        out += labelNeedsQuoting(label) ? quotedLabel(label) : label.toString();
        out += u'|';
        stop = close + 1;
        i = close + 1;
    }
    return out;
}

// Depth counting from the opener; text between double quotes does not count.
qsizetype findBalancedDelimiterEnd(const QString& line, qsizetype open, QChar opener, QChar closer)
{
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = open; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == opener) {
            ++depth;
        } else if (c == closer && --depth == 0) {
            return i;
        }
    }
    return -1;
}

QString quoteNestedDelimiterLabels(const QString& line, QChar closer, QChar opener, const QStringList& doubleShapes)
{
    QString out;
    qsizetype pos = 0;
    qsizetype quotesBefore = 0; // double quotes in line[0:pos]
    const auto advance = [&](qsizetype to) {
        quotesBefore += QStringView(line).sliced(pos, to - pos).count(u'"');
        pos = to;
    };
    while (pos < line.size()) {
        if (quotesBefore % 2 == 1) {
            const qsizetype quote = line.indexOf(u'"', pos);
            if (quote < 0) {
                out += QStringView(line).sliced(pos);
                break;
            }
            out += QStringView(line).sliced(pos, quote + 1 - pos);
            advance(quote + 1);
            continue;
        }
        const qsizetype open = line.indexOf(opener, pos);
        if (open < 0) {
            out += QStringView(line).sliced(pos);
            break;
        }
        out += QStringView(line).sliced(pos, open - pos);
        const qsizetype close = findBalancedDelimiterEnd(line, open, opener, closer);
        if (close < 0) {
            out += QStringView(line).sliced(open);
            break;
        }
        const QStringView part = QStringView(line).sliced(open, close + 1 - open);
        const QStringView rest = QStringView(line).sliced(open);
        const bool doubleShape =
            std::any_of(doubleShapes.cbegin(), doubleShapes.cend(), [&](const QString& s) { return rest.startsWith(s); });
        const QStringView label = part.sliced(1, part.size() - 2);
        if (!doubleShape && labelNeedsQuoting(label))
            out += opener + quotedLabel(label) + closer;
        else
            out += part;
        advance(open);
        advance(close + 1);
    }
    return out;
}

QString normalizeDiagramLine(const QString& line)
{
    QString result = quoteEdgePipeLabels(trimInlineTrailingProse(line));
    result = quoteNestedDelimiterLabels(result, u')', u'(', {QStringLiteral("(("), QStringLiteral("([")});
    result = quoteNestedDelimiterLabels(result, u'}', u'{', {QStringLiteral("{{")});
    return quoteNestedDelimiterLabels(result, u']', u'[', {QStringLiteral("[["), QStringLiteral("[\"")});
}

bool looksLikePlainProseLine(const QString& line)
{
    static const JsRegex syntax(
        u"(-->|---|==>|-\\.->|--o|--x|participant|subgraph|classDiagram|sequenceDiagram|flowchart|"
        u"graph\\s+(?:TD|TB|BT|RL|LR)\\b|erDiagram|stateDiagram|gantt\\b|pie\\b|journey\\b|mindmap\\b|timeline\\b|"
        u"gitGraph\\b)",
        caseless);
    static const JsRegex words(u"\\s+");
    static const JsRegex sentence(u"^[A-Za-z0-9][\\w\\s\\.,'\\-–—/&()+:]+[.!?]?$");
    if (syntax.hasMatch(line))
        return false;
    for (const QChar c : {u'[', u'(', u'{', u'<'}) {
        if (line.contains(c))
            return false;
    }
    QStringList pieces = words.split(line);
    pieces.removeAll(QString());
    if (pieces.size() > 10)
        return false;
    return sentence.hasMatch(line);
}

bool isSyntaxMermaidLine(const QString& line)
{
    return MermaidDiagramHelper::isLikelyMermaidLine(line) && !looksLikePlainProseLine(line);
}

bool anyMatches(const QStringList& lines, const JsRegex& pattern)
{
    return std::any_of(lines.cbegin(), lines.cend(), [&](const QString& l) { return pattern.hasMatch(l); });
}

// The body test of each diagram kind: one pattern that some body line must
// match (case-insensitive unless said), tried after the kind's own rules.
bool hasBodyForKind(const QString& kind, const QStringList& body, const QStringList& indentedBody)
{
    struct BodyTest {
        const char* kind;
        JsRegex pattern;
    };
    static const BodyTest tests[] = {
        {"flowchart", JsRegex(u"[\\[\\(\\{>]|subgraph\\b", caseless)},
        {"graph", JsRegex(u"[\\[\\(\\{>]|subgraph\\b", caseless)},
        {"sequence", JsRegex(u"^participant\\b|^actor\\b", caseless)},
        {"class", JsRegex(u"\\bclass\\b|<\\|--|<\\|\\.|--\\||\\*--|o--", caseless)},
        {"state", JsRegex(u"\\[\\*\\]|-->|state\\s", caseless)},
        {"er", JsRegex(u"\\{|\\|\\|--|o\\{|o\\||\\|\\|o")},
        {"gantt", JsRegex(u"section\\b|dateFormat\\b|:\\s*\\w", caseless)},
        {"pie", JsRegex(u"\"[^\"]+\"\\s*:")},
        {"pie", JsRegex(u"^title\\b", caseless)},
        {"journey", JsRegex(u"^section\\b|:\\s*\\d", caseless)},
        {"timeline", JsRegex(u"^title\\b|:\\s+\\S", caseless)},
        {"gitGraph", JsRegex(u"^commit\\b", caseless)},
        {"quadrantChart", JsRegex(u"^title\\b|x-axis|y-axis", caseless)},
        {"requirement", JsRegex(u"requirement\\b|element\\b|-\\s*id:", caseless)},
        {"architecture", JsRegex(u"service\\b|group\\b|junction\\b", caseless)},
        {"c4", JsRegex(u"Person|System|Container|Rel\\(|Boundary", caseless)},
    };
    if ((kind == u"flowchart" || kind == u"graph") && anyMatches(body, flowchartConnector()))
        return true;
    if (kind == u"sequence" && anyMatches(body, sequenceArrow()))
        return true;
    if (kind == u"mindmap") {
        static const JsRegex root(u"^root\\b", caseless);
        return std::any_of(indentedBody.cbegin(), indentedBody.cend(), [](const QString& l) {
            return root.hasMatch(jsTrim(l)) || l.startsWith(QStringLiteral("    ")) || l.startsWith(u'\t');
        });
    }
    if (kind == u"kanban") {
        static const JsRegex column(u"^kanban\\b|^\\s+\\w", caseless);
        return anyMatches(indentedBody, column);
    }
    if (kind == u"betaChart")
        return std::any_of(body.cbegin(), body.cend(), isSyntaxMermaidLine);
    for (const BodyTest& test : tests) {
        if (kind == QLatin1StringView(test.kind) && anyMatches(body, test.pattern))
            return true;
    }
    return false;
}

const QString& asString(const QString& line)
{
    return line;
}

QString asString(QStringView line)
{
    return line.toString();
}

// `Lines`: a QStringList, or views of the lines of one text.
template <class Lines>
bool nextMeaningfulLineIsNewBlock(const Lines& lines, qsizetype from)
{
    for (qsizetype i = from; i < lines.size(); ++i) {
        const QString t = jsTrim(lines[i]);
        if (t.isEmpty())
            continue;
        return t.startsWith(u'#') || t.startsWith(QStringLiteral("```"))
               || MermaidDiagramHelper::isDiagramFirstLine(t) || MermaidDiagramHelper::looksLikeMarkdownTableLine(t);
    }
    return true;
}

// Walks the lines; for each block that a header line starts, calls `block`
// with its first index and the index of the line that stopped it. Header
// lines for which `startsBlock` is false are passed over.
template <class Lines>
void scanRawBlocks(const Lines& lines, const std::function<bool(qsizetype)>& startsBlock,
                   const std::function<void(qsizetype, qsizetype)>& block)
{
    qsizetype i = 0;
    while (i < lines.size()) {
        if (!MermaidDiagramHelper::isDiagramFirstLine(lines[i]) || !startsBlock(i)) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < lines.size()) {
            if (MermaidDiagramHelper::looksLikeMarkdownTableLine(asString(lines[end])))
                break;
            if (isBlank(lines[end]) && nextMeaningfulLineIsNewBlock(lines, end + 1))
                break;
            ++end;
        }
        block(i, end);
        i = end;
    }
}

// How many leading lines of a block its cleaned source is made of: up to the
// last diagram line before the first line that is no diagram line.
qsizetype diagramLineCount(const QStringList& block)
{
    qsizetype used = 0;
    for (qsizetype i = 0; i < block.size(); ++i) {
        const QString line = jsTrimEnd(block[i]);
        if (line.isEmpty())
            continue;
        if (!MermaidDiagramHelper::isLikelyMermaidLine(trimInlineTrailingProse(line)))
            break;
        used = i + 1;
    }
    return used;
}

} // namespace

namespace {

// The keywords the first-line pattern starts with, in lower case. Most lines
// of a reply are prose: one that starts with none of them (read as ASCII,
// case aside) cannot match, and skips the pattern.
constexpr QStringView diagramKeywords[] = {
    u"flowchart",      u"graph",         u"sequencediagram", u"classdiagram",      u"statediagram",
    u"erdiagram",      u"journey",       u"gantt",           u"pie",               u"gitgraph",
    u"mindmap",        u"timeline",      u"quadrantchart",   u"requirementdiagram", u"kanban",
    u"architecture-beta", u"c4context",  u"c4container",     u"c4component",       u"c4dynamic",
    u"c4deployment",   u"sankey-beta",   u"xychart-beta",    u"block-beta",
};

// The keywords' first letters, as bits from "a".
constexpr quint32 diagramFirstLetters()
{
    quint32 bits = 0;
    for (const QStringView keyword : diagramKeywords)
        bits |= 1u << (keyword[0].unicode() - u'a');
    return bits;
}

// The keywords of each first letter ("a" first), as bits of their places
// in the list.
constexpr std::array<quint32, 26> diagramKeywordsByFirst()
{
    std::array<quint32, 26> byFirst{};
    for (size_t i = 0; i < std::size(diagramKeywords); ++i)
        byFirst[size_t(diagramKeywords[i][0].unicode() - u'a')] |= 1u << i;
    return byFirst;
}

} // namespace

namespace {

// False only where isDiagramFirstLine is false for every line that starts at
// `at`, whatever follows `end` (a line feed ends the line): a blank line, or
// one whose first two code units after its spaces and tabs start none of the
// keywords. Anything it cannot rule out at once (other white space, a
// character past ASCII, the piece's end) may start a diagram.
bool mayStartDiagramAt(const char16_t* at, const char16_t* end)
{
    while (at != end && (*at == u' ' || *at == u'\t'))
        ++at;
    if (at == end)
        return true;
    const char16_t first = *at;
    if (first == u'\n')
        return false;
    if (first >= 0x80 || jsIsWhiteSpace(first))
        return true;
    const char16_t lower = aiLowerAscii(first);
    if (lower < u'a' || lower > u'z')
        return false;
    static constexpr std::array<quint32, 26> byFirst = diagramKeywordsByFirst();
    quint32 candidates = byFirst[size_t(lower - u'a')];
    if (candidates == 0)
        return false;
    if (at + 1 == end || at[1] >= 0x80)
        return true;
    const char16_t second = aiLowerAscii(at[1]);
    for (; candidates != 0; candidates &= candidates - 1) {
        if (diagramKeywords[__builtin_ctz(candidates)][1].unicode() == second)
            return true;
    }
    return false;
}

} // namespace

bool MermaidDiagramHelper::isDiagramFirstLine(QStringView line)
{
    const auto& keywords = diagramKeywords;
    qsizetype at = 0;
    while (at < line.size() && jsIsWhiteSpace(line[at].unicode()))
        ++at;
    const QStringView rest = line.sliced(at);
    if (rest.isEmpty())
        return false;
    // Most lines part at the first letter.
    constexpr quint32 firstLetters = diagramFirstLetters();
    if (const char16_t first = rest[0].unicode(); first < 0x80) {
        const char16_t lower = aiLowerAscii(first);
        if (lower < u'a' || lower > u'z' || !(firstLetters & (1u << (lower - u'a'))))
            return false;
    }
    // True when `rest` may start with `keyword`: a non-ASCII character in the
    // compared part may fold onto an ASCII letter, so it never rules out.
    const auto mayStartWith = [&](QStringView keyword) {
        if (rest.size() < keyword.size())
            return false;
        // Most lines part at the first character: compared once before the loop.
        if (rest[0].unicode() < 0x80 && (rest[0].unicode() | 0x20) != keyword[0].unicode())
            return false;
        for (qsizetype i = 0; i < keyword.size(); ++i) {
            const char16_t c = rest[i].unicode();
            if (c >= 0x80)
                return true;
            if (aiLowerAscii(c) != keyword[i].unicode())
                return false;
        }
        return true;
    };
    // An ASCII first letter leaves the keywords of that letter to compare.
    static_assert(std::size(diagramKeywords) <= 32);
    if (const char16_t first = rest[0].unicode(); first < 0x80) {
        static constexpr std::array<quint32, 26> byFirst = diagramKeywordsByFirst();
        bool may = false;
        for (quint32 candidates = byFirst[size_t(aiLowerAscii(first) - u'a')]; candidates != 0 && !may;
             candidates &= candidates - 1)
            may = mayStartWith(keywords[__builtin_ctz(candidates)]);
        if (!may)
            return false;
    } else if (!std::any_of(std::begin(keywords), std::end(keywords), mayStartWith)) {
        return false;
    }
    return diagramFirstLine().hasMatch(asString(line));
}

bool MermaidDiagramHelper::looksLikeMarkdownTableLine(const QString& line)
{
    static const JsRegex separator(u"^\\|?[\\s:\\-|]+\\|?\\s*$");
    const QString t = jsTrim(line);
    if (!t.contains(u'|'))
        return false;
    if (flowchartConnector().hasMatch(t) || sequenceArrow().hasMatch(t))
        return false;
    if (separator.hasMatch(t) && t.contains(u'-'))
        return true;
    return t.startsWith(u'|') && t.indexOf(u'|', 1) >= 1;
}

bool MermaidDiagramHelper::isLikelyMermaidLine(const QString& line)
{
    static const JsRegex keyword(
        u"^(subgraph|end|participant|actor|loop|alt|opt|par|and|note|style|class|click|linkStyle|direction|title|"
        u"section|dateFormat|axisFormat|commit|state|requirement|element|kanban|service|group|root)\\b",
        caseless);
    static const JsRegex relation(u"<\\|--|<\\|\\.|--\\||\\*--|o--|\\|\\|--|o\\{|o\\|");
    static const JsRegex closingShape(u"[\\]\\)\\}]|-->|-\\.->|==>");
    static const JsRegex quotedKey(u"\"[^\"]+\"\\s*:");
    static const JsRegex comment(u"^\\s*%%");
    const QString t = jsTrim(line);
    if (t.isEmpty())
        return true;
    if (looksLikeMarkdownTableLine(t))
        return false;
    if (isDiagramFirstLine(t) || keyword.hasMatch(t))
        return true;
    if (flowchartConnector().hasMatch(t) || sequenceArrow().hasMatch(t) || relation.hasMatch(t))
        return true;
    if ((t.contains(u'[') || t.contains(u'(') || t.contains(u'{')) && closingShape.hasMatch(t))
        return true;
    if (quotedKey.hasMatch(t) || t.contains(u'|'))
        return true;
    if (line.startsWith(QStringLiteral("    ")) || line.startsWith(u'\t'))
        return true;
    return comment.hasMatch(t);
}

QString MermaidDiagramHelper::detectDiagramKind(const QString& firstLine)
{
    static const struct {
        JsRegex pattern;
        const char* kind;
    } kinds[] = {
        {JsRegex(u"^flowchart\\b", caseless), "flowchart"},
        {JsRegex(u"^graph\\s+(?:TD|TB|BT|RL|LR)\\b", caseless), "graph"},
        {JsRegex(u"^sequenceDiagram\\b", caseless), "sequence"},
        {JsRegex(u"^classDiagram\\b", caseless), "class"},
        {JsRegex(u"^stateDiagram", caseless), "state"},
        {JsRegex(u"^erDiagram\\b", caseless), "er"},
        {JsRegex(u"^gantt\\b", caseless), "gantt"},
        {JsRegex(u"^pie\\b", caseless), "pie"},
        {JsRegex(u"^journey\\b", caseless), "journey"},
        {JsRegex(u"^mindmap\\b", caseless), "mindmap"},
        {JsRegex(u"^timeline\\b", caseless), "timeline"},
        {JsRegex(u"^gitGraph\\b", caseless), "gitGraph"},
        {JsRegex(u"^quadrantChart\\b", caseless), "quadrantChart"},
        {JsRegex(u"^requirementDiagram\\b", caseless), "requirement"},
        {JsRegex(u"^kanban\\b", caseless), "kanban"},
        {JsRegex(u"^architecture-beta\\b", caseless), "architecture"},
        {JsRegex(u"^C4", caseless), "c4"},
        {JsRegex(u"^(?:sankey|xychart|block)-beta\\b", caseless), "betaChart"},
    };
    const QString t = jsTrim(firstLine);
    for (const auto& entry : kinds) {
        if (entry.pattern.hasMatch(t))
            return QString::fromLatin1(entry.kind);
    }
    return {};
}

QString MermaidDiagramHelper::sanitizeSource(const QString& source)
{
    QStringList taken;
    for (const QString& raw : source.split(u'\n')) {
        const QString line = jsTrimEnd(raw);
        if (line.isEmpty()) {
            if (!taken.isEmpty() && !isBlank(taken.last()))
                taken.append(QString());
            continue;
        }
        const QString cleaned = trimInlineTrailingProse(line);
        if (!isLikelyMermaidLine(cleaned))
            break;
        taken.append(cleaned);
    }
    while (!taken.isEmpty() && isBlank(taken.last()))
        taken.removeLast();
    for (QString& line : taken) {
        if (!line.isEmpty())
            line = normalizeDiagramLine(line);
    }
    return jsTrim(taken.join(u'\n'));
}

bool MermaidDiagramHelper::isRenderableSource(const QString& source)
{
    const QString cleaned = sanitizeSource(source);
    if (cleaned.isEmpty())
        return false;
    QStringList lines;
    QStringList indented;
    for (const QString& line : cleaned.split(u'\n')) {
        const QString t = jsTrim(line);
        if (t.isEmpty() || t.startsWith(QStringLiteral("%%")))
            continue;
        lines.append(t);
        indented.append(line);
    }
    if (lines.isEmpty())
        return false;
    const QString kind = detectDiagramKind(lines.first());
    if (kind.isEmpty()) {
        const qsizetype syntaxLines = std::count_if(lines.cbegin(), lines.cend(), isSyntaxMermaidLine);
        if (syntaxLines == 0)
            return false;
        if (syntaxLines == 1)
            return anyMatches(lines, flowchartConnector());
        return true;
    }
    if (lines.size() == 1)
        return false;
    return hasBodyForKind(kind, lines.mid(1), indented.mid(1));
}

namespace {

// The first place at or after `from` where "```" starts. Backticks are rare
// in prose: the search for one runs wide, and most that it finds start a
// fence.
qsizetype tripleBacktickAt(QStringView text, qsizetype from)
{
    const qsizetype n = text.size();
    for (qsizetype at = text.indexOf(u'`', from); at >= 0 && at + 3 <= n; at = text.indexOf(u'`', at + 1)) {
        if (text[at + 1] == u'`' && text[at + 2] == u'`')
            return at;
    }
    return -1;
}

// The end of the fence that starts at `at` ("```", a word, white space up to
// its last line feed, a body up to the next "\n```" or the end), as the
// pattern ```(\w+)?\s*\n([\s\S]*?)(?:\n```|$) reads it; -1 when no fence
// starts there. `info` receives the word. Caseless matching changes nothing
// here: the pattern's only letters are the ASCII class \w.
// The places "```" starts, found by searching the text.
struct FencesInText {
    QStringView text;
    qsizetype next(qsizetype from) const { return tripleBacktickAt(text, from); }
};

// The same places, as the message's blocks found them in one pass. The
// walks ask for places further on each time: the search goes on from where
// the last one stopped, and starts over only when asked for an earlier one.
struct FoundFences {
    const QList<qsizetype>& fences;
    mutable qsizetype at = 0;
    qsizetype next(qsizetype from) const
    {
        if (at > 0 && fences[at - 1] >= from)
            at = std::lower_bound(fences.cbegin(), fences.cend(), from) - fences.cbegin();
        while (at < fences.size() && fences[at] < from)
            ++at;
        return at < fences.size() ? fences[at] : -1;
    }
};

template <class Fences>
qsizetype fenceEndAt(QStringView text, const Fences& fences, qsizetype at, QStringView& info)
{
    const qsizetype n = text.size();
    qsizetype i = at + 3;
    const qsizetype word = i;
    while (i < n && aiIsAsciiWordChar(text[i].unicode()))
        ++i;
    info = text.sliced(word, i - word);
    qsizetype bodyStart = -1;
    while (i < n && jsIsWhiteSpace(text[i].unicode())) {
        if (text[i] == u'\n')
            bodyStart = i + 1;
        ++i;
    }
    if (bodyStart < 0)
        return -1;
    // "\n```" from the body on: a fence after a line feed.
    qsizetype fence = fences.next(bodyStart + 1);
    while (fence >= 0 && text[fence - 1] != u'\n')
        fence = fences.next(fence + 1);
    const qsizetype close = fence < 0 ? -1 : fence - 1;
    return close < 0 ? n : close + 4;
}

} // namespace

namespace {

// Calls `taken(start, end)` for each fence that preserveMermaidFencesOnly
// takes out, in text order.
template <class Fences, class Taken>
void forEachTakenFence(QStringView text, const Fences& fences, Taken&& taken)
{
    qsizetype from = 0;
    while (true) {
        // Every place "```" starts is tried, overlapping ones in longer runs too.
        const qsizetype at = fences.next(from);
        if (at < 0)
            break;
        QStringView info;
        const qsizetype end = fenceEndAt(text, fences, at, info);
        if (end < 0) {
            from = at + 1;
            continue;
        }
        // The info word is ASCII word characters: only seven of them can
        // spell the name, in either case.
        static constexpr QStringView mermaid = u"mermaid";
        if (info.size() != mermaid.size() || !aiStartsWithCaseless(info, mermaid))
            taken(at, end);
        from = end;
    }
}

// From the line that starts at `start` (just past a line feed) on, the start
// of the first line of `kept` that `skippable(at, end)` does not pass over
// (`at` where the line starts, `end` where the piece ends), or of the last
// line (the one no line feed ends, which may run on into the next piece).
// The line feeds are found eight places a step where SSE2 is there.
template <class Skippable>
qsizetype skipLines(QStringView kept, qsizetype start, Skippable& skippable)
{
    const char16_t* const d = kept.utf16();
    const qsizetype n = kept.size();
    if (start >= n || !skippable(d + start, d + n))
        return start;
    qsizetype lineStart = start;
    qsizetype i = start;
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi16(short(u'\n'));
    for (; i + 8 <= n; i += 8) {
        unsigned mask = unsigned(
            _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i)), feed)));
        while (mask != 0) {
            const int bit = __builtin_ctz(mask);
            mask &= ~(3u << bit);
            lineStart = i + bit / 2 + 1;
            if (lineStart >= n || !skippable(d + lineStart, d + n))
                return lineStart;
        }
    }
#endif
    for (; i < n; ++i) {
        if (d[i] != u'\n')
            continue;
        lineStart = i + 1;
        if (lineStart >= n || !skippable(d + lineStart, d + n))
            return lineStart;
    }
    return lineStart;
}

// Calls `visit` with each line of preserveMermaidFencesOnly(text), split at
// line feeds, until it returns false, without the copy: a view into the text
// where a line has text from one kept piece only, into a string of `joined`
// where taken-out fences join the text of several pieces into one line.
// `skippable(at, end)`: true when visiting the line that starts at `at` (and
// may run on past `end`, where its piece ends) would change nothing and go
// on; such lines within a piece are passed over without being visited.
template <class Fences, class Visit, class Skippable>
void forEachKeptLine(QStringView text, const Fences& fences, std::list<QString>& joined, Visit&& visit,
                     Skippable&& skippable)
{
    bool going = true;
    QStringView first;   // the current line's first non-empty part
    QString whole;       // the current line so far, once a second part comes
    bool isJoined = false;
    const auto add = [&](QStringView part) {
        if (part.isEmpty())
            return;
        if (first.isEmpty() && !isJoined) {
            first = part;
            return;
        }
        if (!isJoined) {
            whole = first.toString();
            isJoined = true;
        }
        whole += part;
    };
    const auto endLine = [&] {
        if (isJoined) {
            joined.push_back(std::move(whole));
            whole = QString();
            isJoined = false;
            going = visit(QStringView(joined.back()));
        } else {
            going = visit(first);
        }
        first = QStringView();
    };
    // The kept piece [from, to); the last one ends the last line.
    const auto piece = [&](qsizetype from, qsizetype to, bool last) {
        const QStringView kept = text.first(to);
        qsizetype start = from;
        for (qsizetype feed = aiIndexOfChar(kept, u'\n', start); going && feed >= 0;
             feed = aiIndexOfChar(kept, u'\n', start)) {
            add(kept.sliced(start, feed - start));
            endLine();
            start = skipLines(kept, feed + 1, skippable);
        }
        if (!going)
            return;
        add(kept.sliced(start));
        if (last)
            endLine();
    };
    qsizetype copied = 0;
    forEachTakenFence(text, fences, [&](qsizetype start, qsizetype end) {
        if (going)
            piece(copied, start, false);
        copied = end;
    });
    if (going)
        piece(copied, text.size(), true);
}

template <class Fences, class Visit>
void forEachKeptLine(QStringView text, const Fences& fences, std::list<QString>& joined, Visit&& visit)
{
    forEachKeptLine(text, fences, joined, std::forward<Visit>(visit),
                    [](const char16_t*, const char16_t*) { return false; });
}

template <class Fences>
QList<QStringView> keptLines(QStringView text, const Fences& fences, std::list<QString>& joined)
{
    QList<QStringView> lines;
    // Room for lines of some 50 characters: a long reply's list then grows
    // rarely, if at all.
    lines.reserve(text.size() / 50 + 16);
    forEachKeptLine(text, fences, joined, [&](QStringView line) {
        lines.append(line);
        return true;
    });
    return lines;
}

} // namespace

QString MermaidDiagramHelper::preserveMermaidFencesOnly(const QString& text)
{
    const QStringView view(text);
    QString out;
    qsizetype copied = 0;
    bool changed = false;
    forEachTakenFence(view, FencesInText{view}, [&](qsizetype start, qsizetype end) {
        if (!changed) {
            out.reserve(text.size());
            changed = true;
        }
        out += view.sliced(copied, start - copied);
        copied = end;
    });
    if (!changed)
        return text;
    out += view.sliced(copied);
    return out;
}

namespace {

// The diagrams of `text`: its closed mermaid fences, else its open one, then
// the bare blocks among `lines`, the lines of the text without its other
// fences.
// `fenced`: the bodies of the closed mermaid fences, in text order.
// `openBody()`: the body of the open one, read only when none is closed.
template <class OpenBody>
QStringList diagramsOf(const QList<QStringView>& lines, const QList<QStringView>& fenced, OpenBody&& openBody)
{
    QStringList taken;
    QSet<QString> seen;
    const auto offer = [&](const QString& candidate) {
        const QString cleaned = MermaidDiagramHelper::sanitizeSource(candidate);
        if (cleaned.isEmpty() || seen.contains(cleaned))
            return;
        if (!MermaidDiagramHelper::isRenderableSource(cleaned))
            return;
        seen.insert(cleaned);
        taken.append(cleaned);
    };
    for (const QStringView body : fenced)
        offer(body.toString());
    if (fenced.isEmpty()) {
        if (const std::optional<QStringView> open = openBody()) {
            QStringView body = *open;
            const qsizetype cut = body.indexOf(u"\n```");
            if (cut >= 0)
                body.truncate(cut);
            offer(body.toString());
        }
    }
    scanRawBlocks(lines, [](qsizetype) { return true; }, [&](qsizetype start, qsizetype end) {
        QString block;
        for (qsizetype i = start; i < end; ++i) {
            if (i > start)
                block += u'\n';
            block += lines.at(i);
        }
        const QString source = MermaidDiagramHelper::sanitizeSource(block);
        if (!source.isEmpty())
            offer(source);
    });
    return taken;
}

} // namespace

namespace {

// The mermaid fences by their patterns: the bodies of the closed ones, and
// of the open one where no fence is closed.
QList<QStringView> fencedBodiesByPattern(const QString& text, QList<JsRegexMatch>& matches)
{
    matches = fencedMermaid().allMatches(text);
    QList<QStringView> bodies;
    bodies.reserve(matches.size());
    for (const JsRegexMatch& m : std::as_const(matches))
        bodies.append(m.capturedView(1));
    return bodies;
}

std::optional<QStringView> openBodyByPattern(const QString& text, JsRegexMatch& match)
{
    match = openFencedMermaid().match(text);
    return match.hasMatch() ? std::optional(match.capturedView(1)) : std::nullopt;
}

} // namespace

QStringList MermaidDiagramHelper::extractDiagrams(const QString& text)
{
    // The lines of the text without its other fences, read in place.
    std::list<QString> joined;
    QList<JsRegexMatch> matches;
    const QList<QStringView> fenced = fencedBodiesByPattern(text, matches);
    JsRegexMatch open;
    return diagramsOf(keptLines(text, FencesInText{text}, joined), fenced,
                      [&] { return openBodyByPattern(text, open); });
}

namespace {

// Whether "mermaid" in any case follows the fence at `fence`: yes, no, or
// unsure where a non-ASCII character stands for a letter (caseless matching
// folds a few onto ASCII ones).
enum class Named { no, yes, unsure };

Named mermaidNamedAt(QStringView text, qsizetype fence)
{
    static constexpr QStringView name = u"mermaid";
    const QStringView info = text.sliced(fence + 3);
    Named named = Named::yes;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (i == info.size())
            return named == Named::unsure ? Named::unsure : Named::no;
        const char16_t c = info[i].unicode();
        if (c >= 0x80)
            named = Named::unsure;
        else if (aiLowerAscii(c) != name[i].unicode())
            return Named::no;
    }
    return named;
}

// Where the body of a mermaid opener at `fence` starts (past `\s*\n`: the
// last line feed of the white space after the name); -1 when none follows.
qsizetype mermaidBodyStart(QStringView text, qsizetype fence)
{
    qsizetype lastBreak = -1;
    for (qsizetype i = fence + 10; i < text.size() && jsIsWhiteSpace(text[i].unicode()); ++i) {
        if (text[i] == u'\n')
            lastBreak = i;
    }
    return lastBreak < 0 ? -1 : lastBreak + 1;
}

} // namespace

QStringList MermaidDiagramHelper::extractDiagrams(const QString& text, const QList<qsizetype>& fences)
{
    const FoundFences found{fences};
    const QStringView view(text);
    // The fence patterns read at the fences: a match starts at a fence that
    // "mermaid" follows, its body runs to the next fence. A name that only a
    // caseless pattern can read leaves the reading to the patterns.
    QList<qsizetype> openers;
    bool unsure = false;
    for (const qsizetype fence : fences) {
        const Named named = mermaidNamedAt(view, fence);
        unsure = unsure || named == Named::unsure;
        if (named == Named::yes)
            openers.append(fence);
    }
    QList<JsRegexMatch> matches;
    QList<QStringView> fenced;
    if (unsure) {
        fenced = fencedBodiesByPattern(text, matches);
    } else {
        qsizetype from = 0;
        for (const qsizetype opener : std::as_const(openers)) {
            if (opener < from)
                continue;
            const qsizetype bodyStart = mermaidBodyStart(view, opener);
            const qsizetype closer = bodyStart < 0 ? -1 : found.next(bodyStart);
            if (closer < 0)
                continue;
            fenced.append(view.sliced(bodyStart, closer - bodyStart));
            from = closer + 3;
        }
    }
    JsRegexMatch open;
    const auto openBody = [&]() -> std::optional<QStringView> {
        if (unsure)
            return openBodyByPattern(text, open);
        for (const qsizetype opener : std::as_const(openers)) {
            if (const qsizetype bodyStart = mermaidBodyStart(view, opener); bodyStart >= 0)
                return view.sliced(bodyStart);
        }
        return std::nullopt;
    };
    // A bare diagram starts at a line that opens one and runs on from there:
    // the lines before the first such line are read once, and not kept. Most
    // lines start with a character no first line starts with (read inline).
    const auto mayOpen = [](QStringView line) {
        if (line.isEmpty())
            return false;
        const char16_t first = line.front().unicode();
        if (first >= 0x80 || jsIsWhiteSpace(first))
            return true;
        const char16_t lower = aiLowerAscii(first);
        return lower >= u'a' && lower <= u'z' && (diagramFirstLetters() & (1u << (lower - u'a')));
    };
    std::list<QString> joined;
    QList<QStringView> lines;
    forEachKeptLine(
        view, found, joined,
        [&](QStringView line) {
            if (!lines.isEmpty() || (mayOpen(line) && isDiagramFirstLine(line)))
                lines.append(line);
            return true;
        },
        [&](const char16_t* at, const char16_t* end) { return lines.isEmpty() && !mayStartDiagramAt(at, end); });
    return diagramsOf(lines, fenced, openBody);
}

QStringList MermaidDiagramHelper::Testing::keptLines(const QString& text)
{
    std::list<QString> joined;
    QStringList lines;
    for (const QStringView line : ::keptLines(text, FencesInText{text}, joined))
        lines.append(line.toString());
    return lines;
}

bool MermaidDiagramHelper::looksLikeMermaid(const QString& text)
{
    const QString trimmed = jsTrim(text);
    if (trimmed.isEmpty())
        return false;
    if (fencedMermaid().hasMatch(trimmed) || openFencedMermaid().hasMatch(trimmed))
        return true;
    return isDiagramFirstLine(trimmed.section(u'\n', 0, 0));
}

QString MermaidDiagramHelper::wrapRawDiagrams(const QString& text)
{
    if (jsIsBlank(text))
        return text;
    const QStringList lines = text.split(u'\n');
    // Whether each line lies inside a mermaid fence, from the lines before it.
    QList<bool> insideFence(lines.size(), false);
    bool inside = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        insideFence[i] = inside;
        const QString t = jsTrim(lines[i]).toLower();
        if (t.startsWith(QStringLiteral("```mermaid")))
            inside = true;
        else if (t == u"```")
            inside = false;
    }
    QStringList out;
    qsizetype copied = 0;
    scanRawBlocks(lines, [&](qsizetype i) { return !insideFence[i]; }, [&](qsizetype start, qsizetype end) {
        out += lines.mid(copied, start - copied);
        const QStringList block = lines.mid(start, end - start);
        const QString source = sanitizeSource(block.join(u'\n'));
        if (source.isEmpty() || !isRenderableSource(source)) {
            out += block;
        } else {
            // A block runs on over blank lines; prose after the diagram is
            // kept behind the fence instead of going with the block.
            out += QStringList{QStringLiteral("```mermaid"), source, QStringLiteral("```")};
            out += block.mid(diagramLineCount(block));
        }
        copied = end;
    });
    out += lines.mid(copied);
    return out.join(u'\n');
}
