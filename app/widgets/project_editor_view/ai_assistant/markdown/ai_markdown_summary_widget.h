#pragma once
// The user-facing prose of an assistant message or a plan. While the message
// streams, and for the first two frames of a long finished text, it shows the
// light rendering (code fences and inline code only); otherwise the full
// Markdown rendering with tables, emoji short codes, safe links and Mermaid
// diagrams. The built view is kept while its inputs stay the same.

#include "infra/async/generation.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AiMarkdownLinkOpener;
class AiMermaidDiagramOpener;
class QVBoxLayout;

class AiMarkdownSummaryWidget : public QWidget {
    Q_OBJECT
public:
    // `diagrams` opens a tapped diagram of the full rendering (none: taps
    // open nothing).
    explicit AiMarkdownSummaryWidget(QWidget* parent = nullptr, AiMarkdownLinkOpener* links = nullptr,
                                     AiMermaidDiagramOpener* diagrams = nullptr);

    void setInputs(const QString& markdown, bool isStreaming);

    // The text shown, as given.
    const QString& markdown() const { return m_markdown; }
    bool isRichPaintReady() const { return m_richPaintReady; }
    bool showsFullRendering() const { return m_full; }
    // The built view (inside its selection area); null before the first inputs.
    QWidget* currentView() const { return m_cachedChild; }

    // A link of the full rendering was tapped: opens http, https and mailto
    // targets (a target without scheme as https); anything else does nothing.
    void openMarkdownLink(const QString& target);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRichPaint();
    void refresh();
    void dropCache();

    AiMarkdownLinkOpener* m_links;
    AiMermaidDiagramOpener* m_diagrams;
    QVBoxLayout* m_layout;
    QString m_markdown;
    bool m_isStreaming = false;
    bool m_hasInputs = false;
    bool m_richPaintReady = false;
    bool m_full = false;
    std::optional<size_t> m_cachedKey;
    QPointer<QWidget> m_cachedChild;
    Generation m_generation; // one per input change; a stale deferred paint does nothing
};

// The full rendering of one text: HTML runs and Mermaid diagrams, in order.
class AiChatMarkdownView : public QWidget {
    Q_OBJECT
public:
    AiChatMarkdownView(const QString& text, double baseSize, std::function<void(const QString&)> onLink,
                       AiMermaidDiagramOpener* diagrams = nullptr, QWidget* parent = nullptr);

    static constexpr double mermaidMaxHeight = 520;
    static constexpr int mermaidSpacing = 8;
};
