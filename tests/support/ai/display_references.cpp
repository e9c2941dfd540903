// The display rules read through their patterns, as the references the
// program's hand readers are held to. Test code only.

#include "support/ai/display_references.h"

#include "services/ai/turn/ai_activity_helper.h"
#include "services/ai/turn/ai_agent_work_block_helper.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/display/ai_chat_timeline_helper.h"
#include "services/ai/turn/ai_response_helper.h"
#include "services/ai/display/mermaid_diagram_helper.h"
#include "services/project/ai_confidential_asset_catalog.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace DisplayReference {
namespace {

// Long enough to be a paragraph of its own even without a final full stop.
constexpr int paragraphFlushLength = 72;

// Needs a keyword, a name, at least one more character and then ";", "{" or "}" at the end of the
// line. "return xy;" matches because the name can give up its last letter to the middle part,
// while "return x;" has nothing left for it.
const JsRegex& statementPattern()
{
    static const JsRegex re(u"^(?:const|final|var|let|class|function|return|if|for|while)\\s+\\w+.+[;{}]\\s*$");
    return re;
}

// Expects a line already trimmed, since both the prefixes and the pattern are tested at its very
// first character. The prefixes are case-sensitive and need no closing mark, so "import " alone
// settles the answer.
bool codeLineByPattern(QStringView t)
{
    static const QStringList starts = {
        QStringLiteral("import "), QStringLiteral("export "), QStringLiteral("package "),
        QStringLiteral("typedef "), QStringLiteral("Future<"), QStringLiteral("Widget "),
        QStringLiteral("void "),   QStringLiteral("async "),  QStringLiteral("await "),
        QStringLiteral("@override"),
    };
    for (const QString& start : starts) {
        if (t.startsWith(start))
            return true;
    }
    // The pattern can only match a line that holds one of these three characters, so other lines
    // skip the string copy and the regex.
    const bool endsLikeStatement = t.contains(u';') || t.contains(u'{') || t.contains(u'}');
    if (endsLikeStatement && statementPattern().hasMatch(t.toString()))
        return true;
    // Catches one-line bodies that start with no keyword, such as "onTap: () { go(); }".
    return t.contains(u'{') && t.contains(u'}') && t.contains(u'(');
}

// Expects a trimmed line. A list marker must be followed by white space, so "**Bold** text" and
// "1.5 times" stay prose while "- item" and "2) item" are structured; a quotation needs no blank
// after ">".
bool lineLooksStructuredByPattern(QStringView line)
{
    static const JsRegex heading(u"^#{1,6}\\s");
    static const JsRegex listItem(u"^([-*•]|\\d+[.)])\\s+");
    static const JsRegex quotation(u"^>\\s?");
    if (line.startsWith(QStringLiteral("```")))
        return true;
    const QString text = line.toString();
    return heading.hasMatch(text) || listItem.hasMatch(text) || quotation.hasMatch(text);
}

// Only the start of the line is tested, in any letter case. The colon belongs to the keyword:
// "Status: ok" is a work line, "Status is ok" is not.
const JsRegex& workLinePattern()
{
    static const JsRegex workLine(
        u"^(?:```|duration_ms:|explore:|run:|title:|status:|path:|id:|active:|done:|pending:|skipped:|"
        u"orvane-(?:thinking|status|activity|command|file|question|design))",
        JsRegex::CaseInsensitive);
    return workLine;
}

} // namespace

namespace {
bool isSentenceEndMark(QChar c)
{
    return c == u'.' || c == u'!' || c == u'?' || c == u'\u2026';
}

// `[.!?…]["”]?\s*$` on a text without white space at its end.
bool endsSentence(QStringView text)
{
    // back() may not be called on an empty view, so this check has to come first.
    if (text.isEmpty())
        return false;
    const QChar last = text.back();
    if (isSentenceEndMark(last))
        return true;
    // Accepts a mark inside a closing quote, as in "done.", straight or curly. The size check
    // keeps a lone quote from reading before the start of the view.
    return (last == u'"' || last == u'\u201d') && text.size() >= 2 && isSentenceEndMark(text.at(text.size() - 2));
}

} // namespace

