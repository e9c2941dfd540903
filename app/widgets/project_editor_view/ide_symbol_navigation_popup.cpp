/*
 * Builds the two symbol choosers and runs them as coroutines. An open call maps the global anchor
 * into the window and gives the route two callbacks, one that builds the shared frame around a
 * list body and one that places it. The two lists report a choice in different ways: a definition
 * card pops the route with its index, which the waiting coroutine turns back into an entry, while
 * a usage row pops the route and then calls the open action itself. Closures that outlive the
 * build reach the route through a guarded pointer and hold their own copies of the entries.
 */
#include "widgets/project_editor_view/ide_symbol_navigation_popup.h"

#include "infra/custom_text_size/custom_text_size.h"
#include "services/ide/code_editor_theme_palette.h"
#include "services/ide/editor_font_helper.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/theme_roles.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/ide/ide_file_icon.h"
#include "widgets/common/interactive/orvane_ink_well.h"
#include "widgets/popup/orvane_popup_panel.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace IdeSymbolNavigationPopup {

namespace {

// Pixels kept free between the popup and the window's edges; frameFor applies it on all sides.
constexpr int edgeMargin = 12;
// Distance from the anchor down to the popup's top when it opens below; gapAbove is the distance
// used when it opens above.
constexpr int gapBelow = 14;
constexpr int gapAbove = 8;
const QColor titleColor = ThemeHelper::text;
const QColor mutedColor = ThemeHelper::textMuted;
const QColor previewColor = ThemeHelper::textSecondary;
const QColor dividerColor = ThemeRole::chooserDivider;
// Kept as plain ARGB numbers so they can be constexpr; they become a QColor or a PaletteColor
// where they are used.
constexpr quint32 cardColor = ThemeRole::chooserCard.argb();
constexpr quint32 panelColor = OrvanePalette::panel.argb();
constexpr quint32 barrierColor = ThemeRole::chooserBarrier.argb();

// setPixelSize takes whole pixels and Qt refuses sizes below 1, so the scaled size is rounded and
// then held at 1 or more: 12.5 gives 13, 0.3 rounds to 0 and gives 1.
QFont sizedFont(const QFont& base, double size, int weight)
{
    QFont font = base;
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// The style hint and the fixed pitch steer Qt's font matching to another monospaced font when the
// editor's family is not installed.
QFont monoFont(double size)
{
    QFont font(EditorFontHelper::family());
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return sizedFont(font, size, 400);
}

// WindowText is the role a QLabel draws its text with, and ElidedLabel reads the same role, so one
// setter serves both. palette() gives a const reference, hence the copy that is changed and set
// back.
void setTextColour(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// The label has no parent yet; the layout it is added to gives it one, so a caller must add it to
// a layout or own it.
QLabel* textLabel(const QString& text, const QColor& color, const QFont& font, const char* name = nullptr)
{
    auto* label = new QLabel(text);
    label->setFont(font);
    setTextColour(label, color);
    if (name)
        label->setObjectName(QLatin1String(name));
    return label;
}

// One line of text cut with an ellipsis at the width it gets.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // A width of 1 lets a layout shrink the label below the width of its text. With QLabel's own
    // hint the row would keep room for the whole text and nothing would be elided.
    QSize minimumSizeHint() const override { return {1, QLabel::minimumSizeHint().height()}; }

protected:
    // Replaces QLabel's drawing altogether, so the label's own alignment and any rich text have no
    // effect here. text() still returns the full string; only the painted copy is cut.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
};

ElidedLabel* elidedLabel(const QString& text, const QColor& color, const QFont& font, const char* name = nullptr)
{
    auto* label = new ElidedLabel(text);
    label->setFont(font);
    // With Ignored the text's width takes no part in the layout's size, so a long path cannot
    // widen the popup. The label gets what the layout has left, which is why its callers add it
    // with a stretch or as the column's full width.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextColour(label, color);
    if (name)
        label->setObjectName(QLatin1String(name));
    return label;
}

QWidget* divider()
{
    auto* line = new QWidget;
    line->setFixedHeight(1);
    // A plain widget paints nothing by itself; the auto fill draws its Window colour, which is set
    // just below.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, dividerColor);
    line->setPalette(palette);
    return line;
}

// Opens a painter on the widget, so it may be called only from within that widget's paintEvent.
void fillRounded(QWidget* widget, const QColor& color, double radius)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(widget->rect()), radius, radius);
    painter.fillPath(path, color);
}

// A rounded card behind its children.
class Card : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { fillRounded(this, QColor::fromRgba(cardColor), 8); }
};

