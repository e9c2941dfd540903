#pragma once
// The application's style: Fusion underneath, with the theme's look for the
// controls the theme describes (buttons, fields, checkboxes, scroll bars,
// tooltips, menus) and the clickable cursor on interactive controls. The
// static paint functions draw the same looks for widgets that paint
// themselves.

#include "infra/theme_helper/style_specs.h"

#include <QProxyStyle>

class QPainter;
class QPainterPath;

class OrvaneProxyStyle : public QProxyStyle {
    Q_OBJECT
public:
    OrvaneProxyStyle();

    // A scroll bar whose property of this name is true always shows its thumb
    // and takes its own room beside the content, instead of showing only
    // while it scrolls. Set it before the bar is polished or restyled.
    static constexpr const char* thumbAlwaysVisibleProperty = "orvane.scrollbarThumbAlwaysVisible";

    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;

    // The outline of `rect` in `shape` (a pill for Stadium).
    static QPainterPath shapePath(const QRectF& rect, const ShapeSpec& shape);
    // Fills `rect` in `shape` and strokes `side` along its inside.
    static void paintShape(QPainter* painter, const QRectF& rect, const ShapeSpec& shape, PaletteColor fill,
                           const BorderSide& side);

    // A button's text (Qt's own dialogs give "&Open"): a single "&" marks
    // the mnemonic and is not drawn, "&&" is one "&". Measured and painted
    // as it reads.
    struct ButtonContent {
        QString text;
        QIcon icon;
        QSize iconSize;
    };
    // The text a button shows for `text` (its mnemonic marks taken out).
    static QString shownButtonText(const QString& text);
    // The button's own size: content, padding, the minimum and maximum sizes.
    static QSizeF buttonNaturalSize(const ButtonStyle& style, const ButtonContent& content, const QFont& baseFont);
    // The part of `rect` a button of `style` paints (its tap target may be larger).
    static QRectF buttonVisualRect(const QRectF& rect, const ButtonStyle& style, const ButtonContent& content,
                                   const QFont& baseFont);
    static QSize buttonSizeHint(const ButtonStyle& style, const ButtonContent& content, const QFont& baseFont);
    static void paintButton(QPainter* painter, const QRectF& rect, const ButtonStyle& style, WidgetStates states,
                            const ButtonContent& content, const QFont& baseFont);
    static void paintFieldFrame(QPainter* painter, const QRectF& rect, const FieldDecoration& decoration,
                                WidgetStates states);
    // The thumb of an overlay scrollbar inside `track` (the bar's whole rect).
    static void paintScrollbarThumb(QPainter* painter, const QRectF& thumb, WidgetStates states);

    // The default look of a push button that carries no style of its own.
    static ButtonStyle defaultPushButtonStyle(bool isDefault, bool flat);
};