// Walks the lines with one paragraph in progress in "pending". An empty line does not always end
// it: "Reading the file", an empty line, "and more." becomes "Reading the file and more.", because
// the first part is short and has no sentence end.
QString flowThinkingProseForDisplay(const QString& text)
{
    const QStringView trimmed = jsTrimmedView(text);
    if (trimmed.isEmpty())
        return {};
    QString output;
    QString pending;
    bool hasPending = false;
    const auto appendBlock = [&](QStringView block) {
        if (!output.isEmpty())
            output += QStringLiteral("\n\n");
        output += block;
    };
    // Only the flag is reset; the old text stays in "pending" until the next prose line overwrites
    // it. The paragraph is a view into "pending", so it must be copied to the output before that
    // happens.
    const auto flush = [&] {
        if (!hasPending)
            return;
        hasPending = false;
        const QStringView paragraph = jsTrimmedView(pending);
        if (!paragraph.isEmpty())
            appendBlock(paragraph);
    };
    for (const QStringView rawLine : trimmed.split(u'\n')) {
        const QStringView line = jsTrimmedView(rawLine);
        if (!line.isEmpty()) {
            if (lineLooksStructuredByPattern(line)) {
                // The paragraph in progress comes before this line in the text, so it has to be
                // written out first. Each structured line becomes a block of its own, so "- a" and
                // "- b" on adjacent lines end up with an empty line between them.
                flush();
                appendBlock(line);
            } else if (hasPending) {
                pending += u' ';
                pending += line;
            } else {
                pending = line.toString();
                hasPending = true;
            }
            continue;
        }
        if (!hasPending)
            continue;
        // An empty line counts as a real paragraph break if the text so far has 72 characters or
        // ends a sentence. Otherwise the paragraph stays open and the next prose line is joined to
        // it with a space.
        const QStringView soFar = jsTrimmedEndView(pending);
        if (soFar.size() >= paragraphFlushLength || endsSentence(soFar))
            flush();
    }
    // The trimmed text has no empty line at its end, so a last prose paragraph is still pending
    // here.
    flush();
    return output;
}

// Works in stages: fences go first, then single lines are dropped, then the remainder is judged as
// a whole and reflowed by flowThinkingProseForDisplay.
QString sanitizeThinkingProse(const QString& body)
{
    const QString stripped = AiChatDisplayHelper::stripCodeFences(body);
    if (stripped.isEmpty())
        return {};
    // Views into `stripped`; an empty one stands for a kept blank line.
    QList<QStringView> kept;
    for (const QStringView rawLine : QStringView(stripped).split(u'\n')) {
        // The kept line retains its indentation, which looksLikeCodeBlock can then see; the line
        // tests run on the fully trimmed form.
        const QStringView line = jsTrimmedEndView(rawLine);
        const QStringView t = jsTrimmedView(line);
        if (!t.isEmpty()) {
            if (workLinePattern().hasMatch(t.toString()))
                continue;
            if (codeLineByPattern(t))
                continue;
            // A blank line is kept only after a non-empty one, so runs shrink to one. This also
            // holds across dropped lines: "a", blank, "import x", blank, "b" leaves "a", one
            // blank, "b".
            kept.append(line);
        } else if (!kept.isEmpty() && !kept.last().isEmpty()) {
            kept.append(QStringView());
        }
    }
    while (!kept.isEmpty() && kept.last().isEmpty())
        kept.removeLast();
    while (!kept.isEmpty() && kept.first().isEmpty())
        kept.removeFirst();
    QString joined;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (i > 0)
            joined += u'\n';
        joined += kept.at(i);
    }
    joined = jsTrim(joined);
    // Lines that each passed alone may still look like code together, and then the whole body
    // yields nothing.
    if (joined.isEmpty() || AiChatDisplayHelper::looksLikeCodeBlock(joined))
        return {};
    return flowThinkingProseForDisplay(joined);
}


