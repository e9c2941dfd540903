#pragma once
// The editor's read-only cards: the hover card (diagnostic and server text,
// or "Loading..."), the signature card and the completion detail panel. Each
// is laid out by the control for a width and a maximum height (sizeFor) and
// placed by it; Markdown comes from popupMarkdownHtml.

#include "services/lsp/lsp_feature_types.h"
#include "widgets/scrivel/code_area.h"
#include "services/scrivel/popup_markdown.h"
#include "services/scrivel/styling.h"

#include <QColor>
#include <QFrame>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QTextBrowser;

struct PopupCardLook {
    QColor background;
    QColor border;
    double radius = 6;
    double borderWidth = 1;
    EditorTextStyle textStyle;
    QColor thumb;
    PopupMarkdownColors markdown;
    PopupCodeLineHighlighter highlightLine;
};

// A rounded card in the look's background and border.
class ScrivelPopupCard : public QFrame {
    Q_OBJECT
public:
    explicit ScrivelPopupCard(QWidget* parent = nullptr);
    void setCardColors(QColor background, QColor border, double radius, double borderWidth = 1);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_background;
    QColor m_border;
    double m_radius = 6;
    double m_borderWidth = 1;
};

// Markdown in a scrolling text view that reports the height of its content.
class ScrivelMarkdownView : public QWidget {
    Q_OBJECT
public:
    explicit ScrivelMarkdownView(QWidget* parent = nullptr);
    void setMarkdown(const QString& markdown, const PopupCardLook& look);
    // The content's natural width (capped) and its height at a width.
    double idealWidth() const;
    double heightForWidthF(double width) const;
    QTextBrowser* browser() const { return m_browser; }

private:
    QTextBrowser* m_browser = nullptr;
};

class ScrivelHoverCard : public QWidget {
    Q_OBJECT
public:
    explicit ScrivelHoverCard(QWidget* parent = nullptr);
    void setLook(const PopupCardLook& look);
    // None: "Loading...".
    void setContent(const std::optional<HoverContent>& content);
    const std::optional<HoverContent>& content() const { return m_content; }
    bool showsLoading() const;
    bool showsDiagnostic() const;
    bool showsHover() const;
    // The card's size for the width and the maximum height.
    QSizeF sizeFor(double width, double maxHeight);

    std::function<void(bool inside)> onPointerInside;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    PopupCardLook m_look;
    std::optional<HoverContent> m_content;
    ScrivelPopupCard* m_loadingCard = nullptr;
    QLabel* m_loading = nullptr;
    ScrivelPopupCard* m_diagnosticCard = nullptr;
    QScrollArea* m_diagnosticScroll = nullptr;
    QLabel* m_diagnosticIcon = nullptr;
    QLabel* m_diagnosticText = nullptr;
    ScrivelPopupCard* m_hoverCard = nullptr;
    ScrivelMarkdownView* m_hoverText = nullptr;
    double m_maxHeight = 0;
};

class ScrivelSignatureCard : public ScrivelPopupCard {
    Q_OBJECT
public:
    explicit ScrivelSignatureCard(QWidget* parent = nullptr);
    // s: the font size of the control's text style (none: 15 is used).
    void setHelp(const LspSignatureHelps& help, const PopupCardLook& look, QColor rootText,
                 std::optional<double> fontSize);
    QString signatureHtml() const;
    const LspSignatureHelps& help() const { return m_help; }
    QSizeF sizeFor(double maxWidth, double maxHeight);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_signature = nullptr;
    QFrame* m_divider = nullptr;
    ScrivelMarkdownView* m_documentation = nullptr;
    bool m_hasDocumentation = false;
    LspSignatureHelps m_help;
};

// The completion detail panel: the selected server item's detail and
// documentation as Markdown.
class ScrivelDetailPanel : public ScrivelPopupCard {
    Q_OBJECT
public:
    explicit ScrivelDetailPanel(QWidget* parent = nullptr);
    void setText(const QString& text, const PopupCardLook& look);
    const QString& text() const { return m_text; }
    // Width between minWidth and maxWidth (following the content unless fixed).
    QSizeF sizeFor(double minWidth, double maxWidth, double maxHeight, bool fixedWidth);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_text;
    double m_padding = 8;
    ScrivelMarkdownView* m_view = nullptr;
};

// The label of a severity: its colour and Material icon name.
QColor severityColor(int severity);
QString severityIconName(int severity);
