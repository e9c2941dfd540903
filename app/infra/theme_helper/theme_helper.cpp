// The application's one look.
#include "infra/theme_helper/theme_helper.h"

#include "infra/theme_helper/orvane_scrollbar_theme.h"
#include "infra/theme_helper/orvane_selection_theme.h"
#include "infra/theme_helper/theme_fonts.h"

#include <QDebug>
#include <QFuture>
#include <QGuiApplication>
#include <QScreen>

#include <QCoro/QCoroFuture>

#include <cmath>

namespace {

using enum WidgetState;

constexpr QMarginsF symmetric(double horizontal, double vertical)
{
    return QMarginsF(horizontal, vertical, horizontal, vertical);
}

// Sets size and weight and leaves line height and colour at the defaults of TextStyleSpec, so
// callers that need those set them afterwards. A weight of 0 keeps the base font's weight, because
// font() applies a weight only when it is above 0.
TextStyleSpec labelStyle(double size, int weight)
{
    TextStyleSpec style;
    style.pixelSize = size;
    style.weight = weight;
    return style;
}

// The toolkit's dark type scale (size, weight, line height as a multiple of
// the size) with the theme's family and the `text` colour on every style.
OrvaneTextTheme buildTextTheme()
{
    struct Row {
        double size;
        int weight;
        double lineHeight;
    };
    // Row i fills style i in the loop below, so the order of the rows must match the order of the
    // text roles. A table with too few rows would still compile and leave the last styles with
    // size and weight 0. Line heights are written as pixels over size: 20.0 / 14 on a 14 px style
    // comes to 20 px.
    static constexpr Row rows[textRoleCount] = {
        {57, 400, 64.0 / 57}, {45, 400, 52.0 / 45}, {36, 400, 44.0 / 36}, // display
        {32, 400, 40.0 / 32}, {28, 400, 36.0 / 28}, {24, 400, 32.0 / 24}, // headline
        {22, 400, 28.0 / 22}, {16, 500, 24.0 / 16}, {14, 500, 20.0 / 14}, // title
        {16, 400, 24.0 / 16}, {14, 400, 20.0 / 14}, {12, 400, 16.0 / 12}, // body
        {14, 500, 20.0 / 14}, {12, 500, 16.0 / 12}, {11, 500, 16.0 / 11}, // label
    };
    OrvaneTextTheme theme;
    theme.family = ThemeHelper::fontFamily;
    for (int i = 0; i < textRoleCount; ++i) {
        TextStyleSpec& style = theme.styles[size_t(i)];
        style.pixelSize = rows[i].size;
        style.weight = rows[i].weight;
        style.lineHeight = rows[i].lineHeight;
        style.color = ThemeHelper::text;
    }
    return theme;
}

// Common parts of every button style: the clickable cursor, no overlay, flat.
ButtonStyle baseButtonStyle()
{
    // The button style functions below start from this one and overwrite what differs, so a change
    // here reaches them all. With the overlay transparent, hover and press have to show through
    // background, foreground or side; the segmented style is the one that sets an overlay of its
    // own.
    ButtonStyle style;
    style.mouseCursor = ThemeHelper::orvaneClickableMouseCursor();
    style.overlay = ThemeHelper::transparent;
    style.side = BorderSide::none();
    style.elevation = 0.0;
    style.shape = {ShapeKind::RoundedRectangle, ThemeHelper::radius, {}};
    style.textStyle = labelStyle(ThemeHelper::buttonLabelSize, ThemeHelper::buttonLabelWeight);
    return style;
}

// For outlines of controlOutlineWidth. The card, tooltip, snack bar and popup menu in
// buildDarkTheme() use thinOutlineWidth and so do not go through here.
BorderSide line(PaletteColor color)
{
    return ThemeHelper::orvaneControlBorderSide(color);
}

// The default field outline by state.
StateValue<BorderSide> fieldOutlineSides()
{
    using T = ThemeHelper;
    // The braces hold the values for particular states, and the last argument is the value outside
    // them. The theme's input fields and orvaneFieldBorderSideForStates() both take this table, so
    // the two stay alike. orvaneDialogFieldDecoration() repeats the same accents over `outline`
    // instead of `hairline`, and a change to the accents has to be made there as well.
    return {{{Error, line(T::primary)},
             {Focused, line(T::primary.at(0.6))},
             {Hovered, line(T::primary.at(0.55))},
             {Disabled, line(T::hairline.at(0.45))}},
            line(T::hairline)};
}

// Text styles are stored as family name, size and weight, not as QFont objects, so the theme can
// be built before any font file is loaded; font() makes the real font later.
std::unique_ptr<OrvaneThemeData> buildDarkTheme()
{
    using T = ThemeHelper;
    auto theme = std::make_unique<OrvaneThemeData>();
    theme->dark = true;
    theme->material3 = true;
    theme->hoverColor = T::globalHover;
    theme->scaffoldBackground = T::surface;
    theme->dividerColor = T::hairline;
    theme->density = Density::Compact;

    // The error colour is the accent: validation errors show orange outlines.
    theme->colorScheme = {T::primary, T::black,   T::secondary, T::black, T::primary, T::black,
                          T::surface, T::text,    T::textMuted, T::schemeBackground, T::white};
    theme->textTheme = buildTextTheme();
    theme->selection = OrvaneSelectionTheme::data();

    theme->tooltip.background = T::panel;
    theme->tooltip.border = {T::hairline, T::thinOutlineWidth};
    theme->tooltip.radius = T::radius;
    theme->tooltip.textStyle = labelStyle(12, 0);
    theme->tooltip.textStyle.color = T::text;
    theme->tooltip.waitDurationMs = T::tooltipWaitMs;

    FieldDecoration& input = theme->inputDecoration;
    input.labelStyle.color = T::textMuted;
    input.floatingLabelStyle.color = T::textSecondary;
    input.floatingLabelStyle.pixelSize = 12;
    input.hintStyle.color = T::textMuted;
    input.floatingLabelBehavior = FloatingLabelBehavior::Auto;
    input.dense = false;
    input.contentPadding = symmetric(14, 12);
    input.filled = true;
    input.fillColor = T::panel;
    input.borderRadius = T::radius;
    input.border = fieldOutlineSides();

    theme->card = {T::surface, 0.0, {ShapeKind::RoundedRectangle, T::cardRadius, {T::hairline, T::thinOutlineWidth}}};
    theme->popupMenu = {T::panel,
                        {ShapeKind::RoundedRectangle, T::radius, {T::outline, T::thinOutlineWidth}},
                        QMarginsF(),
                        T::orvaneClickableMouseCursor()};
    // Unlike popupMenu above, this shape comes from orvanePopupShape(), so its outline has the
    // control width and not the thin one.
    theme->menu = {T::panel, 8.0, T::orvanePopupShape(), T::orvaneClickableMouseCursor()};
    theme->dialog = {T::panel, T::orvaneDialogShape()};
    theme->snackBar = {T::panel, T::primary, T::text,
                       {ShapeKind::RoundedRectangle, T::radius, {T::hairline, T::thinOutlineWidth}}, true};
    theme->icon = {20.0, T::textSecondary};
    theme->scrollbar = OrvaneScrollbarTheme::data();

    theme->outlinedButton = T::orvaneOutlinedButtonStyle();
    theme->filledButton = T::orvaneFilledButtonStyle();
    theme->elevatedButton = T::orvaneElevatedButtonStyle();
    theme->segmentedButton = T::orvaneSegmentedButtonStyle();
    theme->clickableCursor = T::orvaneClickableMouseCursor();
    theme->listTileShape = T::orvaneListTileShape();

    OrvaneCheckboxThemeData& checkbox = theme->checkbox;
    // The value outside the listed state is nullopt, not a transparent colour, so code that reads
    // it must test for a value first. The same holds for overlayColor.
    checkbox.fillColor = {{{Selected, std::optional<PaletteColor>(T::primary)}}, std::nullopt};
    checkbox.checkColor = T::text;
    checkbox.overlayColor = {{{Hovered | Pressed, std::optional<PaletteColor>(T::text.at(0.08))}}, std::nullopt};
    checkbox.radius = T::checkboxRadius;
    checkbox.side = {T::textMuted, 1.25};
    checkbox.mouseCursor = T::orvaneClickableMouseCursor();
    return theme;
}

} // namespace

