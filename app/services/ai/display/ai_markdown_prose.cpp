/*
 * Turns an assistant's Markdown into what the chat paints, either as light segments or as fully
 * rendered blocks. choose enriches the text first and then picks the mode. The light path cuts
 * text with regular expressions, first at fences and then at inline code. The full path parses
 * with cmark, edits the tree for emoji, links and images, and emits HTML interrupted by Mermaid
 * diagrams. The functions keep no state between calls apart from patterns and an emoji table built
 * on first use.
 */
#include "services/ai/display/ai_markdown_prose.h"

#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/display/ai_markdown_code_fence_helper.h"
#include "services/ai/display/mermaid_diagram_helper.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QHash>
#include <QRegularExpression>

#include <cstdlib>

namespace {

// A marker counts only at the text's start or after a line break, with optional whitespace before
// it. Bullets, numbers, quotes and headings also need whitespace after the marker, so "- item"
// matches and "-5" does not; a fence or a table pipe needs none.
const QRegularExpression& richMarkdownHint()
{
    static const QRegularExpression pattern(QStringLiteral("(^|\\n)\\s*(#{1,6}\\s|[-*\u2022]\\s|\\d+[.)]\\s|```|>\\s|\\|)"));
    return pattern;
}

// Capture 1 is the language word, capture 2 the body. The lazy body ends at the nearest closing
// fence, so two blocks never merge into one. An unclosed fence, common while a reply is still
// streaming, does not match and stays prose.
const QRegularExpression& fencePattern()
{
    static const QRegularExpression pattern(QStringLiteral("```(\\w*)\\n?([\\s\\S]*?)```"),
                                            QRegularExpression::MultilineOption);
    return pattern;
}

// A span needs at least one character and cannot cross a line break, so a stray backtick cannot
// turn the following lines into code.
const QRegularExpression& inlineCodePattern()
{
    static const QRegularExpression pattern(QStringLiteral("`([^`\\n]+)`"));
    return pattern;
}

const QRegularExpression& emojiPattern()
{
    static const QRegularExpression pattern(QStringLiteral(":([a-z0-9_+-]+):"), QRegularExpression::MultilineOption);
    return pattern;
}

// Keys are the names without their colons, as emojiPattern captures them. Only lower-case names
// can ever be looked up, so a key with capitals would never be found.
const QHash<QString, QString>& emojiTable()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("+1"), QStringLiteral("\U0001F44D")},
        {QStringLiteral("-1"), QStringLiteral("\U0001F44E")},
        {QStringLiteral("thumbsup"), QStringLiteral("\U0001F44D")},
        {QStringLiteral("thumbsdown"), QStringLiteral("\U0001F44E")},
        {QStringLiteral("rocket"), QStringLiteral("\U0001F680")},
        {QStringLiteral("tada"), QStringLiteral("\U0001F389")},
        {QStringLiteral("sparkles"), QStringLiteral("\u2728")},
        {QStringLiteral("white_check_mark"), QStringLiteral("\u2705")},
        {QStringLiteral("heavy_check_mark"), QStringLiteral("\u2714\uFE0F")},
        {QStringLiteral("x"), QStringLiteral("\u274C")},
        {QStringLiteral("warning"), QStringLiteral("\u26A0\uFE0F")},
        {QStringLiteral("bug"), QStringLiteral("\U0001F41B")},
        {QStringLiteral("fire"), QStringLiteral("\U0001F525")},
        {QStringLiteral("bulb"), QStringLiteral("\U0001F4A1")},
        {QStringLiteral("memo"), QStringLiteral("\U0001F4DD")},
        {QStringLiteral("wrench"), QStringLiteral("\U0001F527")},
        {QStringLiteral("hammer"), QStringLiteral("\U0001F528")},
        {QStringLiteral("gear"), QStringLiteral("\u2699\uFE0F")},
        {QStringLiteral("lock"), QStringLiteral("\U0001F512")},
        {QStringLiteral("key"), QStringLiteral("\U0001F511")},
        {QStringLiteral("eyes"), QStringLiteral("\U0001F440")},
        {QStringLiteral("construction"), QStringLiteral("\U0001F6A7")},
        {QStringLiteral("zap"), QStringLiteral("\u26A1")},
        {QStringLiteral("package"), QStringLiteral("\U0001F4E6")},
        {QStringLiteral("art"), QStringLiteral("\U0001F3A8")},
        {QStringLiteral("recycle"), QStringLiteral("\u267B\uFE0F")},
        {QStringLiteral("boom"), QStringLiteral("\U0001F4A5")},
        {QStringLiteral("question"), QStringLiteral("\u2753")},
        {QStringLiteral("exclamation"), QStringLiteral("\u2757")},
        {QStringLiteral("information_source"), QStringLiteral("\u2139\uFE0F")},
        {QStringLiteral("arrow_right"), QStringLiteral("\u27A1\uFE0F")},
        {QStringLiteral("point_right"), QStringLiteral("\U0001F449")},
        {QStringLiteral("rotating_light"), QStringLiteral("\U0001F6A8")},
        {QStringLiteral("hourglass"), QStringLiteral("\u231B")},
        {QStringLiteral("clipboard"), QStringLiteral("\U0001F4CB")},
        {QStringLiteral("pushpin"), QStringLiteral("\U0001F4CC")},
        {QStringLiteral("link"), QStringLiteral("\U0001F517")},
        {QStringLiteral("mag"), QStringLiteral("\U0001F50D")},
        {QStringLiteral("book"), QStringLiteral("\U0001F4D6")},
        {QStringLiteral("computer"), QStringLiteral("\U0001F4BB")},
        {QStringLiteral("test_tube"), QStringLiteral("\U0001F9EA")},
        {QStringLiteral("broom"), QStringLiteral("\U0001F9F9")},
        {QStringLiteral("smile"), QStringLiteral("\U0001F604")},
        {QStringLiteral("heart"), QStringLiteral("\u2764\uFE0F")},
        {QStringLiteral("star"), QStringLiteral("\u2B50")},
        {QStringLiteral("chart_with_upwards_trend"), QStringLiteral("\U0001F4C8")},
    };
    return table;
}

