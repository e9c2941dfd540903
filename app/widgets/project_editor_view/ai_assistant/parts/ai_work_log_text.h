#pragma once
// The text of the work log's rows: one or more runs of text, each in its own
// colour and font, wrapped to the width and cut to at most a few lines, the
// last ending in an ellipsis when cut. Also the chevron the rows point with.

#include "infra/theme_helper/palette_color.h"
#include "infra/theme_helper/theme_roles.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QTextLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AiWorkLogText : public QWidget {
    Q_OBJECT
public:
    struct Run {
        QString text;
        QColor color;
        QFont font;
    };

    explicit AiWorkLogText(int maxLines, QWidget* parent = nullptr);
    AiWorkLogText(const QString& text, const QColor& color, const QFont& font, int maxLines,
                  QWidget* parent = nullptr);

    void setRuns(const QList<Run>& runs);
    // The runs joined, as shown before any cut.
    QString text() const;
    const QList<Run>& runs() const { return m_runs; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int lineCountFor(int width) const;
    int lineHeight() const;

    QList<Run> m_runs;
    int m_maxLines = 1;
    // The line count last measured, with its width.
    mutable std::optional<std::pair<int, int>> m_measured;
    // The width of the runs on one line, kept until the runs change: each
    // layout asks it again.
    mutable std::optional<int> m_naturalWidth;
    // The runs laid out at m_laidWidth as the paint draws them, kept until
    // the runs or the fonts change.
    QTextLayout& laidOutAt(int width) const;
    mutable std::unique_ptr<QTextLayout> m_laid;
    mutable int m_laidWidth = -1;
};

// The green of a finished command or task of the work log.
inline constexpr PaletteColor aiWorkLogDone = ThemeRole::workLogDone;

// Fonts of the work log: the theme's typeface at a pixel size and weight,
// and the monospace face.
QFont aiWorkLogFont(double pixelSize, int weight = 400);
QFont aiWorkLogMonoFont(double pixelSize, int weight = 400);

enum class AiChevronDirection { right, down, up };
// A chevron of `size` px centred in `box`.
void paintAiChevron(class QPainter& painter, const QRectF& box, double size, AiChevronDirection direction,
                    const QColor& color);

// A chevron that asks which way to point each time it paints.
class AiChevronWidget : public QWidget {
    Q_OBJECT
public:
    AiChevronWidget(int size, std::function<AiChevronDirection()> direction, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_size;
    std::function<AiChevronDirection()> m_direction;
};
