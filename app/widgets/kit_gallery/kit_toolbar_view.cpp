/*
 * Builds a static page of sample widgets from hard-coded data, with no model or real navigation
 * behind it. The constructor puts the bars from subviewToolbars across the top and, under them,
 * the panel from popupMenu beside the groups from chipsColumn. Each helper returns a widget
 * without a parent, and the layout it is then added to takes ownership. Button and row callbacks
 * are empty or null; only the chips and the first Off/On row change when used, and that change
 * stays within the widget itself.
 */
#include "widgets/kit_gallery/kit_toolbar_view.h"

#include "infra/navigation/back_destination_source.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/option_chip/orvane_boolean_chip_row.h"
#include "widgets/common/option_chip/orvane_option_chip.h"
#include "widgets/common/option_chip/orvane_option_chip_row.h"
#include "widgets/common/popup_menu/orvane_popup_menu_action_row.h"
#include "widgets/common/popup_menu/orvane_popup_menu_row.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/toolbar/orvane_dashboard_subview_toolbar.h"
#include "widgets/common/toolbar/orvane_mac_os_split_toolbar.h"
#include "widgets/common/toolbar/orvane_toolbar_action_cluster.h"
#include "widgets/common/toolbar/orvane_toolbar_back_button.h"
#include "widgets/common/toolbar/orvane_toolbar_lone_chip.h"
#include "widgets/common/toolbar/orvane_toolbar_segment_button.h"
#include "widgets/popup/orvane_popup_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

using T = ThemeHelper;

// A navigation state to name the back buttons of the page.
class FixedDestination final : public BackDestinationSource {
public:
    // The base class gets the parent, so an instance made with new is deleted together with that
    // parent and needs no other owner. Both answers are fixed here and never change afterwards.
    FixedDestination(QStringList stack, std::optional<QString> project, QObject* parent)
        : BackDestinationSource(parent), m_stack(std::move(stack)), m_project(std::move(project))
    {
    }
    QStringList routeStack() const override { return m_stack; }
    std::optional<QString> selectedProjectName() const override { return m_project; }

private:
    QStringList m_stack;
    std::optional<QString> m_project;
};

// A Material icon at a fixed size, for toolbar button contents.
class IconGlyph final : public QWidget {
public:
    IconGlyph(QString name, double size, PaletteColor color) : m_name(std::move(name)), m_size(size), m_color(color)
    {
        // The widget's box drops any fraction of the size, while paintEvent still passes the full
        // value on as the icon size.
        setFixedSize(int(size), int(size));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The palette entry is turned into a colour at each paint rather than once in the
        // constructor, so a repaint uses whatever the entry yields at that moment.
        MaterialIcons::paint(&painter, QRectF(rect()), m_name, m_size, m_color.toQColor());
    }

private:
    QString m_name;
    double m_size;
    PaletteColor m_color;
};

// The one colour goes to both icon and text, so a caller that wants a muted button has to pass the
// muted colour here. The result has no parent until a button takes it as its content.
QWidget* iconAndLabel(const QString& icon, const QString& text, PaletteColor color = T::textSecondary)
{
    auto* content = new QWidget;
    auto* layout = new QHBoxLayout(content);
    // Without this the style's default layout margins would be added around the content, on top of
    // the padding of the button that holds it.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new IconGlyph(icon, 16, color));
    layout->addWidget(kitLabel(text, 13, 600, color));
    return content;
}

class Divider final : public QWidget {
public:
    Divider() { setFixedHeight(9); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Of the 9 px height, 4 stay free above the line and 4 below. The line is inset by 6 px at
        // both ends, so a width of 100 gives a line of 88 px starting at x = 6.
        painter.fillRect(QRect(6, 4, width() - 12, 1), T::outline.toQColor());
    }
};

// Each chip toggles on its own: the tap handler touches no other chip, so this code does not make
// the chips of a row exclusive. The default padding suits the larger chips, and compact or
// icon-only ones pass their own.
OrvaneOptionChip* galleryChip(const QString& label, bool selected, const QString& icon = {}, bool enabled = true,
                       QMarginsF padding = QMarginsF(14, 8, 14, 8))
{
    auto* c = new OrvaneOptionChip(label);
    c->setSelected(selected);
    c->setIcon(icon);
    c->setEnabled(enabled);
    c->setPadding(padding);
    c->setOnTap([c] { c->setSelected(!c->isSelected()); });
    return c;
}

