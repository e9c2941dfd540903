/*
 * Makes the small widgets the sales screens are built from, so that their styles are set in one
 * place through the theme helpers. The factories return plain Qt widgets owned by the parent
 * passed in; the card and the icon tile are classes of their own. scrollPage() hands out the
 * column a screen fills, and clear() empties a host's layout so that it can be filled again.
 */
#include "widgets/sales_view/sales_ui.h"

#include "infra/theme_helper/sales_theme_roles.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/hairline_divider.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace SalesUi {

QPushButton* filledButton(const QString& text, QWidget* parent, std::optional<PaletteColor> background)
{
    auto* button = new QPushButton(text, parent);
    ThemeHelper::FilledButtonOptions options;
    options.backgroundColor = background;
    OrvaneApplicationTheme::setButtonStyle(button, ThemeHelper::orvaneFilledButtonStyle(options));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPushButton* textButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    OrvaneApplicationTheme::setButtonStyle(button, ThemeHelper::orvaneDialogCancelButtonStyle());
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPushButton* outlinedButton(const QString& text, const QString& icon, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    if (!icon.isEmpty())
        button->setIcon(MaterialIcons::icon(icon, 16, ThemeHelper::textSecondary.toQColor()));
    OrvaneApplicationTheme::setButtonStyle(button, ThemeHelper::orvaneOutlinedButtonStyle());
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace SalesUi

SalesCard::SalesCard(QWidget* parent, double radius)
    : RoundedCard(SalesThemeRole::cardFill, SalesThemeRole::cardBorder, radius, parent)
{
}

SalesIconTile::SalesIconTile(QString icon, PaletteColor accent, int side, QWidget* parent)
    : QWidget(parent), m_icon(std::move(icon)), m_accent(accent)
{
    setFixedSize(side, side);
}

void SalesIconTile::setAccent(PaletteColor accent)
{
    m_accent = accent;
    update();
}

// The icon takes half the width, so a tile of 44 gets an icon of 22, while the corner radius stays
// 8 at every size. The square is a weak tint of the accent that the icon shows in full.
void SalesIconTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_accent.at(0.16).toQColor());
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    MaterialIcons::paint(&painter, QRectF(rect()), m_icon, width() * 0.5, m_accent.toQColor());
}

#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/snack_bar/orvane_snack_bar.h"

#include <QProgressBar>
#include <QVBoxLayout>

namespace SalesUi {

void showSnack(const QWidget* context, const QString& text)
{
    OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::of(context);
    if (!messenger)
        return;
    OrvaneSnackBar notice;
    notice.content = text;
    messenger->showSnackBar(notice);
}

// A range of 0 to 0 puts QProgressBar into its busy state, which shows movement without a
// percentage. The bar's size is fixed; the box around it takes the space the caller's layout gives
// and centres the bar in it.
QWidget* spinner(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("salesSpinner"));
    auto* centre = new QVBoxLayout(box);
    auto* bar = new QProgressBar(box);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(120, 4);
    centre->addWidget(bar, 0, Qt::AlignCenter);
    return box;
}

} // namespace SalesUi

#include "infra/theme_helper/type_scale.h"

#include <QHBoxLayout>
#include <QScrollArea>

namespace SalesUi {

// The content has the whole stretch factor and takes the width up to `maxWidth`; the rest goes to
// the two stretches. A page 1248 wide offers 1200 between its margins, so a maxWidth of 900 leaves
// 150 on each side. `column` is overwritten, and its layout belongs to the content widget, so it
// must not be used once the page is deleted.
QWidget* scrollPage(QWidget* parent, int maxWidth, QVBoxLayout*& column)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("salesScroll"));
    // Without this the page would keep its own size and not follow the viewport's width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("salesPage"));
    // Limited by object name to the page and the labels in it, so cards placed on the page keep
    // their fill.
    page->setStyleSheet(QStringLiteral("QWidget#salesPage, QWidget#salesPage QLabel { background: transparent; }"));
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(24, 20, 24, 32);
    auto* content = new QWidget(page);
    content->setMaximumWidth(maxWidth);
    centring->addStretch(0);
    centring->addWidget(content, 1, Qt::AlignTop);
    centring->addStretch(0);
    column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    scroll->setWidget(page);
    return scroll;
}

QWidget* pageHeader(const QString& title, const QString& line, QWidget* parent, const QString& icon)
{
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    if (!icon.isEmpty())
        row->addWidget(new SalesIconTile(icon, SalesThemeRole::accent, 44, header), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(kitLabel(title, TypeScale::headline, QFont::Bold, ThemeHelper::text, header, SalesUi::labelLook));
    QLabel* sub = kitLabel(line, TypeScale::body, QFont::Normal, ThemeHelper::textMuted, header, SalesUi::labelLook);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    return header;
}

} // namespace SalesUi

namespace SalesUi {

// Widgets are deleted at once, not through deleteLater(), so this must not be called from a
// handler of a widget inside `host`; PostedRebuild can move such a call to a later turn. A host
// without a layout is left as it is.
void clear(QWidget* host)
{
    QLayout* layout = host->layout();
    if (!layout)
        return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        // takeAt() has passed the item to us, so both deletes are ours to do. widget() is null for
        // a spacer, and deleting null does nothing.
        delete item->widget();
        delete item;
    }
}

} // namespace SalesUi
