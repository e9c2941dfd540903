/*
 * Makes labels from a text, a font recipe and a colour, and can tie a label's text size to its
 * window. Both makers create the QLabel under its parent first, since the font and palette it then
 * holds are the base they change. kitLabel picks its font through kitLabelFont, while themedLabel
 * asks ThemeHelper directly. followWindowHeight attaches an event filter owned by the label, which
 * swaps in a newly read size whenever the window resizes or the label is shown or moved.
 */
#include "widgets/common/themed_label.h"

#include "infra/theme_helper/theme_helper.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>

#include <algorithm>
#include <cmath>

QLabel* themedLabel(const QString& text, const TextStyleSpec& style, QWidget* parent)
{
    auto* label = new QLabel(parent);
    if (style.lineHeight > 0.0) {
        label->setTextFormat(Qt::RichText);
        // A lineHeight of 1.4 becomes "line-height:140%". The text is escaped before its line
        // breaks become tags, or the tags would be escaped too. It is inserted last, so a "%1"
        // inside it is not taken for a place marker.
        label->setText(QStringLiteral("<div style=\"line-height:%1%;\">%2</div>")
                           .arg(qRound(style.lineHeight * 100))
                           .arg(text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>"))));
    } else {
        // Set explicitly, because QLabel's default format guesses and would render text that looks
        // like markup.
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
    }
    label->setFont(ThemeHelper::font(style, label->font()));
    if (style.color) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, style.color->toQColor());
        label->setPalette(palette);
    }
    return label;
}

namespace {

// The font of a kitLabel: `own` is the new label's own font (its parent's).
QFont kitLabelFont(LabelLook::Font base, double pixelSize, int weight, const QFont& own)
{
    const TextStyleSpec style{.pixelSize = pixelSize, .weight = weight};
    // A default-constructed QFont stands for the application's font; the application case uses it
    // unchanged.
    QFont font;
    switch (base) {
    // The two ThemeHelper cases return here and so skip the whole-pixel rounding below.
    case LabelLook::Font::theme:
        return ThemeHelper::font(style, own);
    case LabelLook::Font::themeOnApplication:
        return ThemeHelper::font(style);
    case LabelLook::Font::label:
        font = own;
        break;
    case LabelLook::Font::application:
        break;
    case LabelLook::Font::themeFamily:
        font = QFont(ThemeHelper::fontFamily);
        break;
    }
    // setPixelSize takes whole pixels above zero: 13.5 becomes 14, and 0.3 rounds to 0 and is
    // raised to 1.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace

QLabel* kitLabel(const QString& text, double pixelSize, int weight, const QColor& color, QWidget* parent,
                 const LabelLook& look)
{
    auto* label = new QLabel(text, parent);
    label->setFont(kitLabelFont(look.font, pixelSize, weight, label->font()));
    label->setTextFormat(look.format);
    if (look.wordWrap)
        label->setWordWrap(true);
    // An empty alignment leaves QLabel's own default in place.
    if (look.alignment)
        label->setAlignment(look.alignment);
    switch (look.colour) {
    case LabelLook::Colour::palette: {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
        break;
    }
    case LabelLook::Colour::styleSheet:
        // HexArgb puts alpha first and so keeps transparency: half-opaque red is written as
        // #80ff0000.
        label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
        break;
    case LabelLook::Colour::styleSheetOnClear:
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
        break;
    }
    return label;
}

namespace {

// Watches the label's window; re-reads the text size on every resize of it.
class WindowHeightFollower final : public QObject {
public:
    // The label is the parent, so the follower is deleted with it and m_label can be a plain
    // pointer. The size is not read here; the first event that leads to apply() does that.
    WindowHeightFollower(QLabel* label, const TextStyleSpec& style, double (*size)())
        : QObject(label), m_label(label), m_style(style), m_size(size)
    {
        label->installEventFilter(this);
        watchWindow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // ParentChange reaches only the widget that was itself moved. When an ancestor is moved to
        // another window, the Show that follows is what brings the new window to notice.
        if (watched == m_label && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
            watchWindow();
            apply();
        } else if (watched == m_window && event->type() == QEvent::Resize) {
            apply();
        }
        return false;
    }

private:
    void watchWindow()
    {
        QWidget* window = m_label->window();
        if (window == m_window)
            return;
        if (m_window)
            m_window->removeEventFilter(this);
        // A label without a parent is its own window. It already has this filter, so it is not
        // stored as m_window; otherwise a later move would remove the filter from the label
        // itself.
        m_window = window != m_label ? window : nullptr;
        if (m_window)
            m_window->installEventFilter(this);
    }

    void apply()
    {
        // Works on a copy, so m_style stays as given and only the size differs between calls.
        TextStyleSpec style = m_style;
        style.pixelSize = qMax(1.0, m_size());
        const QFont font = ThemeHelper::font(style, m_label->font());
        // Setting an equal font is skipped, as resizes come in quick succession and a font change
        // can cause a new layout.
        if (font != m_label->font())
            m_label->setFont(font);
    }

    QLabel* m_label;
    // Guarded, since the label may have been moved out of a window that is then destroyed.
    QPointer<QWidget> m_window;
    TextStyleSpec m_style;
    double (*m_size)();
};

} // namespace

void followWindowHeight(QLabel* label, const TextStyleSpec& style, double (*size)())
{
    // The label owns the follower, so no pointer is kept. Each call adds another one, and two with
    // different readers would both set the font.
    if (label && size)
        new WindowHeightFollower(label, style, size);
}