// The owner becomes the parent of the two navigation states. The toolbars receive these by
// dereferenced pointer and do not own them through this code, so the owner has to live as long as
// the returned column; the constructor passes the page itself.
QWidget* subviewToolbars(QObject* owner)
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* tabs = new OrvaneOptionChipRow({galleryChip(QStringLiteral("Overview"), true, {}, true, QMarginsF(10, 6, 10, 6)),
                                          galleryChip(QStringLiteral("Invoices"), false, {}, true, QMarginsF(10, 6, 10, 6)),
                                          galleryChip(QStringLiteral("Usage"), false, {}, true, QMarginsF(10, 6, 10, 6))},
                                         6);
    // Covers the segment variants side by side: with and without the extra text, a placeholder
    // between two buttons, and one with a null callback. That last one gets the muted colour by
    // hand because its content was coloured before the button existed.
    auto* cluster = new OrvaneToolbarActionCluster(
        {new OrvaneToolbarSegmentButton(iconAndLabel(QStringLiteral("support_agent"), QStringLiteral("Support")),
                                        [] {}, QStringLiteral("Open support")),
         OrvaneToolbarActionCluster::placeholder(),
         new OrvaneToolbarSegmentButton(iconAndLabel(QStringLiteral("rocket_launch"), QStringLiteral("Publish")),
                                        [] {}),
         new OrvaneToolbarSegmentButton(iconAndLabel(QStringLiteral("cloud_upload"), QStringLiteral("Cloud save"),
                                                     T::textMuted),
                                        nullptr)});
    auto* wallet = new OrvaneToolbarLoneChip(iconAndLabel(QStringLiteral("account_balance_wallet"),
                                                          QStringLiteral("$12.40"), T::text),
                                             [] {}, QStringLiteral("Token balance"));
    // The toolbar takes its trailing items as a list of widgets, so the 8 px between cluster and
    // chip has to be a widget as well.
    auto* gap = new QWidget;
    gap->setFixedWidth(8);
    // The project name has two spaces at each end on purpose of display: FixedDestination returns
    // it unchanged, so trimming, if wanted, falls to whoever reads it.
    auto* billing = new FixedDestination({QStringLiteral("/DashboardView"), QStringLiteral("/ProjectEditorView"),
                                          QStringLiteral("/BillingView")},
                                         QStringLiteral("  Aurora Shop  "), owner);
    layout->addWidget(new OrvaneDashboardSubviewToolbar([] {}, *billing, tabs, {cluster, gap, wallet}, T::surface));

    // The opposite case to the billing state: a single route with nothing beneath it, and no
    // selected project at all, which is distinct from an empty name.
    auto* wizard = new FixedDestination({QStringLiteral("/CreateProjectView")}, std::nullopt, owner);
    layout->addWidget(new OrvaneToolbarBackBar([] {}, *wizard));

    auto* title = kitLabel(QStringLiteral("lib/screens/checkout_page.dart"), 13, 500, T::textSecondary);
    auto* modeBar = new QWidget;
    auto* modeLayout = new QHBoxLayout(modeBar);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch comes before the cluster and takes the spare width, which pushes the cluster to
    // the right end of the bar.
    modeLayout->addStretch(1);
    modeLayout->addWidget(new OrvaneToolbarActionCluster(
        {new OrvaneToolbarSegmentButton(iconAndLabel(QStringLiteral("terminal"), QStringLiteral("Console")), [] {})}));
    auto* singleRow = new OrvaneMacOsSplitToolbar(new OrvaneToolbarBackButton(QStringLiteral("Projects"), [] {}),
                                                  modeBar, title, /*singleRow=*/true);
    // The height is derived from the toolbar's own row position, leaving 6 px under the row, so it
    // follows if that constant changes.
    singleRow->setFixedHeight(OrvaneMacOsSplitToolbar::rowBottom + 6);
    layout->addWidget(singleRow);
    return column;
}

// Stacks the rows without spacing, so their own heights alone set the rhythm; only 6 px is kept
// free at the top and bottom of the list.
QWidget* popupMenu()
{
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    using Row = OrvanePopupMenuRow;
    // The options are filled by position in the calls below. A change to the order of the fields
    // must be carried into every call, since two neighbouring flags could swap without a compile
    // error.
    auto add = [column](Row::Options options) { column->addWidget(new Row(std::move(options))); };
    add({QStringLiteral("phone_iphone"), QStringLiteral("Flutter app"), QStringLiteral("Mobile, web and desktop"),
         true, true, [] {}, nullptr, false});
    add({QStringLiteral("inventory_2"), QStringLiteral("Dart package"), std::nullopt, false, true, [] {}, nullptr,
         true});
    add({QStringLiteral("language"), QStringLiteral("Web app"), std::nullopt, false, true, [] {}, nullptr, false});
    // This button sits inside a menu row, so it has no vertical padding and its height is capped
    // at 26 px to keep it low.
    auto* more = new OrvaneToolbarSegmentButton(new IconGlyph(QStringLiteral("more_horiz"), 16, T::textMuted), [] {},
                                                QStringLiteral("Branch actions"), QMarginsF(4, 0, 4, 0));
    more->setMaximumHeight(26);
    add({QStringLiteral("account_tree"), QStringLiteral("main"), QStringLiteral("Current branch"), true, true, [] {},
         more, false});
    add({QStringLiteral("description"), QStringLiteral("Static site"), QStringLiteral("Coming soon"), false, false,
         nullptr, nullptr, false});
    column->addWidget(new Divider);
    column->addWidget(new OrvanePopupMenuActionRow(QStringLiteral("settings"), QStringLiteral("Open settings"), [] {}));
    // The label is far longer than the one above, to show how the same kind of row copes with long
    // text.
    column->addWidget(new OrvanePopupMenuActionRow(
        QStringLiteral("logout"), QStringLiteral("Sign out of this device and close every open project window"),
        [] {}));
    // The anchored popup's surface, as the popup helper shows it.
    return new OrvanePopupPanel(rows, 300.0);
}

