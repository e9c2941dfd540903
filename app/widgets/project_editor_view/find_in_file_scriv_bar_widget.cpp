/*
 * Shows a find bar with a query field, a case toggle, a match counter and buttons for previous,
 * next and close. Input goes to the FindController, and refresh() reads the result back on its
 * changed signal, so the search state lives in the controller and not in the bar. Requests for
 * focus wait in the controller until the field is visible, which is why both the signal and the
 * show event look for them. The bar also works without a controller: its actions then do nothing
 * and the counter shows the text for no results.
 */
#include "widgets/project_editor_view/find_in_file_scriv_bar_widget.h"

#include "services/scrivel/find_controller.h"
#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/dialog/orvane_escape_scope.h"
#include "widgets/common/interactive/orvane_ink_well.h"
#include "widgets/common/text_input/orvane_text_field.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr QRgb textColor = OrvanePalette::text.argb();
constexpr QRgb mutedColor = OrvanePalette::textMuted.argb();
constexpr QRgb searchIconColor = OrvanePalette::textSecondary.argb();
constexpr QRgb accentColor = OrvanePalette::primary.argb();

// Starts from the label's own font and palette, so other colour roles and whatever the style spec
// leaves open are kept.
void setLabelStyle(QLabel* label, double size, int weight, QRgb color)
{
    TextStyleSpec style;
    style.pixelSize = size;
    style.weight = weight;
    label->setFont(ThemeHelper::font(style, label->font()));
    QPalette palette = label->palette();
    // fromRgba() keeps the alpha of the value, which the plain QColor constructor for a QRgb would
    // ignore.
    palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(palette);
}

// An icon with 4 px of padding in an ink well of radius 4.
OrvaneInkWell* barIconButton(const QString& icon, int size, QRgb color, std::function<void()> onTap)
{
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(MaterialIcons::label(icon, size, QColor::fromRgba(color)));
    auto* well = new OrvaneInkWell(holder);
    well->setBorderRadius(4);
    well->setOnTap(std::move(onTap));
    return well;
}

} // namespace

// A tap only runs the callback; the chip does not switch itself. Its look changes when the owner
// calls setActive(), so it cannot show a state that the owner has not confirmed.
FindToggleChip::FindToggleChip(const QString& label, bool active, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_active(active)
{
    auto* box = new QWidget;
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(6, 2, 6, 2);
    m_label = new QLabel(label);
    boxLayout->addWidget(m_label);
    m_well = new OrvaneInkWell(box);
    m_well->setBorderRadius(4);
    m_well->setOnTap(std::move(onTap));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_well);
    applyLabelColor();
}

void FindToggleChip::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    refreshLook();
}

// Also called when only the text size may have changed, which is why it does not compare states as
// setActive() does. The update() is for the background, which the chip paints itself.
void FindToggleChip::refreshLook()
{
    applyLabelColor();
    update();
}

void FindToggleChip::applyLabelColor()
{
    setLabelStyle(m_label, CustomTextSize::size11(), 600, m_active ? accentColor : mutedColor);
}