// Moves a node's children before it and frees it: a link or image that
// shows only its text.
void unwrap(cmark_node* node)
{
    // Each child is moved directly in front of the node, which keeps the children's order. The
    // loop must empty the node before it is freed, because freeing a node frees its remaining
    // children too.
    while (cmark_node* child = cmark_node_first_child(node))
        cmark_node_insert_before(node, child);
    cmark_node_free(node);
}

// Only the first word of the info string names the language: "cpp title=x" gives "cpp". A block
// without an info string gives an empty word.
QString fenceWord(cmark_node* codeBlock)
{
    const char* info = cmark_node_get_fence_info(codeBlock);
    const QString text = QString::fromUtf8(info ? info : "").trimmed();
    return text.section(QRegularExpression(QStringLiteral("\\s")), 0, 0);
}

QString renderHtml(cmark_node* node, cmark_llist* extensions)
{
    // cmark hands over a malloc'ed buffer, so it is released with free, not delete. The default
    // options are what keep raw HTML out of the output; adding the unsafe option would let it
    // through.
    char* html = cmark_render_html(node, CMARK_OPT_DEFAULT, extensions);
    QString text = QString::fromUtf8(html);
    std::free(html);
    return text;
}

} // namespace

bool AiMarkdownProse::hasRichMarkdownHint(const QString& text)
{
    return richMarkdownHint().match(text).hasMatch();
}

bool AiMarkdownProse::shouldDeferRichPaint(const QString& markdown, bool isStreaming)
{
    // The limit is inclusive: 1199 code units paint full at once, 1200 are deferred. Streaming
    // text is never deferred here, since choose already keeps it light.
    return !isStreaming && markdown.size() >= aiRichPaintDeferLength;
}

AiMarkdownSummaryChoice AiMarkdownProse::choose(const QString& markdown, bool isStreaming, bool richPaintReady)
{
    // The hint is tested on the enriched text, so a fence added by the enrichment counts as rich
    // formatting even if the original was plain.
    const QString enriched = AiMarkdownCodeFenceHelper::enrichForChat(markdown);
    const bool rich = hasRichMarkdownHint(enriched);
    if (isStreaming || !richPaintReady) {
        // The hint sees fences only at a line start. This wider test also catches one in the
        // middle of a line, whose contents must not be reflowed as prose.
        const bool fenced = enriched.contains(QStringLiteral("```"));
        return {false, rich || fenced ? enriched : AiChatDisplayHelper::flowThinkingProseForDisplay(enriched), false};
    }
    return {true, rich ? enriched.trimmed() : AiChatDisplayHelper::flowThinkingProseForDisplay(enriched), true};
}

