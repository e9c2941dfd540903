/*
 * Shows a Markdown text in a light or a full view and swaps the two as the inputs change.
 * setInputs() stores the text, scheduleRichPaint() decides whether the full view may come at once
 * or two frames later, and refresh() builds the view that AiMarkdownProse::choose() picks. A hash
 * of all that shapes the view guards refresh(), so show and resize events can call it freely. The
 * full view is a column of rich text labels and diagram widgets, whose links come back to
 * openMarkdownLink().
 */
#include "widgets/project_editor_view/ai_assistant/markdown/ai_markdown_summary_widget.h"

#include "infra/theme_helper/theme_helper.h"
#include "services/ai/display/ai_markdown_prose.h"
#include "services/scrivel/frame_scheduler.h"
#include "widgets/common/text_input/orvane_selection_area.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_mermaid_diagram_widget.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_chat_prose_style.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_chat_styled_prose_widget.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_markdown_link_opener.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_measured_label.h"

#include <QHash>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// What Qt's rich text cannot style itself: lines around table cells, the
// line left of a quote, and the tick boxes of task lists.
QString forQtRichText(QString html)
{
    // Qt's rich text drops a colour's alpha: a solid line colour.
    const QString line = ThemeHelper::hoverFill.toQColor().name();
    // Only the bare tag is matched, so the tables that stand in for quotes below, which carry
    // attributes, never get this border.
    html.replace(QStringLiteral("<table>"),
                 QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" "
                                "style=\"border-collapse: collapse; border-color: %1; border-style: solid;\">")
                     .arg(line));
    html.replace(QStringLiteral("<blockquote>"),
                 QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\" width=\"100%\"><tr><td width=\"3\" "
                                "bgcolor=\"%1\"></td><td class=\"quote\" style=\"padding-left: 10px;\">")
                     .arg(line));
    html.replace(QStringLiteral("</blockquote>"), QStringLiteral("</td></tr></table>"));
    // The line break before the closing tags would show as an empty last line in the code block.
    html.replace(QStringLiteral("\n</code></pre>"), QStringLiteral("</code></pre>"));
    static const QRegularExpression checked(QStringLiteral("<input type=\"checkbox\" checked=\"\"[^>]*>"));
    static const QRegularExpression unchecked(QStringLiteral("<input type=\"checkbox\"[^>]*>"));
    // Ticked boxes go first: the second pattern also matches an input with checked="", and would
    // turn each ticked box into an empty one.
    html.replace(checked, QStringLiteral("\u2611"));
    html.replace(unchecked, QStringLiteral("\u2610"));
    return html;
}

} // namespace

// `onLink` must hold a function, since it is called without a check. `diagrams` may be null and is
// passed on to each diagram widget as it is.
AiChatMarkdownView::AiChatMarkdownView(const QString& text, double baseSize,
                                       std::function<void(const QString&)> onLink, AiMermaidDiagramOpener* diagrams,
                                       QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QString styleSheet = aiMarkdownStyleSheet(baseSize);
    for (const AiMarkdownBlock& block : AiChatMarkdownRenderer::render(text)) {
        if (block.kind == AiMarkdownBlock::Kind::mermaid) {
            auto* diagram = new AiMermaidDiagramWidget(AiMermaidDiagramInputs{}, diagrams);
            diagram->setInputs(block.content, mermaidMaxHeight);
            auto* box = new QWidget;
            box->setObjectName(QStringLiteral("mermaidBlock"));
            auto* boxLayout = new QVBoxLayout(box);
            boxLayout->setContentsMargins(0, mermaidSpacing, 0, mermaidSpacing);
            boxLayout->addWidget(diagram);
            layout->addWidget(box);
            continue;
        }
        auto* label = new AiMeasuredLabel;
        label->setObjectName(QStringLiteral("markdownText"));
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        // QLabel emits linkActivated only while it does not open links itself, so this must stay
        // off for `onLink` to be reached.
        label->setOpenExternalLinks(false);
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        label->setFont(aiProseFont(baseSize));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, ThemeHelper::text);
        palette.setColor(QPalette::Link, ThemeHelper::primary);
        label->setPalette(palette);
        label->setText(QStringLiteral("<html><head><style>") + styleSheet + QStringLiteral("</style></head><body>")
                       + forQtRichText(block.content) + QStringLiteral("</body></html>"));
        connect(label, &QLabel::linkActivated, this, [onLink](const QString& target) { onLink(target); });
        layout->addWidget(label);
    }
}