// A scroll area as tall as its content (the popup caps the whole).
class Body : public QScrollArea {
public:
    // The scroll area takes ownership of the inner widget. It resizes that widget to its own
    // width, so with the horizontal bar off the rows have to shrink or elide instead of scrolling
    // sideways.
    explicit Body(QWidget* inner)
    {
        setWidget(inner);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setAttribute(Qt::WA_TranslucentBackground);
        viewport()->setAutoFillBackground(false);
        // Has to come after setWidget, which turns auto fill on for the widget it takes; left on,
        // the list would cover the panel's colour.
        inner->setAutoFillBackground(false);
    }
    // Passes the list's full height up to openFramed, so a short list makes a low popup.
    // QScrollArea's own hint is bounded by the font size and would not follow the content.
    QSize sizeHint() const override { return widget()->sizeHint(); }
    // Lets the layout squeeze a long list down to 60 px and scroll it, while a list of 30 px keeps
    // its 30.
    QSize minimumSizeHint() const override { return {0, std::min(widget()->sizeHint().height(), 60)}; }
};

// The frame both popups share: header, divider, body, divider, footer.
QWidget* frame(OrvaneModalRoute& route, int width, const QString& title, const QString& subtitle, QWidget* bodyInner)
{
    const QFont base = QFont(ThemeHelper::fontFamily);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 10, 8, 8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(textLabel(title, titleColor, sizedFont(base, CustomTextSize::size13(), 700),
                                "symbolNavigationTitle"));
    titles->addWidget(textLabel(subtitle, mutedColor, sizedFont(base, CustomTextSize::size11(), 400),
                                "symbolNavigationSubtitle"));
    // The stretch gives the titles the free width and so pushes the close button to the right
    // edge.
    header->addLayout(titles, 1);
    auto* closeIcon = new QLabel;
    closeIcon->setPixmap(MaterialIcons::icon(QStringLiteral("close"), 16, mutedColor).pixmap(16, 16));
    closeIcon->setFixedSize(16, 16);
    auto* closeHolder = new QWidget;
    auto* closeLayout = new QHBoxLayout(closeHolder);
    closeLayout->setContentsMargins(4, 4, 4, 4);
    closeLayout->addWidget(closeIcon);
    auto* close = new OrvaneInkWell(closeHolder);
    close->setObjectName(QStringLiteral("symbolNavigationClose"));
    close->setBorderRadius(4);
    close->setToolTip(QStringLiteral("Close (Esc)"));
    // The button's closure may outlive the route, so it holds a pointer that turns null when the
    // route is destroyed.
    QPointer<OrvaneModalRoute> guard = &route;
    // Pops without a value. The definitions coroutine accepts only an int, so it reads this as
    // closed without a choice.
    close->setOnTap([guard] {
        if (guard)
            guard->pop();
    });
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addWidget(divider());
    // Only the body has a stretch, so the header and the footer keep their height and the list
    // takes up the difference when the popup is capped.
    column->addWidget(new Body(bodyInner), 1);
    column->addWidget(divider());
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(14, 6, 14, 8);
    const QFont small = sizedFont(base, CustomTextSize::size10(), 400);
    footer->addWidget(textLabel(QStringLiteral("Esc to close"), mutedColor, small));
    footer->addStretch(1);
    footer->addWidget(textLabel(QStringLiteral("Click to open in editor"), mutedColor, small));
    column->addLayout(footer);

    auto* panel = new OrvanePopupPanel(content, width, ThemeHelper::cardRadius, 10.0, PaletteColor(panelColor));
    panel->setObjectName(QStringLiteral("symbolNavigationPopup"));
    return panel;
}

// Shared by both openers. The build callback makes the content, and the placement callback is
// given the overlay's size and that content, so the popup's height can follow its size hint.
OrvaneModalRoute* openFramed(QWidget* context, QPoint anchor, int width,
                             const std::function<QWidget*(OrvaneModalRoute&)>& build)
{
    // Without a context there is no window to map into, and the anchor is used as it was given.
    QWidget* window = context ? context->window() : nullptr;
    const QPoint local = window ? window->mapFromGlobal(anchor) : anchor;
    AppDialogOptions options;
    options.barrierColor = PaletteColor(barrierColor);
    // The anchor and the width are captured by value, as the placement callback is handed over to
    // the dialog and must not refer to this call's locals.
    return openAppDialog(context, build, options, [local, width](const QSize& overlay, QWidget* content) {
        // A content height of 260 stays 260; one of 900 becomes 400, and the body scrolls the
        // rest.
        const int height = std::min(maxHeight, content->sizeHint().height());
        return frameFor(local, width, height, overlay);
    });
}