QString extractUserFacingSummary(const QString& text)
{
    using H = AiChatDisplayHelper;
    // The capture is greedy and runs to the end of the text, later headings included. A line break
    // must follow the heading, so a heading that is the last line of the trimmed text does not
    // match and the paragraph rule below decides.
    static const JsRegex heading(u"(?:^|\\n)(?:#{1,3}\\s*)?User-facing summary\\s*\\n+([\\s\\S]+)",
                                 JsRegex::CaseInsensitive);
    static const JsRegex paragraphBreak(u"\\n\\s*\\n");
    const QString trimmed = jsTrim(text);
    const JsRegexMatch match = heading.match(trimmed);
    if (match.hasMatch()) {
        const QString rest = jsTrim(match.capturedView(1));
        return rest.isEmpty() ? QString() : H::collapseRepeatedParagraphs(rest);
    }
    // Every paragraph not about the work, and the headings between two of them.
    QStringList pieces;
    for (const QString& piece : paragraphBreak.split(trimmed))
        if (!jsIsBlank(piece))
            pieces.append(jsTrim(piece));
    const auto answers = [](const QString& p) { return !H::isMetaParagraph(p); };
    // The two searches bracket the span to keep, from the first answering paragraph to the last.
    // Without any answer there is no span, so the function returns before either iterator is used.
    const auto first = std::find_if(pieces.cbegin(), pieces.cend(), answers);
    const auto last = std::find_if(pieces.crbegin(), pieces.crend(), answers);
    if (first == pieces.cend())
        return {};
    QStringList paragraphs;
    // The base of the reverse iterator lies one past the last answer, so that answer is included.
    // With work text, A, a work heading "## H", work text, B and a work heading "## End", the
    // result is A, "## H", B; "## End" lies outside the span.
    for (auto it = first; it != last.base(); ++it)
        if (answers(*it))
            paragraphs.append(H::collapseRepeatedExactCopy(*it));
        else if (it->startsWith(u'#'))
            paragraphs.append(*it);
    return H::collapseRepeatedParagraphs(paragraphs.join(QStringLiteral("\n\n")));
}

bool isProtectedFromAi(QStringView path)
{
    // Not anchored, so a match in a folder name anywhere in the path protects the files below it
    // as well.
    static const JsRegex skillAsset(u"(?:flutter(?:_app|_game)?_skill|web_skill|ux_ui_\\w+_skill|design_skill)",
                                    JsRegex::CaseInsensitive);
    // Tested against the last path segment as a whole: it must begin at the start or after a slash
    // and finish at the end of the path, as in "config/.env.local".
    static const JsRegex credential(
        u"(?:^|/)(?:\\.env(?:\\.[^/]+)?|firebase_options\\.dart|google-services\\.json|GoogleService-Info\\.plist|"
        u"key\\.properties|[^/]*firebase-adminsdk[^/]*\\.json|service[_-]?account[^/]*\\.json|"
        u"[^/]+\\.(?:jks|keystore|p12|pem|mobileprovision))$",
        JsRegex::CaseInsensitive);
    static const JsRegex markdown(u"(?:^|[/\\\\])[^/\\\\]+\\.md$", JsRegex::CaseInsensitive);
    QString text = path.toString();
    // The patterns and the "docs/" test expect forward slashes, so this conversion has to come
    // before them.
    text.replace(u'\\', u'/');
    text = jsTrim(text);
    // The whole path is compared, so this exempts the README at the root in any letter case;
    // "lib/README.md" still reaches the Markdown pattern.
    if (text.isEmpty() || text.compare(u"readme.md", Qt::CaseInsensitive) == 0)
        return false;
    // A docs page: "docs/", a folder and a file.
    if (text.toLower().startsWith(u"docs/") && text.split(u'/', Qt::SkipEmptyParts).size() >= 3)
        return false;
    // The exemptions above must stay ahead of the Markdown pattern, which would catch them too.
    // "docs/guide/intro.md" has three parts and has already returned false; "docs/intro.md" has
    // two and is protected as Markdown.
    if (AiConfidentialAssetCatalog::isConfidentialPath(text))
        return true;
    return skillAsset.hasMatch(text) || credential.hasMatch(text) || markdown.hasMatch(text);
}

QString preserveMermaidFencesOnly(const QString& text)
{
    // Without the multiline flag "$" means the end of the text, so a fence that is still unclosed
    // reaches to the end. The body is lazy and stops at the first closing fence on a new line.
    static const JsRegex fence(u"```(\\w+)?\\s*\\n([\\s\\S]*?)(?:\\n```|$)", JsRegex::CaseInsensitive);
    return fence.replaceAll(text, [](const JsRegexMatch& m) {
        // A mermaid block is put back whole, with its fences. A fence without a language captures
        // nothing here and is removed like any other language.
        return m.captured(1).toLower() == u"mermaid" ? m.captured() : QString();
    });
}

