/*
 * Builds a page that shows the kit's looks side by side: swatches painted straight through the
 * proxy style in a fixed state, next to live widgets. The helpers in the unnamed namespace each
 * build one piece, and the constructor arranges the resulting cards in two columns, keeping
 * pointers to the widgets that later steps need. Work that depends on real geometry waits: resize
 * events refill the text scale labels, and the first show posts the scrolling and the selection.
 * The screenshot entries are factories; those for the dialog, popup and snack bar build a fresh
 * gallery and open their sample on it after a delay, because the sample needs a window and a
 * placed anchor.
 */
#include "widgets/kit_gallery/kit_gallery_view.h"

#include "infra/crash/guarded_scope.h"
#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/orvane_selection_theme.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/theme_roles.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"
#include "widgets/common/ui_utils/theme/orvane_proxy_style.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/ide/flutter_sdk_badge_icon.h"
#include "widgets/common/ide/ide_panel_header_icon_button.h"
#include "widgets/common/ide/ide_reorderable_horizontal_strip.h"
#include "widgets/common/ide/ide_rounded_divider.h"
#include "widgets/common/ide/ide_sidebar_toggle.h"
#include "widgets/common/ide/orvane_logo_placeholder.h"
#include "widgets/common/ide_selection_highlight/ide_selection_highlight.h"
#include "widgets/common/interactive/guarded_buttons.h"
#include "widgets/common/interactive/orvane_ink_well.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/text_input/orvane_inline_rename_field.h"
#include "widgets/common/text_input/orvane_search_text_field.h"
#include "widgets/common/text_input/orvane_selectable_text.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/popup/anchored_popup_helper.h"
#include "widgets/popup/orvane_popup_panel.h"
#include "widgets/popup/popup_search_field.h"
#include "widgets/common/ide_selection_highlight/ide_selection_highlight_painter.h"
#include "widgets/common/orvane_scroll_configuration.h"
#include "widgets/common/orvane_scrollable_overflow_hint.h"
#include "widgets/common/painted_content.h"
#include "widgets/common/themed_label.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

using enum WidgetState;
using T = ThemeHelper;

// A fixed-size cell that paints one look with `paint`.
QWidget* swatch(QSize size, PaintedContent::Paint paint)
{
    // The callable runs at every repaint, long after the function that wrote it has returned, so
    // it must capture by value whatever it draws with. The cell has no parent until a layout takes
    // it in.
    auto* cell = new PaintedContent(std::move(paint));
    cell->setFixedSize(size);
    return cell;
}

// A card of the theme holding a titled section.
class Card final : public QWidget {
public:
    // The title sits above an inner column that starts empty; the card functions fill that column
    // through body(), so the title stays on top whatever they add.
    explicit Card(const QString& title, QWidget* parent = nullptr) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 14, 16, 16);
        layout->setSpacing(10);
        layout->addWidget(kitLabel(title, 13, 700, T::text));
        m_body = new QVBoxLayout;
        m_body->setSpacing(8);
        // Nesting the column in the card's own layout makes widgets added to body() children of
        // the card. A column left outside would neither place nor own them.
        layout->addLayout(m_body);
    }
    QVBoxLayout* body() const { return m_body; }

protected:
    // The shape, fill and border are read from the theme at each paint, so the card keeps no copy
    // of them that could go stale.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const OrvaneCardThemeData& card = ThemeHelper::instance().darkTheme().card;
        OrvaneProxyStyle::paintShape(&painter, QRectF(rect()), card.shape, card.color, card.shape.side);
    }

private:
    // Set in the constructor and owned by the card's outer layout, so the card does not delete it.
    QVBoxLayout* m_body;
};

// Draws a button's look without a button widget, which lets a passing state such as pressed stay
// on screen. The same style, content and font go into the size hint and into the painting, so the
// cell fits what is drawn. The width has a floor of 40: a hint of 32 by 32 gives a cell of 40 by
// 32, while the height is taken as it comes.
QWidget* buttonSwatch(const ButtonStyle& style, WidgetStates states, const QString& text, const QIcon& icon = {})
{
    const OrvaneProxyStyle::ButtonContent content{text, icon, QSize(18, 18)};
    const QSize hint = OrvaneProxyStyle::buttonSizeHint(style, content, QFont());
    // The default copy capture stores the objects behind the reference parameters, not the
    // references. The swatch therefore still paints after the caller's lists of styles and texts
    // are gone.
    return swatch(QSize(qMax(hint.width(), 40), hint.height()), [=](QPainter& painter, const QRectF& rect) {
        OrvaneProxyStyle::paintButton(&painter, rect, style, states, content, QFont());
    });
}

