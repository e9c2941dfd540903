/*
 * Shows a read-only field with the flag and the dial code or name of a country, and under it a
 * list that typing filters. The picker holds the state (open or not, typed text, filtered rows,
 * highlighted index) and hands rows and index to the popup, which draws them and reports clicks
 * through a callback. The popup is a child of the top-level window, so the picker places, hides
 * and deletes it. Keys and clicks come through an event filter on the application while the field
 * keeps the focus. A choice goes to onChanged; the shown country changes only through setIsoCode.
 */
#include "widgets/complete_profile/country_dial_code_picker.h"

#include "infra/crash/guarded_scope.h"
#include "services/account/country_dial_codes.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/text_input/orvane_text_field.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The popup's height and its scroll position are computed from this number, so each row must be
// exactly this tall.
constexpr int rowHeight = 36;
constexpr int rowPaddingX = 12;
constexpr int popupGap = 2;
constexpr int popupRadius = 12;
// The field's text sits clear of the flag (left) and the arrow (right).
const QMarginsF fieldPadding(44, 12, 30, 12);
constexpr int flagLeft = 14;
// Together with arrowSize this takes 10 + 18 = 28 pixels, inside the right padding of 30; a larger
// arrow needs more padding.
constexpr int arrowRight = 10;
constexpr int arrowSize = 18;

QColor color(PaletteColor value)
{
    return value.toQColor();
}

// One row of the popup: an accessible button named "<name> <dial code>" that
// paints flag, dial code and the elided name.
class CountryRow : public QAbstractButton {
public:
    CountryRow(const CountryDialCode& country, bool highlighted, QWidget* parent)
        : QAbstractButton(parent), m_country(country), m_highlighted(highlighted)
    {
        setAccessibleName(country.name + QLatin1Char(' ') + country.dialCode);
        setObjectName(QStringLiteral("countryRow_") + country.isoCode);
        setFixedHeight(rowHeight);
        setCursor(Qt::PointingHandCursor);
        // A click on a row must not take the focus from the field, since the picker handles keys
        // only while the field has it.
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        m_flag = new CountryFlag(country.isoCode, CountryDialCodePicker::rowFlagSize, this);
        // Clicks on the flag fall through to the row.
        m_flag->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted)
    {
        if (highlighted == m_highlighted)
            return;
        m_highlighted = highlighted;
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        m_flag->adjustSize();
        m_flag->move(rowPaddingX, (height() - m_flag->height()) / 2);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The highlight wins over the hover, so a row under the mouse still shows that it is the
        // one Enter would take.
        if (m_highlighted)
            painter.fillRect(rect(), color(ThemeHelper::primary.at(0.14)));
        else if (underMouse())
            painter.fillRect(rect(), color(ThemeHelper::globalHover));
        const int weight = m_highlighted ? 600 : 400;
        painter.setFont(ThemeHelper::font({13, weight}));
        // The dial code has a column of fixed width after the flag and a gap of 10, so the names
        // start at the same x in every row.
        const int textLeft = rowPaddingX + CountryDialCodePicker::rowFlagSize + 10;
        painter.setPen(color(ThemeHelper::textSecondary));
        painter.drawText(QRect(textLeft, 0, CountryDialCodePopup::dialCodeColumnWidth, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, m_country.dialCode);
        const int nameLeft = textLeft + CountryDialCodePopup::dialCodeColumnWidth;
        // A row too narrow for the name gets a width of 0 rather than a negative one.
        const QRect nameRect(nameLeft, 0, qMax(0, width() - nameLeft - rowPaddingX), height());
        painter.setPen(color(ThemeHelper::text));
        // Measured with the painter's font, which already has the row's weight: the highlighted
        // row is set heavier and its name may have to be cut earlier.
        const QString name = QFontMetrics(painter.font()).elidedText(m_country.name, Qt::ElideRight, nameRect.width());
        painter.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft, name);
    }

private:
    CountryDialCode m_country;
    bool m_highlighted;
    CountryFlag* m_flag = nullptr;
};

} // namespace

// --- CountryFlag ----------------------------------------------------------------

CountryFlag::CountryFlag(const QString& isoCode, double size, QWidget* parent) : QLabel(parent)
{
    // The flag is an emoji: the emoji fonts of the platforms stand behind the theme's.
    QFont font(QStringList{ThemeHelper::fontFamily, QStringLiteral("Segoe UI Emoji"),
                           QStringLiteral("Apple Color Emoji"), QStringLiteral("Noto Color Emoji")});
    font.setPixelSize(qRound(size));
    setFont(font);
    setAlignment(Qt::AlignCenter);
    // Line height 1.0: the label is exactly as tall as the glyph size.
    setFixedHeight(qRound(size) + 2);
    setIsoCode(isoCode);
}

