#pragma once
// Small parts the assistant's result cards share: a painted rounded frame, a
// row that wraps its children, a text link, and an icon glyph.

#include "infra/theme_helper/palette_color.h"

#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>

class AiCardFrame : public QWidget {
    Q_OBJECT
public:
    AiCardFrame(double radius, PaletteColor border, std::optional<PaletteColor> fill, QWidget* parent = nullptr);

protected:
    void paintEvent(class QPaintEvent* event) override;

private:
    double m_radius;
    PaletteColor m_border;
    std::optional<PaletteColor> m_fill;
};

// Children side by side, `spacing` apart, wrapping to new rows `runSpacing`
// apart when the width runs out.
class AiWrapRow : public QWidget {
    Q_OBJECT
public:
    AiWrapRow(int spacing, int runSpacing, QWidget* parent = nullptr);

    void addItem(QWidget* item);
    QList<QWidget*> items() const { return m_items; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(class QResizeEvent* event) override;

private:
    int place(int width, bool apply) const;

    int m_spacing;
    int m_runSpacing;
    QList<QWidget*> m_items;
};

// Accent text that runs `onTap` when clicked while enabled.
class AiTextLink : public QLabel {
    Q_OBJECT
public:
    // `size`: one of the kit's text sizes, read again as the window's height changes.
    AiTextLink(const QString& text, double (*size)(), std::function<void()> onTap, QWidget* parent = nullptr);

    void click();

protected:
    void mouseReleaseEvent(class QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyLook();

    std::function<void()> m_onTap;
};

// A label of the theme's typeface at one of the kit's text sizes (followed as
// the window's height changes).
QLabel* aiCardLabel(const QString& text, double (*size)(), int weight, PaletteColor color, bool wrap = true);