bool isDiagramFirstLine(const QString& line)
{
    // "flowchart" and "graph" need a direction, so "graph LR" matches and "graph" alone does not.
    // The closing word bound rejects longer words: "pie title Pets" matches, "pieces" does not.
    static const JsRegex firstLine(
        u"^\\s*(?:(?:flowchart|graph)\\s+(?:TD|TB|BT|RL|LR)\\b|sequenceDiagram|classDiagram|stateDiagram(?:-v2)?|"
        u"erDiagram|journey|gantt|pie|gitGraph|mindmap|timeline|quadrantChart|requirementDiagram|kanban|"
        u"architecture-beta|C4Context|C4Container|C4Component|C4Dynamic|C4Deployment|sankey-beta|xychart-beta|"
        u"block-beta)\\b",
        JsRegex::CaseInsensitive);
    return firstLine.hasMatch(line);
}

QString normalizeTodoLabel(const QString& label)
{
    static const JsRegex emptyParens(QStringLiteral("\\(\\s*\\)"));
    static const JsRegex spaces(QStringLiteral("\\s{2,}"));
    static const JsRegex spaceBeforePunctuation(QStringLiteral("\\s+([,.])"));
    if (jsIsBlank(label))
        return label;
    // The order matters, as each step can leave work for the next. "Fix bug () , then test" loses
    // "()" and has two spaces, these become one, and the blank before the comma goes last: "Fix
    // bug, then test".
    QString text = emptyParens.replaceAll(jsTrim(label), u"");
    text = spaces.replaceAll(text, u" ");
    text = spaceBeforePunctuation.replaceAll(text, [](const JsRegexMatch& m) { return m.captured(1); });
    // Removing "()" at the end of a label can expose a blank there, as in "Run tests ()", so the
    // text is trimmed again.
    return jsTrim(text);
}

// The order of the tests decides labels with several kinds of word. "Verify the fix" is verify,
// "Read and update the page" is update, "Search and create a page" is explore, and "Add a test" is
// update because the writing words come before the checking ones.
AiChatDisplayHelper::StepKind inferStepKind(const QString& label)
{
    using Kind = AiChatDisplayHelper::StepKind;
    static const JsRegex verifyWords(u"\\b(?:verify|validate|lint|analyze|analyse)\\b");
    static const JsRegex changeWords(u"\\b(?:update|edit|modify|replace|implement|fix)\\b");
    static const JsRegex exploreWords(u"\\b(?:explore|read|inspect|grep|search)\\b");
    static const JsRegex writeWords(u"\\b(?:add|create|write)\\b");
    static const JsRegex checkWords(u"\\b(?:check|test)\\b");
    // The patterns carry no case flag and rely on this lowering. They match whole words, so
    // "updated" does not count as "update".
    const QString lower = label.toLower();
    if (verifyWords.hasMatch(lower))
        return Kind::verify;
    const bool change = changeWords.hasMatch(lower);
    if (exploreWords.hasMatch(lower) && !change)
        return Kind::explore;
    if (change || writeWords.hasMatch(lower))
        return Kind::update;
    if (checkWords.hasMatch(lower))
        return Kind::verify;
    return Kind::other;
}