// For "Run:", a sh fence holding "ls" and then "Done", the result is prose "Run:" with its line
// break, code "ls", and prose "Done" with the line break before it. The language word is dropped.
QList<AiMarkdownProse::Segment> AiMarkdownProse::styledProseSegments(const QString& text)
{
    const QString trimmed = text.trimmed();
    QList<Segment> segments;
    if (trimmed.isEmpty())
        return segments;
    qsizetype last = 0;
    for (auto it = fencePattern().globalMatch(trimmed); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart() > last)
            segments.append({Segment::Kind::prose, trimmed.mid(last, match.capturedStart() - last)});
        const QString body = match.captured(2).trimmed();
        if (!body.isEmpty())
            segments.append({Segment::Kind::code, body});
        // Advanced even for an empty fence, so that its backticks do not reappear in the next
        // prose segment.
        last = match.capturedEnd();
    }
    if (last < trimmed.size())
        segments.append({Segment::Kind::prose, trimmed.mid(last)});
    // Reached when the text holds nothing but empty fences. Showing the raw text keeps a non-blank
    // message from appearing empty.
    if (segments.isEmpty())
        segments.append({Segment::Kind::prose, trimmed});
    return segments;
}

// "Use `ls` now" gives "Use ", code "ls" and " now"; the backticks are lost but the spaces beside
// them stay. A blank segment gives an empty list.
QList<AiMarkdownProse::Run> AiMarkdownProse::proseRuns(const QString& segment)
{
    const QString trimmed = segment.trimmed();
    QList<Run> runs;
    qsizetype last = 0;
    for (auto it = inlineCodePattern().globalMatch(trimmed); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart() > last)
            runs.append({trimmed.mid(last, match.capturedStart() - last), false});
        runs.append({match.captured(1), true});
        last = match.capturedEnd();
    }
    if (last < trimmed.size())
        runs.append({trimmed.mid(last), false});
    return runs;
}