// The one read of the font files; every preloadFonts() call waits on it.
struct ThemeHelper::FontPreload {
    // Copies of a QFuture share one result, so each waiter can await its own copy of this one.
    QFuture<QList<FontFileData>> read;
    bool added = false;
};

// Constructor and destructor are defined here, below FontPreload, because the unique_ptr that owns
// it needs the complete type to delete it.
ThemeHelper::ThemeHelper() = default;
ThemeHelper::~ThemeHelper() = default;

ThemeHelper& ThemeHelper::instance()
{
    // Built on first use. C++ guards this initialisation against concurrent callers, but the
    // members filled in later, the theme and the preload, have no lock, so use the helper from the
    // UI thread.
    static ThemeHelper helper;
    return helper;
}

const OrvaneThemeData& ThemeHelper::darkTheme()
{
    // Built once and then kept, so references handed out earlier still point at the same theme
    // after later calls.
    if (!m_darkTheme)
        m_darkTheme = buildDarkTheme();
    return *m_darkTheme;
}

// The first call starts the read, calls made meanwhile join it, and calls after it has finished
// return at once. It must run on the UI thread, where the font database is filled and where
// `m_fontPreload` is read and written without a lock.
QCoro::Task<void> ThemeHelper::preloadFonts()
{
    // Building the theme ahead of the wait means its cost is paid here and not at the first
    // darkTheme() call of a screen.
    darkTheme();
    if (!m_fontPreload)
        m_fontPreload = std::make_unique<FontPreload>(FontPreload{ThemeFonts::readMissing(usedFontWeights()), false});
    if (m_fontPreload->added)
        co_return;
    // The local copy keeps the result alive across the wait: whichever waiter finishes first
    // resets the member, which the others would otherwise still be using.
    const QFuture<QList<FontFileData>> pending = m_fontPreload->read;
    const QList<FontFileData> files = co_await pending;
    // Two callers can both pass the earlier check while the read is running. The one resumed
    // second must look again here, or it would go through the files and log the warning a second
    // time.
    if (m_fontPreload->added)
        co_return; // another waiter added them
    // Nothing is awaited between the check above and setting `added`, so no other waiter on this
    // thread can get in between. The flag is set even when files were missing or rejected, so a
    // failed file is not tried again by a later preloadFonts().
    const FontLoadResult result = ThemeFonts::add(files);
    m_fontPreload->added = true;
    m_fontPreload->read = {}; // lets the file bytes go
    if (!result.missingFiles.isEmpty() || !result.rejectedFiles.isEmpty())
        qWarning().noquote() << "ThemeHelper.preloadFonts: not loaded, using the platform fallback:"
                             << (result.missingFiles + result.rejectedFiles).join(QStringLiteral(", "));
}