QIcon closeIcon()
{
    // A small cross, drawn once; the button tints it with its foreground.
    QPixmap pixmap(36, 36);
    // A new pixmap starts with undefined pixels, so without this fill the cross could sit on
    // random colours.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(T::text.toQColor(), 3.5, Qt::SolidLine, Qt::RoundCap));
    // The canvas of 36 px is twice the 18-px icon size that buttonSwatch asks for. Scaled by half,
    // the strokes run from 5 to 13, which leaves a margin of 5 px on each side for the round caps.
    painter.drawLine(QPointF(10, 10), QPointF(26, 26));
    painter.drawLine(QPointF(26, 10), QPointF(10, 26));
    return QIcon(pixmap);
}

// Lays out a table of styles against states. Grid row 0 holds the state names and column 0 the
// style names, so both indexes are shifted by one: the outlined style (r = 2) in the pressed state
// (c = 2) lands in cell 3, 3.
QWidget* buttonsCard()
{
    auto* card = new Card(QStringLiteral("Buttons by state"));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    // Pressed and disabled are combined with Hovered, as they are under a real pointer, so those
    // columns show how a style settles two states at once.
    const QList<QPair<QString, WidgetStates>> columns = {{QStringLiteral("rest"), {}},
                                                         {QStringLiteral("hovered"), Hovered},
                                                         {QStringLiteral("pressed"), Pressed | Hovered},
                                                         {QStringLiteral("selected"), Selected},
                                                         {QStringLiteral("disabled"), Disabled | Hovered}};
    for (int c = 0; c < columns.size(); ++c)
        grid->addWidget(kitLabel(columns[c].first, 11, 500, T::textMuted), 0, c + 1, Qt::AlignLeft);

    const QMarginsF chipPadding(10, 6, 10, 6);
    ThemeHelper::ToolbarChipOptions danger;
    danger.restingForegroundColor = T::danger;
    danger.restingBorderColor = T::danger.at(0.55);
    // This option switches the chip off inside the style itself. The columns still pass their own
    // states, so the row shows what the option gives at rest or hovered, where the state set says
    // nothing about being disabled.
    ThemeHelper::ToolbarChipOptions off;
    off.enabled = false;
    const QList<std::tuple<QString, ButtonStyle, QString, QIcon>> rows = {
        {QStringLiteral("filled"), T::orvaneFilledButtonStyle(), QStringLiteral("Publish"), {}},
        {QStringLiteral("elevated"), T::orvaneElevatedButtonStyle(), QStringLiteral("Continue"), {}},
        {QStringLiteral("outlined"), T::orvaneOutlinedButtonStyle(), QStringLiteral("Open"), {}},
        {QStringLiteral("dialog cancel"), T::orvaneDialogCancelButtonStyle(), QStringLiteral("Cancel"), {}},
        {QStringLiteral("segmented"), T::orvaneSegmentedButtonStyle(), QStringLiteral("Web"), {}},
        {QStringLiteral("toolbar chip"), T::orvaneToolbarChipButtonStyle(chipPadding), QStringLiteral("Run"), {}},
        {QStringLiteral("chip, danger tint"), T::orvaneToolbarChipButtonStyle(chipPadding, danger), QStringLiteral("Stop"), {}},
        {QStringLiteral("chip, enabled off"), T::orvaneToolbarChipButtonStyle(chipPadding, off), QStringLiteral("Build"), {}},
        {QStringLiteral("ghost chip"), T::orvaneToolbarGhostChipButtonStyle(), QStringLiteral("Back"), {}},
        {QStringLiteral("header icon"), T::orvaneDialogHeaderIconButtonStyle(18, 32), QString(), closeIcon()},
    };
    for (int r = 0; r < rows.size(); ++r) {
        const auto& [name, style, text, icon] = rows[r];
        grid->addWidget(kitLabel(name, 12, 500, T::textSecondary), r + 1, 0);
        for (int c = 0; c < columns.size(); ++c)
            grid->addWidget(buttonSwatch(style, columns[c].second, text, icon), r + 1, c + 1, Qt::AlignLeft | Qt::AlignVCenter);
    }
    card->body()->addLayout(grid);

    // Live widgets drawn by the application's style.
    auto* live = new QHBoxLayout;
    live->setSpacing(10);
    auto* primary = new QPushButton(QStringLiteral("Default button"));
    // Outside a QDialog the default flag does not tie the button to the Enter key; here it gives
    // the style a default button to draw.
    primary->setDefault(true);
    auto* secondary = new QPushButton(QStringLiteral("Push button"));
    auto* flat = new QPushButton(QStringLiteral("Flat button"));
    flat->setFlat(true);
    auto* disabled = new QPushButton(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    for (QPushButton* button : {primary, secondary, flat, disabled})
        live->addWidget(button);
    live->addStretch(1);
    card->body()->addWidget(kitLabel(QStringLiteral("live push buttons"), 11, 500, T::textMuted));
    card->body()->addLayout(live);
    return card;
}

// Paints a field's frame and one line of text in a fixed state. A leading tilde marks the text as
// a hint and is not drawn: "~Project name" appears as "Project name" in the muted colour, while
// "main.dart" gets the normal text colour unless the state is disabled. A real value that began
// with a tilde would be taken for a hint too.
QWidget* fieldSwatch(const FieldDecoration& decoration, WidgetStates states, const QString& text)
{
    return swatch(QSize(118, 40), [=](QPainter& painter, const QRectF& rect) {
        OrvaneProxyStyle::paintFieldFrame(&painter, rect, decoration, states);
        const bool isHint = text.startsWith(QLatin1Char('~'));
        painter.setPen((isHint || (states & Disabled) ? T::textMuted : T::text).toQColor());
        painter.setFont(ThemeHelper::font(ThemeHelper::instance().darkTheme().textTheme.style(TextRole::BodyMedium)));
        // Text starts after the decoration's leading icon, if it has one.
        const double left = decoration.prefixIcon ? decoration.prefixIconMinimumSize.width() : 14.0;
        painter.drawText(rect.marginsRemoved(QMarginsF(left, 0, 14, 0)), Qt::AlignVCenter | Qt::AlignLeft,
                         isHint ? text.mid(1) : text);
    });
}

// Rows 1 and 2 of the grid share the state headings in row 0. Row 3, the search field, has its own
// four variants, which do not match those headings, so each of its cells carries its name as the
// hint text.
QWidget* fieldsCard()
{
    auto* card = new Card(QStringLiteral("Fields, checkboxes, thumbs"));
    const FieldDecoration field = ThemeHelper::instance().darkTheme().inputDecoration;
    const FieldDecoration dialog = T::orvaneDialogFieldDecoration();
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    const QList<QPair<QString, WidgetStates>> states = {{QStringLiteral("rest"), {}},
                                                        {QStringLiteral("hovered"), Hovered},
                                                        {QStringLiteral("focused"), Focused | Hovered},
                                                        {QStringLiteral("error"), Error | Focused},
                                                        {QStringLiteral("disabled"), Disabled | Hovered}};
    for (int i = 0; i < states.size(); ++i) {
        grid->addWidget(kitLabel(states[i].first, 11, 500, T::textMuted), 0, i + 1);
        grid->addWidget(fieldSwatch(field, states[i].second, QStringLiteral("main.dart")), 1, i + 1);
        grid->addWidget(fieldSwatch(dialog, states[i].second, QStringLiteral("~Project name")), 2, i + 1);
    }
    grid->addWidget(kitLabel(QStringLiteral("field"), 12, 500, T::textSecondary), 1, 0);
    grid->addWidget(kitLabel(QStringLiteral("dialog field"), 12, 500, T::textSecondary), 2, 0);
    // The two flags are hovered and on panel, in the order the loop unpacks them.
    const QList<std::tuple<QString, bool, bool>> search = {{QStringLiteral("search"), false, false},
                                                           {QStringLiteral("hovered"), true, false},
                                                           {QStringLiteral("on panel"), false, true},
                                                           {QStringLiteral("panel, hover"), true, true}};
    grid->addWidget(kitLabel(QStringLiteral("search"), 12, 500, T::textSecondary), 3, 0);
    for (int i = 0; i < search.size(); ++i) {
        const auto& [name, hovered, onPanel] = search[i];
        // For search fields the hover look is chosen while the decoration is built. The swatch
        // below therefore gets an empty state set, even for the hovered variants.
        const FieldDecoration decoration = T::orvaneSearchFieldDecoration(QStringLiteral("Search"), hovered, onPanel);
        grid->addWidget(fieldSwatch(decoration, {}, QStringLiteral("~") + name), 3, i + 1);
    }
    card->body()->addLayout(grid);

    auto* live = new QHBoxLayout;
    live->setSpacing(12);
    auto* edit = new QLineEdit;
    edit->setPlaceholderText(QStringLiteral("Live field with a hint"));
    edit->setFixedWidth(220);
    auto* errorEdit = new QLineEdit(QStringLiteral("bad-name!"));
    // The error look comes from the text in the decoration and not from a check of the content;
    // nothing in this card validates what is typed into the field.
    ThemeHelper::DialogFieldTexts texts;
    texts.errorText = QStringLiteral("Use letters and digits only");
    OrvaneApplicationTheme::setFieldDecoration(errorEdit, T::orvaneDialogFieldDecoration(texts));
    errorEdit->setFixedWidth(160);
    live->addWidget(edit);
    live->addWidget(errorEdit);
    auto* unchecked = new QCheckBox(QStringLiteral("Off"));
    auto* checked = new QCheckBox(QStringLiteral("On"));
    checked->setChecked(true);
    auto* disabledBox = new QCheckBox(QStringLiteral("Disabled"));
    disabledBox->setEnabled(false);
    for (QCheckBox* box : {unchecked, checked, disabledBox})
        live->addWidget(box);
    live->addStretch(1);
    card->body()->addLayout(live);

    auto* thumbs = new QHBoxLayout;
    thumbs->setSpacing(18);
    const QList<QPair<QString, WidgetStates>> thumbStates = {
        {QStringLiteral("thumb at rest"), {}}, {QStringLiteral("hovered"), Hovered}, {QStringLiteral("dragged"), Dragged}};
    for (const auto& [name, stateSet] : thumbStates) {
        thumbs->addWidget(kitLabel(name, 11, 500, T::textMuted));
        // A structured binding is not an ordinary variable, and some compilers refuse to let a
        // lambda capture one. The named copy can be captured everywhere and lives as long as the
        // swatch.
        const WidgetStates thumbState = stateSet;
        thumbs->addWidget(swatch(QSize(12, 56), [thumbState](QPainter& painter, const QRectF& rect) {
            // The thumb is 6 px wide in a 12-px cell, so an offset of 3 centres it.
            OrvaneProxyStyle::paintScrollbarThumb(&painter, QRectF(rect.left() + 3, rect.top(), 6, rect.height()),
                                                  thumbState);
        }));
    }
    thumbs->addSpacing(12);
    // Painted from the tooltip theme's values, since a real tooltip would appear only while the
    // pointer rests on a widget.
    thumbs->addWidget(swatch(QSize(170, 30), [](QPainter& painter, const QRectF& rect) {
        const OrvaneTooltipThemeData& tooltip = ThemeHelper::instance().darkTheme().tooltip;
        OrvaneProxyStyle::paintShape(&painter, rect, {ShapeKind::RoundedRectangle, tooltip.radius, {}},
                                     tooltip.background, tooltip.border);
        painter.setPen(T::text.toQColor());
        painter.setFont(ThemeHelper::font(tooltip.textStyle));
        painter.drawText(rect, Qt::AlignCenter, QStringLiteral("Tooltip look"));
    }));
    thumbs->addStretch(1);
    card->body()->addLayout(thumbs);
    return card;
}

// Builds a scroll area of fixed size with numbered rows, so the row count decides whether it
// scrolls. Margins and gaps alone make 24 rows at least 24 * 12 + 23 * 6 + 12 = 438 px high, well
// over the 210 px shown. Three rows need 60 px plus three lines of text.
QScrollArea* rowsArea(int rows, const QString& label)
{
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(6);
    for (int i = 1; i <= rows; ++i) {
        auto* row = new QLabel(QStringLiteral("%1 row %2").arg(label).arg(i));
        // A label leaves its background to its parent unless this is set; without it the Window
        // colour given below would not be filled in.
        row->setAutoFillBackground(true);
        QPalette palette = row->palette();
        palette.setColor(QPalette::Window, T::panel);
        palette.setColor(QPalette::WindowText, T::text);
        row->setPalette(palette);
        row->setContentsMargins(10, 6, 10, 6);
        layout->addWidget(row);
    }
    // The area stretches its content to the viewport. The stretch item takes the spare height, so
    // a short list keeps its rows together at the top instead of spreading them out.
    layout->addStretch(1);
    area->setWidget(content);
    area->setFixedSize(150, 210);
    OrvaneScrollConfiguration::apply(area);
    return area;
}

// A tab of the strip: a file name on an ink well.
QWidget* stripTab(const QString& name, bool active)
{
    auto* label = kitLabel(name, 12, active ? 600 : 500, active ? T::text : T::textSecondary);
    label->setContentsMargins(12, 6, 12, 6);
    auto* tab = new OrvaneInkWell(label);
    tab->setBorderRadius(T::radius);
    tab->setOnTap([] {});
    if (active)
        tab->setHoverColor(T::primary.at(0.16));
    tab->setAutoFillBackground(false);
    return tab;
}

// Besides the card, hands back the "Model" button through `popupAnchor`, which is written without
// a check and so must not be null. The button still belongs to the card; the pointer is good only
// as long as the card lives.
QWidget* controlsCard(QWidget** popupAnchor)
{
    auto* card = new Card(QStringLiteral("Primitives, panel buttons and inputs"));
    auto* icons = new QHBoxLayout;
    icons->setSpacing(8);
    icons->addWidget(new IdePanelHeaderIconButton(QStringLiteral("Refresh"), QStringLiteral("refresh"), [] {}));
    icons->addWidget(new IdePanelHeaderIconButton(QStringLiteral("New file"), QStringLiteral("add"), [] {}));
    icons->addWidget(new IdePanelHeaderIconButton(QStringLiteral("More (disabled)"), QStringLiteral("more_horiz")));
    icons->addWidget(new IdeSidebarToggleButton(IdeSidebarToggleSide::Left, QStringLiteral("Hide project explorer"), [] {}));
    icons->addWidget(new IdeSidebarToggleButton(IdeSidebarToggleSide::Right, QStringLiteral("Show AI assistant"), [] {}));
    icons->addSpacing(8);
    icons->addWidget(new FlutterSdkBadgeIcon(20, true, T::textMuted), 0, Qt::AlignVCenter);
    icons->addWidget(new FlutterSdkBadgeIcon(20, false, ThemeRole::sdkInstalledBadge), 0, Qt::AlignVCenter);
    icons->addWidget(new OrvaneLogoPlaceholder(28), 0, Qt::AlignVCenter);
    icons->addSpacing(8);
    auto* elevated = new GuardedElevatedButton(QStringLiteral("Continue"));
    // The co_return is what makes this lambda a coroutine that finishes at once. With an empty
    // body it would be a plain function that promises a task and returns none.
    elevated->setOnPressed([]() -> QCoro::Task<void> { co_return; });
    auto* outlined = new GuardedOutlinedButton(QStringLiteral("Retry"));
    outlined->setOnPressed([]() -> QCoro::Task<void> { co_return; });
    auto* model = new QPushButton(QStringLiteral("Model"));
    OrvaneApplicationTheme::setButtonStyle(model, T::orvaneToolbarChipButtonStyle(QMarginsF(10, 6, 10, 6)));
    *popupAnchor = model;
    icons->addWidget(elevated);
    icons->addWidget(outlined);
    icons->addWidget(model);
    icons->addStretch(1);
    card->body()->addLayout(icons);

    auto* strip = new IdeReorderableHorizontalStrip;
    const QStringList files = {QStringLiteral("main.dart"), QStringLiteral("home_page.dart"),
                               QStringLiteral("orders_view.dart"), QStringLiteral("pubspec.yaml"),
                               QStringLiteral("theme.dart"), QStringLiteral("README.md")};
    // The strip calls back after this function has returned, so the order lives on the heap and is
    // shared by the callbacks. The rebuild function is shared in the same way, and it captures the
    // strip and the order but not itself, so no reference cycle keeps them alive.
    auto order = std::make_shared<QStringList>(files);
    auto rebuild = std::make_shared<std::function<void()>>();
    *rebuild = [strip, order] {
        // The active look belongs to the first place, not to a file. After a move from 0 to 2 the
        // list starts home_page.dart, orders_view.dart, main.dart, and the rebuild draws
        // home_page.dart as the active tab.
        strip->setItems(int(order->size()), [order](int i) { return order->at(i); },
                        [order](int i) { return stripTab(order->at(i), i == 0); });
    };
    strip->setOnReorder([order, rebuild](int from, int to) {
        order->move(from, to);
        // The order changes at once, but the rebuild is posted, so the strip has finished its own
        // reorder callback before its items are set again.
        GuardedScope::post(nullptr, [rebuild] { (*rebuild)(); });
    });
    (*rebuild)();
    strip->setFixedWidth(420);
    card->body()->addWidget(strip);
    card->body()->addWidget(new IdeRoundedDivider(T::hairline, 2, 10));

    auto* inputs = new QGridLayout;
    inputs->setHorizontalSpacing(12);
    inputs->setVerticalSpacing(8);
    OrvaneSearchTextField::Options search;
    search.hintText = QStringLiteral("Search files");
    search.width = 200;
    auto* searchField = new OrvaneSearchTextField(search);
    searchField->setText(QStringLiteral("orders"));
    inputs->addWidget(searchField, 0, 0);
    TextStyleSpec renameStyle;
    renameStyle.pixelSize = 13;
    auto* rename = new OrvaneInlineRenameField(QStringLiteral("orders_view.dart"), renameStyle, [](const QString&) {},
                                               [] {}, true);
    rename->setFixedWidth(200);
    inputs->addWidget(rename, 0, 1);
    OrvaneTextField::Options prompt;
    prompt.maxLines = 4;
    prompt.minLines = 2;
    TextStyleSpec promptStyle;
    promptStyle.pixelSize = 13;
    prompt.style = promptStyle;
    // This is a copy, so the hint set on the next line stays out of the theme's shared decoration.
    FieldDecoration promptDecoration = ThemeHelper::instance().darkTheme().inputDecoration;
    promptDecoration.hintText = QStringLiteral("Ask Orvane AI (Enter sends, Shift+Enter breaks the line)");
    prompt.decoration = promptDecoration;
    prompt.onSubmitted = [](const QString&) {};
    auto* promptField = new OrvaneTextField(prompt);
    inputs->addWidget(promptField, 1, 0, 1, 2);
    TextStyleSpec selectableStyle;
    selectableStyle.pixelSize = 12;
    selectableStyle.color = T::textSecondary;
    auto* selectable = new OrvaneSelectableText(QStringLiteral("Selectable text: build finished in 12.4 s"),
                                                selectableStyle);
    // The name allows the widget to be looked up with findChild, as no member keeps a pointer to
    // it.
    selectable->setObjectName(QStringLiteral("kitGallery.selectable"));
    inputs->addWidget(selectable, 2, 0, 1, 2);
    card->body()->addLayout(inputs);
    return card;
}

} // namespace