// A usage row: 28 px, the line number in a 32 px column, the preview. The
// selection follows the pointer; a click opens the usage.
class UsageRow : public QWidget {
public:
    UsageRow(const IdeSymbolUsageEntry& entry, int flatIndex, std::function<void(int)> onHover,
             std::function<void(int)> onOpen)
        : m_flatIndex(flatIndex)
        , m_onHover(std::move(onHover))
        , m_onOpen(std::move(onOpen))
    {
        setObjectName(QStringLiteral("symbolUsageRow"));
        // The select closure in usagesBody finds its row by this property, so its name and value
        // must agree with what is read there.
        setProperty("flatIndex", flatIndex);
        setFixedHeight(28);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 8, 0);
        row->setSpacing(10);
        QLabel* number = textLabel(QString::number(entry.line + 1), mutedColor, monoFont(CustomTextSize::size11()));
        number->setFixedWidth(32);
        number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(number);
        const bool empty = entry.preview.isEmpty();
        row->addWidget(elidedLabel(empty ? QStringLiteral("(no preview)") : entry.preview,
                                   empty ? mutedColor : previewColor, monoFont(CustomTextSize::size11()),
                                   "symbolUsagePreview"),
                       1);
    }
    // Acts only on a change, so moving the selection repaints the row that loses it and the row
    // that gets it, however long the list is.
    void setSelected(bool selected)
    {
        if (m_selected != selected) {
            m_selected = selected;
            setProperty("selected", selected);
            update();
        }
    }
    bool isSelected() const { return m_selected; }

protected:
    // Moves the selection here through the shared closure. leaveEvent clears only the hover, so
    // the row last pointed at stays selected when the pointer leaves the list.
    void enterEvent(QEnterEvent*) override
    {
        m_hovered = true;
        if (m_onHover)
            m_onHover(m_flatIndex);
        update();
    }
    void leaveEvent(QEvent*) override
    {
        m_hovered = false;
        update();
    }
    // A click counts on release and only inside the row, so a press can be cancelled by dragging
    // off it. The callback pops the route that holds this row, hence nothing follows the call.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onOpen)
            m_onOpen(m_flatIndex);
    }
    void paintEvent(QPaintEvent*) override
    {
        QColor fill = Qt::transparent;
        // Selection wins over hover; a row under the pointer is normally both. The theme colour's
        // own alpha is replaced by 35 percent.
        if (m_selected) {
            fill = QColor::fromRgba(CodeEditorThemes::byId(CodeEditorThemeId::orvane).selectionColor);
            fill.setAlphaF(0.35);
        } else if (m_hovered) {
            fill = OrvanePalette::hoverOverlay;
        }
        if (fill.alpha() != 0)
            fillRounded(this, fill, 4);
    }

private:
    int m_flatIndex;
    std::function<void(int)> m_onHover;
    std::function<void(int)> m_onOpen;
    bool m_hovered = false;
    bool m_selected = false;
};

