#pragma once
// What the chat's prose shows and how: the choice between the light and the
// full rendering of an assistant's Markdown, the light rendering's cut into
// prose and fenced code, the full rendering's blocks (HTML for the text,
// Mermaid sources for the diagrams), and which link targets may be opened.

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// A completed text this long (UTF-16 code units) first paints light.
inline constexpr qsizetype aiRichPaintDeferLength = 1200;

struct AiMarkdownSummaryChoice {
    bool full = false;       // the full rendering, else the light one
    QString text;            // the text to render
    bool selectable = false; // selection on in the surrounding area
};

class AiMarkdownProse {
public:
    // The text has a heading, bullet, numbered item, fence, quote or table row
    // at its start or at the start of a line.
    static bool hasRichMarkdownHint(const QString& text);
    static bool shouldDeferRichPaint(const QString& markdown, bool isStreaming);
    // What to show for `markdown` in the given state.
    static AiMarkdownSummaryChoice choose(const QString& markdown, bool isStreaming, bool richPaintReady);

    // The light rendering's segments, in order.
    struct Segment {
        enum class Kind { prose, code };
        Kind kind = Kind::prose;
        QString text; // prose as found (may be blank), or the trimmed code

        bool operator==(const Segment&) const = default;
    };
    static QList<Segment> styledProseSegments(const QString& text);

    // One prose segment trimmed and cut at its inline code spans.
    struct Run {
        QString text;
        bool code = false;

        bool operator==(const Run&) const = default;
    };
    static QList<Run> proseRuns(const QString& segment);

    // A link target that may be opened: trimmed, given "https:" or "https://"
    // when it has no scheme, and only with the scheme http, https or mailto.
    static std::optional<QUrl> openableLinkTarget(const QString& target);

    // Emoji short codes (":rocket:") replaced by their emoji; unknown names
    // stay as written.
    static QString withEmoji(const QString& text);
};

// One child node of a finished "pre" element.
struct AiMarkdownPreChild {
    bool isElement = false;
    QString tag;
    QString classAttribute;
    QString textContent;
};

class AiMermaidMarkdownBuilder {
public:
    // The source of the first "code" child of class "language-mermaid",
    // trimmed; none when there is none or it is empty.
    static std::optional<QString> mermaidSourceFromPre(const QList<AiMarkdownPreChild>& children);
    // The source to draw as a diagram, when it is renderable.
    static std::optional<QString> diagramSourceFor(const QList<AiMarkdownPreChild>& children);
};

// The full rendering of a Markdown text: runs of HTML and the diagrams
// between them, in order.
struct AiMarkdownBlock {
    enum class Kind { html, mermaid };
    Kind kind = Kind::html;
    QString content; // HTML body, or the diagram's source
};

class AiChatMarkdownRenderer {
public:
    // GitHub-flavoured Markdown (tables, strike-through, autolinks, task
    // lists) with emoji short codes. Raw HTML is left out; images show their
    // alternative text; a link that may not be opened shows as its text.
    static QList<AiMarkdownBlock> render(const QString& markdown);
};
