#pragma once
// The find-in-files match preview and result row. The preview is a 260-px
// card: a header (file icon, "path:line") over a window of at most seven
// lines of the file centred on the matched line, with line numbers, ellipsis
// rows where the file goes on and the matched line marked with the rounded
// selection. The file is read once per path; a read that ends after the card
// moved on to another file is dropped. A result row is 28 px: the line number
// in a 28-px column and the matched line's text.

#include "infra/async/generation.h"
#include "model/ide/find_in_files_match_model.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ControllerIdeSettings;
class QTextLayout;

namespace FindMatchPreview {

inline constexpr double rowHeight = 23.45;
inline constexpr int cardHeight = 260;
// floor(210 / rowHeight) kept within 3..200, minus 1: 7.
int visibleLineCapacity();

struct LineWindow {
    int start = 0; // inclusive, 0-based
    int end = 0;   // exclusive
    bool operator==(const LineWindow&) const = default;
};
// The window of `capacity` lines of a `lineCount`-line file around the
// 1-based `matchLine`: the match in the fourth row where the file allows.
LineWindow centeredLineWindow(int lineCount, int matchLine, int capacity = visibleLineCapacity());
// ceil(digits * 8.45) + 8 for the largest line number of the window.
int lineNumberGutterWidth(int largestLineNumber);

// Paints the one-line text laid out in `layout` at `origin`; when `color` is
// set, its text box first gets the rounded selection in that colour.
void paintStaticSelection(QPainter& painter, const QTextLayout& layout, QPointF origin, std::optional<QColor> color);

} // namespace FindMatchPreview

class FindMatchPreviewWidget : public QWidget {
    Q_OBJECT
public:
    // The preview paints in the editor theme of `settings`.
    FindMatchPreviewWidget(const ControllerIdeSettings& settings, std::function<void()> onOpen,
                           QWidget* parent = nullptr);

    // Reads the file again only when the path differs from the shown one.
    void setMatch(const FindInFilesMatchModel& match, const QString& projectRoot);
    const FindInFilesMatchModel& match() const { return m_match; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& content() const { return m_content; }
    // The window shown, none while loading or without content.
    std::optional<FindMatchPreview::LineWindow> window() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void load(const QString& projectRoot);

    const ControllerIdeSettings& m_settings;
    std::function<void()> m_onOpen;
    FindInFilesMatchModel m_match;
    bool m_hasMatch = false;
    bool m_loading = false;
    std::optional<QString> m_content;
    Generation m_readGeneration;
};

class FindMatchRowWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 28;

    FindMatchRowWidget(FindInFilesMatchModel match, std::function<void()> onOpen, std::function<void()> onHover,
                       QWidget* parent = nullptr);

    const FindInFilesMatchModel& match() const { return m_match; }
    void setSelected(bool selected, const QColor& selectionColor);
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    FindInFilesMatchModel m_match;
    std::function<void()> m_onOpen;
    std::function<void()> m_onHover;
    bool m_selected = false;
    bool m_hovered = false;
    QColor m_selectionColor;
};