// Each row gets copies of the two closures. They share one row list through a shared pointer,
// since the closures are made before the list is filled and live on in the rows after this call
// returns.
QWidget* usagesBody(OrvaneModalRoute& route, const QList<IdeSymbolUsageEntry>& entries, OpenUsage open)
{
    const QFont base = QFont(ThemeHelper::fontFamily);
    auto* inner = new QWidget;
    auto* list = new QVBoxLayout(inner);
    list->setContentsMargins(10, 10, 10, 10);
    list->setSpacing(6);
    auto rows = std::make_shared<QList<UsageRow*>>();
    // Walks all rows and selects the one whose index matches, so at most one index is marked; -1
    // matches none and clears the selection.
    const auto select = [rows](int index) {
        for (UsageRow* row : *rows)
            row->setSelected(row->property("flatIndex").toInt() == index);
    };
    QPointer<OrvaneModalRoute> guard = &route;
    const auto openAt = [guard, entries, open](int index) {
        // A route that is gone or already popped ends the call, so a second click during closing
        // does not open the usage twice.
        if (!guard || !guard->isOpen())
            return;
        // The popup is popped before the open action runs, so the action does not work under a
        // modal route that is still open. The entries were copied into the closure and stay valid
        // after the pop.
        guard->pop();
        if (open && index >= 0 && index < entries.size())
            open(entries[index]);
    };
    // A row's flat index points into the ungrouped entries, because openAt reads entries with it;
    // its position within a card would open the wrong usage from the second card on.
    for (const IdeSymbolUsageFileGroup& group : IdeSymbolNavigationHelper::usageFileGroups(entries)) {
        auto* card = new Card;
        card->setObjectName(QStringLiteral("symbolUsageGroup"));
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(10, 8, 10, 8);
        cardColumn->setSpacing(2);
        auto* head = new QHBoxLayout;
        head->setSpacing(8);
        const auto [name, folder] = fileHeader(group.displayPath);
        head->addWidget(new IdeFileIcon(name, false, 15));
        // The name in bold, its folder after it in small grey text.
        auto* names = new QHBoxLayout;
        names->setSpacing(0);
        QLabel* nameLabel = textLabel(name, titleColor, sizedFont(base, CustomTextSize::size12(), 600),
                                      "symbolUsageFile");
        // Allows a long file name to be narrowed by the layout instead of widening the card.
        nameLabel->setMinimumWidth(1);
        nameLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        names->addWidget(nameLabel);
        if (!folder.isEmpty()) {
            // The names layout has no spacing, so the two blanks separate the folder from the
            // name. Being elided, this label takes the remaining width through its stretch.
            names->addWidget(elidedLabel(QStringLiteral("  ") + folder, mutedColor,
                                         sizedFont(base, CustomTextSize::size11(), 400), "symbolUsageFolder"),
                             1);
        } else {
            // Stands in for the folder label's stretch, so a bare name stays at the left.
            names->addStretch(1);
        }
        head->addLayout(names, 1);
        const int count = int(group.entries.size());
        head->addWidget(textLabel(count == 1 ? QStringLiteral("1 match") : QStringLiteral("%1 matches").arg(count),
                                  mutedColor, sizedFont(base, CustomTextSize::size11(), 400), "symbolUsageCount"));
        cardColumn->addLayout(head);
        cardColumn->addSpacing(4);
        for (const IdeSymbolUsageFileGroup::Row& row : group.entries) {
            auto* usage = new UsageRow(row.entry, row.flatIndex, select, openAt);
            rows->append(usage);
            cardColumn->addWidget(usage);
        }
        list->addWidget(card);
    }
    list->addStretch(1);
    // Runs after the loop because it needs the filled row list. The first usage starts selected;
    // an empty list passes -1.
    select(entries.isEmpty() ? -1 : 0);
    return inner;
}

// A card's index is its position in entries. The coroutine that waits for the route indexes its
// own copy of the same list, so neither may be sorted or filtered on the way.
QWidget* definitionsBody(OrvaneModalRoute& route, const QList<IdeSymbolDefinitionEntry>& entries)
{
    const QFont base = QFont(ThemeHelper::fontFamily);
    auto* inner = new QWidget;
    auto* list = new QVBoxLayout(inner);
    list->setContentsMargins(10, 10, 10, 10);
    list->setSpacing(6);
    QPointer<OrvaneModalRoute> guard = &route;
    for (int i = 0; i < entries.size(); ++i) {
        const IdeSymbolDefinitionEntry& entry = entries[i];
        auto* card = new Card;
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(8);
        const QString name = fileHeader(entry.displayPath).first;
        row->addWidget(new IdeFileIcon(name, false, 15), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(elidedLabel(entry.displayPath, titleColor, sizedFont(base, CustomTextSize::size12(), 600),
                                     "symbolDefinitionPath"));
        const QString preview = entry.preview.isEmpty() ? QStringLiteral("Line %1").arg(entry.line + 1) : entry.preview;
        QLabel* previewLabel = textLabel(preview, previewColor, monoFont(CustomTextSize::size11()),
                                         "symbolDefinitionPreview");
        previewLabel->setWordWrap(true);
        // Caps the wrapped preview at two lines of its own font, which textLabel has already set;
        // the rest of a longer preview is cut off.
        previewLabel->setMaximumHeight(previewLabel->fontMetrics().lineSpacing() * 2);
        texts->addWidget(previewLabel);
        row->addLayout(texts, 1);
        row->addWidget(textLabel(QString::number(entry.line + 1), mutedColor, monoFont(CustomTextSize::size11())), 0,
                       Qt::AlignTop);
        // The ink well wraps the card, so the whole card takes the click.
        auto* well = new OrvaneInkWell(card);
        well->setObjectName(QStringLiteral("symbolDefinitionCard"));
        well->setProperty("entryIndex", i);
        well->setBorderRadius(8);
        // The index travels as an int in the route's result, the type
        // showIdeSymbolDefinitionsPopup tests for.
        well->setOnTap([guard, i] {
            if (guard)
                guard->pop(i);
        });
        list->addWidget(well);
    }
    list->addStretch(1);
    return inner;
}

} // namespace

