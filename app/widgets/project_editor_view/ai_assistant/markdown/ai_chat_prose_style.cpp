/*
 * Supplies the fonts, the base size and the HTML style sheet for chat prose. Sizes are rounded to
 * whole pixels and never fall below 1, and the sheet's font sizes scale from the base size passed
 * in. The last sheet built is kept in a function-local static and reused while its inputs stay
 * equal.
 */
#include "widgets/project_editor_view/ai_assistant/markdown/ai_chat_prose_style.h"

#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/theme_helper.h"

QFont aiProseFont(double pixelSize, int weight)
{
    QFont font(ThemeHelper::fontFamily);
    // QFont needs a pixel size above 0, so 0.3, which rounds to 0, becomes 1.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(QFont::Weight(weight));
    return font;
}

QFont aiProseMonoFont(double pixelSize)
{
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    return font;
}

double aiProseBaseSize()
{
    const double size = CustomTextSize::size13();
    // A size of 0 would shrink every font in the sheet to the 1px minimum.
    return size > 0 ? size : 13.0;
}

QString aiHtmlEscaped(const QString& text)
{
    return text.toHtmlEscaped();
}

QString aiMarkdownStyleSheet(double baseSize)
{
    // At base 19.5 the unit is 1.5, giving h1 24px, h2 21px, body and h3 20px, and code 18px
    // (17.94 rounded).
    const double unit = baseSize / 13.0; // the kit's sizes scale together
    const auto px = [](double size) { return QString::number(qMax(1, qRound(size))) + QStringLiteral("px"); };
    const QString text = ThemeHelper::text.toQColor().name();
    const QString muted = ThemeHelper::textSecondary.toQColor().name();
    const QString code = aiProseCodeBackground.toQColor().name();
    const QString accent = ThemeHelper::primary.toQColor().name();
    // Every answer's text carries the sheet: the last one made is kept for
    // the sizes and colours it was made of.
    struct Kept {
        // No real size is negative, so the first call always builds.
        double baseSize = -1;
        QString text, muted, code, accent, sheet;
    };
    static Kept kept;
    // Colours are part of the key, so a theme change rebuilds the sheet. Only one entry is kept:
    // callers alternating between two sizes rebuild each time. The static has no lock, so calls
    // belong on one thread.
    if (kept.baseSize == baseSize && kept.text == text && kept.muted == muted && kept.code == code
        && kept.accent == accent)
        return kept.sheet;
    kept = {baseSize, text, muted, code, accent, {}};
    kept.sheet = QStringLiteral("body { color: %1; font-size: %2; }"
                          "p { margin-top: 0px; margin-bottom: 8px; line-height: 155%; }"
                          "h1 { font-size: %3; font-weight: 700; line-height: 135%; margin-top: 6px; margin-bottom: 6px; }"
                          "h2 { font-size: %4; font-weight: 700; line-height: 135%; margin-top: 6px; margin-bottom: 6px; }"
                          "h3 { font-size: %2; font-weight: 600; line-height: 135%; margin-top: 4px; margin-bottom: 4px; }"
                          "strong { font-weight: 600; }"
                          "em { font-style: italic; }"
                          "code { font-family: monospace; font-size: %5; background-color: %6; }"
                          "pre { font-family: monospace; font-size: %5; background-color: %6; line-height: 145%; }"
                          "th { font-weight: 600; }"
                          "a { color: %7; text-decoration: underline; }"
                          "li { line-height: 155%; }"
                          ".quote { color: %8; }")
        .arg(text, px(baseSize), px(16 * unit), px(14 * unit), px(baseSize * 0.92), code, accent, muted);
    return kept.sheet;
}