void CountryFlag::setIsoCode(const QString& isoCode)
{
    m_isoCode = isoCode;
    setText(CountryDialCodes::flagEmoji(isoCode));
    // The width depends on the glyph, so whoever placed the flag has to place it again after this.
    adjustSize();
}

// --- CountryDialCodePopup ---------------------------------------------------------

CountryDialCodePopup::CountryDialCodePopup(std::function<void(const QString&)> onSelected, QWidget* parent)
    : QWidget(parent), m_onSelected(std::move(onSelected))
{
    setObjectName(QStringLiteral("countryDialCodePopup"));
    setFixedWidth(popupWidth);
    setAttribute(Qt::WA_StyledBackground, false);
    auto* layout = new QVBoxLayout(this);
    // The side margins of 1 keep the rows off the outline; the top and bottom margins count in
    // updateHeight.
    layout->setContentsMargins(1, 6, 1, 6);
    m_noMatches = themedLabel(QStringLiteral("No matches"), {13, 400, ThemeHelper::textMuted}, this);
    m_noMatches->setObjectName(QStringLiteral("noMatches"));
    m_noMatches->setContentsMargins(rowPaddingX, 8, rowPaddingX, 8);
    layout->addWidget(m_noMatches);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Viewport and list stay unfilled so that the panel drawn in paintEvent shows through behind
    // the rows.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget(m_scroll);
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    // Row i must start at i * rowHeight, as scrollToHighlighted assumes; spacing or margins here
    // would shift it.
    m_listLayout->setSpacing(0);
    m_scroll->setWidget(m_list);
    layout->addWidget(m_scroll);
}

// Replaces the whole list. The index refers to this list and is not clamped: one outside it simply
// highlights no row.
void CountryDialCodePopup::setCountries(const QList<CountryDialCode>& countries, int highlightedIndex)
{
    m_countries = countries;
    m_highlighted = highlightedIndex;
    rebuildRows();
}

void CountryDialCodePopup::setHighlightedIndex(int index)
{
    if (index == m_highlighted)
        return;
    // Only the two rows concerned are repainted. The range checks matter because the index may be
    // 0 while the list is empty. The cast holds since rebuildRows puts nothing but CountryRow
    // objects into m_rows.
    if (m_highlighted >= 0 && m_highlighted < m_rows.size())
        static_cast<CountryRow*>(m_rows.at(m_highlighted))->setHighlighted(false);
    m_highlighted = index;
    if (m_highlighted >= 0 && m_highlighted < m_rows.size())
        static_cast<CountryRow*>(m_rows.at(m_highlighted))->setHighlighted(true);
    scrollToHighlighted();
}

// Works from the index alone. For row 5 the centre is at 5 * 36 + 18 = 198 and the margin is 2 *
// 36 + 18 = 90, so the range from 108 to 288 is asked for: rows 3 to 7 in full.
void CountryDialCodePopup::scrollToHighlighted()
{
    // The highlighted row stays in view as the highlight moves.
    if (m_highlighted < 0 || m_highlighted >= m_rows.size())
        return;
    // New rows have no geometry until the layout has run; without these two calls the scroll area
    // would still work with the old height.
    m_listLayout->activate();
    m_list->adjustSize();
    // Two rows of room around it keep it clear of the list's edge fades.
    m_scroll->ensureVisible(0, m_highlighted * rowHeight + rowHeight / 2, 0, rowHeight * 2 + rowHeight / 2);
}

void CountryDialCodePopup::rebuildRows()
{
    // The rows are deleted at once, not later, so this must not run inside a row's own clicked
    // signal.
    for (QWidget* row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    m_noMatches->setVisible(m_countries.isEmpty());
    m_scroll->setVisible(!m_countries.isEmpty());
    for (qsizetype i = 0; i < m_countries.size(); ++i) {
        const CountryDialCode& country = m_countries.at(i);
        auto* row = new CountryRow(country, i == m_highlighted, m_list);
        // The handler keeps its own copy, because country refers into a list that the next
        // setCountries replaces.
        const QString isoCode = country.isoCode;
        connect(row, &QAbstractButton::clicked, this, [this, isoCode] {
            if (m_onSelected)
                m_onSelected(isoCode);
        });
        m_listLayout->addWidget(row);
        m_rows.append(row);
    }
    // The height comes first, since what counts as in view depends on it.
    updateHeight();
    scrollToHighlighted();
}

void CountryDialCodePopup::updateHeight()
{
    const QMargins margins = layout()->contentsMargins();
    // Three rows give 3 * 36 = 108, and with the margins of 6 above and below 120; beyond
    // maxPopupHeight the list scrolls instead of growing.
    const int content = m_countries.isEmpty() ? m_noMatches->sizeHint().height() : int(m_countries.size()) * rowHeight;
    setFixedHeight(qMin(maxPopupHeight, content + margins.top() + margins.bottom()));
}

void CountryDialCodePopup::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once the list has its size, the highlighted row comes into view.
    GuardedScope::post(this, [this] { scrollToHighlighted(); });
}

void CountryDialCodePopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of half a pixel puts the outline on pixel centres, so a line one pixel wide stays
    // sharp and is not cut off at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, popupRadius, popupRadius);
    painter.fillPath(path, color(ThemeHelper::panel));
    painter.setPen(QPen(color(ThemeHelper::outline), ThemeHelper::thinOutlineWidth));
    painter.drawPath(path);
}

// --- CountryDialCodePicker -----------------------------------------------------

CountryDialCodePicker::CountryDialCodePicker(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_filtered(CountryDialCodes::countries())
{
    setObjectName(QStringLiteral("countryDialCodePicker"));
    // The theme's field look, with the given label and hint; the text keeps
    // clear of the flag and the arrow unless the decoration pads it itself.
    FieldDecoration decoration = ThemeHelper::instance().darkTheme().inputDecoration;
    decoration.contentPadding = fieldPadding;
    // Only label, hint and a padding that is not null are taken from the given decoration; its
    // other settings have no effect.
    if (m_options.decoration) {
        decoration.labelText = m_options.decoration->labelText;
        decoration.hintText = m_options.decoration->hintText;
        if (!m_options.decoration->contentPadding.isNull())
            decoration.contentPadding = m_options.decoration->contentPadding;
    }
    OrvaneTextField::Options field;
    // The field never edits its text. Typed characters go to the picker's search text instead, and
    // the field shows the selected country.
    field.readOnly = true;
    field.showCursor = false;
    field.enabled = m_options.enabled;
    field.decoration = decoration;
    m_textField = new OrvaneTextField(field, this);
    m_textField->setObjectName(QStringLiteral("countryField"));
    m_field = m_textField->lineEdit();
    m_field->setCursor(Qt::PointingHandCursor);
    m_field->setContextMenuPolicy(Qt::NoContextMenu);

    m_flag = new CountryFlag(selectedCountry().isoCode, fieldFlagSize, this);
    // Flag and arrow lie on top of the field; letting the mouse through means a press on them
    // reaches the field and opens the list.
    m_flag->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_arrow = new QLabel(MaterialIcons::glyph(QStringLiteral("keyboard_arrow_down")), this);
    m_arrow->setObjectName(QStringLiteral("arrow"));
    m_arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_arrow->setFont(MaterialIcons::font(arrowSize));
    m_arrow->setFixedSize(arrowSize, arrowSize);
    QPalette arrowPalette = m_arrow->palette();
    arrowPalette.setColor(QPalette::WindowText, color(ThemeHelper::textSecondary));
    m_arrow->setPalette(arrowPalette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_textField);
    if (m_options.width)
        setFixedWidth(*m_options.width);

    // Needs the flag and the arrow, so it comes after both are made.
    syncDisplayText();
    // Keys reach the picker before any widget while it exists, as a hardware
    // keyboard handler would; only presses while open and focused are taken.
    qApp->installEventFilter(this);
}

CountryDialCodePicker::~CountryDialCodePicker()
{
    qApp->removeEventFilter(this);
    // The popup belongs to the window and would outlive the picker with a callback into it. If the
    // window went first, the pointer is already null.
    if (m_popup)
        delete m_popup.data();
}

CountryDialCode CountryDialCodePicker::selectedCountry() const
{
    // An unknown code falls back to the US row, and failing that to the first one, so the field
    // always has something to show. The last step needs a list that is not empty.
    if (const CountryDialCode* row = CountryDialCodes::byIso(m_options.isoCode))
        return *row;
    if (const CountryDialCode* row = CountryDialCodes::byIso(QStringLiteral("US")))
        return *row;
    return CountryDialCodes::countries().first();
}

QString CountryDialCodePicker::displayText() const
{
    return m_field->text();
}

// The way in for the owner: it changes the display and does not call onChanged, so an owner may
// call it from that callback without a loop.
void CountryDialCodePicker::setIsoCode(const QString& isoCode)
{
    if (isoCode == m_options.isoCode)
        return;
    m_options.isoCode = isoCode;
    syncDisplayText();
}

void CountryDialCodePicker::setDisplayMode(CountryPickerDisplayMode mode)
{
    if (mode == m_options.displayMode)
        return;
    m_options.displayMode = mode;
    syncDisplayText();
}

void CountryDialCodePicker::setPickerEnabled(bool enabled)
{
    m_options.enabled = enabled;
    m_textField->setFieldEnabled(enabled);
}

void CountryDialCodePicker::syncDisplayText()
{
    const CountryDialCode country = selectedCountry();
    m_textField->setText(m_options.displayMode == CountryPickerDisplayMode::countryName ? country.name
                                                                                         : country.dialCode);
    m_flag->setIsoCode(country.isoCode);
    // The new flag may have another width or height, so it is placed again.
    placeOverlays();
}

void CountryDialCodePicker::open()
{
    if (!m_options.enabled || m_open)
        return;
    // The list is not marked open yet, so this only resets the state; the rows are handed over
    // once, below.
    resetSearch();
    if (!m_popup) {
        // As a child of the window the list can reach beyond the picker's own rectangle and lie
        // over its neighbours. It is made at the first opening and reused afterwards.
        QWidget* host = window();
        m_popup = new CountryDialCodePopup([this](const QString& isoCode) { selectIso(isoCode); }, host);
    }
    m_popup->setCountries(m_filtered, m_highlighted);
    placePopup();
    m_popup->show();
    m_popup->raise();
    m_open = true;
    m_arrow->setText(MaterialIcons::glyph(QStringLiteral("keyboard_arrow_up")));
    // handleKeyPress ignores keys unless the field has the focus.
    m_field->setFocus(Qt::OtherFocusReason);
}

void CountryDialCodePicker::close()
{
    if (!m_open)
        return;
    if (m_popup)
        m_popup->hide();
    // Cleared before resetSearch, which refills the popup only while it is open. When a click on a
    // row leads here, that row is therefore not deleted inside its own signal.
    m_open = false;
    m_arrow->setText(MaterialIcons::glyph(QStringLiteral("keyboard_arrow_down")));
    resetSearch();
}

void CountryDialCodePicker::resetSearch()
{
    m_typeAhead.clear();
    m_filtered = CountryDialCodes::countries();
    // Must follow the reset of m_filtered, because the index is looked up in that list.
    m_highlighted = indexOfIso(m_options.isoCode);
    if (m_popup && m_open)
        m_popup->setCountries(m_filtered, m_highlighted);
}

int CountryDialCodePicker::indexOfIso(const QString& isoCode) const
{
    const QString wanted = isoCode.toUpper();
    for (qsizetype i = 0; i < m_filtered.size(); ++i)
        if (m_filtered.at(i).isoCode == wanted)
            return int(i);
    // A code that is not in the list gives 0, the first row. An empty list gives 0 too, so users
    // of the index check the size as well.
    return 0;
}

void CountryDialCodePicker::applySearch()
{
    m_filtered = CountryDialCodes::filterCountries(m_typeAhead);
    // The old index means nothing in the new list, so the highlight goes to the first match.
    m_highlighted = 0;
    if (m_popup)
        m_popup->setCountries(m_filtered, m_highlighted);
    // A single match is chosen at once, and the list stays open for more typing. This comes last,
    // since the owner's callback may remove the picker.
    if (m_filtered.size() == 1)
        selectIso(m_filtered.first().isoCode, /*closeAfter=*/false);
}

void CountryDialCodePicker::selectIso(const QString& isoCode, bool closeAfter)
{
    // A copy of its own: the argument may refer into m_filtered, which the callback can change.
    const QString code = isoCode.toUpper();
    // The owner's callback may rebuild or even remove this picker.
    QPointer<CountryDialCodePicker> self(this);
    if (m_options.onChanged)
        m_options.onChanged(code);
    // After the callback no member may be touched unless the picker still exists.
    if (!self)
        return;
    if (closeAfter)
        close();
    else
        setHighlighted(indexOfIso(code));
}

// Keeps the picker's index, which the keys work on, and the popup's, which is drawn, in step.
void CountryDialCodePicker::setHighlighted(int index)
{
    m_highlighted = index;
    if (m_popup)
        m_popup->setHighlightedIndex(index);
}

// Returns true when the key is used up, and the event filter then keeps it from the field.
// Auto-repeated presses are not taken.
bool CountryDialCodePicker::handleKeyPress(const QKeyEvent& event)
{
    if (!m_open || event.isAutoRepeat() || !m_field->hasFocus())
        return false;
    const int count = int(m_filtered.size());
    switch (event.key()) {
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (count > 0)
            selectIso(m_filtered.at(qBound(0, m_highlighted, count - 1)).isoCode);
        return true;
    // Wraps at the end: with 3 rows, index 2 goes to (2 + 1) % 3 = 0.
    case Qt::Key_Down:
        if (count > 0)
            setHighlighted((m_highlighted + 1) % count);
        return true;
    // Adding the count first avoids a negative remainder: with 3 rows, index 0 goes to (0 - 1 + 3)
    // % 3 = 2.
    case Qt::Key_Up:
        if (count > 0)
            setHighlighted((m_highlighted - 1 + count) % count);
        return true;
    case Qt::Key_Backspace:
        // With nothing typed the key is still used up, but the list stays as it is.
        if (!m_typeAhead.isEmpty()) {
            m_typeAhead.chop(1);
            applySearch();
        }
        return true;
    default:
        break;
    }
    // Exactly one letter, digit, plus sign or space, so a search can be by name or by dial code.
    // Other text, such as control characters, goes on to the field.
    static const QRegularExpression typeable(QStringLiteral("^[a-zA-Z\\d+ ]$"));
    const QString typed = event.text();
    if (typed.isEmpty() || !typeable.match(typed).hasMatch())
        return false;
    m_typeAhead += typed;
    applySearch();
    // The search may have led to the picker's removal through onChanged, so nothing here may use a
    // member any more.
    return true;
}

bool CountryDialCodePicker::isInside(const QWidget* widget, const QPoint& globalPos) const
{
    // Works in global coordinates, so it does not matter which widget got the event. A null or
    // hidden widget counts as not hit.
    return widget && widget->isVisible() && widget->rect().contains(widget->mapFromGlobal(globalPos));
}

bool CountryDialCodePicker::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // Qt sends a key press to the native window object first and then to the widget; only the
        // delivery to the widget is handled.
        if (watched->isWidgetType() && handleKeyPress(*static_cast<QKeyEvent*>(event)))
            return true;
        break;
    case QEvent::ShortcutOverride:
        // Keys the open list takes are not shortcuts of anything else.
        if (m_open && m_field->hasFocus() && watched == m_field) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Backspace) {
                // Accepting the override makes Qt deliver the key as an ordinary press, which
                // handleKeyPress then takes.
                event->accept();
                return true;
            }
        }
        break;
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        if (watched == m_field) {
            open();
            // The press goes on to the field. A second press leaves an open list open, since
            // open() returns early.
            return false;
        }
        // A tap outside the field and the list closes it.
        if (m_open && watched->isWidgetType() && !isInside(m_field, global) && !isInside(m_popup, global))
            close();
        // The press that closes the list is not used up, so the widget under the mouse still
        // reacts to it.
        break;
    }
    case QEvent::Move:
    case QEvent::Resize:
        // The list does not move with the field by itself, so it is placed again when the window
        // changes.
        if (m_open && watched == window())
            placePopup();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void CountryDialCodePicker::hideEvent(QHideEvent* event)
{
    // The list lives in the window's overlay: it goes when its field goes.
    close();
    QWidget::hideEvent(event);
}

void CountryDialCodePicker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
    if (m_open)
        placePopup();
}

void CountryDialCodePicker::placeOverlays()
{
    if (!m_flag || !m_arrow)
        return;
    const QRect field = m_textField->geometry();
    m_flag->adjustSize();
    m_flag->move(field.left() + flagLeft, field.top() + (field.height() - m_flag->height()) / 2);
    // QRect::right() is the last pixel inside, hence the + 1: a field from 0 to 299 puts the arrow
    // at 300 - 10 - 18 = 272, which leaves 10 pixels to its right.
    m_arrow->move(field.right() + 1 - arrowRight - arrowSize, field.top() + (field.height() - arrowSize) / 2);
    // Both are siblings of the field and have to stay above it to be seen.
    m_flag->raise();
    m_arrow->raise();
}

void CountryDialCodePicker::placePopup()
{
    if (!m_popup)
        return;
    QWidget* host = m_popup->parentWidget();
    // The position is in the coordinates of the popup's parent, which has to be an ancestor of the
    // field for mapTo. A field 40 pixels tall puts the list 42 below the field's top.
    const QPoint bottomLeft = m_field->mapTo(host, QPoint(0, m_field->height() + popupGap));
    m_popup->move(bottomLeft);
}