// Takes the place below the anchor first, then corrects it. In a window of 1000 by 700, an anchor
// at 800, 500 and a width of 480 put left at 508, since 1280 passes 988, and top at 92, since 514
// + 400 passes 688. The side is chosen with maxHeight and not with the real height, so it does not
// depend on how long the list is.
QRect frameFor(QPoint anchor, int width, int height, QSize window)
{
    int left = anchor.x();
    int top = anchor.y() + gapBelow;
    if (left + width > window.width() - edgeMargin)
        left = window.width() - width - edgeMargin;
    // Comes last so the left margin wins: in a window too narrow for the popup it starts at 12 and
    // runs over on the right.
    left = std::max(left, edgeMargin);
    if (top + maxHeight > window.height() - edgeMargin)
        top = anchor.y() - maxHeight - gapAbove;
    // Applies when neither side has 400 px. With an anchor at y 200 in a window 500 high, the
    // place above would be -208 and becomes 12.
    top = std::max(top, edgeMargin);
    return QRect(left, top, width, height);
}

// Only 1 takes the singular, so an empty list reads 0 targets.
QString definitionsSubtitle(int count)
{
    return count == 1 ? QStringLiteral("1 target") : QStringLiteral("%1 targets").arg(count);
}

QString usagesSubtitle(int count)
{
    return count == 1 ? QStringLiteral("1 usage in project") : QStringLiteral("%1 usages in project").arg(count);
}

// Splits at slashes and drops empty parts: lib/ui/app.dart gives app.dart and lib/ui, and a
// leading or doubled slash leaves no trace. A path without any part, such as a lone slash, comes
// back unchanged as the name.
std::pair<QString, QString> fileHeader(const QString& displayPath)
{
    const QStringList parts = displayPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {displayPath, QString()};
    if (parts.size() == 1)
        return {parts.first(), QString()};
    if (parts.size() == 2)
        return {parts.last(), parts.first()};
    return {parts.last(), parts.mid(0, parts.size() - 1).join(QLatin1Char('/'))};
}

OrvaneModalRoute* openDefinitions(QWidget* context, const QList<IdeSymbolDefinitionEntry>& entries, QPoint anchor)
{
    // The entries are copied into the build callback, since the caller's list is only borrowed for
    // this call.
    return openFramed(context, anchor, definitionsWidth, [entries](OrvaneModalRoute& route) {
        return frame(route, definitionsWidth, QStringLiteral("Choose declaration"),
                     definitionsSubtitle(int(entries.size())), definitionsBody(route, entries));
    });
}

OrvaneModalRoute* openUsages(QWidget* context, QPoint anchor, OpenUsage open, const QList<IdeSymbolUsageEntry>& entries)
{
    return openFramed(context, anchor, usagesWidth, [entries, open](OrvaneModalRoute& route) {
        return frame(route, usagesWidth, QStringLiteral("Find usages"), usagesSubtitle(int(entries.size())),
                     usagesBody(route, entries, open));
    });
}

} // namespace IdeSymbolNavigationPopup

// The entries are a by-value parameter on purpose: the coroutine's frame keeps its own copy across
// the wait, where a reference could dangle. The context is used only before the wait.
QCoro::Task<std::optional<IdeSymbolDefinitionEntry>>
showIdeSymbolDefinitionsPopup(QWidget* context, QList<IdeSymbolDefinitionEntry> entries, QPoint anchor)
{
    OrvaneModalRoute* route = IdeSymbolNavigationPopup::openDefinitions(context, entries, anchor);
    auto closed = OrvaneModalRoute::popResult(route);
    const QVariant result = co_await closed;
    // Tells a choice from a plain close. An empty QVariant converts to 0, so without the type test
    // closing the popup would choose the first entry.
    if (result.metaType().id() != QMetaType::Int)
        co_return std::nullopt;
    const int index = result.toInt();
    if (index < 0 || index >= entries.size())
        co_return std::nullopt;
    co_return entries[index];
}

// The result of the route is not looked at: a chosen usage has already gone to the open action by
// the time the wait ends.
QCoro::Task<void> showIdeSymbolUsagesPopup(QWidget* context, QPoint anchor, IdeSymbolNavigationPopup::OpenUsage open,
                                           QList<IdeSymbolUsageEntry> entries)
{
    OrvaneModalRoute* route = IdeSymbolNavigationPopup::openUsages(context, anchor, std::move(open), entries);
    auto closed = OrvaneModalRoute::popResult(route);
    co_await closed;
}
