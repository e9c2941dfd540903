#pragma once
// The IDE's selection fill over the code editor: the editor paints no
// selection of its own, and this layer draws each selected line as a box and
// joins the boxes into one soft outline with the UI kit's selection painter.
// It follows the document controller and both scroll positions by repainting
// only; a new set of settings makes a fresh painter (empty caches).
//
// Every line is one row of `lineHeight` unless a render box with wrapping on
// is given: then the line tops and the boxes of each visual row come from
// that render box's geometry, so wrapped markup lines are covered row by row.

#include "services/scrivel/editor_text_style.h"
#include "services/scrivel/paragraph.h"
#include "services/scrivel/text_position.h"
#include "infra/ide_selection_highlight/ide_selection_geometry.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QMarginsF>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class CodeFieldRenderer;
class ScrivelController;
class ScrivelScrollController;

// The x range drawn on the first line of a multi-line selection.
struct ScrivIdeSelectionBand {
    double left = 0;
    double right = 0;
    bool operator==(const ScrivIdeSelectionBand&) const = default;
};

class ScrivIdeSelectionLayoutHelper {
public:
    // The first line of a block selection reaches a little beyond the end of
    // its text, showing the selected line break; an empty line gets just the
    // minimum width.
    static ScrivIdeSelectionBand firstLineBand(qint64 scalarCount, qint64 startColumn, double startX, double lineEndX,
                                               double minWidth, double lineStartX);

    ScrivIdeSelectionLayoutHelper() = delete;
};

struct ScrivIdeSelectionOverlaySettings {
    ScrivelController* controller = nullptr;
    ScrivelScrollController* verticalScrollController = nullptr;
    ScrivelScrollController* horizontalScrollController = nullptr;
    EditorTextStyle textStyle;
    QColor selectionColor;
    double gutterWidth = 72;
    double lineHeight = ScrivelParagraph::defaultLineHeight;
    // The editor's inner padding.
    QMarginsF padding{12, 0, 0, 0};
    // Whose rows the boxes follow when it wraps lines; none: one row a line.
    QPointer<CodeFieldRenderer> renderer;
};

class ScrivIdeSelectionPainter {
public:
    static constexpr int maxCachedLayouts = 256;
    static constexpr double bandSpaces = 1.12;
    static constexpr double defaultFontSize = 14;

    explicit ScrivIdeSelectionPainter(ScrivIdeSelectionOverlaySettings settings);

    // The boxes of the current selection in overlay coordinates; `blockMode`
    // tells whether they form one shape.
    QList<TextBox> selectionBoxes(bool* blockMode = nullptr);
    // Whether it drew any box.
    bool paint(QPainter* painter);
    bool shouldRepaint(const ScrivIdeSelectionPainter& previous) const;

    int cachedLayoutCount() const { return int(m_lineLayouts.size()); }
    bool hasCachedLayout(qint64 line) const { return m_lineLayouts.contains(line); }
    const ScrivIdeSelectionOverlaySettings& settings() const { return m_settings; }

private:
    struct CachedLineLayout {
        QString text;
        ScrivelParagraphPtr painter;
    };

    ScrivelParagraph::Style measureStyle() const;
    double spaceAdvance();
    const ScrivelParagraph& layoutLine(qint64 line, const QString& text);
    static double caretDx(const ScrivelParagraph& layout, const QString& text, int index);
    bool wraps() const;

    ScrivIdeSelectionOverlaySettings m_settings;
    QHash<qint64, CachedLineLayout> m_lineLayouts;
    QList<qint64> m_layoutOrder; // oldest first
    std::optional<double> m_spaceAdvance;
    // What the painter was made for, compared by shouldRepaint.
    ScalarOffset m_selectionBase;
    ScalarOffset m_selectionExtent;
    double m_verticalPixels = 0;
    double m_horizontalPixels = 0;
    int m_documentColorCount = 0;
};

class ScrivIdeSelectionOverlay : public QWidget {
    Q_OBJECT
public:
    explicit ScrivIdeSelectionOverlay(ScrivIdeSelectionOverlaySettings settings, QWidget* parent = nullptr);
    ~ScrivIdeSelectionOverlay() override;

    // Moves the subscriptions to replaced controllers; repaints unless the
    // style, colour, line height and padding are all unchanged.
    void setSettings(ScrivIdeSelectionOverlaySettings settings);
    const ScrivIdeSelectionOverlaySettings& settings() const { return m_settings; }
    ScrivIdeSelectionPainter& painter() { return *m_painter; }
    int repaintRequests() const { return m_repaintRequests; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void subscribe();
    void unsubscribe();
    void repaintOnly();

    ScrivIdeSelectionOverlaySettings m_settings;
    std::unique_ptr<ScrivIdeSelectionPainter> m_painter;
    QList<QMetaObject::Connection> m_subscriptions;
    int m_repaintRequests = 0;
    bool m_drewBoxes = false; // the last paint drew a selection
};