// Paints just the background: a parent is drawn before its children, so the label stays on top of
// the fill. An inactive chip has no background at all.
void FindToggleChip::paintEvent(QPaintEvent*)
{
    if (!m_active)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = QColor::fromRgba(accentColor);
    // A fifth of full opacity, so the label in the same accent colour stays readable on it.
    fill.setAlphaF(0.2f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(path, fill);
}

FindInFileScrivBarWidget::FindInFileScrivBarWidget(FindController* findController, QWidget* parent)
    : QWidget(parent)
    , m_find(findController)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(MaterialIcons::label(QStringLiteral("search"), 16, QColor::fromRgba(searchIconColor)));
    layout->addSpacing(8);

    OrvaneTextField::Options options;
    options.style.pixelSize = CustomTextSize::size12();
    options.style.color = PaletteColor(textColor);
    options.textAlignVertical = Qt::AlignVCenter;
    FieldDecoration decoration;
    decoration.hintText = QString::fromLatin1(hintText);
    decoration.hintStyle.pixelSize = CustomTextSize::size12();
    decoration.hintStyle.color = PaletteColor(mutedColor);
    decoration.dense = true;
    options.decoration = decoration;
    // Typing is only handed on. The matches come back through the controller's changed signal and
    // refresh().
    options.onChanged = [this](const QString& text) {
        if (m_find)
            m_find->setFindInputText(text);
    };
    m_field = new OrvaneTextField(options);
    m_field->setObjectName(QStringLiteral("findQueryField"));
    // Lets eventFilter() see Enter before the editor handles the key.
    m_field->editor()->installEventFilter(this);
    layout->addWidget(m_field, 1);
    layout->addSpacing(6);

    // Asks the controller for the opposite of its present value, not of the chip's. The chip
    // follows in refresh().
    m_caseChip = new FindToggleChip(QStringLiteral("Aa"), false, [this] {
        if (m_find)
            m_find->setCaseSensitive(!m_find->caseSensitive());
    });
    m_caseChip->setObjectName(QStringLiteral("findCaseChip"));
    layout->addWidget(m_caseChip);
    layout->addSpacing(4);

    m_counter = new QLabel;
    m_counter->setObjectName(QStringLiteral("findMatchCounter"));
    layout->addWidget(m_counter);
    layout->addSpacing(8);

    m_previous = barIconButton(QStringLiteral("keyboard_arrow_up"), 18, textColor, [this] {
        if (m_find)
            m_find->previous();
    });
    m_previous->setObjectName(QStringLiteral("findPreviousButton"));
    layout->addWidget(m_previous);
    m_next = barIconButton(QStringLiteral("keyboard_arrow_down"), 18, textColor, [this] {
        if (m_find)
            m_find->next();
    });
    m_next->setObjectName(QStringLiteral("findNextButton"));
    layout->addWidget(m_next);
    layout->addSpacing(4);
    m_close = barIconButton(QStringLiteral("close"), 16, mutedColor, [this] { close(); });
    m_close->setObjectName(QStringLiteral("findCloseButton"));
    m_close->setToolTip(QString::fromLatin1(closeTooltip));
    layout->addWidget(m_close);

    // Wraps the whole row, and its callback takes the same way out as the close button.
    auto* scope = new OrvaneEscapeScope(row, [this] { close(); }, true, false);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scope);

    if (m_find) {
        connect(m_find, &FindController::changed, this, [this] { refresh(); });
        connect(m_find, &FindController::focusRequested, this, [this] { takeFocusRequest(); });
        // The controller may already hold a query when the bar is built, so the field starts with
        // it.
        m_field->setText(m_find->findInputText());
    }
    refresh();
}

// The index counts from 0 and the text from 1: index 0 of 3 matches gives "1 of 3". With no
// matches the index is not looked at, so refresh() can pass -1 when there is no controller.
QString FindInFileScrivBarWidget::counterText(int currentMatchIndex, int matchCount)
{
    if (matchCount <= 0)
        return QString::fromLatin1(noResultsText);
    return QStringLiteral("%1 of %2").arg(currentMatchIndex + 1).arg(matchCount);
}

void FindInFileScrivBarWidget::applyTextSizes()
{
    // The sizes follow the window's height at each change, as a view built
    // anew on every notification would.
    TextStyleSpec style;
    style.pixelSize = CustomTextSize::size12();
    m_field->editor()->setFont(ThemeHelper::font(style, m_field->editor()->font()));
    setLabelStyle(m_counter, CustomTextSize::size11(), 400, mutedColor);
    // The chip reads the current text size itself, so it needs only the call.
    m_caseChip->refreshLook();
}

void FindInFileScrivBarWidget::refresh()
{
    // Done before the check for a controller, so the sizes are kept up even without one.
    applyTextSizes();
    if (!m_find) {
        m_counter->setText(counterText(-1, 0));
        return;
    }
    // The user's own typing is already in the field.
    if (m_field->text() != m_find->findInputText())
        m_field->setText(m_find->findInputText());
    // Returns at once if the state is the same, so frequent notifications cause no extra work
    // here.
    m_caseChip->setActive(m_find->caseSensitive());
    m_counter->setText(counterText(m_find->currentMatchIndex(), int(m_find->matches().size())));
}

bool FindInFileScrivBarWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field->editor() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Qt reports the main Enter key as Key_Return and the one on the keypad as Key_Enter, so
        // both are tested.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (m_find)
                key->modifiers().testFlag(Qt::ShiftModifier) ? m_find->previous() : m_find->next();
            // Enter is consumed even without a controller, so the editor never acts on it. Every
            // other event goes on to the base class.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Does not hide the bar itself. It only marks the search as inactive, and showing or removing the
// bar is up to whoever follows that state.
void FindInFileScrivBarWidget::close()
{
    if (m_find)
        m_find->setActive(false);
}

void FindInFileScrivBarWidget::takeFocusRequest()
{
    // A field not shown yet cannot take the focus: the request waits for the
    // show (the bar is often built after the find controller asked).
    if (!m_find || !m_find->hasPendingFocusRequest() || !m_field->isVisible())
        return;
    // Taken from the controller before the focus moves, so one request is served once: a later
    // show finds nothing pending and leaves the focus where it is.
    m_find->takeFocusRequest();
    m_field->setFocus(Qt::OtherFocusReason);
}

// Qt shows the children before it sends this event, so the field is visible by now and a waiting
// request can be served. The text sizes are set again because they may have changed while the bar
// was hidden.
void FindInFileScrivBarWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyTextSizes();
    takeFocusRequest();
}
