#pragma once
// The command palette's overlay: a dimmed scrim over the screen (a click on
// it closes the palette) and, in the centre, a card 560 px wide and at most
// 55 % of the window high with the query field ("Type a command…", focused
// when it opens) above the registry's search results, or "No matching
// commands". Typing filters and selects the first row; the arrow keys move
// the selection round the list without scrolling it; Enter runs the selected
// command (and is consumed with nothing listed); Escape closes. A click on a
// row runs that row's command.

#include "services/ide/ide_command_registry.h"

#include <QList>
#include <QWidget>


class IdeCommandPaletteList;
class OrvaneTextField;
class QLabel;
class QScrollArea;
class QStackedWidget;

class IdeCommandPaletteWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardWidth = 560;
    static constexpr double cardHeightShare = 0.55;
    static constexpr double scrimOpacity = 0.45;
    static inline const QString emptyText = QStringLiteral("No matching commands");

    // Searches `registry`, which outlives the palette.
    explicit IdeCommandPaletteWidget(IdeCommandRegistry& registry, QWidget* parent = nullptr);
    ~IdeCommandPaletteWidget() override;

    const QList<IdeCommandDefinition>& results() const { return m_results; }
    int selectedIndex() const { return m_selectedIndex; }
    OrvaneTextField* queryField() const { return m_query; }
    IdeCommandPaletteList* list() const { return m_list; }
    QWidget* card() const { return m_card; }
    bool showsEmptyText() const;
    // The card's frame for an overlay of `size` in a window `windowHeight` high.
    QRect cardFrame(QSize size, int windowHeight) const;

Q_SIGNALS:
    // Escape or a click on the scrim: the owner closes the palette.
    void closeRequested();
    // A command picked with Enter or a click; the owner runs it.
    void commandChosen(const IdeCommandDefinition& command);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onQueryChanged(const QString& text);
    bool onKeyEvent(const QKeyEvent& event);
    void refresh();
    void place();

    IdeCommandRegistry& m_registry;
    QList<IdeCommandDefinition> m_results;
    int m_selectedIndex = 0;
    QWidget* m_card = nullptr;
    OrvaneTextField* m_query = nullptr;
    QStackedWidget* m_body = nullptr;
    QScrollArea* m_scroll = nullptr;
    IdeCommandPaletteList* m_list = nullptr;
    QLabel* m_empty = nullptr;
};

// The result rows: the title (semi-bold) with the subtitle under it when there
// is one, the category at the right; the selected row on a faint accent.
class IdeCommandPaletteList : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 38;
    static constexpr int rowWithSubtitleHeight = 52;

    explicit IdeCommandPaletteList(QWidget* parent = nullptr);

    void setRows(const QList<IdeCommandDefinition>& rows, int selected);
    // Where row `index` is drawn; empty past the end.
    QRect rowRect(int index) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void rowClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int rowAt(QPoint position) const;

    QList<IdeCommandDefinition> m_rows;
    QList<QRect> m_rects;
    int m_selected = 0;
};