// The label must be a single line with a dash, hyphen or colon after the verb. "Explore: a.dart,
// b.dart" gives "a.dart, b.dart"; "Explore the code" gives nullopt.
std::optional<QString> listStepItems(const QString& label)
{
    static const JsRegex listStep(QStringLiteral("^(?:explore|update)\\s*[\u2014\\-:]\\s*(.+)$"),
                                  JsRegex::CaseInsensitive);
    const JsRegexMatch match = listStep.match(label);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QStringList pathsInLabel(const QString& label)
{
    // A path must begin the label or follow white space, "(", a dash or a hyphen, and that
    // character is part of the match. The word bound at the end makes the engine pass over a
    // shorter extension, so "app.json" is not read as "app.js".
    static const JsRegex path(QStringLiteral("(?:^|[\\s(\u2014-])(?:[\\w.-]+/)*[\\w.-]+\\.(?:html?|css|js|mjs|dart|yaml|yml|"
                                             "json|kt|swift|xml|gradle|ts|tsx|jsx|vue)\\b"),
                              JsRegex::CaseInsensitive);
    static const JsRegex lead(QStringLiteral("^[\\s(\u2014-]+"));
    QStringList paths;
    for (const JsRegexMatch& match : path.allMatches(label)) {
        // Takes off the separator matched in front of the path: "Update (lib/main.dart)" matches
        // "(lib/main.dart" and yields "lib/main.dart". Repeated paths are kept as often as they
        // occur.
        QString found = lead.replaceAll(match.captured(0), u"");
        found.replace(u'\\', u'/');
        found = jsTrim(found);
        if (found.startsWith(u'/'))
            found.remove(0, 1);
        if (!found.isEmpty())
            paths.append(found);
    }
    return paths;
}

QList<qsizetype> designBriefHeadingEnds(const QString& text)
{
    // The match takes in the line break and any empty lines behind the heading, so the end is
    // where the body starts. For "## Design brief", two line breaks and "Text" it is 17, the
    // offset of "T".
    static const JsRegex heading(u"(?:^|\\n)#{1,3}\\s*design\\s+brief\\s*\\n", JsRegex::CaseInsensitive);
    QList<qsizetype> ends;
    for (const JsRegexMatch& m : heading.allMatches(text))
        ends.append(m.end());
    return ends;
}

// The offset returned is that of the line break before the heading or fence, so the section
// excludes it: "Body", a line break and "## Next" gives 4 from offset 0. Headings of four or more
// "#" do not end a section.
qsizetype sectionEnd(const QString& text, qsizetype from, bool fenceEnds)
{
    static const JsRegex heading(u"\\n#{1,3}\\s");
    static const JsRegex headingOrFence(u"\\n#{1,3}\\s|\\n```");
    const JsRegexMatch end = (fenceEnds ? headingOrFence : heading).match(text, from);
    return end.hasMatch() ? end.start() : text.size();
}

qsizetype designHeadingEnd(const QString& text)
{
    // Blanks are limited to spaces and tabs so that the match stays on one line, and its end lies
    // before the line break, unlike in designBriefHeadingEnds. "## Design system" fails, as
    // nothing else may follow on the line.
    static const JsRegex heading(u"^#{1,3}[ \\t]*Design(?:[ \\t]+brief)?[ \\t]*$",
                                 JsRegex::Multiline | JsRegex::CaseInsensitive);
    const JsRegexMatch match = heading.match(text);
    return match.hasMatch() ? match.end() : -1;
}

QList<AiAgentWorkBlockHelper::Block> closedThinkingBlocks(const QString& text)
{
    // The body is lazy and ends at the first three backticks, even in the middle of a line. Text
    // without a closer gives no block here; openThinking covers that case.
    static const JsRegex closed(u"```(?:orvane-thinking|thinking)\\s*\\n([\\s\\S]*?)```", JsRegex::Multiline);
    QList<AiAgentWorkBlockHelper::Block> blocks;
    for (const JsRegexMatch& m : closed.allMatches(text))
        blocks.append({m.start(), m.end(), m.captured(1)});
    return blocks;
}

AiAgentWorkBlockHelper::OpenThinking openThinking(const QString& text)
{
    static const JsRegex opener(u"```(?:orvane-thinking|thinking)\\s*\\n", JsRegex::Multiline);
    static const JsRegex bareOpener(u"```(?:orvane-thinking|thinking)\\s*$");
    AiAgentWorkBlockHelper::OpenThinking result;
    const JsRegexMatch last = opener.lastMatch(text);
    if (!last.hasMatch()) {
        // With a bare opener there is no body yet, so only the flag is set and the other fields
        // keep their defaults. parseBySearching checks openerStart before it reads a body.
        result.isOpen = bareOpener.hasMatch(jsTrimEnd(text));
        return result;
    }
    const QString behind = text.mid(last.end());
    // Any fence at the start of a later line counts as the closer, and the default result is
    // returned.
    if (behind.contains(QStringLiteral("\n```")))
        return result;
    result.isOpen = true;
    result.openerStart = last.start();
    result.body = behind;
    return result;
}

ParsedAiChatDisplay parseBySearching(const QString& text, const AiChatDisplayHelper::ParseOptions& options)
{
    using H = AiChatDisplayHelper;
    const bool streaming = options.isStreaming;
    if (jsIsBlank(text))
        return ParsedAiChatDisplay::empty(streaming);
    ParsedAiChatDisplay display;
    display.isStreaming = streaming;

    for (const AiAgentWorkBlockHelper::Block& block : closedThinkingBlocks(text)) {
        // This is the program's sanitizer, not the reference of the same name in this namespace;
        // the same goes for every call through H. What this function varies is how the stages find
        // their parts.
        const QString prose = H::sanitizeThinkingProse(block.body);
        if (!prose.isEmpty())
            display.thinkingBlocks.append(prose);
    }
    if (streaming) {
        const AiAgentWorkBlockHelper::OpenThinking open = openThinking(text);
        display.isThinkingBlockOpen = open.isOpen;
        if (open.isOpen && open.openerStart >= 0)
            display.liveThinking = H::sanitizeThinkingProse(open.body);
    }

    // These stay empty for a log-only parse, which the code below relies on: no diagrams are then
    // added, and the file count comes from the cards alone.
    AiResponseArtifacts artifacts;
    QStringList diagrams;
    QString summaryProse;
    if (!options.processLogOnly) {
        display.questions = H::extractQuestions(text);
        display.designBrief = H::parseDesignBrief(text, streaming);
        display.report = H::parseReport(text, streaming);
        artifacts = AiResponseHelper::parse(text);
        diagrams = MermaidDiagramHelper::extractDiagrams(text);
        summaryProse = H::summaryProse(text, streaming);
    }

    const QList<AiActivityPositionedMatch> positioned = AiActivityHelper::parsePositioned(
        text, options.existingFiles, options.fileBaselines, options.fileDiffCache, streaming);
    // The full list, status entries included, feeds the checklist, while display.activities leaves
    // them out. Both must be filled before the timeline, steps and summary are built from them.
    QList<AiActivityItem> all;
    for (const AiActivityPositionedMatch& match : positioned) {
        all.append(match.item);
        if (match.item.kind() != AiActivityKind::status)
            display.activities.append(match.item);
    }
    display.timeline = AiChatTimelineHelper::buildFromPositioned(display.activities, positioned, streaming, text);
    display.statusSteps = H::resolveStatusSteps(all, streaming, options.projectTypeId, text);
    display.streamingStatusLabel = H::streamingStatusLabel(display.statusSteps, streaming);

    if (!options.processLogOnly) {
        display.visibleSummary = H::buildSummaryText(display.activities, !display.questions.isEmpty(),
                                                     options.includeDeliveryFallback, streaming, text, summaryProse);
        diagrams = H::resolveMermaidDiagrams(std::move(diagrams), display.visibleSummary);
    }
    // A diagram the timeline already shows is not listed a second time; sources are compared as
    // exact text.
    QStringList timelineSources;
    for (const AiChatTimelineItem& item : display.timeline)
        if (const auto* mermaid = std::get_if<AiChatTimelineMermaid>(&item))
            timelineSources.append(mermaid->source);
    for (const QString& diagram : diagrams)
        if (!timelineSources.contains(diagram))
            display.mermaidDiagrams.append(diagram);

    int fileCards = 0;
    for (const AiActivityItem& item : display.activities)
        if (item.kind() == AiActivityKind::fileDiff)
            ++fileCards;
    // The larger count is taken, not the sum, since a file may appear both as a card and as an
    // artifact: 2 cards and 3 artifact files give 3.
    display.fileChangeCount = std::max(fileCards, int(artifacts.files.size()));
    display.hasFileChanges = display.fileChangeCount > 0;
    display.hasDesign = !options.processLogOnly && !artifacts.designText.isEmpty();
    return display;
}

QList<AiStatusStep> dedupeStatusSteps(const QList<AiStatusStep>& steps)
{
    QList<AiStatusStep> kept;
    for (const AiStatusStep& step : steps) {
        bool merged = false;
        for (AiStatusStep& earlier : kept)
            if (earlier.label == step.label) {
                // The whole step is replaced but keeps its place: A active, B, A done becomes A
                // done, B. Since "kept" holds a label at most once, no more than one entry
                // changes.
                earlier = step;
                merged = true;
            }
        if (!merged)
            kept.append(step);
    }
    return kept;
}

namespace {
QString normalizedPath(const QString& path)
{
    QString text = jsTrim(path);
    text.replace(u'\\', u'/');
    return text.startsWith(u'/') ? text.mid(1) : text;
}

QString fileNameOf(const QString& normalized)
{
    // Without a slash lastIndexOf gives -1 and the whole text is the name. A path that ends in a
    // slash has an empty name, which the callers have to rule out.
    return normalized.mid(normalized.lastIndexOf(u'/') + 1);
}

// Whether work on `paths` answers a step label: a path the label names is
// one of them or has a file name one of them has; a label that names no path
// holds one of their file names, letter case aside.
bool workMatchesLabel(const QString& label, const QStringList& labelPaths, const QStringList& paths)
{
    for (const QString& labelPath : labelPaths)
        for (const QString& path : paths) {
            const QString a = normalizedPath(labelPath);
            const QString b = normalizedPath(path);
            // A label naming "main.dart" is answered by work on "lib/main.dart". The empty check
            // keeps two paths that both end in a slash from matching through their empty names.
            if (a == b || (!fileNameOf(a).isEmpty() && fileNameOf(a) == fileNameOf(b)))
                return true;
        }
    if (!labelPaths.isEmpty())
        return false;
    // Reached by labels in which pathsInLabel found nothing, for instance because the extension is
    // not in its list: "Update Dockerfile" is answered by "docker/Dockerfile".
    for (const QString& path : paths) {
        const QString name = fileNameOf(normalizedPath(path)).toLower();
        if (!name.isEmpty() && label.toLower().contains(name))
            return true;
    }
    return false;
}

bool stepSatisfied(const QString& label, const QList<AiActivityItem>& activities, const QStringList& editedPaths)
{
    using Kind = AiChatDisplayHelper::StepKind;
    const Kind kind = inferStepKind(label);
    if (kind == Kind::other)
        return false;
    if (kind == Kind::verify) {
        // Any successful command answers a verify step; the label is not compared with the
        // command.
        for (const AiActivityItem& item : activities)
            if (item.kind() == AiActivityKind::command && item.command()->isSuccess)
                return true;
        return false;
    }
    const QStringList labelPaths = pathsInLabel(label);
    QStringList explored;
    QStringList settledCards;
    for (const AiActivityItem& item : activities) {
        if (item.kind() == AiActivityKind::explore && item.explore()->target && !item.explore()->target->isEmpty())
            explored.append(*item.explore()->target);
        // A card still streaming is unfinished work and does not complete a step.
        if (item.kind() == AiActivityKind::fileDiff && !item.fileDiff()->isStreaming)
            settledCards.append(item.fileDiff()->path);
    }
    if (kind == Kind::explore)
        return workMatchesLabel(label, labelPaths, explored);
    // Edited paths count only for a label that names a path. A label without one needs a settled
    // card whose file name it contains.
    return workMatchesLabel(label, labelPaths, settledCards)
           || (!labelPaths.isEmpty() && workMatchesLabel(label, labelPaths, editedPaths));
}
} // namespace

QList<AiStatusStep> reconcileStatusWithActivities(const QList<AiStatusStep>& steps,
                                                  const QList<AiActivityItem>& activities, bool isStreaming,
                                                  const QStringList& editedPaths)
{
    QList<AiStatusStep> result = steps;
    // With no work to compare against, the steps keep their flags exactly, the active one
    // included.
    if (result.isEmpty() || (activities.isEmpty() && editedPaths.isEmpty()))
        return result;
    for (AiStatusStep& step : result)
        if (!step.isFinished() && stepSatisfied(step.label, activities, editedPaths)) {
            step.done = true;
            step.active = false;
        }
    if (!isStreaming)
        return result;
    // While streaming, the first unfinished step becomes the one active step: A done, B, C active
    // turns into A done, B active, C. If every step is finished, the flags are left alone.
    qsizetype first = -1;
    for (qsizetype i = 0; i < result.size() && first < 0; ++i)
        if (!result[i].isFinished())
            first = i;
    if (first >= 0)
        for (qsizetype i = 0; i < result.size(); ++i)
            result[i].active = i == first;
    return result;
}

QList<AiStatusStep> finalizeStatusSteps(const QList<AiStatusStep>& steps, bool isStreaming)
{
    QList<AiStatusStep> result = steps;
    bool anyProgress = false;
    for (const AiStatusStep& step : steps)
        anyProgress = anyProgress || step.active || step.done || step.skipped;
    // A list in which nothing was started, done or skipped is left as it is, even when the reply
    // is over. One step with progress is enough to complete the others: A done, B untouched
    // becomes both done.
    if (isStreaming || !anyProgress)
        return result;
    for (AiStatusStep& step : result)
        if (!step.skipped) {
            step.done = true;
            step.active = false;
        }
    return result;
}

namespace {

enum class WorkBlockKind { fileDiff, explore, shell };

// One block as found in the message, before its content is read. The start is an offset into the
// whole message and later becomes the position of its items.
struct WorkBlock {
    WorkBlockKind kind;
    qsizetype start = 0;
    QString text; // the block alone, opener through closer (or the text's end)
    QString path; // file diffs: the path attribute as blocks compare it
    bool open = false;
};

QString comparedPath(QString path)
{
    path = jsTrim(path);
    path.replace(u'\\', u'/');
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    return path;
}

} // namespace

QList<AiActivityPositionedMatch> workLogPositioned(const QString& text, const AiFileTextMap& existingFiles,
                                                   const AiFileTextMap& fileBaselines, bool isStreaming)
{
    if (jsIsBlank(text))
        return {};
    QList<WorkBlock> blocks;
    // Runs once per kind. Only the file diff patterns are read for a path in their first capture,
    // which is why the caller says whether there is one.
    const auto find = [&](WorkBlockKind kind, const JsRegex& closed, const JsRegex& open, bool hasPath) {
        qsizetype lastEnd = 0;
        for (const JsRegexMatch& m : closed.allMatches(text)) {
            blocks.append({kind, m.start(), m.captured(0), hasPath ? comparedPath(m.captured(1)) : QString(), false});
            lastEnd = m.end();
        }
        // The block still open is the one after the last closed block.
        if (!isStreaming)
            return;
        // Searching from the end of the last closed block keeps the opener of a closed block from
        // being reported again as open. An open block takes all the text that remains.
        if (const JsRegexMatch m = open.match(text, lastEnd); m.hasMatch())
            blocks.append({kind, m.start(), text.sliced(m.start()), hasPath ? comparedPath(m.captured(1)) : QString(),
                           true});
    };
    find(WorkBlockKind::fileDiff, AiActivityHelper::cursorFileDiffClosed(), AiActivityHelper::cursorFileDiffOpen(),
         true);
    find(WorkBlockKind::explore, AiActivityHelper::cursorExploreClosed(), AiActivityHelper::cursorExploreOpen(), false);
    find(WorkBlockKind::shell, AiActivityHelper::cursorShellClosed(), AiActivityHelper::cursorShellOpen(), false);
    // Blocks were gathered kind by kind, so this restores text order. It must come before the
    // loops below, where "first card" and "last block" are decided by index.
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const WorkBlock& a, const WorkBlock& b) { return a.start < b.start; });

    // Each block read alone: a text of one block leaves the reader nothing to
    // merge or order.
    QList<QList<AiActivityItem>> itemsOf;
    QHash<QString, qsizetype> lastBlockOfId;
    // Every block adds a list, even an empty one, so that itemsOf and blocks share their indexes.
    // A later block with the same command id overwrites the entry and so wins.
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        QList<AiActivityItem> items =
            AiActivityHelper::parse(blocks[i].text, existingFiles, fileBaselines, nullptr, blocks[i].open);
        if (blocks[i].kind == WorkBlockKind::shell && !items.isEmpty() && !items[0].command()->blockId.isEmpty())
            lastBlockOfId[items[0].command()->blockId] = i;
        itemsOf.append(std::move(items));
    }

    QList<AiActivityPositionedMatch> result;
    QSet<QString> cardPaths;
    // A second pass is needed because the last block of an id is known only after all have been
    // read. If blocks 1 and 3 share an id, block 1 is skipped and block 3 stays at its own
    // position.
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const WorkBlock& block = blocks[i];
        for (const AiActivityItem& item : itemsOf[i]) {
            if (block.kind == WorkBlockKind::fileDiff) {
                // The path is claimed when an item is placed, so a diff block that yields no item
                // does not hide a later card for the same path.
                if (cardPaths.contains(block.path))
                    continue;
                cardPaths.insert(block.path);
            }
            if (block.kind == WorkBlockKind::shell && !item.command()->blockId.isEmpty()
                && lastBlockOfId.value(item.command()->blockId) != i)
                continue;
            result.append({block.start, item});
        }
    }
    return result;
}

} // namespace DisplayReference