// Neither opener is owned here, so both must outlive the widget. Without `links` the shared
// desktop opener is used.
AiMarkdownSummaryWidget::AiMarkdownSummaryWidget(QWidget* parent, AiMarkdownLinkOpener* links,
                                                 AiMermaidDiagramOpener* diagrams)
    : QWidget(parent),
      m_links(links ? links : &AiMarkdownLinkOpener::desktop()),
      m_diagrams(diagrams),
      m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

// Equal inputs still go through refresh(), because the base text size may have changed. With new
// inputs scheduleRichPaint() must run before refresh(), as it may set m_richPaintReady at once and
// so decide which view is built.
void AiMarkdownSummaryWidget::setInputs(const QString& markdown, bool isStreaming)
{
    if (m_hasInputs && markdown == m_markdown && isStreaming == m_isStreaming) {
        refresh();
        return;
    }
    m_hasInputs = true;
    m_markdown = markdown;
    m_isStreaming = isStreaming;
    m_richPaintReady = false;
    dropCache();
    scheduleRichPaint();
    refresh();
}

void AiMarkdownSummaryWidget::scheduleRichPaint()
{
    // Taken even when nothing is deferred, so that callbacks queued for older inputs go stale. If
    // one text waits with generation 5 and the next takes 6, the callbacks of 5 return without
    // touching the view.
    const quint64 generation = m_generation.next();
    if (!AiMarkdownProse::shouldDeferRichPaint(m_markdown, m_isStreaming)) {
        m_richPaintReady = true;
        return;
    }
    // Two frames later, while this view and these inputs still stand.
    QPointer<AiMarkdownSummaryWidget> self(this);
    FrameScheduler::instance().addPostFrameCallback([self, generation] {
        if (!self || !self->m_generation.isCurrent(generation))
            return;
        FrameScheduler::instance().addPostFrameCallback([self, generation] {
            if (!self || !self->m_generation.isCurrent(generation) || self->m_richPaintReady)
                return;
            // The flag is part of the key and of the choice, so this refresh() can swap the light
            // view for the full one.
            self->m_richPaintReady = true;
            self->dropCache();
            self->refresh();
        });
    });
}

void AiMarkdownSummaryWidget::dropCache()
{
    // Only the key goes; the old view stays on screen until refresh() has its successor.
    m_cachedKey.reset();
}

void AiMarkdownSummaryWidget::refresh()
{
    if (!m_hasInputs)
        return;
    const double baseSize = aiProseBaseSize();
    // The key holds all that the view is built from. A new base size alone gives a new key, and
    // with it a rebuilt view with new fonts.
    const size_t key = qHashMulti(0, m_markdown, m_isStreaming, m_richPaintReady, baseSize);
    if (m_cachedChild && m_cachedKey == key)
        return;
    const AiMarkdownSummaryChoice choice = AiMarkdownProse::choose(m_markdown, m_isStreaming, m_richPaintReady);
    QWidget* view = choice.full
                        ? static_cast<QWidget*>(new AiChatMarkdownView(
                              choice.text, baseSize, [this](const QString& target) { openMarkdownLink(target); },
                              m_diagrams))
                        : new AiChatStyledProseWidget(choice.text, baseSize);
    auto* area = new OrvaneSelectionArea(view, choice.selectable);
    // The new view is complete before the old one is deleted, and m_cachedChild is set again right
    // after, so currentView() is not left null.
    if (m_cachedChild) {
        m_layout->removeWidget(m_cachedChild);
        delete m_cachedChild;
    }
    m_layout->addWidget(area);
    m_cachedChild = area;
    m_cachedKey = key;
    m_full = choice.full;
}

void AiMarkdownSummaryWidget::openMarkdownLink(const QString& target)
{
    // A target that yields no URL is dropped silently.
    if (const std::optional<QUrl> url = AiMarkdownProse::openableLinkTarget(target))
        m_links->open(*url);
}

void AiMarkdownSummaryWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The base text size may have changed while the widget was hidden; if it did not, the key
    // matches and nothing is rebuilt.
    refresh();
}

void AiMarkdownSummaryWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refresh(); // the kit's text sizes follow the window's height
}