// preloadFonts() asks for files of these weights only. A text style given a new weight needs it
// added here, or its face is there only if the platform already offers it.
QList<int> ThemeHelper::usedFontWeights()
{
    // 400 and 500 come from the type scale, 600 and 500 from the button and chip
    // labels, 700 from selected chips.
    return {400, 500, 600, 700};
}

// A size or weight of 0 or less in the style means "not set" and keeps what `base` has. The
// families are always replaced.
QFont ThemeHelper::font(const TextStyleSpec& style, const QFont& base)
{
    QFont font = base;
    font.setFamilies({fontFamily, emojiFamily});
    if (style.pixelSize > 0.0) {
        // QFont takes pixel sizes as whole numbers only, so a fractional size goes through points
        // instead. 13.0 becomes 13 px; 12.5 at 96 dpi becomes 12.5 * 72 / 96 = 9.375 pt. The
        // tolerance lets a size that arithmetic left at 12.9999999999 still count as 13.
        const double rounded = std::round(style.pixelSize);
        if (std::abs(rounded - style.pixelSize) < 1e-9) {
            font.setPixelSize(int(rounded));
        } else {
            // The primary screen's dpi is used whichever screen the text ends up on. With no
            // screen, or a dpi of 0, 96 takes its place, so the divisor stays positive.
            const QScreen* screen = QGuiApplication::primaryScreen();
            const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
            font.setPointSizeF(style.pixelSize * 72.0 / (dpi > 0.0 ? dpi : 96.0));
        }
    }
    // Clamped to the range of the named weights: 950 becomes 900 and 50 becomes 100.
    if (style.weight > 0)
        font.setWeight(QFont::Weight(qBound(100, style.weight, 900)));
    return font;
}

