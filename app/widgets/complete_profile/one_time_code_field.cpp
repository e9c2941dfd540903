/*
 * Makes a row of single-digit line edits act as one input. User edits in a box go through
 * fillFrom(), which strips non-digits, spreads the rest to the right and moves the focus;
 * setCode() takes the same path after emptying the row. Both end in checkCompleted(), which emits
 * completed() when the unbroken run of digits is as long as the row. The code is stored nowhere
 * but in the boxes' own text.
 */
#include "widgets/complete_profile/one_time_code_field.h"

#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

constexpr int boxWidth = 44;
constexpr int boxHeight = 48;
constexpr int boxGap = 10;

QString digitsOf(const QString& text)
{
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    return digits;
}

} // namespace

OneTimeCodeField::OneTimeCodeField(int length, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("oneTimeCodeField"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(boxGap);
    const QFont digitFont = ThemeHelper::font({20, 600});
    for (int i = 0; i < length; ++i) {
        // No maximum length is set, so a pasted code reaches textEdited whole and can be spread; a
        // limit of one character would cut it short.
        auto* box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("codeBox%1").arg(i));
        box->setFixedSize(boxWidth, boxHeight);
        box->setAlignment(Qt::AlignCenter);
        box->setFont(digitFont);
        box->setInputMethodHints(Qt::ImhDigitsOnly);
        box->setAccessibleName(QStringLiteral("Digit %1 of %2").arg(i + 1).arg(length));
        box->installEventFilter(this);
        connect(box, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            if (!m_filling)
                fillFrom(i, text);
        });
        layout->addWidget(box);
        m_boxes.append(box);
    }
    layout->addStretch(1);
}

// A gap hides what follows it: boxes holding 1, 2, nothing and 4 give "12", which is too short to
// count as complete.
QString OneTimeCodeField::code() const
{
    QString code;
    for (QLineEdit* box : m_boxes) {
        if (box->text().isEmpty())
            break;
        code += box->text();
    }
    return code;
}

void OneTimeCodeField::clear()
{
    m_filling = true;
    for (QLineEdit* box : std::as_const(m_boxes))
        box->clear();
    m_filling = false;
    if (m_boxes.isEmpty())
        return;
    // A disabled box cannot take the focus (Qt ignores it and leaves the
    // focus nowhere): it goes there when the field is enabled again.
    if (isEnabled())
        m_boxes.first()->setFocus(Qt::OtherFocusReason);
    else
        m_focusFirstWhenEnabled = true;
}

void OneTimeCodeField::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && isEnabled() && m_focusFirstWhenEnabled) {
        m_focusFirstWhenEnabled = false;
        if (!m_boxes.isEmpty())
            m_boxes.first()->setFocus(Qt::OtherFocusReason);
    }
}

// Does not go through clear(), which would also move the focus; fillFrom() places it. Emptying
// first keeps old digits from surviving behind a shorter code.
void OneTimeCodeField::setCode(const QString& text)
{
    m_filling = true;
    for (QLineEdit* box : std::as_const(m_boxes))
        box->clear();
    m_filling = false;
    fillFrom(0, text);
}

void OneTimeCodeField::fillFrom(int index, const QString& text)
{
    // Whatever arrives in a box (a typed digit, a paste, an autofill) is read as
    // digits spread from this box on; the rest is dropped. A focused box has its
    // digit selected, so typing replaces it rather than adding to it.
    const QString digits = digitsOf(text);
    m_filling = true;
    // A typed letter or a deleted digit ends here, with the focus unchanged.
    if (digits.isEmpty()) {
        m_boxes.at(index)->clear();
    } else {
        // With six boxes, "12-34-56" arriving in box 2 puts 1 to 4 in boxes 2 to 5 and drops 5 and
        // 6.
        int box = index;
        for (const QChar digit : digits) {
            if (box >= m_boxes.size())
                break;
            m_boxes.at(box)->setText(QString(digit));
            ++box;
        }
        if (box < m_boxes.size())
            m_boxes.at(box)->setFocus();
    }
    m_filling = false;
    checkCompleted();
}

void OneTimeCodeField::checkCompleted()
{
    const QString entered = code();
    // Changing a digit in a full row emits again, so a receiver can get completed() more than
    // once.
    if (entered.size() == m_boxes.size())
        Q_EMIT completed(entered);
}

bool OneTimeCodeField::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        auto* box = static_cast<QLineEdit*>(watched);
        // The filter runs before the box handles the focus event itself, so the selection is
        // posted instead of made here.
        GuardedScope::post(box, [box] { box->selectAll(); });
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int index = int(m_boxes.indexOf(static_cast<QLineEdit*>(watched)));
        // Backspace in a filled box is left to the line edit, whose textEdited then leads back to
        // fillFrom().
        if (index >= 0 && key->key() == Qt::Key_Backspace && m_boxes.at(index)->text().isEmpty() && index > 0) {
            m_boxes.at(index - 1)->clear();
            m_boxes.at(index - 1)->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