KitGalleryView::KitGalleryView(QWidget* parent) : QWidget(parent)
{
    // A plain widget does not paint its own background; this fills the page with the palette's
    // window colour behind the cards.
    setAutoFillBackground(true);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(20, 18, 20, 18);
    outer->setSpacing(16);

    auto* left = new QVBoxLayout;
    left->setSpacing(16);
    left->addWidget(buttonsCard());
    // This call also sets m_popupAnchor, which openSample needs for the popup, so it has to stay
    // in the constructor.
    left->addWidget(controlsCard(&m_popupAnchor));
    // The stretch at the end of each column takes the spare height and keeps the cards at the top
    // at their natural size.
    left->addStretch(1);
    outer->addLayout(left);

    auto* right = new QVBoxLayout;
    right->setSpacing(16);
    right->addWidget(fieldsCard());

    auto* scrollCard = new Card(QStringLiteral("Scroll edge fades and overflow hint"));
    auto* areas = new QHBoxLayout;
    areas->setSpacing(12);
    // The three areas cover the cases of an edge fade: nothing hidden, rows hidden below, and rows
    // hidden on both sides once the last area has been scrolled.
    QScrollArea* fits = rowsArea(3, QStringLiteral("Fits,"));
    QScrollArea* top = rowsArea(24, QStringLiteral("Top,"));
    QScrollArea* middle = rowsArea(24, QStringLiteral("Middle,"));
    // Only remembered here. Before the first layout the scroll bar has no useful range, so a
    // position set now would be lost; showEvent sets it later.
    m_middleScrolled = {middle};
    for (QScrollArea* area : {fits, top, middle})
        areas->addWidget(area);
    auto* hintContent = new QWidget;
    auto* hintLayout = new QVBoxLayout(hintContent);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    for (const QString& stack : {QStringLiteral("Flutter app"), QStringLiteral("Dart package"), QStringLiteral("Plugin"),
                                 QStringLiteral("Module"), QStringLiteral("Web app"), QStringLiteral("Static site")}) {
        auto* row = kitLabel(stack, 13, 500, T::text);
        // Six rows of at least 44 px make 264 px, more than the 210 px given to the hint widget,
        // so the content is sure to overflow.
        row->setMinimumHeight(44);
        hintLayout->addWidget(row);
    }
    auto* hint = new OrvaneScrollableOverflowHint(hintContent, QStringLiteral("Scroll for Web and other stacks"), T::surface);
    hint->setFixedSize(230, 210);
    areas->addWidget(hint);
    areas->addStretch(1);
    scrollCard->body()->addLayout(areas);
    right->addWidget(scrollCard);

    auto* selectionCard = new Card(QStringLiteral("Selection highlight and text scale"));
    auto* selectionRow = new QHBoxLayout;
    selectionRow->setSpacing(16);
    m_selectionField = new QPlainTextEdit;
    m_selectionField->setPlainText(QStringLiteral("final title = 'Orders';\n"
                                                  "final subtitle = 'Every order placed this week';\n"
                                                  "final count = 12;\n"
                                                  "return Text(title);"));
    m_selectionField->setFrameShape(QFrame::NoFrame);
    m_selectionField->document()->setDocumentMargin(7);
    QPalette fieldPalette = m_selectionField->palette();
    fieldPalette.setColor(QPalette::Base, T::panel);
    fieldPalette.setColor(QPalette::Highlight, OrvaneSelectionTheme::roundedOverlayTheme(T::primary).selectionColor);
    // Selected text keeps the colour of normal text, so the highlight changes only what lies
    // behind the characters.
    fieldPalette.setColor(QPalette::HighlightedText, T::text);
    m_selectionField->setPalette(fieldPalette);
    OrvaneScrollConfiguration::apply(m_selectionField, OrvanePlainScrollBehavior());
    // The wrapper, not the editor, is sized and added to the row. The editor is reached later
    // through m_selectionField.
    auto* highlight = new IdeSelectionHighlight(m_selectionField, T::selection);
    highlight->setFixedSize(330, 100);
    selectionRow->addWidget(highlight);

    selectionRow->addWidget(swatch(QSize(180, 100), [](QPainter& painter, const QRectF&) {
        // Three lines (the middle one longest), a gap of more than 0.4 of the
        // pitch, then one more line: two shapes.
        const QList<TextBox> boxes = {{{40, 6, 120, 22}}, {{12, 24, 160, 40}}, {{12, 42, 90, 58}},
                                      {{30, 76, 130, 92}}};
        // The first three lines start 18 px apart with gaps of 2 px, below the limit of 0.4 * 18 =
        // 7.2, so they join. The gap from 58 to 76 is 18 px, above the limit, so the last line
        // stands alone.
        IdeSelectionHighlightPainter::paint(&painter, boxes, T::primary.at(0.35));
    }));

    auto* scale = new QVBoxLayout;
    scale->setSpacing(2);
    // The scale labels start empty. Qt delivers a resize event before a widget is first shown, and
    // resizeEvent writes their texts and fonts then.
    m_scaleHeight = kitLabel(QString(), 11, 500, T::textMuted);
    scale->addWidget(m_scaleHeight);
    for (int i = 0; i < 4; ++i) {
        m_scaleLabels.append(kitLabel(QString(), 12, 500, T::text));
        scale->addWidget(m_scaleLabels.last());
    }
    selectionRow->addLayout(scale);
    selectionRow->addStretch(1);
    selectionCard->body()->addLayout(selectionRow);
    right->addWidget(selectionCard);
    right->addStretch(1);
    // The right column has the only stretch factor, so extra window width goes to it while the
    // left one keeps its natural width.
    outer->addLayout(right, 1);
}