StateValue<Qt::CursorShape> ThemeHelper::orvaneClickableMouseCursor()
{
    return {{{Disabled, Qt::ArrowCursor}}, Qt::PointingHandCursor};
}

ShapeSpec ThemeHelper::orvaneListTileShape()
{
    return {ShapeKind::RoundedRectangle, radius, BorderSide::none()};
}

// orvaneControlBorder() returns the same value under a second name, so a change to one has to be
// made in the other too.
BorderSide ThemeHelper::orvaneControlBorderSide(PaletteColor color)
{
    return {color, controlOutlineWidth};
}

BorderSide ThemeHelper::orvaneControlBorder(PaletteColor color)
{
    return {color, controlOutlineWidth};
}

ShapeSpec ThemeHelper::orvaneFieldOutlineBorder(BorderSide side)
{
    return {ShapeKind::RoundedRectangle, radius, side};
}

// Lets code that draws its own field outline get the one the theme's input fields have for the
// same states.
BorderSide ThemeHelper::orvaneFieldBorderSideForStates(WidgetStates states)
{
    return fieldOutlineSides().resolve(states);
}

ShapeSpec ThemeHelper::orvaneDialogShape()
{
    return {ShapeKind::RoundedRectangle, cardRadius, line(outline)};
}

ShapeSpec ThemeHelper::orvanePopupShape(double borderRadius)
{
    return {ShapeKind::RoundedRectangle, borderRadius, line(outline)};
}

// An option left empty falls back to the theme's value. The disabled background is derived from
// the chosen background, not from `primary`, so a button with its own colour is dimmed in that
// colour. The enabled label stays black whatever background is passed, so a dark one would make it
// hard to read.
ButtonStyle ThemeHelper::orvaneFilledButtonStyle(const FilledButtonOptions& options)
{
    const PaletteColor background = options.backgroundColor.value_or(primary);
    ButtonStyle style = baseButtonStyle();
    style.background = {{{Disabled, options.disabledBackgroundColor.value_or(background.at(0.35))}}, background};
    style.foreground = {{{Disabled, options.disabledForegroundColor.value_or(text.at(0.7))}}, black};
    style.padding = options.padding.value_or(symmetric(16, 10));
    return style;
}

ButtonStyle ThemeHelper::orvaneFilledButtonStyle()
{
    return orvaneFilledButtonStyle(FilledButtonOptions{});
}

// Differs from the default filled style only in the label colour, `text` instead of black. It is
// flat as well, since the elevation of 0 from baseButtonStyle() stands.
ButtonStyle ThemeHelper::orvaneElevatedButtonStyle()
{
    ButtonStyle style = baseButtonStyle();
    style.background = {{{Disabled, primary.at(0.35)}}, primary};
    style.foreground = {{{Disabled, text.at(0.7)}}, text};
    style.padding = symmetric(16, 10);
    return style;
}

ButtonStyle ThemeHelper::orvaneOutlinedButtonStyle()
{
    ButtonStyle style = baseButtonStyle();
    style.padding = symmetric(14, 12);
    style.background = {{{Disabled, surface}, {Pressed, pressedFill}, {Hovered, hoverFill}}, surface};
    style.foreground = {{{Disabled, textMuted}, {Pressed, text}, {Hovered, text}}, text};
    // The outline at rest has its own colour; hover and press both move it to `outline`, while a
    // disabled button gets the hairline colour.
    style.side = {{{Disabled, line(hairline)}, {Pressed, line(outline)}, {Hovered, line(outline)}},
                  line(outlinedButtonRestOutline)};
    return style;
}

// No side is set, so the button has no outline in any state and shows at rest as text alone.
ButtonStyle ThemeHelper::orvaneDialogCancelButtonStyle()
{
    ButtonStyle style = baseButtonStyle();
    style.padding = symmetric(12, 10);
    style.background = {{{Disabled, transparent}, {Hovered | Pressed, hoverFill}}, transparent};
    style.foreground = {{{Disabled, textMuted}, {Hovered | Pressed, text}}, textSecondary};
    return style;
}