QWidget* chipsColumn()
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    layout->addWidget(kitLabel(QStringLiteral("Billing period, shrink-wrapped"), 12, 600, T::textSecondary));
    // The trailing stretch absorbs the spare width, so the chips keep their natural size. Added
    // straight to the column, as the tray below is, the row would be given the full width.
    auto* period = new QHBoxLayout;
    period->addWidget(new OrvaneOptionChipRow({galleryChip(QStringLiteral("Monthly"), false), galleryChip(QStringLiteral("Yearly"), true)},
                                              8));
    period->addStretch(1);
    layout->addLayout(period);

    layout->addWidget(kitLabel(QStringLiteral("Amount presets, stretched in a tray"), 12, 600, T::textSecondary));
    layout->addWidget(new OrvaneOptionChipRow({galleryChip(QStringLiteral("$10"), false), galleryChip(QStringLiteral("$25"), true),
                                               galleryChip(QStringLiteral("$50"), false), galleryChip(QStringLiteral("$100"), false)},
                                              8, /*inTray=*/true, /*expand=*/true));

    layout->addWidget(kitLabel(QStringLiteral("Icons, icon-only 39 px, disabled"), 12, 600, T::textSecondary));
    auto* icons = new QHBoxLayout;
    // Equal padding on all sides replaces the default, whose 14 px at the sides against 8 px above
    // and below would make icon-only chips wider than tall.
    const QMarginsF square(8, 8, 8, 8);
    icons->addWidget(new OrvaneOptionChipRow(
        {galleryChip(QString(), true, QStringLiteral("bolt"), true, square), galleryChip(QString(), false, QStringLiteral("speed"), true, square),
         galleryChip(QString(), false, QStringLiteral("psychology"), true, square),
         galleryChip(QStringLiteral("Buy a new domain"), false, QStringLiteral("shopping_cart"), true, QMarginsF(10, 8, 10, 8)),
         galleryChip(QStringLiteral("Disabled"), false, {}, false), galleryChip(QStringLiteral("Disabled, selected"), true, {}, false)},
        8));
    icons->addStretch(1);
    layout->addLayout(icons);

    layout->addWidget(kitLabel(QStringLiteral("Off / On"), 12, 600, T::textSecondary));
    auto* boolRows = new QHBoxLayout;
    boolRows->setSpacing(16);
    auto* plain = new OrvaneBooleanChipRow(false, {}, true, QStringLiteral("Off"), QStringLiteral("On"), true);
    // The reported value is handed straight back to the row. The second row is built with the
    // opposite value and has no handler.
    plain->setOnChanged([plain](bool value) { plain->setValue(value); });
    auto* locked = new OrvaneBooleanChipRow(true, {}, false, QStringLiteral("Off"), QStringLiteral("On"), true);
    // Equal stretch factors share the width evenly between the two rows, after the 16 px between
    // them is taken off.
    boolRows->addWidget(plain, 1);
    boolRows->addWidget(locked, 1);
    layout->addLayout(boolRows);
    layout->addStretch(1);
    return column;
}

} // namespace

KitToolbarView::KitToolbarView(QWidget* parent) : QWidget(parent)
{
    // A plain child widget does not fill its own background, so the parent's would show through
    // between the samples.
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The outer layout has no margins, so the toolbars reach the page's edges; the 24 px margin
    // belongs to the body alone.
    outer->addWidget(subviewToolbars(this));

    auto* body = new QHBoxLayout;
    body->setContentsMargins(24, 24, 24, 24);
    body->setSpacing(32);
    auto* popupColumn = new QVBoxLayout;
    popupColumn->addWidget(kitLabel(QStringLiteral("Popup menu rows"), 12, 600, T::textSecondary));
    popupColumn->addWidget(popupMenu());
    popupColumn->addStretch(1);
    body->addLayout(popupColumn);
    // With the only stretch factor in the body, the chips take the width left over by the popup
    // column.
    body->addWidget(chipsColumn(), 1);
    outer->addLayout(body, 1);
}