std::optional<QUrl> AiMarkdownProse::openableLinkTarget(const QString& target)
{
    const QString text = target.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    if (url.scheme().isEmpty()) {
        url = QUrl(text.startsWith(QStringLiteral("//")) ? QStringLiteral("https:") + text
                                                          : QStringLiteral("https://") + text,
                   QUrl::StrictMode);
        if (!url.isValid())
            return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    // This is an allow list, so schemes such as "javascript" or "file" give no target, and render
    // then shows the link as plain text.
    if (scheme != u"http" && scheme != u"https" && scheme != u"mailto")
        return std::nullopt;
    return url;
}

QString AiMarkdownProse::withEmoji(const QString& text)
{
    if (!text.contains(u':'))
        return text;
    QString result;
    qsizetype last = 0;
    for (auto it = emojiPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto found = emojiTable().constFind(match.captured(1));
        // An unknown name leaves last where it is, so the text is copied unchanged with the next
        // slice. In "Ship :rocket: at 10:30:45" the rocket is replaced, while ":30:" matches the
        // pattern but not the table and survives.
        if (found == emojiTable().constEnd())
            continue;
        result += QStringView(text).sliced(last, match.capturedStart() - last);
        result += *found;
        last = match.capturedEnd();
    }
    result += QStringView(text).sliced(last);
    return result;
}

// The first matching child decides: if its source is blank, later children are not tried. The
// class test is a case-sensitive substring search, so other classes may stand beside it.
std::optional<QString> AiMermaidMarkdownBuilder::mermaidSourceFromPre(const QList<AiMarkdownPreChild>& children)
{
    for (const AiMarkdownPreChild& child : children) {
        if (!child.isElement || child.tag != u"code")
            continue;
        if (!child.classAttribute.contains(QStringLiteral("language-mermaid")))
            continue;
        const QString source = child.textContent.trimmed();
        if (source.isEmpty())
            return std::nullopt;
        return source;
    }
    return std::nullopt;
}

// No result means the caller should treat the block as ordinary code; render then puts it into the
// HTML.
std::optional<QString> AiMermaidMarkdownBuilder::diagramSourceFor(const QList<AiMarkdownPreChild>& children)
{
    const std::optional<QString> source = mermaidSourceFromPre(children);
    if (!source || !MermaidDiagramHelper::isRenderableSource(*source))
        return std::nullopt;
    return source;
}

QList<AiMarkdownBlock> AiChatMarkdownRenderer::render(const QString& markdown)
{
    // The extensions must be registered before they can be found by name, and attached before any
    // text is fed, or tables and the like would parse as plain paragraphs.
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    const QByteArray utf8 = markdown.toUtf8();
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    cmark_node* document = cmark_parser_finish(parser);
    // The parser splits text at characters such as underscores. Without joining the pieces,
    // ":white_check_mark:" would be spread over several nodes and withEmoji would not recognise
    // it.
    cmark_consolidate_text_nodes(document);

    // Links and images are only collected during the walk, because removing nodes under a running
    // iterator would break it.
    QList<cmark_node*> toUnwrap;
    cmark_iter* iter = cmark_iter_new(document);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        // Containers are also reported on exit. Handling both events would list a link twice and
        // free it twice.
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node* node = cmark_iter_get_node(iter);
        const cmark_node_type type = cmark_node_get_type(node);
        // Code spans and code blocks are other node types, so short codes inside code stay as
        // written.
        if (type == CMARK_NODE_TEXT) {
            const QString text = QString::fromUtf8(cmark_node_get_literal(node));
            const QString replaced = AiMarkdownProse::withEmoji(text);
            if (replaced != text)
                cmark_node_set_literal(node, replaced.toUtf8().constData());
        } else if (type == CMARK_NODE_IMAGE) {
            toUnwrap.append(node);
        } else if (type == CMARK_NODE_LINK) {
            const char* url = cmark_node_get_url(node);
            if (const std::optional<QUrl> target = AiMarkdownProse::openableLinkTarget(QString::fromUtf8(url ? url : "")))
                cmark_node_set_url(node, target->toString(QUrl::FullyEncoded).toUtf8().constData());
            else
                toUnwrap.append(node);
        }
    }
    cmark_iter_free(iter);
    // Outer nodes come before inner ones. For an image inside a refused link, unwrapping the link
    // moves the image up still alive, and the image's own turn then leaves just its alternative
    // text.
    for (cmark_node* node : toUnwrap)
        unwrap(node);

    // The renderer needs these extensions to output their nodes, such as tables. The list belongs
    // to the parser, so the parser must outlive the rendering loop.
    cmark_llist* extensions = cmark_parser_get_syntax_extensions(parser);
    QList<AiMarkdownBlock> blocks;
    QString html;
    // Only top-level blocks are examined, so a Mermaid fence inside a list or quote stays code in
    // the HTML.
    for (cmark_node* node = cmark_node_first_child(document); node; node = cmark_node_next(node)) {
        if (cmark_node_get_type(node) == CMARK_NODE_CODE_BLOCK) {
            const QString word = fenceWord(node);
            // Builds the same child a finished "pre" element would have, so the Mermaid rules live
            // in one place.
            AiMarkdownPreChild code{true, QStringLiteral("code"),
                                    word.isEmpty() ? QString() : QStringLiteral("language-") + word,
                                    QString::fromUtf8(cmark_node_get_literal(node))};
            if (const std::optional<QString> source = AiMermaidMarkdownBuilder::diagramSourceFor({code})) {
                // The HTML gathered so far goes out first to keep the document's order. Text,
                // diagram, text gives three blocks; two adjacent diagrams get no empty HTML block
                // between them.
                if (!html.isEmpty())
                    blocks.append({AiMarkdownBlock::Kind::html, std::exchange(html, QString())});
                blocks.append({AiMarkdownBlock::Kind::mermaid, *source});
                continue;
            }
        }
        html += renderHtml(node, extensions);
    }
    if (!html.isEmpty())
        blocks.append({AiMarkdownBlock::Kind::html, html});
    // The tree does not belong to the parser after finishing, so both are freed. Empty Markdown
    // has no top-level nodes and returns an empty list.
    cmark_node_free(document);
    cmark_parser_free(parser);
    return blocks;
}