ButtonStyle ThemeHelper::orvaneSegmentedButtonStyle()
{
    ButtonStyle style = baseButtonStyle();
    // A stadium rounds its ends from its own height, so the radius is left at 0.
    style.shape = {ShapeKind::Stadium, 0.0, {}};
    style.padding = symmetric(14, 10);
    style.side = line(primary.at(0.55));
    style.density = Density::Standard;
    style.tapTargetSize = TapTargetSize::Padded;
    // There is no entry for Disabled here, so an unselected segment that is disabled is told apart
    // by its foreground colour.
    style.background = {{{Selected, primary.at(0.28)}, {Hovered, primary.at(0.1)}}, transparent};
    style.foreground = {{{Selected, primary}, {Disabled, textMuted}}, text};
    style.overlay = {{{Pressed, primary.at(0.16)}, {Hovered, primary.at(0.08)}}, transparent};
    return style;
}

ButtonStyle ThemeHelper::orvaneToolbarChipButtonStyle(const QMarginsF& padding, const ToolbarChipOptions& options)
{
    ButtonStyle style = baseButtonStyle();
    style.padding = padding;
    style.textStyle = labelStyle(12, 600);
    style.density = Density::Compact;
    style.tapTargetSize = TapTargetSize::ShrinkWrap;
    // The disabled look is chosen when the style is built, not by the Disabled state, so the
    // caller has to ask for a new style when `enabled` changes. The two resting colours in the
    // options are ignored in this branch.
    if (!options.enabled) {
        style.background = panel;
        style.foreground = textMuted;
        style.side = line(hairline);
    } else {
        style.background = {{{Hovered | Pressed, panel.at(0.9)}}, panel};
        style.foreground = {{{Hovered | Pressed, text}}, options.restingForegroundColor};
        style.side = {{{Hovered | Pressed, line(outline)}}, line(options.restingBorderColor)};
    }
    return style;
}

ButtonStyle ThemeHelper::orvaneToolbarChipButtonStyle(const QMarginsF& padding)
{
    return orvaneToolbarChipButtonStyle(padding, ToolbarChipOptions{});
}

ButtonStyle ThemeHelper::orvaneToolbarGhostChipButtonStyle()
{
    ButtonStyle style = baseButtonStyle();
    // Left 6, top 4, right 8, bottom 4: the sides differ, so symmetric() does not fit.
    style.padding = QMarginsF(6, 4, 8, 4);
    style.textStyle = labelStyle(13, 500);
    style.density = Density::Compact;
    style.tapTargetSize = TapTargetSize::ShrinkWrap;
    style.background = {{{Hovered | Pressed, ghostChipHoverFill}}, transparent};
    style.foreground = {{{Hovered | Pressed, text}}, textSecondary};
    return style;
}

ButtonStyle ThemeHelper::orvaneDialogHeaderIconButtonStyle(double iconSize, double size)
{
    ButtonStyle style = baseButtonStyle();
    // Equal minimum and maximum sizes pin the button to a square, and the zero padding leaves all
    // of it to the icon. A 32 square with an 18 icon has 7 free on each side; `iconSize` should
    // not exceed `size`.
    style.minimumSize = QSizeF(size, size);
    style.maximumSize = QSizeF(size, size);
    style.padding = QMarginsF();
    style.iconSize = iconSize;
    // A fixed square: the desktop's compact density must not shrink it.
    style.density = Density::Standard;
    style.tapTargetSize = TapTargetSize::ShrinkWrap;
    style.background = {{{Disabled, transparent}, {Hovered | Pressed, panel}}, transparent};
    style.foreground = {{{Disabled, textMuted.at(0.35)}, {Hovered | Pressed, text}}, textMuted};
    style.side = {{{Disabled, BorderSide::none()}, {Hovered | Pressed, line(hairline)}}, BorderSide::none()};
    return style;
}