void KitGalleryView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Text sized by the window height follows every change of it.
    const QList<QPair<QString, double (*)()>> sizes = {{QStringLiteral("size10"), &CustomTextSize::size10},
                                                       {QStringLiteral("size13"), &CustomTextSize::size13},
                                                       {QStringLiteral("size16"), &CustomTextSize::size16},
                                                       {QStringLiteral("size20"), &CustomTextSize::size20}};
    if (m_scaleHeight)
        m_scaleHeight->setText(QStringLiteral("window height %1 px").arg(CustomTextSize::heightOf(), 0, 'f', 0));
    // Stops at the shorter of the two lists, so adding a size here without adding a label in the
    // constructor leaves that size out and does not read past the end.
    for (int i = 0; i < sizes.size() && i < m_scaleLabels.size(); ++i) {
        // The size function is called anew at every resize; a stored result would still belong to
        // the previous height.
        const double px = sizes[i].second();
        TextStyleSpec style;
        // A font's pixel size must be above zero, hence the floor of 1. The label text reports the
        // unclamped value: 0.4 would be drawn at 1 px and read "0.40 px".
        style.pixelSize = qMax(1.0, px);
        style.weight = 500;
        m_scaleLabels[i]->setFont(ThemeHelper::font(style, m_scaleLabels[i]->font()));
        m_scaleLabels[i]->setText(QStringLiteral("%1: %2 px").arg(sizes[i].first).arg(px, 0, 'f', 2));
    }
}

void KitGalleryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again each time the page is hidden and shown. The flag limits the arranging
    // to the first one, so later scrolling or selecting by the user is not undone.
    if (m_arranged)
        return;
    m_arranged = true;
    // After the first layout: scroll one area to its middle and select three
    // lines of the editor sample (the middle one longest).
    GuardedScope::post(this, [this] {
        // The maximum is the content height less the viewport height: content of 610 px in a
        // viewport of 210 px gives 400, and the area moves to 200. The as_const keeps the loop
        // from detaching the Qt list.
        for (QScrollArea* area : std::as_const(m_middleScrolled))
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum() / 2);
        QTextCursor cursor(m_selectionField->document());
        // Skips the six characters of "final ", so the selection starts at `title` in the first
        // line.
        cursor.setPosition(m_selectionField->document()->findBlockByNumber(0).position() + 6);
        const QTextBlock third = m_selectionField->document()->findBlockByNumber(2);
        // Eleven characters into the third line is just after `count`. That line starts at 24 + 49
        // = 73, counting the line breaks, so the selection runs from 6 to 84. KeepAnchor holds the
        // start in place; without it the cursor would move and select nothing. These offsets
        // depend on the sample text set in the constructor.
        cursor.setPosition(third.position() + 11, QTextCursor::KeepAnchor);
        // The cursor built above is a separate object, so the editor shows the selection only once
        // it is handed over.
        m_selectionField->setTextCursor(cursor);
    });
}