FieldDecoration ThemeHelper::orvaneDialogFieldDecoration(const DialogFieldTexts& texts)
{
    FieldDecoration decoration;
    decoration.labelText = texts.labelText;
    decoration.hintText = texts.hintText;
    decoration.helperText = texts.helperText;
    decoration.errorText = texts.errorText;
    decoration.prefixText = texts.prefixText;
    decoration.suffixText = texts.suffixText;
    decoration.alignLabelWithHint = texts.alignLabelWithHint;
    decoration.labelStyle.color = textMuted;
    decoration.floatingLabelStyle.color = textSecondary;
    decoration.floatingLabelStyle.pixelSize = 12;
    decoration.hintStyle.color = textMuted;
    decoration.contentPadding = symmetric(14, 12);
    decoration.filled = true;
    decoration.fillColor = surface; // one step darker than the dialog's panel
    decoration.borderRadius = radius;
    // The outlines are given twice, as separate fields here and as the state table in `border`
    // below, with the same colours. Both must be changed together; the hover colour exists only in
    // the table.
    decoration.enabledBorder = line(outline);
    decoration.focusedBorder = line(primary.at(0.6));
    decoration.errorBorder = line(primary);
    decoration.focusedErrorBorder = line(primary);
    decoration.disabledBorder = line(outline.at(0.45));
    decoration.border = {{{Error, line(primary)},
                          {Focused, line(primary.at(0.6))},
                          {Hovered, line(primary.at(0.55))},
                          {Disabled, line(outline.at(0.45))}},
                         line(outline)};
    return decoration;
}

FieldDecoration ThemeHelper::orvaneDialogFieldDecoration()
{
    return orvaneDialogFieldDecoration(DialogFieldTexts{});
}

FieldDecoration ThemeHelper::orvaneSearchFieldDecoration(const QString& hintText, bool hovered, bool onPanel,
                                                         const QIcon& suffixIcon)
{
    FieldDecoration decoration;
    decoration.hintText = hintText;
    decoration.hintStyle = labelStyle(13, 0);
    decoration.hintStyle.color = textMuted;
    decoration.hintStyle.lineHeight = 1.2;
    decoration.dense = true;
    decoration.contentPadding = QMarginsF(0, 0, 10, 0);
    decoration.prefixIcon = IconSpec{QStringLiteral("search"), true, 18.0, textMuted};
    // The 10 before and 6 after the 18 wide icon add up to 34, the minimum width set below. This
    // padding also makes the gap before the text, which is why contentPadding has 0 on the left.
    // Change these numbers together.
    decoration.prefixIconPadding = QMarginsF(10, 0, 6, 0);
    decoration.prefixIconMinimumSize = QSizeF(34, 36);
    decoration.suffixIcon = suffixIcon;
    decoration.suffixIconMinimumSize = QSizeF(32, 36);
    decoration.filled = true;
    decoration.fillColor = orvaneSearchFieldFillColor(hovered, onPanel);
    decoration.borderRadius = searchRadius;
    // `hovered` is fixed into the fill and the borders when the decoration is built, so the caller
    // must build a new one when the pointer enters or leaves. Focus needs no rebuild for the
    // outline, as both variants are supplied.
    decoration.enabledBorder = orvaneSearchFieldBorderSide(false, hovered);
    decoration.focusedBorder = orvaneSearchFieldBorderSide(true, hovered);
    decoration.border = orvaneSearchFieldBorderSide(false, hovered);
    return decoration;
}

PaletteColor ThemeHelper::orvaneSearchFieldFillColor(bool hovered, bool onPanel)
{
    // At rest the field takes the opposite colour of what it lies on: `surface` on a panel,
    // `panel` elsewhere. Hovering on a panel shifts the fill only 18% of the way towards `panel`,
    // so it still stands out from its background.
    if (!hovered)
        return onPanel ? surface : panel;
    return onPanel ? surface.lerpTo(panel, 0.18) : searchFieldHoverFill;
}

BorderSide ThemeHelper::orvaneSearchFieldBorderSide(bool focused, bool hovered)
{
    // Focus is tested first, so a field that is both focused and hovered keeps the focus outline
    // of 0.6 and does not change as the pointer passes over it.
    if (focused)
        return line(primary.at(0.6));
    if (hovered)
        return line(primary.at(0.55));
    return line(searchFieldRestOutline);
}