// Opens one overlay for a screenshot. The dialog and the snack bar attach to `window`; the popup
// ignores it and is placed by the "Model" button, which should have its final position by then.
void KitGalleryView::openSample(Sample sample, QMainWindow* window)
{
    switch (sample) {
    case Sample::Dialog: {
        ConfirmDialogOptions ask;
        ask.title = QStringLiteral("AI is still working");
        ask.message = QStringLiteral("Orvane AI is still responding. Quit now — you can retry the message later.");
        ask.confirmLabel = QStringLiteral("Quit anyway");
        ask.tone = OrvaneDialogTone::Warning;
        ask.routeName = OrvaneModalRoute::workspaceExitRouteName;
        // The answer is not used, so both buttons of this sample lead nowhere.
        openOrvaneConfirmDialog(window, ask);
        break;
    }
    case Sample::Popup: {
        AnchoredPopupOptions options;
        options.width = 320;
        options.maxHeight = 360;
        AnchoredPopupHelper::open(m_popupAnchor, [](OrvaneModalRoute& route) -> QWidget* {
            auto* list = new QWidget;
            auto* column = new QVBoxLayout(list);
            column->setContentsMargins(8, 8, 8, 8);
            column->setSpacing(2);
            column->addWidget(new PopupSearchField(QStringLiteral("Search models"), [](const QString&) {}));
            column->addSpacing(4);
            const QStringList models = {QStringLiteral("Orvane Swift"), QStringLiteral("Orvane Balanced"),
                                        QStringLiteral("Orvane Deep"), QStringLiteral("Orvane Vision")};
            for (const QString& model : models) {
                auto* label = kitLabel(model, 13, 500, T::text);
                label->setContentsMargins(10, 8, 10, 8);
                auto* row = new OrvaneInkWell(label);
                row->setBorderRadius(T::radius);
                // The tap handler is stored in the row and may run when the route is already gone.
                // The guarded pointer turns null in that case, and the tap then does nothing.
                const QPointer<OrvaneModalRoute> target(&route);
                // The model name is captured by value, because the list it comes from ends with
                // this builder. It is also the result the route is popped with.
                row->setOnTap([target, model] {
                    if (target)
                        target->pop(model);
                });
                if (model == models.first())
                    row->setHoverColor(T::primary.at(0.16));
                column->addWidget(row);
            }
            // The width of 320 repeats the one in the options above; change the two together.
            return new OrvanePopupPanel(list, 320, 12, 10);
        }, options);
        break;
    }
    case Sample::SnackBar: {
        OrvaneSnackBar bar;
        bar.content = QStringLiteral("Saved 3 files to orders_app");
        OrvaneScaffoldMessenger::install(window)->showSnackBar(bar);
        break;
    }
    }
}

// Returns names paired with factories, and no gallery is built until a factory is called. Each
// call makes a new gallery without a parent, so whoever calls it has to take ownership.
ScreenshotViews KitGalleryView::screenshotViews()
{
    ScreenshotViews views;
    views.append({QStringLiteral("kit-gallery"), [](QMainWindow*) -> QWidget* { return new KitGalleryView; }});
    const QList<QPair<QString, Sample>> samples = {{QStringLiteral("kit-dialog"), Sample::Dialog},
                                                   {QStringLiteral("kit-popup"), Sample::Popup},
                                                   {QStringLiteral("kit-snackbar"), Sample::SnackBar}};
    for (const auto& [name, sample] : samples) {
        // Each factory keeps its own copy of the sample, as the list and the loop's binding are
        // gone by the time it runs.
        const Sample which = sample;
        views.append({name, [which](QMainWindow* window) -> QWidget* {
            auto* gallery = new KitGalleryView;
            // Once the window is shown and laid out.
            QTimer::singleShot(300, gallery, [gallery, which, guard = QPointer<QMainWindow>(window)] {
                if (guard)
                    gallery->openSample(which, guard);
            });
            return gallery;
        }});
    }
    return views;
}
